// The engine's own resampling (nearest neighbour and bilinear), mirroring, MirrorImage and CopyImageTo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render_fixtures.h"

using namespace renderfx;

namespace {

// Pixel at column x, stored row s (row 0 at the bottom).
Px Stored(const cImage32& img, int x, int s) { return At(img, x, img.Height() - 1 - s); }
void SetStored(cImage32& img, int x, int s, Px v) { Set(img, x, img.Height() - 1 - s, v); }

// One row whose blue byte tells the column: 10 x + 5.
void MakeColumns(cImage32& img, int w) {
    std::vector<Px> px;
    for (int x = 0; x < w; ++x) px.push_back(Opaque(static_cast<uint8_t>(10 * x + 5), 0, 0));
    Make(img, w, 1, px);
    OwnOnly(img);
}

// One column whose green byte tells the row from the top: 10 y + 5.
void MakeRows(cImage32& img, int h) {
    std::vector<Px> px;
    for (int y = 0; y < h; ++y) px.push_back(Opaque(0, static_cast<uint8_t>(10 * y + 5), 0));
    Make(img, 1, h, px);
    OwnOnly(img);
}

// Draws the whole image at w x h into a blank host of that size through the own path; at full opacity over
// nothing the host then holds exactly the resampled pixels.
void Scaled(cImage32& img, int w, int h, cImage32& host, int32_t SrcX = 0, int32_t SrcY = 0, int32_t srcWidth = 0,
            int32_t srcHeight = 0) {
    ASSERT_TRUE(host.InitializeDIB(w, h));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, w, h, SrcX, SrcY, srcWidth, srcHeight, 100, true, true, &host));
    ASSERT_EQ(ImageCodeTestAccess::Path(img), RenderPath::Own);
}

TEST(RenderScaleTest, NearestNeighbourColumns) {
    struct Case {
        int from, to;
        std::vector<int> columns;
    } cases[] = {
        {4, 3, {0, 1, 2}},  // column 3 is never used
        {2, 4, {0, 0, 1, 1}},
        {3, 7, {0, 0, 0, 1, 1, 2, 2}},
        {5, 2, {0, 2}},
    };
    for (const auto& c : cases) {
        cImage32 img, host;
        MakeColumns(img, c.from);
        img.HighQualityInterpolation(false);
        Scaled(img, c.to, 1, host);
        for (int x = 0; x < c.to; ++x)
            EXPECT_EQ(At(host, x, 0).b, 10 * c.columns[x] + 5) << c.from << " to " << c.to << ", column " << x;
    }
}

TEST(RenderScaleTest, NearestNeighbourRowsCountFromTheBottom) {
    struct Case {
        int from, to;
        std::vector<int> rowsFromTop;  // the source row (from the top) of each output row (from the top)
    } cases[] = {
        {4, 3, {1, 2, 3}},  // the top row is never used
        {2, 4, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        cImage32 img, host;
        MakeRows(img, c.from);
        img.HighQualityInterpolation(false);
        Scaled(img, 1, c.to, host);
        for (int y = 0; y < c.to; ++y)
            EXPECT_EQ(At(host, 0, y).g, 10 * c.rowsFromTop[y] + 5) << c.from << " to " << c.to << ", row " << y;
    }
}

TEST(RenderScaleTest, BilinearTwoColumnsToFour) {
    // Column 0, the mean of columns 0 and 1 rounded down (255 and 0 give 127), column 1, column 1.
    cImage32 img, host;
    Make(img, 2, 1, {Opaque(255, 0, 0), Opaque(0, 0, 0)});
    OwnOnly(img);
    img.HighQualityInterpolation(true);
    Scaled(img, 4, 1, host);
    EXPECT_EQ(At(host, 0, 0), Opaque(255, 0, 0));
    EXPECT_EQ(At(host, 1, 0), Opaque(127, 0, 0));
    EXPECT_EQ(At(host, 2, 0), Opaque(0, 0, 0));
    EXPECT_EQ(At(host, 3, 0), Opaque(0, 0, 0));
}

TEST(RenderScaleTest, BilinearTwoRowsToFourLikeColumns) {
    // From the bottom: row 0, the mean of rows 0 and 1, row 1, row 1 -- the rule the columns follow.
    cImage32 img, host;
    Make(img, 1, 2, {Opaque(0, 0, 0), Opaque(255, 0, 0)});  // stored row 0 (bottom) has blue 255
    OwnOnly(img);
    img.HighQualityInterpolation(true);
    Scaled(img, 1, 4, host);
    EXPECT_EQ(Stored(host, 0, 0), Opaque(255, 0, 0));
    EXPECT_EQ(Stored(host, 0, 1), Opaque(127, 0, 0));
    EXPECT_EQ(Stored(host, 0, 2), Opaque(0, 0, 0));
    EXPECT_EQ(Stored(host, 0, 3), Opaque(0, 0, 0));
}

TEST(RenderScaleTest, BilinearWidthChangeKeepsEveryRowInPlace) {
    // Three rows, each of one colour per row; only the width changes. Every output row shows its own source
    // row: nothing moves up, no row is lost or doubled.
    cImage32 img, host;
    const uint8_t rows[3] = {40, 50, 60};
    std::vector<Px> px;
    for (uint8_t g : rows)
        for (int x = 0; x < 2; ++x) px.push_back(Opaque(static_cast<uint8_t>(x * 200), g, 0));
    Make(img, 2, 3, px);
    OwnOnly(img);
    img.HighQualityInterpolation(true);
    Scaled(img, 4, 3, host);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(At(host, 0, y), Opaque(0, rows[y], 0)) << y;
        EXPECT_EQ(At(host, 1, y), Opaque(100, rows[y], 0)) << y;
        EXPECT_EQ(At(host, 3, y), Opaque(200, rows[y], 0)) << y;
    }
}

// The picture turned about its diagonal: stored row s of column x becomes column s of stored row x.
void Transpose(const cImage32& img, cImage32& out) {
    ASSERT_TRUE(out.InitializeDIB(img.Height(), img.Width()));
    for (int s = 0; s < img.Height(); ++s)
        for (int x = 0; x < img.Width(); ++x) SetStored(out, s, x, Stored(img, x, s));
    OwnOnly(out);
}

TEST(RenderScaleTest, RowsAndColumnsFollowTheSameRule) {
    // Scaling the transposed picture gives the transposed result, for both samplers and any ratio.
    struct Size {
        int w, h;
    } targets[] = {{11, 3}, {3, 8}, {13, 13}, {7, 9}, {2, 2}, {20, 4}};
    for (bool bilinear : {false, true}) {
        cImage32 img, turned;
        MakeMixed(img, 7, 5, 99);
        OwnOnly(img);
        Transpose(img, turned);
        img.HighQualityInterpolation(bilinear);
        turned.HighQualityInterpolation(bilinear);
        for (const auto& t : targets) {
            cImage32 a, b;
            Scaled(img, t.w, t.h, a);
            Scaled(turned, t.h, t.w, b);
            int mismatches = 0;
            for (int s = 0; s < t.h; ++s)
                for (int x = 0; x < t.w; ++x) mismatches += Stored(a, x, s) != Stored(b, s, x);
            EXPECT_EQ(mismatches, 0) << (bilinear ? "bilinear " : "nearest ") << t.w << "x" << t.h;
        }
    }
}

TEST(RenderScaleTest, BilinearStaysInsideTheSourceRectangle) {
    // Columns 10..29 scaled to 40: up to column 28 a column blends with its right neighbour, column 29 is used
    // alone, column 30 (red) is never read.
    cImage32 img, host;
    std::vector<Px> px;
    for (int x = 0; x < 32; ++x) px.push_back(x < 30 ? Opaque(static_cast<uint8_t>(8 * x), 0, 0) : Opaque(0, 0, 255));
    Make(img, 32, 1, px);
    OwnOnly(img);
    img.HighQualityInterpolation(true);
    Scaled(img, 40, 1, host, 10, 0, 20, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(At(host, x, 0).r, 0) << x;
    EXPECT_EQ(At(host, 0, 0), Opaque(80, 0, 0));
    EXPECT_EQ(At(host, 1, 0), Opaque(84, 0, 0));    // mean of 80 and 88
    EXPECT_EQ(At(host, 37, 0), Opaque(228, 0, 0));  // mean of columns 28 and 29
    EXPECT_EQ(At(host, 38, 0), Opaque(232, 0, 0));
    EXPECT_EQ(At(host, 39, 0), Opaque(232, 0, 0));
}

TEST(RenderScaleTest, DestinationLeftOfOrAboveTheSurface) {
    // At destX -10 the host shows columns 10.. of the full result from its column 0; at destY -10, the rows
    // from the eleventh on.
    for (bool bilinear : {false, true}) {
        cImage32 img;
        MakeMixed(img, 50, 25, 7);
        OwnOnly(img);
        img.HighQualityInterpolation(bilinear);
        cImage32 full, shifted;
        Scaled(img, 100, 50, full);
        ASSERT_TRUE(shifted.InitializeDIB(100, 50));
        ASSERT_TRUE(img.Render(nullptr, -10, -10, 100, 50, 0, 0, 0, 0, 100, true, true, &shifted));
        int mismatches = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                mismatches += At(shifted, x, y) != (x < 90 && y < 40 ? At(full, x + 10, y + 10) : Px{});
        EXPECT_EQ(mismatches, 0) << bilinear;

        // The same onto a device context.
        DibDC surface(100, 50, {0, 0, 0, 0});
        ASSERT_TRUE(img.Render(surface.dc(), -10, -10, 100, 50));
        mismatches = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 90; ++x) {
                Px expected = At(full, x + 10, y + 10);
                expected.a = 0;
                mismatches += surface.Colour(x, y) != expected;
            }
        EXPECT_EQ(mismatches, 0) << bilinear;
    }
}

TEST(RenderScaleTest, NothingLeftAfterClippingIsRefused) {
    cImage32 img, host;
    MakeMixed(img, 50, 25);
    OwnOnly(img);
    ASSERT_TRUE(host.InitializeDIB(100, 50));
    EXPECT_FALSE(img.Render(nullptr, -150, 0, 100, 50, 0, 0, 0, 0, 100, true, true, &host));
    EXPECT_FALSE(img.Render(nullptr, 0, -60, 100, 50, 0, 0, 0, 0, 100, true, true, &host));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(At(host, x, y), Px{});
}

// A 10 x 6 picture whose pixel (x, y) has blue 20 x + 1 and green 20 y + 1 (y from the top).
void MakeGrid(cImage32& img) {
    std::vector<Px> px;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            px.push_back(Opaque(static_cast<uint8_t>(20 * x + 1), static_cast<uint8_t>(20 * y + 1), 0));
    Make(img, 10, 6, px);
    OwnOnly(img);
}

TEST(RenderScaleTest, MirroredRectangleIsTakenFromTheMirroredPicture) {
    // Rectangle (2, 1, 3, 2) of the mirrored picture: output pixel (x, k) comes from the column and row below.
    struct Case {
        const char* name;
        bool leftToRight, topToBottom;
    } cases[] = {{"left to right", true, false}, {"top to bottom", false, true}, {"both ways", true, true}};
    for (const auto& c : cases) {
        cImage32 img, host;
        MakeGrid(img);
        ASSERT_TRUE(host.InitializeDIB(3, 2));
        ASSERT_TRUE(img.Render(nullptr, 0, 0, c.leftToRight ? -3 : 3, c.topToBottom ? -2 : 2, 2, 1, 3, 2, 100, true,
                               true, &host));
        for (int k = 0; k < 2; ++k)
            for (int x = 0; x < 3; ++x) {
                const int column = c.leftToRight ? 10 - 1 - 2 - x : 2 + x;
                const int row = c.topToBottom ? 6 - 1 - 1 - k : 1 + k;
                EXPECT_EQ(At(host, x, k), At(img, column, row)) << c.name << " " << x << "," << k;
            }
    }
    // The example of a 10-column picture: SrcX 2, width 3, left to right gives columns 7, 6, 5.
    cImage32 img, host;
    MakeGrid(img);
    ASSERT_TRUE(host.InitializeDIB(3, 1));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, -3, 1, 2, 0, 3, 1, 100, true, true, &host));
    EXPECT_EQ(At(host, 0, 0).b, 20 * 7 + 1);
    EXPECT_EQ(At(host, 1, 0).b, 20 * 6 + 1);
    EXPECT_EQ(At(host, 2, 0).b, 20 * 5 + 1);
}

TEST(RenderScaleTest, MirroredAndScaled) {
    // Mirrored left to right and stretched to twice the width, nearest neighbour.
    cImage32 img, host;
    MakeGrid(img);
    img.HighQualityInterpolation(false);
    ASSERT_TRUE(host.InitializeDIB(20, 6));
    ASSERT_TRUE(img.Render(nullptr, 0, 0, -20, 6, 0, 0, 0, 0, 100, true, true, &host));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x) EXPECT_EQ(At(host, x, y), At(img, 9 - x / 2, y)) << x << "," << y;
}

TEST(RenderScaleTest, MirrorImageFlipsInPlace) {
    cImage32 img;
    MakeGrid(img);
    const auto original = Bytes(img);
    cImage32 copy;
    MakeGrid(copy);

    EXPECT_TRUE(img.MirrorImage(true, false));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(img, x, y), At(copy, 9 - x, y));
    EXPECT_TRUE(img.MirrorImage(true, false));
    EXPECT_EQ(Bytes(img), original);

    EXPECT_TRUE(img.MirrorImage(false, true));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(img, x, y), At(copy, x, 5 - y));
    img.MirrorImage(false, true);
    EXPECT_TRUE(img.MirrorImage(true, true));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(At(img, x, y), At(copy, 9 - x, 5 - y));
    EXPECT_EQ(img.ImageType(), imgBitmapPremultiplied);
    EXPECT_TRUE(img.Alpha());

    const auto before = Bytes(img);
    EXPECT_FALSE(img.MirrorImage(false, false));
    EXPECT_EQ(Bytes(img), before);
    cImage32 empty;
    EXPECT_FALSE(empty.MirrorImage(true, true));
}

TEST(RenderScaleTest, CopyAtTheSameSizeIsAnExactCopy) {
    for (bool gdiplus : {false, true}) {
        cImage32 img;
        MakeMixed(img, 9, 7);
        img.isGDIplusEnabled(gdiplus);
        img.HighQualityInterpolation(!img.HighQualityInterpolation());
        img.gdiToken(77);  // no GDI+ call is made on this path
        std::unique_ptr<cImage32> copy;
        img.CopyImageTo(copy);
        ASSERT_TRUE(copy);
        EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::CopyBytes);
        EXPECT_EQ(copy->Width(), 9);
        EXPECT_EQ(copy->Height(), 7);
        EXPECT_EQ(copy->Alpha(), img.Alpha());
        EXPECT_EQ(copy->ImageType(), imgPNG);
        EXPECT_EQ(copy->gdiToken(), 77u);
        EXPECT_EQ(copy->isGDIplusEnabled(), img.isGDIplusEnabled());
        EXPECT_EQ(copy->HighQualityInterpolation(), img.HighQualityInterpolation());
        EXPECT_EQ(copy->isAlphaBlendFriendly(), true);  // as any new image on this system
        EXPECT_EQ(Bytes(*copy), Bytes(img));
    }
}

TEST(RenderScaleTest, CopyOverAnOpaqueTargetDrawsOverOrReplaces) {
    // A half-transparent source copied at another size into an opaque red target of that size: the drawing
    // paths leave red showing through, the own resampling replaces every pixel.
    struct Case {
        const char* name;
        bool alphaBlend, gdiplus, highQuality;
        RenderPath path;
        bool redShows;
    } cases[] = {
        {"GDI+", true, true, true, RenderPath::CopyGDIplus, true},
        {"GDI+ without AlphaBlend", false, true, false, RenderPath::CopyGDIplus, true},
        {"system blend", true, false, false, RenderPath::CopyRender, true},
        {"own resampling, nearest", false, false, false, RenderPath::CopyScale, false},
        {"own resampling, bilinear", true, false, true, RenderPath::CopyScale, false},
    };
    for (const auto& c : cases) {
        if (c.gdiplus && testenv::GdiplusHidden()) continue;
        cImage32 img;
        Make(img, 4, 4, std::vector<Px>(16, Px{64, 0, 0, 128}));
        img.isAlphaBlendFriendly(c.alphaBlend);
        img.isGDIplusEnabled(c.gdiplus);
        img.HighQualityInterpolation(c.highQuality);
        auto target = std::make_unique<cImage32>();
        Make(*target, 8, 8, std::vector<Px>(64, Opaque(0, 0, 255)));
        const cImage32* same = target.get();
        img.CopyImageTo(target, 8, 8);
        EXPECT_EQ(target.get(), same) << c.name;
        EXPECT_EQ(ImageCodeTestAccess::Path(img), c.path) << c.name;
        EXPECT_EQ(target->ImageType(), imgBitmapPremultiplied) << c.name;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const Px p = At(*target, x, y);
                if (c.redShows) {
                    ASSERT_GT(p.r, 100) << c.name << " " << x << "," << y;
                } else {
                    ASSERT_EQ(p, (Px{64, 0, 0, 128})) << c.name << " " << x << "," << y;
                }
            }
        EXPECT_GT(At(*target, 4, 4).b, 50) << c.name << ": the copy is there";
    }
}

TEST(RenderScaleTest, MirroredCopyWithoutGdiplus) {
    cImage32 img;
    MakeGrid(img);
    img.HighQualityInterpolation(false);
    struct Case {
        int32_t w, h;
    } cases[] = {{-10, 0}, {0, -6}, {-10, -6}, {-20, 12}, {10, -3}};
    for (const auto& c : cases) {
        std::unique_ptr<cImage32> copy;
        img.CopyImageTo(copy, c.w, c.h);
        EXPECT_EQ(ImageCodeTestAccess::Path(img), RenderPath::CopyMirror);
        const int w = c.w == 0 ? 10 : std::abs(c.w), h = c.h == 0 ? 6 : std::abs(c.h);
        ASSERT_EQ(copy->Width(), w);
        ASSERT_EQ(copy->Height(), h);
        // Mirrored, then resampled nearest-neighbour when the size differs.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int sx = x * 10 / w, sy = 5 - (h - 1 - y) * 6 / h;  // rows resample from the bottom
                if (c.w < 0) sx = 9 - sx;
                if (c.h < 0) sy = 5 - sy;
                ASSERT_EQ(At(*copy, x, y), At(img, sx, sy)) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}

TEST(RenderScaleTest, CopyKeepsOrTakesTheSourceBytes) {
    cImage32 img;
    MakeMixed(img, 3, 3);
    ImageCodeTestAccess::SetKept(img, {1, 2, 3});
    auto target = std::make_unique<cImage32>();
    ASSERT_TRUE(target->InitializeDIB(3, 3));
    ImageCodeTestAccess::SetKept(*target, {9});
    std::vector<uint8_t> kept;
    img.CopyImageTo(target, 0, 0, false);
    target->GetOrginalFormat(kept);
    EXPECT_EQ(kept, (std::vector<uint8_t>{9}));
    img.CopyImageTo(target, 0, 0, true);
    target->GetOrginalFormat(kept);
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));

    cImage32 none;
    MakeMixed(none, 3, 3);
    none.CopyImageTo(target, 0, 0, true);
    EXPECT_FALSE(target->GetOrginalFormat(kept));
}

TEST(RenderScaleTest, CopyOfNothingAndResizedTargets) {
    cImage32 empty;
    std::unique_ptr<cImage32> target;
    empty.CopyImageTo(target);
    EXPECT_FALSE(target);

    cImage32 img;
    MakeMixed(img, 6, 4);
    OwnOnly(img);
    target = std::make_unique<cImage32>();
    ASSERT_TRUE(target->InitializeDIB(2, 2));
    img.CopyImageTo(target, 12, -8);
    EXPECT_EQ(target->Width(), 12);
    EXPECT_EQ(target->Height(), 8);
}

TEST(RenderScaleTest, Windows98CopiesWithoutAlphaBlend) {
    cImage32 win98({VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0});
    MakeMixed(win98, 4, 4);
    win98.isAlphaBlendFriendly(true);
    win98.isGDIplusEnabled(false);
    win98.HighQualityInterpolation(false);
    std::unique_ptr<cImage32> copy;
    win98.CopyImageTo(copy, 8, 8);
    EXPECT_EQ(ImageCodeTestAccess::Path(win98), RenderPath::CopyScale);
    EXPECT_TRUE(win98.isAlphaBlendFriendly());
    EXPECT_EQ(At(*copy, 7, 7), At(win98, 3, 3));
}

}  // namespace
