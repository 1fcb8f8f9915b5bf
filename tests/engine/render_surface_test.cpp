// The own blend written straight into a memory context's 32-bit section, as a form composes its controls into
// its back buffer (each control with a clip rectangle and its own origin), against the round trip through a
// 24-bit copy of the destination area that every such drawing took before: the same bytes, alpha included, for
// every clip, origin, row order and drawing in the tables below.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Win32Handles.h"
#include "render_fixtures.h"

using namespace renderfx;

namespace {

constexpr int kW = 40, kH = 30;  // the surface

struct Clip {
    const char* name;
    bool set;  // false: no clip region at all
    RECT r;    // in section pixels
};

const Clip kClips[] = {
    {"no clip region", false, {}},
    {"clip over the whole surface", true, {0, 0, kW, kH}},
    {"clip inside", true, {7, 5, 29, 21}},
    {"clip over the left and top edges", true, {-10, -10, 12, 9}},
    {"clip over the right and bottom edges", true, {25, 18, 60, 50}},
    {"clip off the surface", true, {50, 40, 70, 60}},
    {"empty clip", true, {10, 10, 10, 20}},
    {"clip of one middle row", true, {0, kH / 2, kW, kH / 2 + 1}},
    {"clip of one column", true, {13, 0, 14, kH}},
};

struct Origin {
    const char* name;
    POINT viewport, window;
};

const Origin kOrigins[] = {
    {"origin 0, 0", {0, 0}, {0, 0}},
    {"viewport at 6, 4", {6, 4}, {0, 0}},
    {"viewport at -5, -7", {-5, -7}, {0, 0}},
    {"viewport at 31, 2", {31, 2}, {0, 0}},
    {"window origin at 3, -2", {0, 0}, {3, -2}},
};

struct Drawing {
    const char* name;
    int32_t destX, destY, destWidth, destHeight, SrcX, SrcY, srcWidth, srcHeight, percent, grayScale;
    float light;
    bool bilinear;
};

const Drawing kDrawings[] = {
    {"own size", 2, 3, 0, 0, 0, 0, 0, 0, 100, -1, 0, false},
    {"own size, half opacity", 9, 1, 0, 0, 0, 0, 0, 0, 50, -1, 0, false},
    {"part of the source", 4, 6, 9, 7, 5, 3, 9, 7, 100, -1, 0, false},
    {"left of and above the origin", -6, -4, 0, 0, 0, 0, 0, 0, 100, -1, 0, false},
    {"past the surface", 30, 22, 0, 0, 0, 0, 0, 0, 80, -1, 0, false},
    {"grey, 70 percent", 1, 1, 0, 0, 0, 0, 0, 0, 70, 2, 0, false},
    {"lighter", 3, 2, 0, 0, 0, 0, 0, 0, 100, -1, 40, false},
    {"mirrored", -2, 5, -17, 13, 0, 0, 0, 0, 100, -1, 0, false},
    {"stretched, nearest", 0, 0, 37, 26, 0, 0, 0, 0, 100, -1, 0, false},
    {"stretched, bilinear, 60 percent", -3, 2, 45, 23, 0, 0, 0, 0, 60, -1, 0, true},
    {"tint stretched, bilinear", 1, 1, 38, 27, 0, 0, 4, 5, 93, -1, 0, true},
    {"shrunk, bilinear, grey, darker", 5, 4, 8, 6, 0, 0, 0, 0, 100, 0, -25, true},
    {"one percent", 6, 2, 0, 0, 0, 0, 0, 0, 1, -1, 0, false},
    {"mirrored both ways, part of the source", 3, 3, -10, -8, 7, 3, 10, 8, 100, -1, 0, false},
    {"stretched 7/3, nearest, half opacity", 1, 0, 40, 30, 0, 0, 17, 13, 50, -1, 0, false},
    {"mirrored and stretched, bilinear", 2, 1, -34, 26, 0, 0, 0, 0, 100, -1, 0, true},
    {"mirrored top to bottom, grey, lighter", 4, 2, 17, -13, 0, 0, 0, 0, 80, 5, 20, false},
};

enum class Picture { Mixed, ColourAboveAlpha };

void MakePicture(cImage32& img, Picture kind) {
    MakeMixed(img, 17, 13, 606);
    // A few pixels whose colour is above their alpha: the blend leaves the bytes that would overflow alone.
    if (kind == Picture::ColourAboveAlpha)
        for (int i = 0; i < 13; ++i) Set(img, (i * 5) % 17, i, {250, 10, 200, 40});
    OwnOnly(img);
}

// The surface of both drawings: mixed colours and alpha bytes, so that a changed alpha byte shows.
void Fill(DibDC& surface) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            surface.Set(x, y,
                        {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(x * y),
                         static_cast<uint8_t>(x * 3 + y)});
}

// One drawing onto the surface with the clip and origin set as a form sets them for a control.
bool Draw(cImage32& img, DibDC& surface, const Clip& clip, const Origin& origin, const Drawing& d) {
    const HDC dc = surface.dc();
    const int saved = SaveDC(dc);
    if (clip.set) {
        win::UniqueRegion region(CreateRectRgnIndirect(&clip.r));
        SelectClipRgn(dc, region.get());
    }
    SetViewportOrgEx(dc, origin.viewport.x, origin.viewport.y, nullptr);
    SetWindowOrgEx(dc, origin.window.x, origin.window.y, nullptr);
    img.HighQualityInterpolation(d.bilinear);
    const bool ok = img.Render(dc, d.destX, d.destY, d.destWidth, d.destHeight, d.SrcX, d.SrcY, d.srcWidth,
                               d.srcHeight, d.percent, true, true, nullptr, d.grayScale, d.light);
    RestoreDC(dc, saved);
    return ok;
}

// The first differing pixel of two surfaces, or success.
::testing::AssertionResult SameSurface(const DibDC& got, const DibDC& want) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (!(got.At(x, y) == want.At(x, y)))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << got.At(x, y) << ", the round trip gives "
                       << want.At(x, y);
    return ::testing::AssertionSuccess();
}

TEST(RenderSurfaceTest, InPlaceBlendGivesTheBytesOfTheRoundTrip) {
    int compared = 0, changedSome = 0;
    for (Picture kind : {Picture::Mixed, Picture::ColourAboveAlpha})
        for (bool bottomUp : {false, true})
            for (const Clip& clip : kClips)
                for (const Origin& origin : kOrigins)
                    for (const Drawing& d : kDrawings) {
                        SCOPED_TRACE(std::string(d.name) + "; " + clip.name + "; " + origin.name +
                                     (bottomUp ? "; bottom-up" : "; top-down") +
                                     (kind == Picture::Mixed ? "" : "; colours above alpha"));
                        cImage32 img;
                        MakePicture(img, kind);
                        DibDC direct(kW, kH, {}, bottomUp), copied(kW, kH, {}, bottomUp), before(kW, kH, {}, bottomUp);
                        Fill(direct), Fill(copied), Fill(before);
                        {
                            RoundTripOnly only;
                            const bool ok = Draw(img, copied, clip, origin, d);
                            ASSERT_EQ(ImageCodeTestAccess::Blended(img), BlendTarget::RoundTrip);
                            EXPECT_TRUE(ok);
                        }
                        EXPECT_TRUE(Draw(img, direct, clip, origin, d));
                        ASSERT_EQ(ImageCodeTestAccess::Blended(img), BlendTarget::Surface);
                        EXPECT_TRUE(SameSurface(direct, copied));
                        ++compared;
                        changedSome += !static_cast<bool>(SameSurface(direct, before));
                    }
    // Every case ran, and the drawings are not all clipped away.
    EXPECT_EQ(static_cast<size_t>(compared), 2 * 2 * std::size(kClips) * std::size(kOrigins) * std::size(kDrawings));
    EXPECT_GT(changedSome, compared / 2);
}

// A form's repaint: the background filled, then pictures of different sizes one after another, each with its own
// clip rectangle and origin, and some twice, as a fade repaints a control again.
TEST(RenderSurfaceTest, RepaintOfSeveralPicturesGivesTheBytesOfTheRoundTrip) {
    struct Control {
        int w, h;  // picture
        RECT bounds;
        int32_t destWidth, destHeight, percent;
        bool bilinear;
    } controls[] = {
        {17, 13, {0, 0, 40, 30}, 40, 30, 100, true},
        {5, 6, {3, 2, 38, 20}, 35, 18, 93, true},
        {9, 4, {10, 22, 19, 26}, 0, 0, 100, false},
        {12, 12, {25, 3, 37, 15}, 0, 0, 50, false},
        {9, 4, {-4, 26, 5, 30}, 0, 0, 100, false},
        {12, 12, {25, 3, 37, 15}, 0, 0, 53, false},
    };
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        std::vector<std::unique_ptr<cImage32>> pictures;
        for (const Control& c : controls) {
            pictures.push_back(std::make_unique<cImage32>());
            MakeMixed(*pictures.back(), c.w, c.h, static_cast<uint32_t>(c.w * 31 + c.h));
            OwnOnly(*pictures.back());
            pictures.back()->HighQualityInterpolation(c.bilinear);
        }
        DibDC direct(kW, kH, Opaque(40, 50, 60), bottomUp), copied(kW, kH, Opaque(40, 50, 60), bottomUp);
        for (int round = 0; round < 2; ++round)  // the second with the kept working sections
            for (bool inPlace : {true, false}) {
                std::optional<RoundTripOnly> only;
                if (!inPlace) only.emplace();
                DibDC& surface = inPlace ? direct : copied;
                for (size_t i = 0; i < std::size(controls); ++i) {
                    const Control& c = controls[i];
                    const HDC dc = surface.dc();
                    const int saved = SaveDC(dc);
                    RECT area{};
                    const RECT all{0, 0, kW, kH};
                    IntersectRect(&area, &c.bounds, &all);
                    win::UniqueRegion region(CreateRectRgnIndirect(&area));
                    SelectClipRgn(dc, region.get());
                    SetViewportOrgEx(dc, c.bounds.left, c.bounds.top, nullptr);
                    EXPECT_TRUE(pictures[i]->Render(dc, 0, 0, c.destWidth, c.destHeight, 0, 0, 0, 0, c.percent));
                    EXPECT_EQ(ImageCodeTestAccess::Blended(*pictures[i]),
                              inPlace ? BlendTarget::Surface : BlendTarget::RoundTrip);
                    RestoreDC(dc, saved);
                }
            }
        EXPECT_TRUE(SameSurface(direct, copied));
    }
}

// A picture drawn unscaled onto its own device context, overlapping itself: it is read as it was before the
// drawing (as an equal copy of it drawn there gives), not from pixels already drawn over.
TEST(RenderSurfaceTest, PictureOntoItsOwnContextReadsItselfAsItWas) {
    for (const POINT at : {POINT{3, 2}, POINT{-2, -3}, POINT{1, 0}, POINT{0, -1}}) {
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        std::vector<uint8_t> results[2];
        for (int i = 0; i < 2; ++i) {
            cImage32 img, copy;
            MakePicture(img, Picture::Mixed);
            MakePicture(copy, Picture::Mixed);
            const HDC own = img.LoadDIBinDC(true);
            ASSERT_TRUE(own);
            EXPECT_TRUE((i == 0 ? img : copy).Render(own, at.x, at.y, 0, 0, 0, 0, 0, 0, 70));
            img.LoadDIBinDC(false);
            results[i] = Bytes(img);
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

// What the in-place blend leaves to the round trip: a clip region of more than one rectangle, a context that is
// not a memory context, a section that is not 32-bit, and a coordinate change other than a shifted origin.
TEST(RenderSurfaceTest, OtherContextsTakeTheRoundTrip) {
    cImage32 img;
    MakePicture(img, Picture::Mixed);
    {
        DibDC surface(kW, kH, Opaque(1, 2, 3));
        win::UniqueRegion region(CreateRectRgn(0, 0, 10, 10)), second(CreateRectRgn(20, 20, 30, 30));
        CombineRgn(region.get(), region.get(), second.get(), RGN_OR);
        SelectClipRgn(surface.dc(), region.get());
        EXPECT_TRUE(img.Render(surface.dc(), 2, 2));
        EXPECT_EQ(ImageCodeTestAccess::Blended(img), BlendTarget::RoundTrip) << "two clip rectangles";
        // The round trip kept to the two rectangles.
        int inside = 0, outside = 0;
        for (int y = 2; y < 15; ++y)
            for (int x = 2; x < 19; ++x) {
                const bool changed = !(surface.At(x, y) == Opaque(1, 2, 3));
                (x < 10 && y < 10 ? inside : outside) += changed;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
    }
    {
        DibDC surface(kW, kH, Opaque(1, 2, 3));
        SetMapMode(surface.dc(), MM_ANISOTROPIC);
        SetViewportExtEx(surface.dc(), 2, 2, nullptr);
        EXPECT_TRUE(img.Render(surface.dc(), 2, 2));
        EXPECT_EQ(ImageCodeTestAccess::Blended(img), BlendTarget::RoundTrip) << "scaled coordinates";
    }
    {
        win::WindowDC screen;
        win::UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        win::UniqueBitmap section(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        ASSERT_TRUE(section);
        win::SelectScope selected(memory.get(), section.get());
        EXPECT_TRUE(img.Render(memory.get(), 2, 2));
        EXPECT_EQ(ImageCodeTestAccess::Blended(img), BlendTarget::RoundTrip) << "24-bit section";
    }
}

}  // namespace
