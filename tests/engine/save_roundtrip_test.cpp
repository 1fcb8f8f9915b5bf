#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/cPNGparser.h"
#include "codecs/cPNGwriter.h"
#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Picture {
    const char* name;
    int width, height;
    bool alpha;
    uint32_t (*pixel)(int x, int y);  // premultiplied 0xAARRGGBB
};

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// The table of pictures every encoder and reader must carry.
const Picture kPictures[] = {
    {"opaque_few_colours", 7, 5, false, [](int x, int y) { return 0xFF000000u | ((x + y) % 3 ? 0xFF8000u : 0x0040C0u); }},
    {"palette_sized", 16, 16, true,
     [](int x, int y) { return Premultiplied((x * 16 + y) % 4 ? 255 : 128, x * 16, y * 16, 200); }},
    {"grey_with_key", 9, 6, true,
     [](int x, int y) { return (x + y) % 4 == 0 ? 0u : 0xFF000000u | 0x010101u * uint32_t(x * 20 + y); }},
    {"partly_transparent", 40, 9, true,
     [](int x, int y) { return Premultiplied(uint32_t(x * 6 + y), uint32_t(x * 5), uint32_t(y * 25), 90); }},
    {"many_colours", 40, 30, false,
     [](int x, int y) { return 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | uint32_t(x * y % 256); }},
};

void Make(cImage32& img, const Picture& p) {
    ASSERT_TRUE(img.InitializeDIB(p.width, p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.pixel(x, y);
            std::memcpy(img.BitsPointer() + size_t(p.height - 1 - y) * img.scanWidth() + x * 4, &v, 4);
        }
    ImageCodeTestAccess::SetAlpha(img, p.alpha);
}

// Every pixel comes back exactly as it was stored.
void ExpectSamePixels(const cImage32& got, const cImage32& want, const char* name) {
    ASSERT_EQ(got.Width(), want.Width()) << name;
    ASSERT_EQ(got.Height(), want.Height()) << name;
    const size_t n = size_t(want.scanWidth()) * want.Height();
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(got.BitsPointer()[i], want.BitsPointer()[i]) << name << ": pixel " << i / 4 << " byte " << i % 4;
}

TEST(SaveRoundTripTest, BitmapFileReadsBackTheSamePixels) {
    for (const auto& p : kPictures) {
        cImage32 img, back;
        Make(img, p);
        Bytes bmp;
        ASSERT_TRUE(img.SaveToStream(bmp)) << p.name;
        ASSERT_TRUE(back.LoadPicture_Stream(bmp)) << p.name;
        ExpectSamePixels(back, img, p.name);
        EXPECT_EQ(back.Alpha(), img.Alpha()) << p.name;
    }
}

TEST(SaveRoundTripTest, PngFileReadsBackTheSamePixels) {
    // GDI+'s encoder where it is present, the own writer where it is not; read back by the PNG reader.
    if (testenv::GdiplusHidden() && testenv::ZlibHidden()) GTEST_SKIP() << "no encoder in this run";
    for (const auto& p : kPictures) {
        cImage32 img, back;
        Make(img, p);
        Bytes png;
        ASSERT_TRUE(img.SaveToStream_PNG(png)) << p.name;
        ASSERT_TRUE(back.LoadPicture_Stream(png)) << p.name;
        ExpectSamePixels(back, img, p.name);
    }
}

TEST(SaveRoundTripTest, OwnWriterReadsBackAndLeavesFilesForAnIndependentDecoder) {
    if (testenv::ZlibHidden()) GTEST_SKIP() << "the own writer needs zlib";
    // One run leaves the files for tools/check_written_pngs.py (see tests/CMakeLists.txt).
    const bool leaveFiles = !testenv::GdiplusHidden();
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const auto out = std::filesystem::path(exe).parent_path() / L"written";
    if (leaveFiles) std::filesystem::create_directories(out);
    for (const auto& p : kPictures) {
        cImage32 img, back;
        Make(img, p);
        Bytes png;
        ASSERT_TRUE(cPNGwriter().SaveToPNG(img, L"", png)) << p.name;
        ASSERT_TRUE(back.LoadPicture_Stream(png)) << p.name;
        ExpectSamePixels(back, img, p.name);
        if (!leaveFiles) continue;
        std::ofstream(out / (std::string(p.name) + ".png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::ofstream raw(out / (std::string(p.name) + ".bgra"), std::ios::binary);
        const uint32_t size[2] = {uint32_t(p.width), uint32_t(p.height)};
        raw.write(reinterpret_cast<const char*>(size), 8);
        raw.write(reinterpret_cast<const char*>(img.BitsPointer()), std::streamsize(img.scanWidth()) * p.height);
    }
}

// ---- Partly transparent pixels through PNG files, exactly ----

// The pixel bytes of an image (blue, green, red, alpha; memory order).
Bytes PixelBytes(const cImage32& img) {
    return Bytes(img.BitsPointer(), img.BitsPointer() + size_t(img.scanWidth()) * img.Height());
}

// The PNG reader's own decoder, without GDI+ even where it is present.
bool ReadWithOwnDecoder(const Bytes& png, cImage32& img) {
    cPNGparser parser;
    cPNGparserTestAccess::SkipGdiplus(parser);
    return parser.LoadStream(png, img, 0, int32_t(png.size())) && img.Handle();
}

// An image of one row: the pixel under test (premultiplied 0xAARRGGBB) first, then `others` opaque pixels of
// distinct colours (with 300 of them the writer takes the truecolour form, with none the palette form).
void MakeRow(cImage32& img, uint32_t pixel, int others) {
    ASSERT_TRUE(img.InitializeDIB(1 + others, 1));
    std::memcpy(img.BitsPointer(), &pixel, 4);
    for (int x = 1; x <= others; ++x) {
        const uint32_t v = 0xFF000000u | uint32_t(x & 0xFF) << 8 | uint32_t(x >> 8) | 0x400000u;
        std::memcpy(img.BitsPointer() + 4 * x, &v, 4);
    }
    ImageCodeTestAccess::SetAlpha(img, true);
}

// Saving as PNG and loading the file again gives back the stored pixels. Premultiplied storage keeps a colour
// only to steps of about 255 / alpha; a save and load must not lose a further step (at alpha 10 the stored red 1
// of (1, 2, 2) used to come back as 0), in the palette and the truecolour form, through GDI+ where it is present
// as through the own encoder and decoder.
TEST(SaveRoundTripTest, PngKeepsTheStoredPremultipliedPixels) {
    const struct {
        const char* name;
        uint32_t pixel;  // premultiplied 0xAARRGGBB
    } cases[] = {
        {"opaque", 0xFF323C46},
        {"half", 0x80191E23},           // straight (50, 60, 70) at alpha 128
        {"low alpha", 0x0A010202},      // straight (50, 60, 70) at alpha 10
        {"high alpha", 0xC89C4E27},     // straight (200, 100, 50) at alpha 200
        {"alpha 1", 0x01010101},        // white at alpha 1
        {"zero alpha", 0x00000000},
    };
    const struct {
        const char* name;
        bool own;  // the own encoder and decoder, else the program's choice (GDI+ first)
    } roads[] = {{"SaveToStream_PNG, LoadPicture_Stream", false}, {"own encoder, own decoder", true}};
    for (const auto& road : roads) {
        if (road.own ? testenv::ZlibHidden() : testenv::ZlibHidden() && testenv::GdiplusHidden()) continue;
        for (const int others : {0, 300}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << road.name << ", " << (others ? "truecolour" : "palette") << ", "
                                                << c.name);
                cImage32 img, back;
                MakeRow(img, c.pixel, others);
                Bytes png;
                ASSERT_TRUE(road.own ? cPNGwriter().SaveToPNG(img, L"", png) : img.SaveToStream_PNG(png));
                ASSERT_TRUE(road.own ? ReadWithOwnDecoder(png, back) : back.LoadPicture_Stream(png));
                const Bytes got = PixelBytes(back), want = PixelBytes(img);
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(got[i], want[i]) << "pixel " << i / 4 << " byte " << i % 4;
            }
        }
    }
}

// Every validly premultiplied pixel (each colour byte at most its alpha) at every alpha from 1 to 254 comes
// back as it was stored, and stays so over six saves and loads: through the program's own choice (GDI+'s encoder
// and decoder where GDI+ is present, the own writer and reader where it is hidden), through the own writer and
// reader, and across them (a file saved where GDI+ is present and opened where it is not, and the other way).
// GDI+'s encoder, handed the premultiplied pixels, divided by alpha truncating and its decoder multiplied back
// rounding: a partly transparent colour lost one step on every save and load.
TEST(SaveRoundTripTest, SavesAndLoadsKeepEveryPremultipliedPixel) {
    enum class Encoder { Program, Own };
    enum class Reader { Program, Own };
    const struct {
        const char* name;
        Encoder encoder;
        Reader reader;
    } roads[] = {
        {"SaveToStream_PNG, LoadPicture_Stream", Encoder::Program, Reader::Program},
        {"own writer, own reader", Encoder::Own, Reader::Own},
        {"SaveToStream_PNG, own reader", Encoder::Program, Reader::Own},
        {"own writer, LoadPicture_Stream", Encoder::Own, Reader::Program},
    };
    int tried = 0;
    for (const auto& road : roads) {
        const bool noEncoder = road.encoder == Encoder::Own ? testenv::ZlibHidden()
                                                             : testenv::ZlibHidden() && testenv::GdiplusHidden();
        if (noEncoder) continue;
        ++tried;
        SCOPED_TRACE(road.name);
        cImage32 img;
        ASSERT_TRUE(img.InitializeDIB(256, 254));
        for (int y = 0; y < 254; ++y)
            for (int x = 0; x < 256; ++x) {
                const uint32_t a = uint32_t(y + 1), c = std::min<uint32_t>(uint32_t(x), a);
                const uint32_t v = a << 24 | c << 16 | (a - c) << 8 | c / 2;
                std::memcpy(img.BitsPointer() + size_t(y) * img.scanWidth() + x * 4, &v, 4);
            }
        ImageCodeTestAccess::SetAlpha(img, true);
        const Bytes stored = PixelBytes(img);
        for (int round = 1; round <= 6; ++round) {
            Bytes png;
            ASSERT_TRUE(road.encoder == Encoder::Own ? cPNGwriter().SaveToPNG(img, L"", png)
                                                     : img.SaveToStream_PNG(png))
                << "round " << round;
            // Read into the same image, which the next round saves again.
            ASSERT_TRUE(road.reader == Reader::Own ? ReadWithOwnDecoder(png, img) : img.LoadPicture_Stream(png))
                << "round " << round;
            const Bytes got = PixelBytes(img);
            ASSERT_EQ(got.size(), stored.size()) << "round " << round;
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != stored[i] && differing++ == 0) first = i;
            EXPECT_EQ(differing, 0u) << "round " << round << ": first at pixel " << first / 4 << " byte "
                                     << first % 4 << ": " << int(got[first]) << " for " << int(stored[first]);
            EXPECT_TRUE(img.Alpha()) << "round " << round;
            if (differing) break;  // the next road
        }
    }
    if (tried == 0) GTEST_SKIP() << "no encoder in this run";
}

}  // namespace
