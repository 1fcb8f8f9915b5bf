#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Errors.h"
#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A width x height image whose pixel at (x, y from the top) is {x, y, 10 + x + 3y, 255}, blue first.
void MakeRamp(cImage32& img, int width, int height) {
    ASSERT_TRUE(img.InitializeDIB(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = img.BitsPointer() + size_t(height - 1 - y) * img.scanWidth() + x * 4;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(10 + x + 3 * y), p[3] = 255;
        }
    ImageCodeTestAccess::SetAlpha(img, false);
}

TEST(PixelExchangeTest, DefaultsCopyThePixelMemory) {
    cImage32 img;
    MakeRamp(img, 3, 2);
    Bytes out;
    ASSERT_TRUE(img.GetDIBbits(out));
    EXPECT_EQ(out, Bytes(img.BitsPointer(), img.BitsPointer() + 24));
}

TEST(PixelExchangeTest, LayoutsOf24BitRows) {
    cImage32 img;
    MakeRamp(img, 3, 2);
    Bytes aligned, packed, topDownRgb;
    ASSERT_TRUE(img.GetDIBbits(aligned, true, true, false, true, true));
    ASSERT_TRUE(img.GetDIBbits(packed, true, true, false, false, true));
    ASSERT_TRUE(img.GetDIBbits(topDownRgb, true, false, false, false, false));
    // Bottom row first: (x, 1, 13 + x), then the top row (x, 0, 10 + x); 3 padding bytes when aligned.
    EXPECT_EQ(aligned, (Bytes{0, 1, 13, 1, 1, 14, 2, 1, 15, 0, 0, 0, 0, 0, 10, 1, 0, 11, 2, 0, 12, 0, 0, 0}));
    EXPECT_EQ(packed, (Bytes{0, 1, 13, 1, 1, 14, 2, 1, 15, 0, 0, 10, 1, 0, 11, 2, 0, 12}));
    EXPECT_EQ(topDownRgb, (Bytes{10, 0, 0, 11, 0, 1, 12, 0, 2, 13, 1, 0, 14, 1, 1, 15, 1, 2}));
}

TEST(PixelExchangeTest, RectanglesAreCutAtTheEdges) {
    cImage32 img;
    MakeRamp(img, 5, 2);
    Bytes out;
    ASSERT_TRUE(img.GetDIBbits(out, true, true, true, true, false, 1, 1));
    ASSERT_EQ(out.size(), 4u * 4);  // 4 columns of the bottom row
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{1, 1, 14, 255}));

    const Bytes before{9};
    out = before;
    EXPECT_FALSE(img.GetDIBbits(out, true, true, true, true, true, -1, 0));
    EXPECT_FALSE(img.GetDIBbits(out, true, true, true, true, true, 5, 0));  // starts at the right edge
    EXPECT_FALSE(img.GetDIBbits(out, true, true, true, true, true, 0, 2));
    cImage32 empty;
    EXPECT_FALSE(empty.GetDIBbits(out));
}

TEST(PixelExchangeTest, StraightColours) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 1));
    const uint8_t px[] = {0, 0, 100, 200, 7, 7, 7, 0};
    std::memcpy(img.BitsPointer(), px, 8);
    Bytes out;
    ASSERT_TRUE(img.GetDIBbits(out, true, false, true, true, true, 0, 0, 0, 0, false));
    EXPECT_EQ(out, (Bytes{127, 0, 0, 200, 0, 0, 0, 0}));

    // A colour above its alpha cannot be divided back.
    img.BitsPointer()[2] = 250;
    try {
        img.GetDIBbits(out, true, true, true, true, true, 0, 0, 0, 0, false);
        ADD_FAILURE() << "no overflow raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, errors::kOverflow);
    }
}

TEST(PixelExchangeTest, SetDIBbitsAnalysesTheAlpha) {
    // 24-bit data into a new, clear image: every alpha stays 0, so the picture becomes opaque.
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    const Bytes rgb{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    ASSERT_TRUE(img.SetDIBbits(rgb, true, false, true));
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(Bytes(img.BitsPointer(), img.BitsPointer() + 16),
              (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));

    // 32-bit straight alpha, RGB order, top row first: premultiplied on the way in.
    const Bytes straight{200, 100, 50, 128, 0, 0, 0, 0, 10, 20, 30, 255, 40, 50, 60, 255};
    ASSERT_TRUE(img.SetDIBbits(straight, false, true, true, false));
    EXPECT_TRUE(img.Alpha());
    const uint8_t* top = img.BitsPointer() + img.scanWidth();
    EXPECT_EQ(Bytes(top, top + 8), (Bytes{25, 50, 100, 128, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(img.BitsPointer(), img.BitsPointer() + 8), (Bytes{30, 20, 10, 255, 60, 50, 40, 255}));
}

TEST(PixelExchangeTest, SetDIBbitsRefusals) {
    cImage32 img;
    MakeRamp(img, 4, 4);
    EXPECT_FALSE(img.SetDIBbits({}));
    // An array large enough for a 4 x 2 rectangle, but the image is 4 rows high.
    EXPECT_FALSE(img.SetDIBbits(Bytes(4 * 4 * 2, 0), true, true, true, true, 0, 0, 0, 2));
    EXPECT_TRUE(img.SetDIBbits(Bytes(4 * 4 * 4, 0), true, true, true, true, 0, 0, 0, 2));
    EXPECT_FALSE(img.SetDIBbits(Bytes(64, 0), true, true, true, true, -1, 0));
    // A rectangle beyond the edges copies nothing and still analyses the alpha.
    const Bytes before(img.BitsPointer(), img.BitsPointer() + 64);
    EXPECT_TRUE(img.SetDIBbits(Bytes(64, 1), true, true, true, true, 4, 0));
    EXPECT_EQ(Bytes(img.BitsPointer(), img.BitsPointer() + 64), before);
}

TEST(PixelExchangeTest, SaveToStreamWritesABitmapFile) {
    for (bool alpha : {false, true}) {
        cImage32 img;
        MakeRamp(img, 2, 2);
        ImageCodeTestAccess::SetAlpha(img, alpha);
        Bytes out;
        ASSERT_TRUE(img.SaveToStream(out));
        ASSERT_EQ(out.size(), 70u) << alpha;
        EXPECT_EQ(out[0], 'B');
        EXPECT_EQ(out[1], 'M');
        uint32_t size, offset, w, bits;
        std::memcpy(&size, &out[2], 4);
        std::memcpy(&offset, &out[10], 4);
        std::memcpy(&w, &out[18], 4);
        bits = out[28];
        EXPECT_EQ(size, 70u);
        EXPECT_EQ(offset, 54u);
        EXPECT_EQ(w, 2u);
        EXPECT_EQ(bits, alpha ? 32u : 24u);
        // The bitmap decodes to the same pixels through GDI.
        HDC dc = GetDC(nullptr);
        // The header sits at an offset of 14 in the file: read it into an aligned copy.
        BITMAPINFO info{};
        std::memcpy(&info.bmiHeader, &out[14], sizeof(BITMAPINFOHEADER));
        HBITMAP bmp = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, &out[54], &info, DIB_RGB_COLORS);
        ASSERT_NE(bmp, nullptr);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bmp);
        EXPECT_EQ(GetPixel(mem, 1, 0), RGB(11, 0, 1));
        EXPECT_EQ(GetPixel(mem, 0, 1), RGB(13, 1, 0));
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
        ReleaseDC(nullptr, dc);
    }
    cImage32 empty;
    Bytes untouched{1};
    EXPECT_FALSE(empty.SaveToStream(untouched));
    EXPECT_EQ(untouched, Bytes{1});
}

TEST(PixelExchangeTest, SaveToStreamPngUsesAnEncoderThatIsThere) {
    cImage32 img;
    MakeRamp(img, 3, 3);
    Bytes out;
    const bool anyEncoder = !testenv::GdiplusHidden() || !testenv::ZlibHidden();
    EXPECT_EQ(img.SaveToStream_PNG(out), anyEncoder);
    if (anyEncoder) {
        ASSERT_GE(out.size(), 8u);
        EXPECT_EQ(out[1], 'P');
        EXPECT_EQ(out[2], 'N');
        EXPECT_EQ(out[3], 'G');
    }
}

}  // namespace
