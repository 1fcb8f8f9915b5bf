// The system paths against the engine's own: AlphaBlend and GDI+ draw the same pictures within small, stated
// tolerances (they round differently, and GDI+ filters differently).
#include <gtest/gtest.h>

#include <vector>

#include "codecs/cGDIPlus.h"
#include "render_fixtures.h"
#include "support/gdiplus_session.h"

using namespace renderfx;

namespace {

enum class Path { AlphaBlend, GDIplus, Own };

void Choose(cImage32& img, Path path, GdiplusToken session) {
    img.isAlphaBlendFriendly(path == Path::AlphaBlend);
    img.isGDIplusEnabled(path == Path::GDIplus);
    img.gdiToken(path == Path::GDIplus ? session : 0);
}

// One drawing request; a field left out means: the source's own size, all of it, full opacity, no grey, no
// lightness change, nearest-neighbour stretching.
struct Drawing {
    const char* name;
    int32_t destWidth = 0, destHeight = 0, SrcX = 0, SrcY = 0, srcWidth = 0, srcHeight = 0, opacity = 100,
            grayScale = -1;
    float light = 0;
    bool highQuality = false;
};

// A drawing and the largest channel difference allowed between the two paths.
struct DrawingCase {
    Drawing d;
    int tolerance;
};

enum class Picture { Mixed, Opaque, Blocks };

// The largest channel difference between the two paths' drawings of one picture, onto a device context (colour
// channels) and into a host image (all four), both starting from the same mixed background. A picture of 4 x 4
// blocks is compared away from the block edges only, where resamplers that place pixel centres differently
// still agree.
int LargestDifference(Path path, const Drawing& d, GdiplusToken session, Picture picture = Picture::Mixed) {
    cImage32 img;
    MakeMixed(img, 24, 16, 31);
    if (picture == Picture::Blocks) {
        cImage32 small;
        MakeMixed(small, 6, 4, 31);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) Set(img, x, y, At(small, x / 4, y / 4));
    }
    if (picture == Picture::Opaque)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                Px p = At(img, x, y);
                if (p.a)
                    Set(img, x, y,
                        Opaque(static_cast<uint8_t>(p.b * 255 / p.a), static_cast<uint8_t>(p.g * 255 / p.a),
                               static_cast<uint8_t>(p.r * 255 / p.a)));
                else
                    Set(img, x, y, Opaque(20, 40, 60));
            }
    img.HighQualityInterpolation(d.highQuality);
    int worst = 0;
    for (bool host : {false, true}) {
        std::vector<Px> results[2];
        for (int i = 0; i < 2; ++i) {
            Choose(img, i == 0 ? path : Path::Own, session);
            cImage32 background;
            MakeMixed(background, 60, 40, 4);
            // The background made opaque so that a device context, which keeps no alpha, holds the same.
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) {
                    Px p = At(background, x, y);
                    p.a = 255;
                    Set(background, x, y, p);
                }
            DibDC surface(60, 40);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) surface.Set(x, y, At(background, x, y));
            const bool ok =
                img.Render(host ? nullptr : surface.dc(), 5, 6, d.destWidth, d.destHeight, d.SrcX, d.SrcY, d.srcWidth,
                           d.srcHeight, d.opacity, true, false, host ? &background : nullptr, d.grayScale, d.light);
            EXPECT_TRUE(ok) << d.name;
            const RenderPath expected = i == 1                  ? RenderPath::Own
                                        : path == Path::GDIplus ? RenderPath::GDIplus
                                                                : RenderPath::AlphaBlend;
            EXPECT_EQ(ImageCodeTestAccess::Path(img), expected) << d.name;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) results[i].push_back(host ? At(background, x, y) : surface.Colour(x, y));
        }
        auto own = [&](int x, int y) { return results[1][static_cast<size_t>(y) * 60 + x]; };
        for (int y = 1; y < 39; ++y)
            for (int x = 1; x < 59; ++x) {
                bool edge = false;
                for (int dy = -1; dy <= 1 && picture == Picture::Blocks; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) edge = edge || own(x + dx, y + dy) != own(x, y);
                if (!edge) worst = std::max(worst, Diff(results[0][static_cast<size_t>(y) * 60 + x], own(x, y)));
            }
    }
    return worst;
}

TEST(RenderCompareTest, AlphaBlendAgainstTheOwnBlend) {
    // AlphaBlend rounds its divisions by 255 where the own blend truncates: at most one step apart at full
    // opacity, two when the constant opacity is applied as well.
    const DrawingCase cases[] = {
        {.d = {.name = "full opacity"}, .tolerance = 1},
        {.d = {.name = "half opacity", .opacity = 50}, .tolerance = 2},
        {.d = {.name = "one percent", .opacity = 1}, .tolerance = 2},
        {.d = {.name = "source rectangle",
               .destWidth = 10, .destHeight = 8, .SrcX = 7, .SrcY = 3, .srcWidth = 10, .srcHeight = 8},
         .tolerance = 1},
    };
    for (const auto& c : cases) EXPECT_LE(LargestDifference(Path::AlphaBlend, c.d, 0), c.tolerance) << c.d.name;
    const DrawingCase stretched[] = {
        {.d = {.name = "stretched twice, nearest", .destWidth = 48, .destHeight = 32}, .tolerance = 1},
        {.d = {.name = "stretched 7/3, nearest, half opacity", .destWidth = 56, .destHeight = 37, .opacity = 50},
         .tolerance = 2},
        {.d = {.name = "shrunk to half, nearest", .destWidth = 12, .destHeight = 8}, .tolerance = 1},
    };
    for (const auto& c : stretched)
        EXPECT_LE(LargestDifference(Path::AlphaBlend, c.d, 0, Picture::Blocks), c.tolerance) << c.d.name;
}

class RenderGdiplusCompareTest : public SharedGdiplusSessionTest {
protected:
    void SetUp() override {
        if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ hidden in this run";
    }
};

TEST_F(RenderGdiplusCompareTest, SameSizeDrawings) {
    const DrawingCase cases[] = {
        {.d = {.name = "full opacity"}, .tolerance = 1},
        {.d = {.name = "half opacity", .opacity = 50}, .tolerance = 2},
        {.d = {.name = "source rectangle",
               .destWidth = 10, .destHeight = 8, .SrcX = 7, .SrcY = 3, .srcWidth = 10, .srcHeight = 8},
         .tolerance = 1},
        {.d = {.name = "mirrored left to right", .destWidth = -24, .destHeight = 16}, .tolerance = 1},
        {.d = {.name = "mirrored top to bottom", .destWidth = 24, .destHeight = -16}, .tolerance = 1},
        {.d = {.name = "mirrored both ways, rectangle",
               .destWidth = -10, .destHeight = -8, .SrcX = 7, .SrcY = 3, .srcWidth = 10, .srcHeight = 8},
         .tolerance = 1},
    };
    for (const auto& c : cases) EXPECT_LE(LargestDifference(Path::GDIplus, c.d, session_), c.tolerance) << c.d.name;
    // Stretched: GDI+'s nearest neighbour and its bicubic filter against the own nearest and bilinear.
    const DrawingCase stretched[] = {
        {.d = {.name = "stretched twice, nearest", .destWidth = 48, .destHeight = 32}, .tolerance = 1},
        {.d = {.name = "shrunk to half, nearest", .destWidth = 12, .destHeight = 8}, .tolerance = 1},
        {.d = {.name = "stretched twice, high quality", .destWidth = 48, .destHeight = 32, .highQuality = true},
         .tolerance = 2},
        {.d = {.name = "mirrored and stretched", .destWidth = -48, .destHeight = 32}, .tolerance = 1},
    };
    for (const auto& c : stretched)
        EXPECT_LE(LargestDifference(Path::GDIplus, c.d, session_, Picture::Blocks), c.tolerance) << c.d.name;
}

TEST_F(RenderGdiplusCompareTest, GreyAndLightnessOnOpaquePictures) {
    // On opaque pixels GDI+'s colour matrix and the own formulas agree up to rounding.
    const DrawingCase cases[] = {
        {.d = {.name = "grey BT601", .grayScale = 0}, .tolerance = 1},
        {.d = {.name = "grey green-blue", .grayScale = 7}, .tolerance = 1},
        {.d = {.name = "lighter", .light = 30}, .tolerance = 1},
        {.d = {.name = "darker", .light = -60}, .tolerance = 1},
    };
    for (const auto& c : cases)
        EXPECT_LE(LargestDifference(Path::GDIplus, c.d, session_, Picture::Opaque), c.tolerance) << c.d.name;
}

TEST_F(RenderGdiplusCompareTest, TurnedPictureMatchesTheOwnCanvas) {
    const Px red = Opaque(0, 0, 255), green = Opaque(0, 255, 0), blue = Opaque(255, 0, 0),
             white = Opaque(255, 255, 255);
    std::vector<Px> px;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) px.push_back(y < 25 ? (x < 50 ? red : green) : (x < 50 ? blue : white));
    for (float angle : {90.0f, -90.0f, 30.0f, 180.0f}) {
        cImage32 results[2];
        for (int i = 0; i < 2; ++i) {
            cImage32 img;
            Make(img, 100, 50, px);
            Choose(img, i == 0 ? Path::GDIplus : Path::Own, session_);
            img.HighQualityInterpolation(false);
            DibDC surface(200, 200, {0, 0, 0, 0});
            ASSERT_TRUE(img.Render(surface.dc(), 50, 75, 100, 50, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, angle));
            EXPECT_EQ(ImageCodeTestAccess::Path(img), i == 0 ? RenderPath::RotatedGDIplus : RenderPath::RotatedCanvas);
            ASSERT_TRUE(results[i].InitializeDIB(200, 200));
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x) Set(results[i], x, y, surface.Colour(x, y));
        }
        // Away from the edges (where the two round positions differently) every pixel agrees.
        int differing = 0, compared = 0;
        for (int y = 2; y < 198; ++y)
            for (int x = 2; x < 198; ++x) {
                bool edge = false;
                for (int dy = -2; dy <= 2 && !edge; ++dy)
                    for (int dx = -2; dx <= 2 && !edge; ++dx)
                        edge = At(results[1], x + dx, y + dy) != At(results[1], x, y);
                if (edge) continue;
                ++compared;
                differing += At(results[0], x, y) != At(results[1], x, y);
            }
        EXPECT_GT(compared, 10000) << angle;
        EXPECT_EQ(differing, 0) << angle;
    }
}

TEST_F(RenderGdiplusCompareTest, DrawingLeavesTheImageUnchanged) {
    for (int32_t w : {24, -24})
        for (int32_t h : {16, -16}) {
            cImage32 img;
            MakeMixed(img, 24, 16, 2);
            Choose(img, Path::GDIplus, session_);
            const auto before = Bytes(img);
            DibDC surface(60, 40);
            ASSERT_TRUE(img.Render(surface.dc(), 0, 0, w, h, 0, 0, 0, 0, 70, true, true, nullptr, 2, 10, 0));
            EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::GDIplus);
            EXPECT_EQ(Bytes(img), before) << w << "x" << h;
        }
}

TEST_F(RenderGdiplusCompareTest, ZeroOpacityDrawsNothingAndSucceeds) {
    cImage32 img;
    MakeMixed(img, 4, 4);
    DibDC surface(8, 8, Opaque(1, 2, 3));
    EXPECT_TRUE(cGDIPlus().RenderGDIplus(img, surface.dc(), 0, 0, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, session_, 0));
    EXPECT_EQ(surface.At(2, 2), Opaque(1, 2, 3));
    cImage32 empty;
    EXPECT_FALSE(cGDIPlus().RenderGDIplus(empty, surface.dc(), 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, session_, 0));
    // Without a session lent, the call starts and ends its own.
    EXPECT_TRUE(cGDIPlus().RenderGDIplus(img, surface.dc(), 0, 100, 0, 0, 4, 4, 0, 0, 4, 4, false, -1, 0, 0));
}

}  // namespace
