// The engine's own rotated drawing: whole degrees, the diagonal canvas centred on the destination, mirroring
// before turning, the source rectangle, and both samplers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render_fixtures.h"

using namespace renderfx;

namespace {

const Px kRed = Opaque(0, 0, 255), kGreen = Opaque(0, 255, 0), kBlue = Opaque(255, 0, 0),
         kWhite = Opaque(255, 255, 255);

// A w x h picture in four quadrants: red top left, green top right, blue bottom left, white bottom right.
void MakeQuadrants(cImage32& img, int w, int h) {
    std::vector<Px> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back(y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    Make(img, w, h, px);
    OwnOnly(img);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
};
Box Drawn(const cImage32& host) {
    Box b;
    for (int y = 0; y < host.Height(); ++y)
        for (int x = 0; x < host.Width(); ++x)
            if (At(host, x, y).a) {
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// Draws the picture turned into a blank 200 x 200 host.
void Turned(cImage32& img, float angle, cImage32& host, int32_t destX = 50, int32_t destY = 75, int32_t destWidth = 100,
            int32_t destHeight = 50, int32_t SrcX = 0, int32_t SrcY = 0, int32_t srcWidth = 0, int32_t srcHeight = 0) {
    ASSERT_TRUE(host.InitializeDIB(200, 200));
    ASSERT_TRUE(img.Render(nullptr, destX, destY, destWidth, destHeight, SrcX, SrcY, srcWidth, srcHeight, 100, true,
                           true, &host, -1, 0, angle));
    ASSERT_EQ(ImageCodeTestAccess::Path(img), RenderPath::RotatedCanvas);
}

TEST(RenderRotateTest, QuarterTurnsAboutTheDestinationCentre) {
    // Destination (50, 75) 100 x 50, centre (100, 100); the turned picture is 50 wide and 100 high.
    struct Case {
        const char* name;
        float angle;
        int32_t destX, destWidth;  // a negative width mirrors and extends left from destX
        Px topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"90 clockwise", 90, 50, 100, kBlue, kRed, kWhite, kGreen},
        {"-90 counter-clockwise", -90, 50, 100, kGreen, kWhite, kRed, kBlue},
        {"450 like 90", 450, 50, 100, kBlue, kRed, kWhite, kGreen},
        {"90, mirrored left to right first", 90, 150, -100, kWhite, kGreen, kBlue, kRed},
    };
    for (const auto& c : cases) {
        for (bool bilinear : {false, true}) {
            SCOPED_TRACE(c.name);
            cImage32 img, host;
            MakeQuadrants(img, 100, 50);
            img.HighQualityInterpolation(bilinear);
            Turned(img, c.angle, host, c.destX, 75, c.destWidth, 50);
            const Box b = Drawn(host);
            EXPECT_NEAR(b.left, 75, 1);
            EXPECT_NEAR(b.right, 124, 1);
            EXPECT_NEAR(b.top, 50, 1);
            EXPECT_NEAR(b.bottom, 149, 1);
            EXPECT_EQ(At(host, 87, 75), c.topLeft);
            EXPECT_EQ(At(host, 112, 75), c.topRight);
            EXPECT_EQ(At(host, 87, 125), c.bottomLeft);
            EXPECT_EQ(At(host, 112, 125), c.bottomRight);
            // The canvas's corners (it spans 44..155) stay transparent.
            EXPECT_EQ(At(host, 46, 46).a, 0);
            EXPECT_EQ(At(host, 153, 153).a, 0);
        }
    }
}

TEST(RenderRotateTest, AnglesAreRoundedToWholeDegreesHalvesToEven) {
    cImage32 img;
    MakeQuadrants(img, 60, 40);
    auto bytesAt = [&img](float angle) {
        cImage32 host;
        Turned(img, angle, host);
        return Bytes(host);
    };
    EXPECT_EQ(bytesAt(45.5f), bytesAt(46));
    EXPECT_EQ(bytesAt(44.5f), bytesAt(44));
    EXPECT_EQ(bytesAt(-30.4f), bytesAt(-30));
    EXPECT_EQ(bytesAt(390), bytesAt(30));
    EXPECT_NE(bytesAt(45), bytesAt(46));
    EXPECT_NE(bytesAt(44), bytesAt(45));
}

TEST(RenderRotateTest, UnderHalfADegreeDrawsTheUnturnedPicture) {
    // 0.4 degrees goes to the rotation path and comes out unturned: the same pixels as an unrotated drawing,
    // at the picture's size and stretched, with either sampler.
    struct Case {
        int srcW, srcH, destW, destH;
    } cases[] = {{100, 50, 100, 50}, {50, 25, 100, 50}, {2, 2, 2, 4}, {8, 6, 16, 12}};
    for (const auto& c : cases)
        for (bool bilinear : {false, true}) {
            cImage32 img, turned, straight;
            MakeMixed(img, c.srcW, c.srcH, 5);
            OwnOnly(img);
            img.HighQualityInterpolation(bilinear);
            ASSERT_TRUE(turned.InitializeDIB(120, 70));
            ASSERT_TRUE(straight.InitializeDIB(120, 70));
            ASSERT_TRUE(
                img.Render(nullptr, 10, 10, c.destW, c.destH, 0, 0, 0, 0, 100, true, true, &turned, -1, 0, 0.4f));
            ASSERT_EQ(ImageCodeTestAccess::Path(img), RenderPath::RotatedCanvas);
            ASSERT_TRUE(img.Render(nullptr, 10, 10, c.destW, c.destH, 0, 0, 0, 0, 100, true, true, &straight));
            EXPECT_EQ(Bytes(turned), Bytes(straight)) << c.srcW << "x" << c.srcH << " at " << c.destW << "x" << c.destH
                                                      << (bilinear ? " bilinear" : " nearest");
        }
}

TEST(RenderRotateTest, BilinearBlendsTheRightmostColumnVertically) {
    // 2 x 2 stretched to 2 x 4 at 0.4 degrees: the right column (blue 200 at the bottom, 0 at the top) shows,
    // from the bottom, 200, the mean 100, 0, 0.
    cImage32 img, host;
    Make(img, 2, 2, {Opaque(100, 0, 0), Opaque(0, 0, 0), Opaque(100, 0, 0), Opaque(200, 0, 0)});
    OwnOnly(img);
    img.HighQualityInterpolation(true);
    ASSERT_TRUE(host.InitializeDIB(2, 4));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, 2, 4, 0, 0, 0, 0, 100, true, true, &host, -1, 0, 0.4f));
    EXPECT_EQ(At(host, 1, 3).b, 200);
    EXPECT_EQ(At(host, 1, 2).b, 100);
    EXPECT_EQ(At(host, 1, 1).b, 0);
    EXPECT_EQ(At(host, 1, 0).b, 0);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(At(host, 0, y), Opaque(100, 0, 0)) << y;
}

TEST(RenderRotateTest, OnlyTheSourceRectangleIsDrawnAboutItsCentre) {
    // Columns 10..49 (green) of a 60-column picture whose other columns are red, turned by 30 degrees: no red
    // anywhere, and the rectangle's centre lands on the destination's centre (100, 100).
    cImage32 img, host;
    std::vector<Px> px;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) px.push_back(x >= 10 && x < 50 ? kGreen : kRed);
    Make(img, 60, 20, px);
    OwnOnly(img);
    for (bool bilinear : {false, true}) {
        img.HighQualityInterpolation(bilinear);
        Turned(img, 30, host, 80, 90, 40, 20, 10, 0, 40, 20);
        int green = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const Px p = At(host, x, y);
                ASSERT_EQ(p.r, 0) << x << "," << y;
                green += p.g >= 250;
            }
        EXPECT_NEAR(green, 40 * 20, 40) << bilinear;
        EXPECT_GE(At(host, 100, 100).g, 254);
        const Box b = Drawn(host);
        EXPECT_NEAR((b.left + b.right) / 2.0, 100, 1.5);
        EXPECT_NEAR((b.top + b.bottom) / 2.0, 100, 1.5);
    }
}

TEST(RenderRotateTest, ShrunkSourceStillCentresOnTheCanvas) {
    // 200 x 100 drawn at 100 x 50 turned by 90: the diagonal (112) is smaller than the source, the pivot still
    // the canvas's middle.
    cImage32 img, host;
    MakeQuadrants(img, 200, 100);
    Turned(img, 90, host);
    EXPECT_EQ(At(host, 87, 75), kBlue);
    EXPECT_EQ(At(host, 112, 75), kRed);
    EXPECT_EQ(At(host, 87, 125), kWhite);
    EXPECT_EQ(At(host, 112, 125), kGreen);
    const Box b = Drawn(host);
    EXPECT_NEAR(b.left, 75, 1);
    EXPECT_NEAR(b.bottom, 149, 1);
}

TEST(RenderRotateTest, CanvasIsDrawnWithOpacityAndGreyScale) {
    // The canvas goes through Render with the opacity and grey-scale: at 0.4 degrees the result equals the
    // unturned drawing with the same settings.
    cImage32 img;
    MakeMixed(img, 30, 20, 3);
    OwnOnly(img);
    for (int32_t gray : {0, 5}) {
        cImage32 turned, straight;
        MakeMixed(turned, 40, 30, 8);
        MakeMixed(straight, 40, 30, 8);
        ASSERT_TRUE(img.Render(nullptr, 3, 4, 0, 0, 0, 0, 0, 0, 50, true, true, &turned, gray, 0, 0.4f));
        ASSERT_TRUE(img.Render(nullptr, 3, 4, 0, 0, 0, 0, 0, 0, 50, true, true, &straight, gray));
        EXPECT_EQ(Bytes(turned), Bytes(straight)) << gray;
    }
}

TEST(RenderRotateTest, OntoADeviceContext) {
    cImage32 img;
    MakeQuadrants(img, 100, 50);
    DibDC surface(200, 200, {0, 0, 0, 0});
    ASSERT_TRUE(img.Render(surface.dc(), 50, 75, 100, 50, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, 90));
    auto colour = [](Px p) { return p.a = 0, p; };
    EXPECT_EQ(surface.Colour(87, 75), colour(kBlue));
    EXPECT_EQ(surface.Colour(112, 75), colour(kRed));
    EXPECT_EQ(surface.Colour(87, 125), colour(kWhite));
    EXPECT_EQ(surface.Colour(112, 125), colour(kGreen));
    EXPECT_EQ(surface.Colour(60, 100), Px{});
}

}  // namespace
