// Which drawing path Render takes for which arguments and capabilities, and its argument normalisation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/cGDIPlus.h"
#include "base/Errors.h"
#include "render_fixtures.h"
#include "support/gdiplus_session.h"

using namespace renderfx;

namespace {

// Turns a path into its name so that a mismatch in EXPECT_STREQ prints readable words on both
// sides; every enumerator not listed falls to the default and prints "a copy path".
const char* Name(RenderPath p) {
    switch (p) {
    case RenderPath::None:
        return "None";
    case RenderPath::AlphaBlend:
        return "AlphaBlend";
    case RenderPath::GDIplus:
        return "GDIplus";
    case RenderPath::Own:
        return "Own";
    case RenderPath::RotatedGDIplus:
        return "RotatedGDIplus";
    case RenderPath::RotatedCanvas:
        return "RotatedCanvas";
    default:
        return "a copy path";
    }
}

// The shared fixture supplies session_, a GDI+ session that cases with lentSession set hand to the
// image as its token.
class RenderPathTest : public SharedGdiplusSessionTest {};

// One row of the path table: the image's capabilities, the Render arguments that steer the choice,
// and the path expected with GDI+ present or hidden.
struct PathCase {
    const char* name;
    bool alphaBlend, gdiplus, lentSession, highQuality;
    int32_t destWidth, destHeight, srcWidth, srcHeight, grayScale;
    float light, angle;
    RenderPath expected;        // with GDI+ on the system
    RenderPath withoutGdiplus;  // when GDI+ cannot be switched on
};

// Rows to read together. A plain copy takes GDI+ only with a session lent, and AlphaBlend
// otherwise. Grey, lightness, mirroring and high-quality stretching go to GDI+ when it is on, and
// to the own path when it is not. A lightness beyond ±100, as in 100.5, counts as 0. Negative
// source and destination sizes cancel into an unmirrored copy. Multiples of 360 degrees draw
// unturned, yet 0.25 already takes a rotated path.
const PathCase kPathCases[] = {
    {"plain copy, AlphaBlend in use", true, false, false, false, 0, 0, 0, 0, -1, 0, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"plain copy, GDI+ on but no session lent", true, true, false, true, 0, 0, 0, 0, -1, 0, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"plain copy, GDI+ session lent", true, true, true, true, 0, 0, 0, 0, -1, 0, 0, RenderPath::GDIplus,
     RenderPath::AlphaBlend},
    {"grey-scale, GDI+ off", true, false, false, false, 0, 0, 0, 0, 3, 0, 0, RenderPath::Own, RenderPath::Own},
    {"grey-scale, GDI+ on", true, true, false, false, 0, 0, 0, 0, 3, 0, 0, RenderPath::GDIplus, RenderPath::Own},
    {"lightness, GDI+ off", true, false, false, false, 0, 0, 0, 0, -1, 10, 0, RenderPath::Own, RenderPath::Own},
    {"lightness, GDI+ on", true, true, false, false, 0, 0, 0, 0, -1, -10, 0, RenderPath::GDIplus, RenderPath::Own},
    {"lightness 100.5 acts as 0", true, false, false, false, 0, 0, 0, 0, -1, 100.5f, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"lightness -100.5 acts as 0", true, true, false, false, 0, 0, 0, 0, -1, -100.5f, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"mirrored left to right, GDI+ off", true, false, false, false, -8, 0, 0, 0, -1, 0, 0, RenderPath::Own,
     RenderPath::Own},
    {"mirrored top to bottom, GDI+ on", true, true, false, false, 0, -6, 0, 0, -1, 0, 0, RenderPath::GDIplus,
     RenderPath::Own},
    {"negative source width with destWidth 0 mirrors", true, false, false, false, 0, 0, -8, 0, -1, 0, 0,
     RenderPath::Own, RenderPath::Own},
    {"negative source and destination widths draw unmirrored", true, false, false, false, -8, -6, -8, -6, -1, 0, 0,
     RenderPath::AlphaBlend, RenderPath::AlphaBlend},
    {"stretch, nearest neighbour", true, true, false, false, 16, 12, 0, 0, -1, 0, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"shrink, nearest neighbour", true, false, false, false, 4, 3, 0, 0, -1, 0, 0, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"stretch, high quality, GDI+ off", true, false, false, true, 16, 12, 0, 0, -1, 0, 0, RenderPath::Own,
     RenderPath::Own},
    {"stretch, high quality, GDI+ on", true, true, false, true, 16, 12, 0, 0, -1, 0, 0, RenderPath::GDIplus,
     RenderPath::Own},
    {"AlphaBlend not in use, GDI+ off", false, false, false, false, 0, 0, 0, 0, -1, 0, 0, RenderPath::Own,
     RenderPath::Own},
    {"AlphaBlend not in use, GDI+ on", false, true, false, false, 0, 0, 0, 0, -1, 0, 0, RenderPath::GDIplus,
     RenderPath::Own},
    {"angle 360 draws unrotated", true, false, false, false, 0, 0, 0, 0, -1, 0, 360, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"angle -720 draws unrotated", true, true, false, false, 0, 0, 0, 0, -1, 0, -720, RenderPath::AlphaBlend,
     RenderPath::AlphaBlend},
    {"angle 0.25 rotates, GDI+ off", true, false, false, false, 0, 0, 0, 0, -1, 0, 0.25f, RenderPath::RotatedCanvas,
     RenderPath::RotatedCanvas},
    {"angle 0.25 rotates, GDI+ on", true, true, false, false, 0, 0, 0, 0, -1, 0, 0.25f, RenderPath::RotatedGDIplus,
     RenderPath::RotatedCanvas},
    {"angle 90 rotates, session lent", true, true, true, true, 0, 0, 0, 0, -1, 0, 90, RenderPath::RotatedGDIplus,
     RenderPath::RotatedCanvas},
    {"angle 90, AlphaBlend not in use, GDI+ off", false, false, false, false, 0, 0, 0, 0, 2, 5, 90,
     RenderPath::RotatedCanvas, RenderPath::RotatedCanvas},
};

// A token of 0 means no session is lent, whatever the image's GDI+ setting.
void Configure(cImage32& img, const PathCase& c, GdiplusToken session) {
    img.isAlphaBlendFriendly(c.alphaBlend);
    img.isGDIplusEnabled(c.gdiplus);
    img.HighQualityInterpolation(c.highQuality);
    img.gdiToken(c.lentSession ? session : 0);
}

// Each row is drawn twice, onto a device context and into a host image, and both draws must take
// the same path.
TEST_F(RenderPathTest, EachCaseTakesItsPathOntoAContextAndIntoAHost) {
    for (const auto& c : kPathCases) {
        SCOPED_TRACE(c.name);
        // When GDI+ is hidden, the row's fallback path is expected instead.
        const RenderPath expected = testenv::GdiplusHidden() ? c.withoutGdiplus : c.expected;
        cImage32 img;
        // MakeMixed sizes the 8 x 6 picture and sets its type; FillAll then makes every pixel
        // opaque, so the probe at (13, 12) is covered whatever the case.
        MakeMixed(img, 8, 6);
        FillAll(img, Opaque(40, 80, 120));
        Configure(img, c, session_);

        DibDC surface(40, 40, Opaque(255, 255, 255));
        EXPECT_TRUE(img.Render(surface.dc(), 10, 10, c.destWidth, c.destHeight, 0, 0, c.srcWidth, c.srcHeight, 100,
                               true, true, nullptr, c.grayScale, c.light, c.angle));
        EXPECT_STREQ(Name(ImageCodeTestAccess::Path(img)), Name(expected));
        EXPECT_NE(surface.Colour(13, 12), Opaque(255, 255, 255)) << "nothing drawn on the context";

        // Into a host image, with no device context at all.
        cImage32 host;
        ASSERT_TRUE(host.InitializeDIB(40, 40));
        EXPECT_TRUE(img.Render(nullptr, 10, 10, c.destWidth, c.destHeight, 0, 0, c.srcWidth, c.srcHeight, 100, true,
                               true, &host, c.grayScale, c.light, c.angle));
        EXPECT_STREQ(Name(ImageCodeTestAccess::Path(img)), Name(expected));
        EXPECT_NE(At(host, 13, 12).a, 0) << "nothing drawn into the host";
        // After drawing into the host, LoadDIBinDC(false) must return nullptr, so no device
        // context is left behind on the host.
        EXPECT_EQ(host.LoadDIBinDC(false), nullptr);
    }
}

// Checks that Render reports success when there is nothing to draw and failure when there is
// nowhere to draw or no source.
TEST_F(RenderPathTest, NothingToDrawOrNowhereToDraw) {
    cImage32 img;
    MakeMixed(img, 4, 4);
    FillAll(img, Opaque(1, 2, 3));
    DibDC surface(8, 8, Opaque(9, 9, 9));
    // Opacity 0 and -5 both succeed, record the path None and leave the surface untouched.
    for (int32_t opacity : {0, -5}) {
        EXPECT_TRUE(img.Render(surface.dc(), 0, 0, 0, 0, 0, 0, 0, 0, opacity)) << opacity;
        EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::None);
        EXPECT_EQ(surface.At(1, 1), Opaque(9, 9, 9));
    }
    cImage32 empty;
    // An image with no bitmap fails, both with explicit zero arguments and with the defaults.
    EXPECT_FALSE(empty.Render(surface.dc(), 0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(empty.Render(surface.dc()));
    EXPECT_FALSE(img.Render(nullptr));  // neither a context nor a host
    // A source that starts at or beyond the image's edge leaves nothing: refused.
    EXPECT_FALSE(img.Render(surface.dc(), 0, 0, 4, 4, 4, 0, 2, 2));
    // SrcX 4 on a 4-wide picture and SrcY 7 on a 4-high one both start outside the image.
    EXPECT_FALSE(img.Render(surface.dc(), 0, 0, 4, 4, 0, 7, 2, 2));
    EXPECT_EQ(surface.At(1, 1), Opaque(9, 9, 9));
}

// Checks that opacity wraps at 100 percent and scales 255 with truncation, so the blended channel
// shows the arithmetic directly.
TEST_F(RenderPathTest, OpacityPercentWrapsAtHundred) {
    // An opaque white pixel blended over a blank host leaves exactly the 0..255 opacity in each channel.
    struct Case {
        int32_t opacity;
        uint8_t expected;
    } cases[] = {{100, 255}, {200, 255}, {150, 127}, {50, 127}, {101, 2}, {1, 2}, {99, 252}, {-150, 0}};
    for (const auto& c : cases) {
        cImage32 img;
        Make(img, 1, 1, {Opaque(255, 255, 255)});
        OwnOnly(img);
        cImage32 host;
        ASSERT_TRUE(host.InitializeDIB(1, 1));
        img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, c.opacity, true, true, &host);
        EXPECT_EQ(At(host, 0, 0), (Px{c.expected, c.expected, c.expected, c.expected})) << c.opacity;
    }
}

// Checks that the centred flag, the last argument, places the drawing so that destX is its centre,
// for both signs of the width.
TEST_F(RenderPathTest, CentredDrawingStartsHalfTheSizeBeforeTheCentre) {
    cImage32 img;
    std::vector<Px> row(101, Opaque(0, 0, 255));
    Make(img, 101, 1, row);
    OwnOnly(img);
    for (int32_t width : {101, -101}) {
        cImage32 host;
        ASSERT_TRUE(host.InitializeDIB(200, 1));
        // Width 101 at centre 50 starts at 50 - 101 / 2 = 0 and covers columns 0..100, so column
        // 101 stays transparent; -101 must cover the same span mirrored.
        EXPECT_TRUE(img.Render(nullptr, 50, 0, width, 1, 0, 0, 0, 0, 100, true, true, &host, -1, 0, 0, true));
        EXPECT_EQ(At(host, 0, 0).a, 255) << width;
        EXPECT_EQ(At(host, 100, 0).a, 255) << width;
        EXPECT_EQ(At(host, 101, 0).a, 0) << width;
    }
}

// Checks that with zero sizes and a shifted source, the source width becomes the remaining columns
// and the destination width becomes the picture's full width.
TEST_F(RenderPathTest, ShiftedSourceWithDefaultSizesStretchesTheRestOverTheWidth) {
    // SrcX 10, source and destination widths 0: columns 10..19 of a 20-column picture over 20 columns.
    cImage32 img;
    std::vector<Px> row;
    for (int x = 0; x < 20; ++x) row.push_back(Opaque(static_cast<uint8_t>(x * 10), 0, 0));
    Make(img, 20, 1, row);
    OwnOnly(img);
    img.HighQualityInterpolation(false);
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(20, 1));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 10, 0, 0, 0, 100, true, true, &host));
    // Nearest neighbour maps each destination column x to source column 10 + x / 2; for example, x
    // = 5 reads column 12, whose blue is 120.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(At(host, x, 0).b, (10 + x / 2) * 10) << x;
}

// Records the stretch-mode changes that a drawing makes on its destination, through an enhanced metafile whose
// mode the test sets to COLORONCOLOR first.
std::vector<DWORD> StretchModesSet(cImage32& img, bool halfTone) {
    // A reference metafile records every GDI call; the COLORONCOLOR set here becomes the first
    // recorded mode, so any change Render makes shows up after it.
    HDC meta = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    SetStretchBltMode(meta, COLORONCOLOR);
    // The 4 x 4 picture drawn at 8 x 8 is a stretch, the case in which a stretch mode matters.
    img.Render(meta, 0, 0, 8, 8, 0, 0, 0, 0, 100, true, halfTone);
    HENHMETAFILE file = CloseEnhMetaFile(meta);
    std::vector<DWORD> modes;
    EnumEnhMetaFile(
        nullptr, file,
        [](HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data) CALLBACK -> int {
            if (rec->iType == EMR_SETSTRETCHBLTMODE)
                reinterpret_cast<std::vector<DWORD>*>(data)->push_back(rec->dParm[0]);
            return 1;
        },
        &modes, nullptr);
    DeleteEnhMetaFile(file);
    return modes;
}

// Checks that with half-tone asked, Render sets HALFTONE and then restores the mode it found;
// without it, or on the platform built from the version given to win98, no mode is set.
TEST_F(RenderPathTest, HalfToneIsSetAndPutBackExceptOnWindows98) {
    cImage32 img;
    MakeMixed(img, 4, 4);
    img.isGDIplusEnabled(false);
    img.HighQualityInterpolation(false);
    const std::vector<DWORD> untouched{COLORONCOLOR};
    EXPECT_EQ(StretchModesSet(img, true), (std::vector<DWORD>{COLORONCOLOR, HALFTONE, COLORONCOLOR}));
    EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::AlphaBlend);
    EXPECT_EQ(StretchModesSet(img, false), untouched);

    // The image is built with a platform version; that version alone must stop the HALFTONE switch
    // while the path stays AlphaBlend.
    cImage32 win98({VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0});
    MakeMixed(win98, 4, 4);
    win98.isAlphaBlendFriendly(true);
    win98.HighQualityInterpolation(false);
    EXPECT_EQ(StretchModesSet(win98, true), untouched);
    EXPECT_EQ(ImageCodeTestAccess::Path(win98), RenderPath::AlphaBlend);
}

// Checks that Render leaves the image's own device context in the state it found it: absent, kept
// but empty, or holding the bitmap.
TEST_F(RenderPathTest, OwnDeviceContextIsLeftAsItWasFound) {
    cImage32 img;
    MakeMixed(img, 4, 4);
    img.isGDIplusEnabled(false);
    DibDC surface(8, 8);
    // Not kept: no context before, none after.
    ASSERT_TRUE(img.Render(surface.dc()));
    EXPECT_EQ(img.LoadDIBinDC(false), nullptr);
    // Kept but not holding the bitmap: still not holding it afterwards.
    img.ManageOwnDC(true);
    // LoadDIBinDC(true) creates the kept context with the bitmap selected, and LoadDIBinDC(false)
    // takes the bitmap out again; the bitmap then current in the context is the baseline to
    // compare against.
    HDC own = img.LoadDIBinDC(true);
    HGDIOBJ original = nullptr;
    img.LoadDIBinDC(false);
    original = GetCurrentObject(own, OBJ_BITMAP);
    ASSERT_TRUE(img.Render(surface.dc()));
    EXPECT_EQ(GetCurrentObject(own, OBJ_BITMAP), original);
    // Holding the bitmap: still holding it.
    ASSERT_EQ(img.LoadDIBinDC(true), own);
    ASSERT_TRUE(img.Render(surface.dc()));
    // While the bitmap is held, the context must still have the image's own bitmap selected after
    // drawing.
    EXPECT_EQ(GetCurrentObject(own, OBJ_BITMAP), img.Handle());
    img.LoadDIBinDC(false);
}

// Checks that 32-bit overflow in Render's arithmetic is thrown to the caller as RuntimeError
// rather than wrapping.
TEST_F(RenderPathTest, ArithmeticOverflowReachesTheCaller) {
    cImage32 img;
    MakeMixed(img, 4, 4);
    OwnOnly(img);
    DibDC surface(8, 8);
    // Centring a rectangle at the smallest position overflows the 32-bit left edge.
    EXPECT_THROW(img.Render(surface.dc(), INT32_MIN, 0, 10, 10, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, 0, true),
                 RuntimeError);
    // A rotated canvas whose diagonal's square passes 2^31 - 1.
    EXPECT_THROW(img.Render(surface.dc(), 0, 0, 50000, 1, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, 30),
                 RuntimeError);
}

}  // namespace
