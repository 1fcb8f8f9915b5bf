#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Opaque and clear pixels come back exactly; partly transparent ones within 1 (straight colours are divided by
// alpha on writing, truncating, and multiplied again on reading).
void ExpectSamePixels(const cImage32& got, const cImage32& want, const char* name) {
    ASSERT_EQ(got.Width(), want.Width()) << name;
    ASSERT_EQ(got.Height(), want.Height()) << name;
    const size_t n = size_t(want.scanWidth()) * want.Height();
    for (size_t i = 0; i < n; i += 4) {
        const uint8_t a = want.BitsPointer()[i + 3];
        const int limit = a == 0 || a == 255 ? 0 : 1;
        for (int c = 0; c < 4; ++c)
            ASSERT_LE(std::abs(got.BitsPointer()[i + c] - want.BitsPointer()[i + c]), limit)
                << name << ": pixel " << i / 4 << " byte " << c;
    }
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

}  // namespace
