/*
 * Checks cBMPparser on BMP files and on Windows bitmap and picture handles built in the tests. The
 * files are made by the fixtures helpers, and some are then patched one header field at a time.
 * LoadStream reads 32-bit files itself and looks at their alpha, while other depths and formats go
 * through the system loader and come out opaque. ConvertstdPicTo32bpp is fed DIB sections, device
 * bitmaps and metafile pictures. IsSafeForSystemDecoders decides which streams may reach the
 * system decoders at all.
 */
#include <gtest/gtest.h>
#include <olectl.h>

#include <cstring>
#include <vector>

#include "codecs/cBMPparser.h"
#include "base/Arithmetic.h"
#include "base/Win32Handles.h"
#include "engine/cImage32.h"
#include "support/image_fixtures.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using fixtures::PixelAt;

// A width x height table of straight-alpha pixels with alpha from `alphas` (cycled) and varied colours.
std::vector<Bgra> Pixels(int width, int height, std::vector<uint8_t> alphas) {
    std::vector<Bgra> pixels;
    // Colour bytes wrap through the uint8_t casts. Pixel 0 is (20, 200, 90) and pixel 1 is (27,
    // 195, 93), and alphas repeat: with four alphas, pixel 4 takes the first one again.
    for (int i = 0; i < width * height; ++i)
        pixels.push_back({static_cast<uint8_t>(20 + 7 * i), static_cast<uint8_t>(200 - 5 * i),
                          static_cast<uint8_t>(90 + 3 * i), alphas[i % alphas.size()]});
    return pixels;
}

// Expected pixels are row-major and top-down. The ASSERTs stop this helper at the first mismatch,
// so one bad image reports one pixel.
void ExpectPixels(const cImage32& img, int width, int height, const std::vector<Bgra>& expected, const char* name) {
    ASSERT_NE(img.Handle(), nullptr) << name;
    ASSERT_EQ(img.Width(), width) << name;
    ASSERT_EQ(img.Height(), height) << name;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(PixelAt(img, x, y), expected[static_cast<size_t>(y) * width + x]) << name << " at " << x << "," << y;
}

TEST(BmpReaderTest, ThirtyTwoBitAlphaIsAnalysed) {
    const int w = 5, h = 4;
    // premultiplyFirst stores already-premultiplied pixels, type is the image type the reader
    // should report, and alpha is whether it keeps an alpha channel.
    struct Case {
        const char* name;
        std::vector<uint8_t> alphas;
        bool premultiplyFirst;
        int32_t type;
        bool alpha;
    } cases[] = {
        {"straight alpha", {255, 128, 0, 37}, false, imgBitmapAlpha, true},
        {"already premultiplied", {255, 128, 0, 37}, true, imgBitmapPremultiplied, true},
        {"every alpha 0", {0}, false, imgBitmap, false},
        {"every alpha 255", {255}, false, imgBitmap, false},
    };
    for (const auto& c : cases) {
        std::vector<Bgra> stored = Pixels(w, h, c.alphas);
        // Premultiplied input must be recognised as such and left unchanged, so its expected
        // pixels are the stored ones.
        if (c.premultiplyFirst)
            for (Bgra& p : stored) p = fixtures::Premultiplied(p);
        std::vector<Bgra> expected = stored;
        // An opaque result forces alpha to 255, so an all-zero alpha counts as no alpha at all. A
        // straight-alpha result is premultiplied by the reader.
        for (Bgra& p : expected)
            if (c.type == imgBitmap)
                p.a = 255;
            else if (c.type == imgBitmapAlpha)
                p = fixtures::Premultiplied(p);
        cImage32 img;
        ASSERT_TRUE(cBMPparser().LoadStream(fixtures::Bmp32(w, h, stored, false), img)) << c.name;
        ExpectPixels(img, w, h, expected, c.name);
        EXPECT_EQ(img.ImageType(), c.type) << c.name;
        EXPECT_EQ(img.Alpha(), c.alpha) << c.name;
    }
}

TEST(BmpReaderTest, TopDownAndBottomUpTwinsGiveTheSameImageAnywhereInTheArray) {
    const int w = 3, h = 5;
    const std::vector<Bgra> pixels = Pixels(w, h, {255, 10, 200, 0, 99});
    std::vector<Bgra> expected = pixels;
    // The alphas mix 0, 255 and partial values, so every variant is read as straight alpha and
    // premultiplied.
    for (Bgra& p : expected) p = fixtures::Premultiplied(p);
    for (bool topDown : {false, true})
        for (uint32_t gap : {0u, 6u})
            for (int32_t offset : {0, 29}) {
                const Bytes bmp = fixtures::Bmp32(w, h, pixels, topDown, gap);
                // The image sits after offset bytes of 0x5A and before 17 bytes of 0xA5. The
                // reader must keep to the offset and length it is given.
                Bytes array(static_cast<size_t>(offset), 0x5A);
                array.insert(array.end(), bmp.begin(), bmp.end());
                array.insert(array.end(), 17, 0xA5);
                cImage32 img;
                const std::string name = std::string(topDown ? "top-down" : "bottom-up") + ", gap " +
                                         std::to_string(gap) + ", offset " + std::to_string(offset);
                ASSERT_TRUE(cBMPparser().LoadStream(array, img, offset, static_cast<int32_t>(bmp.size()))) << name;
                ExpectPixels(img, w, h, expected, name.c_str());
                EXPECT_EQ(img.ImageType(), imgBitmapAlpha) << name;
            }
}

TEST(BmpReaderTest, OtherDepthsComeThroughTheSystemLoaderOpaque) {
    const int w = 4, h = 3;
    const std::vector<Bgra> colors = Pixels(w, h, {0, 77});  // alpha bytes are not stored at these depths
    std::vector<Bgra> expected;
    for (const Bgra& c : colors) expected.push_back({c.b, c.g, c.r, 255});
    const auto palette = fixtures::Palette(12, 30, 60, 200);
    std::vector<uint8_t> indices;
    std::vector<Bgra> expected8;
    for (int i = 0; i < w * h; ++i) {
        // With 12 pixels this gives the indices 0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2 and 7, so each
        // of the 12 palette entries is used exactly once.
        indices.push_back(static_cast<uint8_t>((5 * i) % 12));
        const auto& c = palette[indices.back()];
        expected8.push_back({c.b, c.g, c.r, 255});
    }
    const struct Case {
        const char* name;
        Bytes bytes;
        // A reference is enough because expected and expected8 outlive the cases array.
        const std::vector<Bgra>& expected;
    } cases[] = {{"24 bits", fixtures::Bmp24(w, h, colors), expected}, {"8 bits", fixtures::Bmp8(w, h, palette, indices), expected8}};
    for (const auto& c : cases) {
        cImage32 img;
        ASSERT_TRUE(cBMPparser().LoadStream(c.bytes, img)) << c.name;
        ExpectPixels(img, w, h, c.expected, c.name);
        EXPECT_EQ(img.ImageType(), imgBitmap) << c.name;
        EXPECT_FALSE(img.Alpha()) << c.name;
    }
}

TEST(BmpReaderTest, RowsCutShortAreReadByNeitherPath) {
    const int w = 4, h = 4;
    Bytes bmp = fixtures::Bmp32(w, h, Pixels(w, h, {128, 255}), false);
    // A 4 x 4 image at 32 bits takes 4 bytes a pixel, so dropping 4 bytes cuts exactly the last
    // pixel.
    bmp.resize(bmp.size() - 4);  // one pixel short
    cImage32 img;
    EXPECT_FALSE(cBMPparser().LoadStream(bmp, img));
    EXPECT_EQ(img.Handle(), nullptr);
    // The same rows whole are read by the own path.
    bmp.resize(bmp.size() + 4, 255);
    // The restored pixel has alpha 255 while the others keep 128 and 255, so the image still has
    // mixed alpha and reads as straight alpha.
    ASSERT_TRUE(cBMPparser().LoadStream(bmp, img));
    EXPECT_EQ(img.ImageType(), imgBitmapAlpha);
}

TEST(BmpReaderTest, HeadersPromisingMoreThanTheStreamHoldsAreNotHandedOn) {
    const auto palette = fixtures::Palette(4);
    const Bytes bmp8 = fixtures::Bmp8(3, 3, palette, std::vector<uint8_t>(9, 2));
    const Bytes bmp24 = fixtures::Bmp24(3, 3, Pixels(3, 3, {255}));
    Bytes bmp8Rle = bmp8;
    // Only the compression field changes, and the pixel bytes stay as they were; the cases below
    // then vary the data size field.
    fixtures::PutU32At(bmp8Rle, 30, BI_RLE8);
    struct Case {
        const char* name;
        const Bytes& bytes;
        size_t at;
        uint32_t value;
        // The cases use the BMP layout: a 14-byte file header, then the info header from byte 14.
        // Width sits at 18, height at 22, depth at 28 (2 bytes), compression at 30, data size at
        // 34 and biClrUsed at 46, and the pixel data offset at 10.
        int width;
    } cases[] = {
        {"taller than its rows", bmp24, 22, 300, 4},
        {"pixel data past the end", bmp24, 10, 0x10000, 4},
        {"header longer than the file", bmp24, 14, 0x1000, 4},
        {"header too short", bmp24, 14, 20, 4},
        {"more colours than the depth has", bmp8, 46, 257, 4},
        {"colour table past the end", bmp8, 14, 40 + 36, 4},
        {"odd depth", bmp24, 28, 23, 2},
        {"run-length data of unknown size", bmp8Rle, 34, 0, 4},
        {"run-length data past the end", bmp8Rle, 34, 100, 4},
        {"unknown compression", bmp24, 30, 9, 4},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.bytes;
        fixtures::PutLE(bytes, c.at, c.value, c.width);
        cImage32 img;
        EXPECT_FALSE(cBMPparser().LoadStream(bytes, img)) << c.name;
        EXPECT_EQ(img.Handle(), nullptr) << c.name;
    }
    // The unpatched files load, which shows each refusal above comes from its one patched field.
    for (const Bytes* good : {&bmp8, &bmp24}) {
        cImage32 img;
        EXPECT_TRUE(cBMPparser().LoadStream(*good, img));
    }
}

TEST(BmpReaderTest, HeadersWithoutAnImageAreRefused) {
    const Bytes good = fixtures::Bmp32(2, 2, Pixels(2, 2, {255}), false);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {{"width 0", 18, 0}, {"negative width", 18, 0xFFFFFFFE}, {"height 0", 22, 0}};
    for (const auto& c : cases) {
        Bytes bytes = good;
        fixtures::PutU32At(bytes, c.at, c.value);
        cImage32 img;
        EXPECT_FALSE(cBMPparser().LoadStream(bytes, img)) << c.name;
        EXPECT_EQ(img.Handle(), nullptr) << c.name;
    }
    cImage32 img;
    // 80 bytes of filler that no reader is expected to accept.
    Bytes noImage(80, 0x11);
    EXPECT_FALSE(cBMPparser().LoadStream(noImage, img));
    EXPECT_EQ(img.Handle(), nullptr);
}

// ---- picture objects and handles ----

// A 32-bit section, rows bottom-up or top-down, with the pixels given top-down.
HBITMAP Section32(int w, int h, const std::vector<Bgra>& pixels, bool topDown) {
    BITMAPINFO info{};
    // A negative height makes a top-down section.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(bits) + 4 * w * (topDown ? y : h - 1 - y), &pixels[static_cast<size_t>(y) * w], 4 * w);
    return bitmap;
}

TEST(BmpPictureTest, ThirtyTwoBitSectionsAreAnalysedEitherWayUp) {
    const int w = 3, h = 4;
    // Alphas of 255, 60 and 0 make the section straight alpha, so both orientations must come out
    // premultiplied.
    const std::vector<Bgra> pixels = Pixels(w, h, {255, 60, 0});
    std::vector<Bgra> expected = pixels;
    for (Bgra& p : expected) p = fixtures::Premultiplied(p);
    for (bool topDown : {false, true}) {
        win::UniqueBitmap bitmap(Section32(w, h, pixels, topDown));
        cImage32 img;
        ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(nullptr, bitmap.get(), img));
        ExpectPixels(img, w, h, expected, topDown ? "top-down section" : "bottom-up section");
        EXPECT_EQ(img.ImageType(), imgBitmapAlpha);
        EXPECT_TRUE(img.Alpha());
    }
}

TEST(BmpPictureTest, SixteenBitSectionConvertsOpaque) {
    const int w = 5, h = 1;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const uint16_t colors[w] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000};  // 5-5-5: red, green, blue, white, black
    std::memcpy(bits, colors, sizeof(colors));
    const std::vector<Bgra> expected = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    cImage32 img;
    ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(nullptr, bitmap.get(), img));
    ExpectPixels(img, w, h, expected, "16-bit section");
    EXPECT_EQ(img.ImageType(), imgBitmap);
    EXPECT_FALSE(img.Alpha());
}

TEST(BmpPictureTest, DeviceBitmapConverts) {
    const int w = 4, h = 2;
    const std::vector<Bgra> pixels = Pixels(w, h, {255});
    win::WindowDC screen;
    // A screen-compatible bitmap has no DIB section, so the converter must read its pixels through
    // the device.
    win::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), w, h));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ASSERT_EQ(SetDIBits(screen.get(), bitmap.get(), 0, h, pixels.data(), &info, DIB_RGB_COLORS), h);
    cImage32 img;
    ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(nullptr, bitmap.get(), img));
    // Every alpha here is 255, so the pixels come back unchanged and the image is plain imgBitmap.
    ExpectPixels(img, w, h, pixels, "device bitmap");
    EXPECT_EQ(img.ImageType(), imgBitmap);
}

TEST(BmpPictureTest, WhatIsNoBitmapIsRefused) {
    cImage32 img;
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(nullptr, nullptr, img));
    win::UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
    // A brush handle passed as a bitmap must be refused as well, like a null handle and a picture
    // of type PICTYPE_NONE.
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(nullptr, reinterpret_cast<HBITMAP>(brush.get()), img));
    PICTDESC none{sizeof(PICTDESC), PICTYPE_NONE, {}};
    win::ComPtr<IPicture> empty;
    ASSERT_EQ(OleCreatePictureIndirect(&none, IID_IPicture, TRUE, empty.put_void()), S_OK);
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(empty.get(), nullptr, img));
    EXPECT_EQ(img.Handle(), nullptr);
}

// An enhanced metafile of 635 x 635 HIMETRIC (24 pixels at 96 dots per inch) with a filled square in its middle.
HENHMETAFILE SquareMetafile(COLORREF color) {
    RECT frame{0, 0, 635, 635};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    win::UniqueBrush brush(CreateSolidBrush(color));
    // The square covers the middle third of the 24-pixel frame at 96 dots per inch.
    RECT square{8, 8, 16, 16};
    FillRect(dc, &square, brush.get());
    return CloseEnhMetaFile(dc);
}

TEST(BmpPictureTest, MetafilePictureIsTransparentWhereNothingWasDrawn) {
    PICTDESC desc{sizeof(PICTDESC), PICTYPE_ENHMETAFILE, {}};
    desc.emf.hemf = SquareMetafile(RGB(200, 40, 10));
    win::ComPtr<IPicture> picture;
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()), S_OK);
    // The frame's 635 HIMETRIC in pixels of the screen.
    win::WindowDC screen;
    // 635 HIMETRIC is 360 twips, and a pixel is 1440 / dpi twips. At 96 dpi that is 360 / 15 = 24
    // pixels.
    const int32_t w = RoundToInt32(635 * 1440.0 / 2540.0 / (1440.0 / GetDeviceCaps(screen.get(), LOGPIXELSX)));
    const int32_t h = RoundToInt32(635 * 1440.0 / 2540.0 / (1440.0 / GetDeviceCaps(screen.get(), LOGPIXELSY)));
    ASSERT_GT(w, 0);
    cImage32 img;
    ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(picture.get(), nullptr, img));
    ASSERT_NE(img.Handle(), nullptr);
    ASSERT_EQ(img.Width(), w);
    ASSERT_EQ(img.Height(), h);
    EXPECT_EQ(img.ImageType(), imgEnhMetafile);
    EXPECT_TRUE(img.Alpha());
    // Corners outside the square must be fully transparent. The centre pixel, at (12, 12) at 96
    // dpi, is inside the square and must be the fill colour in Bgra order.
    EXPECT_EQ(PixelAt(img, 0, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(img, w - 1, h - 1), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(img, w / 2, h / 2), (Bgra{10, 40, 200, 255}));
}

TEST(BmpPictureTest, PictureTooLargeToMeasureMakesNoImage) {
    // 2,000,000 HIMETRIC times 1440 leaves the 32-bit range.
    HDC dc = CreateMetaFileW(nullptr);
    Rectangle(dc, 0, 0, 10, 10);
    PICTDESC desc{sizeof(PICTDESC), PICTYPE_METAFILE, {}};
    desc.wmf.hmeta = CloseMetaFile(dc);
    desc.wmf.xExt = 2000000;
    desc.wmf.yExt = 100;
    win::ComPtr<IPicture> picture;
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()), S_OK);
    cImage32 img;
    // A picture whose size cannot be measured leaves img without a handle instead of giving a
    // partial image.
    EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(picture.get(), nullptr, img));
    EXPECT_EQ(img.Handle(), nullptr);
}

TEST(BmpReaderTest, OtherFormatsOfTheSystemLoaderComeThroughTheFallback) {
    // An enhanced metafile file: neither BMP nor anything else the reader knows.
    HENHMETAFILE emf = SquareMetafile(RGB(0, 128, 255));
    // The first call with no buffer returns the size, and the second fills the buffer.
    Bytes bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    Bytes framed(12, 0);
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    cImage32 img;
    // The metafile bytes start 12 bytes into the array. Only the fallback to the system loader can
    // read them, and it must give an enhanced metafile image.
    ASSERT_TRUE(cBMPparser().LoadStream(framed, img, 12, static_cast<int32_t>(bytes.size())));
    ASSERT_NE(img.Handle(), nullptr);
    EXPECT_EQ(img.ImageType(), imgEnhMetafile);
    // RGB(0, 128, 255) reads back in Bgra order as 255, 128, 0.
    EXPECT_EQ(PixelAt(img, img.Width() / 2, img.Height() / 2), (Bgra{255, 128, 0, 255}));
}

}  // namespace

namespace {

// An 8-bit file whose header declares more colours than 8 bits can index and holds every one of them is a valid
// file: it reaches the system loader, which uses the colours the pixels index.
TEST(BmpReaderTest, MoreColoursThanTheDepthHasReachTheSystemLoaderWhenTheFileHoldsThemAll) {
    const int w = 4, h = 3;
    const auto palette = fixtures::Palette(256, 3, 77, 250);
    auto declared = palette;
    declared.resize(300, {1, 2, 3});
    std::vector<uint8_t> indices;
    // i * 21 + 5 runs from 5 to 236 over the 12 pixels, so every index falls within the 256 real
    // palette entries and never reaches the padding.
    for (int i = 0; i < w * h; ++i) indices.push_back(static_cast<uint8_t>(i * 21 + 5));
    const Bytes bmp = fixtures::Bmp8(w, h, declared, indices);
    // Byte 46 is biClrUsed, which must declare all 300 entries.
    ASSERT_EQ(fixtures::GetU32(bmp, 46), 300u);
    EXPECT_TRUE(cBMPparser::IsSafeForSystemDecoders(bmp));
    std::vector<Bgra> expected;
    for (uint8_t i : indices) expected.push_back({palette[i].b, palette[i].g, palette[i].r, 255});
    for (bool chain : {false, true}) {
        cImage32 img;
        Bytes bytes = bmp;
        // Each round reads the same file, once through the full loading chain and once through the
        // reader alone.
        ASSERT_TRUE(chain ? img.LoadPicture_Stream(bytes) : cBMPparser().LoadStream(bytes, img)) << chain;
        ExpectPixels(img, w, h, expected, chain ? "through the chain" : "through the reader");
        EXPECT_EQ(img.ImageType(), imgBitmap);
    }
    // More colours than the whole file could hold: refused.
    Bytes tooMany = bmp;
    // 400 entries need 1600 bytes of table, more than the whole file is long.
    fixtures::PutU32At(tooMany, 46, 400);
    EXPECT_FALSE(cBMPparser::IsSafeForSystemDecoders(tooMany));
    cImage32 img;
    EXPECT_FALSE(cBMPparser().LoadStream(tooMany, img));
}

// The system loader takes any stream whose first word is 0 for an icon or cursor file and follows its
// directory unchecked: such streams reach no system decoder, whatever their type field says.
TEST(BmpReaderTest, StreamsTheSystemLoaderTakesForIconsAreNotHandedOn) {
    for (uint16_t type : {0, 3, 0xFFFF}) {
        SCOPED_TRACE(type);
        Bytes bytes(80, 0);
        fixtures::PutU16At(bytes, 2, type);
        // The icon layout is a 6-byte header (reserved, type, count) followed by 16-byte entries.
        // An entry holds width and height in its first two bytes, its data size at 8 and its data
        // offset at 12.
        fixtures::PutU16At(bytes, 4, 1);  // one entry
        bytes[6] = 32;
        bytes[7] = 32;
        fixtures::PutU32At(bytes, 6 + 8, 40);           // its size
        fixtures::PutU32At(bytes, 6 + 12, 0x7FFFFF00);  // and its data, far past the end
        EXPECT_FALSE(cBMPparser::IsSafeForSystemDecoders(bytes));
        cImage32 img;
        EXPECT_FALSE(cBMPparser().LoadStream(bytes, img));
        // The full loading chain must refuse these streams too, not only the reader.
        EXPECT_FALSE(img.LoadPicture_Stream(bytes));
        EXPECT_EQ(img.Handle(), nullptr);
    }
}

}  // namespace
