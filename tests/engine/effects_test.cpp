/*
 * Tests cImage32's pixel effects: reading one pixel, a checkerboard fill, inversion, colour keying
 * and drop shadows. Pixels are 4-byte BGRA rows in a bottom-up section, so At maps a top-down (x,
 * y) to the row that is stored Height - 1 - y. Fill makes an image and writes one value into every
 * pixel. Expected results are either spelled out as bytes or, for shadows, computed by a
 * brute-force reference. ImageCodeTestAccess sets the image type and alpha flag directly, so
 * MakeTransparent starts from a known state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/random.h"

namespace {

uint8_t* At(const cImage32& img, int x, int y) {
    // Rows are scanWidth bytes apart and stored bottom-up, so in a 10-row image y = 0 lies in
    // memory row 9; each pixel is 4 bytes.
    return img.BitsPointer() + size_t(img.Height() - 1 - y) * img.scanWidth() + x * 4;
}

void Fill(cImage32& img, int w, int h, uint32_t bgra) {
    ASSERT_TRUE(img.InitializeDIB(w, h));
    // The 32-bit value is copied byte for byte in machine order into each of the w * h pixels,
    // which lie contiguously because a 32-bit row has no padding.
    for (int i = 0; i < w * h; ++i) std::memcpy(img.BitsPointer() + i * 4, &bgra, 4);
}

TEST(EffectsTest, GetPixel) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(3, 1));
    const uint8_t px[] = {0, 0, 100, 200, 255, 255, 255, 255, 0, 0, 0, 0};
    std::memcpy(img.BitsPointer(), px, sizeof px);
    int32_t alpha = -7;
    // The colour comes back un-premultiplied: a red byte of 100 at alpha 200 gives 100 * 255 / 200
    // = 127.5, reported as 127, and the alpha is written through the pointer.
    EXPECT_EQ(img.GetPixel(0, 0, &alpha), 127);
    EXPECT_EQ(alpha, 200);
    // With the fourth argument true, the stored premultiplied byte 100 is returned unchanged.
    EXPECT_EQ(img.GetPixel(0, 0, &alpha, true), 100);
    // The result is in COLORREF order with red in the low byte, so opaque white gives 0x00FFFFFF.
    EXPECT_EQ(img.GetPixel(1, 0, &alpha), 0x00FFFFFF);
    EXPECT_EQ(img.GetPixel(2, 0, &alpha), 0);
    EXPECT_EQ(alpha, 0);
    // Coordinates past any edge return -1 and reset the alpha out-value to 0, even though it was
    // set to 9 beforehand.
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 1}, {0, -1}}) {
        alpha = 9;
        EXPECT_EQ(img.GetPixel(x, y, &alpha), -1);
        EXPECT_EQ(alpha, 0);
    }
    cImage32 empty;
    // An image with no pixels also returns -1; the alpha pointer is left out here.
    EXPECT_EQ(empty.GetPixel(0, 0), -1);
}

TEST(EffectsTest, CheckerBoard) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(30, 30));
    ASSERT_TRUE(img.CreateCheckerBoard(12, 0x000000FF, 0x00FF0000));
    EXPECT_EQ(img.ImageType(), imgCheckerBoard);
    EXPECT_FALSE(img.Alpha());
    // Squares of 12, 12 and 6 pixels; red at the top-left.
    struct Probe {
        int x, y;
        int32_t color;
    } probes[] = {{0, 0, 0xFF}, {11, 11, 0xFF}, {12, 0, 0xFF0000}, {0, 12, 0xFF0000}, {12, 12, 0xFF},
                  {24, 0, 0xFF}, {29, 29, 0xFF}, {29, 23, 0xFF0000}};
    // A square's colour follows the parity of its column index plus its row index: (29, 23) lies
    // in column 2, row 1, an odd sum, so it gets the second colour.
    for (const auto& p : probes) {
        int32_t alpha = 0;
        EXPECT_EQ(img.GetPixel(p.x, p.y, &alpha), p.color) << p.x << "," << p.y;
        // Checkerboard pixels are fully opaque, even though Alpha() reports false.
        EXPECT_EQ(alpha, 255);
    }
    // A square size of 0 is refused, and an empty image refuses even the default size.
    EXPECT_FALSE(img.CreateCheckerBoard(0));
    cImage32 empty;
    EXPECT_FALSE(empty.CreateCheckerBoard());
}

TEST(EffectsTest, InverseTwiceRestores) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(4, 1));
    const uint8_t px[] = {10, 20, 30, 255, 10, 20, 30, 128, 0, 0, 0, 0, 200, 5, 5, 100};
    std::memcpy(img.BitsPointer(), px, sizeof px);
    ASSERT_TRUE(img.MakeImageInverse());
    // For premultiplied channels c with c <= a, each becomes a - c: 128 - 10 = 118. Alpha is kept,
    // and a fully clear pixel stays all zero.
    const uint8_t inverted[] = {245, 235, 225, 255, 118, 108, 98, 128, 0, 0, 0, 0, 200, 95, 95, 100};
    EXPECT_EQ(std::memcmp(img.BitsPointer(), inverted, sizeof inverted), 0);
    ASSERT_TRUE(img.MakeImageInverse());
    EXPECT_EQ(std::memcmp(img.BitsPointer(), px, sizeof px), 0);
}

TEST(EffectsTest, ColourKeyAndItsUndo) {
    cImage32 img;
    Fill(img, 2, 2, 0xFF0000FF);  // opaque red
    ImageCodeTestAccess::SetType(img, imgBitmap);
    ImageCodeTestAccess::SetAlpha(img, false);
    // A key that no pixel carries changes nothing: the alpha flag and the type stay as they were
    // set.
    ASSERT_TRUE(img.MakeTransparent(0x00FF00));  // green: no pixel has it
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(img.ImageType(), imgBitmap);

    std::memcpy(At(img, 1, 1), "\x00\xFF\x00\xFF", 4);  // one green pixel
    // Once a pixel matches the key it becomes clear, and the image is flagged as having alpha and
    // as premultiplied.
    ASSERT_TRUE(img.MakeTransparent(0x00FF00));
    EXPECT_TRUE(img.Alpha());
    EXPECT_EQ(img.ImageType(), imgBitmapPremultiplied);
    EXPECT_EQ(img.GetPixel(1, 1), 0);

    // Undo: the keyed pixel, and any other clear one, takes the key colour and the picture is opaque again.
    std::memset(At(img, 0, 0), 0, 4);
    // The second argument true runs the undo described above, so the cleared pixel at (0, 0) also
    // comes back as the key colour, fully opaque.
    ASSERT_TRUE(img.MakeTransparent(0x00FF00, true));
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(img.ImageType(), imgBitmap);
    int32_t alpha = 0;
    EXPECT_EQ(img.GetPixel(1, 1, &alpha), 0x00FF00);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(img.GetPixel(0, 0), 0x00FF00);
}

// The shadow's alpha by its definition: the mean of the (d + 1)^2 source alphas above and left of each pixel.
std::vector<uint8_t> ReferenceShadow(const cImage32& src, int depth) {
    // d = 2 * depth widens the image by d on each axis: depth 4 on a 23-wide source gives 31. Each
    // output pixel averages the window X - d..X by Y - d..Y, counting pixels outside the source as
    // 0, and the division truncates.
    const int d = 2 * depth, w = src.Width() + d, h = src.Height() + d;
    std::vector<uint8_t> out(size_t(w) * h);
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < w; ++X) {
            unsigned s = 0;
            for (int y = Y - d; y <= Y; ++y)
                for (int x = X - d; x <= X; ++x)
                    if (x >= 0 && y >= 0 && x < src.Width() && y < src.Height()) s += At(src, x, y)[3];
            out[size_t(Y) * w + X] = uint8_t(s / ((d + 1) * (d + 1)));
        }
    return out;
}

TEST(EffectsTest, DropShadowMatchesTheBoxMean) {
    cImage32 src;
    ASSERT_TRUE(src.InitializeDIB(23, 17));
    fixtures::Random random(12345);
    // Only alpha bytes are randomised; colour bytes keep the zeros from InitializeDIB, and the
    // fixed seed makes every run repeat.
    for (int i = 0; i < 23 * 17; ++i) src.BitsPointer()[i * 4 + 3] = static_cast<uint8_t>(random.Next());
    for (int depth : {0, 1, 4, 10}) {
        auto shadow = src.CreateDropShadow(depth, 0x00204080);
        ASSERT_TRUE(shadow) << depth;
        ASSERT_EQ(shadow->Width(), 23 + 2 * depth);
        const auto expected = ReferenceShadow(src, depth);
        for (int Y = 0; Y < shadow->Height(); ++Y)
            for (int X = 0; X < shadow->Width(); ++X) {
                const uint8_t* p = At(*shadow, X, Y);
                const unsigned a = expected[size_t(Y) * shadow->Width() + X];
                ASSERT_EQ(p[3], a) << depth << ": " << X << "," << Y;
                // The shadow colour 0x00204080 has blue 0x20, green 0x40 and red 0x80, each
                // premultiplied by a with truncation; for a = 128, red becomes 0x80 * 128 / 255 =
                // 64.
                const uint8_t want[3] = {uint8_t(0x20 * a / 255), uint8_t(0x40 * a / 255), uint8_t(0x80 * a / 255)};
                ASSERT_EQ(p[0], a == 255 ? 0x20 : want[0]);
                ASSERT_EQ(p[1], a == 255 ? 0x40 : want[1]);
                ASSERT_EQ(p[2], a == 255 ? 0x80 : want[2]);
            }
        EXPECT_TRUE(shadow->Alpha());
        EXPECT_EQ(shadow->ImageType(), imgBitmapPremultiplied);
    }
}

TEST(EffectsTest, DropShadowEdgeCases) {
    cImage32 img;
    Fill(img, 10, 10, 0xFF000000);
    // The token set on the source is expected to carry over to the shadow it creates.
    img.gdiToken(42);
    auto shadow = img.CreateDropShadow(2);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->Width(), 14);
    EXPECT_EQ(shadow->gdiToken(), 42u);
    // Depth 2 gives d = 4 and a 25-pixel window. Inside, every window pixel is opaque, giving 255.
    // Corner (0, 0) sees only source pixel (0, 0): 255 / 25 = 10. Corner (13, 13) sees only source
    // pixel (9, 9), which also gives 10.
    EXPECT_EQ(At(*shadow, 4, 4)[3], 255);
    EXPECT_EQ(At(*shadow, 0, 0)[3], 10);
    EXPECT_EQ(At(*shadow, 13, 13)[3], 10);

    // Depth is clamped to 0..10: 15 acts as 10, giving 10 + 20 = 30 wide, and -3 acts as 0,
    // keeping the width at 10.
    EXPECT_EQ(img.CreateDropShadow(15)->Width(), 30);  // acts as 10
    EXPECT_EQ(img.CreateDropShadow(-3)->Width(), 10);  // acts as 0

    cImage32 dot;
    Fill(dot, 1, 1, 0xFF123456);
    // With depth 0 the window is the single opaque pixel, so the shadow has alpha 255 and exactly
    // the requested colour.
    shadow = dot.CreateDropShadow(0, 0x00332211);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->Width(), 1);
    int32_t alpha = 0;
    EXPECT_EQ(shadow->GetPixel(0, 0, &alpha), 0x00332211);
    EXPECT_EQ(alpha, 255);

    cImage32 empty;
    EXPECT_FALSE(empty.CreateDropShadow());
    // With no image, both the shadow copy and drawing at once are refused, here with a null
    // context.
    EXPECT_FALSE(empty.RenderDropShadow_JIT(nullptr, 0, 0));
}

TEST(EffectsTest, DropShadowDrawnAtOnce) {
    cImage32 img, host;
    Fill(img, 4, 4, 0xFF000000);
    ASSERT_TRUE(host.InitializeDIB(20, 20));
    HDC dc = host.LoadDIBinDC(true);
    // At depth 0 the 4x4 shadow lands on host pixels (3, 5) to (6, 8) in red; column 7 stays
    // untouched.
    ASSERT_TRUE(img.RenderDropShadow_JIT(dc, 3, 5, 0, 0x000000FF, 100));
    // GdiFlush makes batched GDI drawing reach the section's bits before they are read.
    GdiFlush();
    host.LoadDIBinDC(false);
    int32_t alpha = 0;
    EXPECT_EQ(host.GetPixel(3, 5, &alpha), 0x0000FF);
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(host.GetPixel(6, 8), 0x0000FF);
    EXPECT_EQ(host.GetPixel(7, 8, &alpha), 0);
    EXPECT_EQ(alpha, 0);
}

}  // namespace
