// The engine's own blend and lightness, pixel by pixel, against hand-computed values.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/Win32Handles.h"
#include "render_fixtures.h"

using namespace renderfx;

namespace {

// One pixel blended over one destination pixel, with an opacity percent and a grey-scale selector.
// -1 means no grey.
struct BlendCase {
    const char* name;
    Px source, dest;
    int32_t percent;  // 100 -> 255, 50 -> 127, 99 -> 252, 1 -> 2
    int32_t grayScale;
    Px expected;  // the alpha byte applies to a host image only
};

// Source pixels are premultiplied, in blue, green, red, alpha order. The percent becomes k = 255 -
// srcAlpha x opacity / 255, the weight kept from the destination.
const BlendCase kBlendCases[] = {
    {"opaque at full opacity replaces", {10, 20, 30, 255}, {200, 100, 50, 77}, 100, -1, {10, 20, 30, 255}},
    // (255 - 128) x 200 / 255 = 99; + 100, + 50, + 0; alpha 127 x 255 / 255 + 128
    {"partly transparent at full opacity", {100, 50, 0, 128}, {200, 200, 200, 255}, 100, -1, {199, 149, 99, 255}},
    // k = 255 - 255 x 127 / 255 = 128; (0 + 255 x 127) / 255 = 127
    {"opaque at half opacity over nothing", {255, 255, 255, 255}, {0, 0, 0, 0}, 50, -1, {127, 127, 127, 127}},
    // k = 255 - 128 x 127 / 255 = 192; (192 x 100 + 64 x 127) / 255 = 107, ...; (192 x 200 + 128 x 127) / 255 = 214
    {"partly transparent at half opacity", {64, 32, 0, 128}, {100, 100, 100, 200}, 50, -1, {107, 91, 75, 214}},
    // k = 253; (0 + 255 x 2) / 255 = 2; (253 x 255 + 255 x 2) / 255 = 255
    {"one percent", {255, 255, 255, 255}, {0, 0, 0, 255}, 1, -1, {2, 2, 2, 255}},
    // k = 3; 200 x 252 / 255 = 197; (150 + 25200) / 255 = 99; 765 / 255 = 3
    {"99 percent blends even an opaque source", {200, 100, 0, 255}, {0, 50, 255, 255}, 99, -1, {197, 99, 3, 255}},
    {"transparent source, full opacity", {0, 0, 0, 0}, {1, 2, 3, 4}, 100, -1, {1, 2, 3, 4}},
    {"transparent source, half opacity", {0, 0, 0, 0}, {1, 2, 3, 4}, 50, -1, {1, 2, 3, 4}},
    {"transparent source, grey-scale", {0, 0, 0, 0}, {1, 2, 3, 4}, 100, 0, {1, 2, 3, 4}},
    // blue: 127 + 255 does not fit a byte and is left alone
    {"colour above its alpha keeps that byte", {255, 0, 0, 128}, {255, 255, 255, 255}, 100, -1, {255, 127, 127, 255}},
    // blue: (192 x 255 + 255 x 127) / 255 = 319 is left alone
    {"colour above its alpha at half opacity", {255, 0, 0, 128}, {255, 255, 255, 255}, 50, -1, {255, 192, 192, 255}},
    // 255 x 0.299 = 76.245
    {"grey BT601 of opaque red", {0, 0, 255, 255}, {9, 9, 9, 9}, 100, 0, {76, 76, 76, 255}},
    {"grey selector 99 acts as BT601", {0, 0, 255, 255}, {9, 9, 9, 9}, 100, 99, {76, 76, 76, 255}},
    {"grey selector -2 acts as BT601", {0, 0, 255, 255}, {9, 9, 9, 9}, 100, -2, {76, 76, 76, 255}},
    // 128 x 0.299 = 38.27; 99 + 38
    {"grey of a partly transparent pixel", {0, 0, 128, 128}, {200, 200, 200, 255}, 100, 0, {137, 137, 137, 255}},
    // g = 76; (76 x 127) / 255 = 37
    {"grey at half opacity", {0, 0, 255, 255}, {0, 0, 0, 0}, 50, 0, {37, 37, 37, 127}},
    // blue weighs 0.1 in grayRed
    {"grey red-weighted", {100, 0, 0, 255}, {0, 0, 0, 0}, 100, 3, {10, 10, 10, 255}},
    {"grey BT709 of white stays white", {255, 255, 255, 255}, {0, 0, 0, 0}, 100, 1, {255, 255, 255, 255}},
    // 30 x 0.333 + 60 x 0.334 + 90 x 0.333 = 60
    {"grey average", {30, 60, 90, 255}, {0, 0, 0, 0}, 100, 2, {60, 60, 60, 255}},
};

// OwnOnly forces the engine's own blend path, which Path confirms. The host's alpha byte is part
// of the check.
TEST(RenderBlendTest, IntoAHostImage) {
    for (const auto& c : kBlendCases) {
        cImage32 img, host;
        Make(img, 1, 1, {c.source});
        Make(host, 1, 1, {c.dest});
        OwnOnly(img);
        EXPECT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, c.percent, true, true, &host, c.grayScale)) << c.name;
        EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::Own);
        EXPECT_EQ(At(host, 0, 0), c.expected) << c.name;
    }
}

// The same cases are drawn at (1,1) on a 3 x 3 surface. The expected alpha is zeroed because the
// table's alpha applies to a host image only.
TEST(RenderBlendTest, OntoADeviceContext) {
    for (const auto& c : kBlendCases) {
        cImage32 img;
        Make(img, 1, 1, {c.source});
        OwnOnly(img);
        DibDC surface(3, 3, {0, 0, 0, 0});
        surface.Set(1, 1, c.dest);
        EXPECT_TRUE(img.Render(surface.dc(), 1, 1, 0, 0, 0, 0, 0, 0, c.percent, true, true, nullptr, c.grayScale))
            << c.name;
        Px expected = c.expected;
        expected.a = 0;
        EXPECT_EQ(surface.Colour(1, 1), expected) << c.name;
        // A neighbouring pixel proves that only the one-pixel rectangle was touched.
        EXPECT_EQ(surface.Colour(0, 0), Px{}) << c.name;  // nothing outside the rectangle
    }
}

// The light value is a percent from -100 to 100 of the full 0..255 scale.
struct LightCase {
    const char* name;
    float light;
    Px source, expected;
};

// From the worked cases: L = light x 2.55, each channel changes by R(alpha x L) / 255 (rounded
// half to even, then truncated toward zero), and results stay within 0..alpha. So +100 on alpha
// 200 gives 200 in every channel.
const LightCase kLightCases[] = {
    // L = 127.5; R(255 x 127.5) = 32512; / 255 = 127
    {"+50 on an opaque pixel", 50, {0, 100, 250, 255}, {127, 227, 255, 255}},
    // R(128 x 127.5) = 16320; / 255 = 64
    {"+50 on a half-transparent black pixel", 50, {0, 0, 0, 128}, {64, 64, 64, 128}},
    // R(127.5) = 128; / 255 = 0
    {"+50 on alpha 1", 50, {0, 0, 0, 1}, {0, 0, 0, 1}},
    {"-100 makes black at the pixel's alpha", -100, {10, 150, 200, 200}, {0, 0, 0, 200}},
    {"+100 makes white at the pixel's alpha", 100, {10, 150, 200, 200}, {200, 200, 200, 200}},
    // R(-32512.5) = -32512 (half to even); / 255 = -127 (toward zero)
    {"-50 on an opaque pixel", -50, {100, 127, 128, 255}, {0, 0, 1, 255}},
    // L = 1.275; R(325.125) = 325; / 255 = 1
    {"+0.5", 0.5f, {5, 5, 5, 255}, {6, 6, 6, 255}},
    // L = -2.55; R(-255.0) = -255; / 255 = -1
    {"-1 on alpha 100", -1, {50, 0, 20, 100}, {49, 0, 19, 100}},
};

TEST(RenderBlendTest, LightnessChangesInProportionToAlpha) {
    for (const auto& c : kLightCases) {
        cImage32 img, host;
        Make(img, 1, 1, {c.source});
        ASSERT_TRUE(host.InitializeDIB(1, 1));
        OwnOnly(img);
        // The source bytes are compared afterwards, so lightness must work on a copy.
        const auto before = Bytes(img);
        EXPECT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, &host, -1, c.light)) << c.name;
        EXPECT_EQ(At(host, 0, 0), c.expected) << c.name;
        EXPECT_EQ(Bytes(img), before) << "the image itself is not changed";
    }
}

TEST(RenderBlendTest, TransparentPixelsStayOutOfTheLightnessChange) {
    cImage32 img, host;
    Make(img, 2, 1, {{0, 0, 0, 0}, {0, 0, 0, 128}});
    Make(host, 2, 1, {{1, 2, 3, 4}, {0, 0, 0, 0}});
    OwnOnly(img);
    // The clear pixel leaves the host as it was. The half-transparent black one gains R(128 x
    // 127.5) / 255 = 64 in each channel.
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, &host, -1, 50));
    EXPECT_EQ(At(host, 0, 0), (Px{1, 2, 3, 4}));
    EXPECT_EQ(At(host, 1, 0), (Px{64, 64, 64, 128}));
}

// A 4 x 3 picture whose pixels all differ: blue = 10 x column, green = 10 x row (from the top), red 200.
void MakeGrid(cImage32& img, int w = 4, int h = 3) {
    // Rows are pushed top first, to match the order Make reads them in.
    std::vector<Px> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(Opaque(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(10 * y), 200));
    Make(img, w, h, px);
    OwnOnly(img);
}

TEST(RenderBlendTest, LightenedSubRectangleShowsThatPart) {
    cImage32 img, host;
    MakeGrid(img);
    ASSERT_TRUE(host.InitializeDIB(2, 2));
    // The source rectangle starts at column 1, row 1 and is 2 x 2, so host (x,y) shows grid
    // (x+1,y+1) darkened by 10.
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 2, 2, 1, 1, 2, 2, 100, true, true, &host, -1, -100.0f * 10 / 255));
    // -10 on the 0..255 scale of an opaque pixel: delta R(255 x -10) / 255 = -10.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(At(host, x, y),
                      Opaque(static_cast<uint8_t>(10 * (x + 1) - 10), static_cast<uint8_t>(10 * (y + 1) - 10), 190))
                << x << "," << y;
}

TEST(RenderBlendTest, LightnessOnMirroredScaledAndTurnedDrawings) {
    // The mirror step: the picture mirrored, then lightened.
    cImage32 img, host;
    Make(img, 2, 1, {{0, 0, 0, 128}, {0, 100, 250, 255}});
    OwnOnly(img);
    ASSERT_TRUE(host.InitializeDIB(2, 1));
    // A negative width mirrors the picture: host column 0 shows the lightened opaque pixel and
    // column 1 the lightened half-transparent one.
    ASSERT_TRUE(img.Render(nullptr, 0, 0, -2, 1, 0, 0, 0, 0, 100, true, true, &host, -1, 50));
    EXPECT_EQ(At(host, 0, 0), (Px{127, 227, 255, 255}));
    EXPECT_EQ(At(host, 1, 0), (Px{64, 64, 64, 128}));

    // The scaling step.
    cImage32 dot, scaledHost;
    Make(dot, 1, 1, {{0, 0, 0, 128}});
    OwnOnly(dot);
    ASSERT_TRUE(scaledHost.InitializeDIB(2, 2));
    // Scaling 1 x 1 up to 2 x 2 repeats a single pixel, so nearest and bilinear must agree.
    // EraseDIB clears the host between the two runs.
    for (bool bilinear : {false, true}) {
        dot.HighQualityInterpolation(bilinear);
        scaledHost.EraseDIB();
        ASSERT_TRUE(dot.Render(nullptr, 0, 0, 2, 2, 0, 0, 0, 0, 100, true, true, &scaledHost, -1, 50));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(At(scaledHost, x, y), (Px{64, 64, 64, 128})) << bilinear;
    }

    // The rotation's working copy: 0.4 degrees draws unturned.
    cImage32 turnedHost;
    ASSERT_TRUE(turnedHost.InitializeDIB(2, 1));
    // The last argument is the turn. The drawing takes the rotated-canvas path, yet output is
    // unmirrored and unturned: column 0 holds the half-transparent pixel.
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, &turnedHost, -1, 50, 0.4f));
    EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::RotatedCanvas);
    EXPECT_EQ(At(turnedHost, 0, 0), (Px{64, 64, 64, 128}));
    EXPECT_EQ(At(turnedHost, 1, 0), (Px{127, 227, 255, 255}));
}

TEST(RenderBlendTest, HostClipsAtItsEdges) {
    cImage32 img;
    MakeGrid(img, 20, 2);
    // The host window starting at firstHostColumn/firstHostRow shows source pixels from
    // firstSourceColumn/firstSourceRow, and everything else stays zero.
    struct Case {
        const char* name;
        int32_t destX, destY;
        int firstHostColumn, firstSourceColumn, columns, firstHostRow, firstSourceRow, rows;
    } cases[] = {
        {"left of the host", -10, 0, 0, 10, 10, 0, 0, 2},
        {"wider than the host", 5, 0, 5, 0, 10, 0, 0, 2},
        {"above the host", 0, -1, 0, 0, 15, 0, 1, 1},
        {"below and right", 12, 2, 12, 0, 3, 2, 0, 1},
    };
    // For example, destX -10 shows source columns 10 to 19 in host columns 0 to 9, and destY -1
    // shows source row 1 in host row 0 across all 15 columns.
    for (const auto& c : cases) {
        cImage32 host;
        ASSERT_TRUE(host.InitializeDIB(15, 3));
        EXPECT_TRUE(img.Render(nullptr, c.destX, c.destY, 0, 0, 0, 0, 0, 0, 100, true, true, &host)) << c.name;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 15; ++x) {
                const bool inside = x >= c.firstHostColumn && x < c.firstHostColumn + c.columns &&
                                    y >= c.firstHostRow && y < c.firstHostRow + c.rows;
                const Px expected =
                    inside ? At(img, x - c.firstHostColumn + c.firstSourceColumn, y - c.firstHostRow + c.firstSourceRow)
                           : Px{};
                EXPECT_EQ(At(host, x, y), expected) << c.name << " at " << x << "," << y;
            }
    }
    // Entirely off the host: nothing drawn, nothing to report.
    cImage32 host;
    ASSERT_TRUE(host.InitializeDIB(15, 3));
    // Drawn at -20, the 20-column picture ends before column 0, so Render reports false.
    EXPECT_FALSE(img.Render(nullptr, -20, 0, 0, 0, 0, 0, 0, 0, 100, true, true, &host));
}

TEST(RenderBlendTest, ContextAtANegativePositionShowsTheVisiblePart) {
    cImage32 img;
    MakeGrid(img);
    // At (-2,-1) only two columns and two rows of the 4 x 3 grid land on the surface: surface
    // (x,y) shows grid (x+2,y+1).
    DibDC surface(8, 8, Opaque(255, 255, 255));
    ASSERT_TRUE(img.Render(surface.dc(), -2, -1));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            Px expected = x < 2 && y < 2 ? At(img, x + 2, y + 1) : Opaque(255, 255, 255);
            expected.a = 0;
            EXPECT_EQ(surface.Colour(x, y), expected) << x << "," << y;
        }
}

TEST(RenderBlendTest, MirroredPictureLeftOfTheHost) {
    // Mirrored left to right, unscaled, at destX -10: host column x shows mirrored column x + 10, which is
    // source column 19 - (x + 10).
    cImage32 img, host;
    MakeGrid(img, 20, 1);
    ASSERT_TRUE(host.InitializeDIB(15, 1));
    ASSERT_TRUE(img.Render(nullptr, -10, 0, -20, 1, 0, 0, 0, 0, 100, true, true, &host));
    // The mirrored picture ends at host column -10 + 20 = 10, so columns 10 to 14 stay zero.
    for (int x = 0; x < 15; ++x) EXPECT_EQ(At(host, x, 0), x < 10 ? At(img, 9 - x, 0) : Px{}) << x;
}

TEST(RenderBlendTest, PlainSurfaceGivesTheBytesOfTheCopyRoundTrip) {
    // A memory context holding a 32-bit section is blended in place, or forced through the round trip of a
    // 24-bit copy. Both leave the same bytes, alpha included.
    struct Case {
        const char* name;
        int32_t destX, destY, destWidth, destHeight, percent, grayScale;
        float light;
        bool bilinear;
    } cases[] = {
        {"inside", 3, 4, 0, 0, 100, -1, 0, false},
        {"left of and above the surface", -5, -3, 0, 0, 100, -1, 0, false},
        {"right of and below the surface", 20, 14, 0, 0, 50, -1, 0, false},
        {"half opacity, grey", 2, 2, 0, 0, 50, 4, 0, false},
        {"lightness", 1, 1, 0, 0, 100, -1, -30, false},
        {"mirrored", -2, 1, -12, 9, 100, -1, 0, false},
        {"stretched, bilinear", -4, -4, 30, 20, 70, -1, 0, true},
        {"shrunk, nearest", 6, 5, 5, 4, 100, 0, 0, false},
    };
    for (const auto& c : cases)
        for (bool bottomUp : {false, true}) {
            cImage32 img;
            MakeMixed(img, 12, 9, 21);
            OwnOnly(img);
            img.HighQualityInterpolation(c.bilinear);
            // Two identical surfaces with a half alpha (0x7F) background: one is blended in place
            // and the other is drawn while RoundTripOnly is held.
            DibDC direct(24, 18, {10, 20, 30, 0x7F}, bottomUp), copied(24, 18, {10, 20, 30, 0x7F}, bottomUp);
            for (DibDC* surface : {&direct, &copied}) {
                std::optional<RoundTripOnly> only;
                // The optional is emplaced only for the copied surface and destroyed at the end of
                // each inner iteration.
                if (surface == &copied) only.emplace();
                EXPECT_TRUE(img.Render(surface->dc(), c.destX, c.destY, c.destWidth, c.destHeight, 0, 0, 0, 0,
                                       c.percent, true, true, nullptr, c.grayScale, c.light))
                    << c.name;
                // Blended reports which target each call used, so both paths really ran.
                EXPECT_EQ(ImageCodeTestAccess::Blended(img),
                          surface == &copied ? BlendTarget::RoundTrip : BlendTarget::Surface)
                    << c.name;
            }
            int mismatches = 0, changed = 0;
            for (int y = 0; y < 18; ++y)
                for (int x = 0; x < 24; ++x) {
                    mismatches += direct.At(x, y) != copied.At(x, y);
                    // Counting changed pixels makes sure the drawing reached the surfaces, so the
                    // match is not just two untouched backgrounds.
                    changed += direct.At(x, y) != Px{10, 20, 30, 0x7F};
                }
            EXPECT_EQ(mismatches, 0) << c.name << (bottomUp ? ", bottom-up" : ", top-down");
            EXPECT_GT(changed, 0) << c.name;
        }
}

}  // namespace
