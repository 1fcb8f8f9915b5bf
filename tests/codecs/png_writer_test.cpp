/*
 * Tests the PNG writer by building small premultiplied images, saving them with SaveToPNG into a
 * byte array or a file, and taking the result apart independently. Chunks checks the signature,
 * each chunk's length and its CRC through zlib, then splits the stream. Rows inflates the IDAT
 * payload and undoes the Paeth filter, so that palettes, transparency keys, colour types and
 * samples can be compared with exact expected bytes. The fixture skips itself when the run hides
 * zlib; the final test runs outside the fixture so that it also covers the hidden case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/cPNGwriter.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "support/test_access.h"
#include "support/test_env.h"
#include "support/test_zlib.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chunk's type letters and its payload, without the length and CRC fields around it.
struct Chunk {
    std::string type;
    Bytes data;
};

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Splits a datastream into its chunks, checking the signature, the lengths and every CRC with zlib.
std::vector<Chunk> Chunks(const Bytes& png) {
    // Each chunk takes 12 + n bytes: a 4-byte length, a 4-byte type, n data bytes and a 4-byte
    // CRC. The walk starts after the 8-byte signature.
    std::vector<Chunk> out;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), sig, 8), 0);
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t n = BE32(&png[at]);
        // A length that reaches past the end stops the split here, so no bytes outside the array
        // are read.
        if (at + 12 + n > png.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        // The CRC covers the type and the data, n + 4 bytes starting at the type.
        EXPECT_EQ(BE32(&png[at + 8 + n]), testzlib::Crc32(&png[at + 4], n + 4)) << "CRC";
        out.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8), Bytes(&png[at + 8], &png[at + 8] + n)});
        at += 12 + n;
    }
    // When fewer than 12 bytes are left, the loop ends early, and any leftover bytes fail here.
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return out;
}

// For example "IHDR PLTE IDAT IEND", so that a test can check the chunk order in one comparison.
std::string Types(const std::vector<Chunk>& chunks) {
    std::string s;
    for (const auto& c : chunks) s += (s.empty() ? "" : " ") + c.type;
    return s;
}

const Chunk* Find(const std::vector<Chunk>& chunks, const char* type) {
    for (const auto& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// The image rows (top row first) that the IDAT chunk carries, filters undone; bpp bytes per pixel.
std::vector<Bytes> Rows(const std::vector<Chunk>& chunks, int width, int height, int bpp, std::vector<int>* filters) {
    // Only the first IDAT chunk is read, so the writer's output must fit in one for this helper to
    // see every row.
    const Chunk* idat = Find(chunks, "IDAT");
    if (!idat) return {};
    // Each row is preceded by a filter byte. For example, width 300 at 3 bytes per pixel gives 901
    // bytes per row.
    const size_t line = size_t(width) * bpp + 1;
    Bytes raw;
    // The inflated size must be exactly line * height; zlib returns 0 on success.
    EXPECT_EQ(testzlib::Uncompress(raw, idat->data, line * height), 0);
    std::vector<Bytes> rows;
    // The first row is predicted from a row of zeros above it, as PNG requires.
    Bytes prev(line - 1, 0);
    for (int r = 0; r < height; ++r) {
        const uint8_t* f = &raw[r * line];
        if (filters) filters->push_back(f[0]);
        Bytes row(f + 1, f + line);
        for (size_t i = 0; i < row.size(); ++i) {
            // Only filter 4 (Paeth) is reversed; rows with filter 0 are used as stored. The tests
            // check the recorded filter bytes to confirm which one the writer chose.
            if (f[0] != 4) break;
            // a is the byte to the left, b the byte above and c the byte above-left; a and c are
            // zero in the first pixel.
            const int a = i >= size_t(bpp) ? row[i - bpp] : 0, b = prev[i], c = i >= size_t(bpp) ? prev[i - bpp] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The predictor picks whichever of a, b, c is closest to a + b - c, with ties going to
            // a and then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is used. The sum
            // wraps modulo 256.
            row[i] = uint8_t(row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        rows.push_back(row);
        // Paeth predicts from the reconstructed bytes, so the unfiltered row becomes the next
        // row's "above".
        prev = row;
    }
    return rows;
}

// Builds an image from rows of premultiplied pixels given as 0xAARRGGBB, top row first.
void Make(cImage32& img, int width, const std::vector<uint32_t>& topDown, bool alpha = true) {
    // Height is the pixel count divided by the width; leftover pixels are dropped.
    const int height = int(topDown.size()) / width;
    ASSERT_TRUE(img.InitializeDIB(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(img.BitsPointer() + size_t(height - 1 - y) * img.scanWidth() + x * 4, &topDown[y * width + x], 4);
    // The alpha flag changes what the writer emits: the same pixels give colour type 6 with it and
    // type 2 without it.
    ImageCodeTestAccess::SetAlpha(img, alpha);
}

class PngWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testenv::ZlibHidden()) GTEST_SKIP() << "the writer needs zlib";
    }
    Bytes Save(cImage32& img) {
        // The array starts non-empty, so a correct result shows the writer replaced its contents
        // instead of appending to them.
        Bytes out{1, 2, 3};
        EXPECT_TRUE(cPNGwriter().SaveToPNG(img, L"", out));
        return out;
    }
};

TEST_F(PngWriterTest, OneRedPixel) {
    cImage32 img;
    Make(img, 1, {0xFFFF0000});
    const Bytes png = Save(img);
    const auto chunks = Chunks(png);
    EXPECT_EQ(Types(chunks), "IHDR PLTE IDAT IEND");
    // Width 1, height 1, depth 8, colour type 3 (palette), with compression, filter and interlace
    // all 0.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0}));
    EXPECT_EQ(chunks[1].data, (Bytes{255, 0, 0}));
    const Bytes head{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 0x49, 0x48, 0x44, 0x52};
    // An empty IEND chunk and its fixed CRC, which must be the last 12 bytes.
    const Bytes tail{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), png.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), png.end() - 12));
}

TEST_F(PngWriterTest, OpaquePaletteInAscendingOrder) {
    cImage32 img;
    Make(img, 3, {0xFF00FF00, 0xFF0000FF, 0xFFFF0000,
                  0xFF0000FF, 0xFF102030, 0xFF00FF00});
    const auto chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR PLTE IDAT IEND");
    EXPECT_EQ(chunks[0].data[9], 3);
    // Entries are sorted by 0xRRGGBB value: 0x0000FF, 0x00FF00, 0x102030, 0xFF0000.
    EXPECT_EQ(Find(chunks, "PLTE")->data, (Bytes{0, 0, 255, 0, 255, 0, 16, 32, 48, 255, 0, 0}));
    std::vector<int> filters;
    // With one index byte per pixel, green is 1, blue 0, red 3, and 0x102030 is 2.
    EXPECT_EQ(Rows(chunks, 3, 2, 1, &filters), (std::vector<Bytes>{{1, 0, 3}, {0, 2, 1}}));
    EXPECT_EQ(filters, (std::vector<int>{0, 0}));
}

TEST_F(PngWriterTest, GreyWithTransparentPixelsTakesAKeyLevel) {
    // The transparent pixel takes the lowest grey level that no visible pixel uses, and tRNS holds
    // that level as a 2-byte value. When 0 is free it takes 0; when levels 0, 1 and 3 are used it
    // takes 2; a fully clear image takes 0.
    struct Case {
        const char* name;
        std::vector<uint32_t> pixels;
        Bytes samples;
        Bytes trns;
    } cases[] = {
        {"no black", {0xFF808080, 0x00000000, 0xFF101010, 0xFF808080}, {128, 0, 16, 128}, {0, 0}},
        {"black used", {0xFF000000, 0x00000000, 0xFF010101, 0xFF030303}, {0, 2, 1, 3}, {0, 2}},
        {"all clear", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        cImage32 img;
        Make(img, 4, c.pixels);
        const auto chunks = Chunks(Save(img));
        EXPECT_EQ(Types(chunks), "IHDR tRNS IDAT IEND") << c.name;
        // Colour type 0 is greyscale.
        EXPECT_EQ(chunks[0].data[9], 0) << c.name;
        EXPECT_EQ(Find(chunks, "tRNS")->data, c.trns) << c.name;
        EXPECT_EQ(Rows(chunks, 4, 1, 1, nullptr), std::vector<Bytes>{c.samples}) << c.name;
    }
}

TEST_F(PngWriterTest, OnePartlyTransparentColourComesFirst) {
    cImage32 img;
    // Premultiplied (64, 32, 0) at alpha 128 is stored straight as (128, 64, 0): the division by alpha rounds up,
    // to the values that the reader's truncating premultiplication turns back into 64 and 32.
    Make(img, 4, {0xFF0000FF, 0x80402000, 0xFF00FF00, 0xFFFF0000});
    const auto chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR PLTE tRNS IDAT IEND");
    EXPECT_EQ(chunks[0].data[9], 3);
    // The non-opaque colour first, the opaque ones in descending value order.
    EXPECT_EQ(Find(chunks, "PLTE")->data, (Bytes{128, 64, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // Only index 0 needs a tRNS entry; palette entries beyond the end of tRNS are opaque.
    EXPECT_EQ(Find(chunks, "tRNS")->data, (Bytes{128}));
    EXPECT_EQ(Rows(chunks, 4, 1, 1, nullptr), (std::vector<Bytes>{{3, 0, 2, 1}}));
}

TEST_F(PngWriterTest, GreyWithOnePartlyTransparentLevelKeepsItsAlpha) {
    // All grey, one colour partly transparent: written as a palette, which carries the alpha.
    cImage32 img;
    Make(img, 3, {0xFF202020, 0x80404040, 0xFFFFFFFF});
    const auto chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR PLTE tRNS IDAT IEND");
    // Premultiplied 0x40 at alpha 128 is stored straight as 128, since 64 * 255 / 128 = 127.5
    // rounds up. White and 0x202020 follow in descending order.
    EXPECT_EQ(Find(chunks, "PLTE")->data, (Bytes{128, 128, 128, 255, 255, 255, 32, 32, 32}));
    EXPECT_EQ(Find(chunks, "tRNS")->data, (Bytes{128}));
}

// More than 256 colours: a 300-pixel row of distinct colours.
std::vector<uint32_t> ManyColours(uint32_t alphaOfFirst) {
    std::vector<uint32_t> px;
    // Red is i % 250, green is i / 250 and blue is i % 200 + 1. This gives 300 distinct colours,
    // too many for a palette, and blue never reaches 0.
    for (uint32_t i = 0; i < 300; ++i) px.push_back(0xFF000000 | (i % 250) << 16 | (i / 250) << 8 | (i % 200 + 1));
    px[0] = alphaOfFirst;
    return px;
}

TEST_F(PngWriterTest, TrueColourWithAKey) {
    cImage32 img;
    Make(img, 300, ManyColours(0x00000000));
    const auto chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR tRNS IDAT IEND");
    EXPECT_EQ(chunks[0].data[9], 2);
    // Blue values 1..200 are used by visible pixels, 0 is free.
    EXPECT_EQ(Find(chunks, "tRNS")->data, (Bytes{0, 0, 0, 0, 0, 0}));
    std::vector<int> filters;
    const auto rows = Rows(chunks, 300, 1, 3, &filters);
    ASSERT_EQ(rows.size(), 1u);
    // For this truecolour row the writer chose the Paeth filter.
    EXPECT_EQ(filters, std::vector<int>{4});
    // The transparent first pixel is written as the key (0, 0, 0); pixel 1 is red 1, green 0, blue
    // 2.
    EXPECT_EQ(Bytes(rows[0].begin(), rows[0].begin() + 6), (Bytes{0, 0, 0, 1, 0, 2}));
}

TEST_F(PngWriterTest, TrueColourWithAlpha) {
    cImage32 img;
    Make(img, 300, ManyColours(0x80402000));
    auto chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR IDAT IEND");
    EXPECT_EQ(chunks[0].data[9], 6);
    auto rows = Rows(chunks, 300, 1, 4, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    // One partly transparent pixel forces colour type 6 with straight samples: (64, 32, 0) at
    // alpha 128 becomes (128, 64, 0).
    EXPECT_EQ(Bytes(rows[0].begin(), rows[0].begin() + 8), (Bytes{128, 64, 0, 128, 1, 0, 2, 255}));

    // Without its alpha flag the same picture is plain truecolour.
    ImageCodeTestAccess::SetAlpha(img, false);
    chunks = Chunks(Save(img));
    EXPECT_EQ(Types(chunks), "IHDR IDAT IEND");
    EXPECT_EQ(chunks[0].data[9], 2);
}

TEST_F(PngWriterTest, SameFileThroughAStandardConventionZlib) {
    // Checksums and compression called directly in the standard convention (the test build's
    // qv-stdcall-zlib.dll) give the file that the C convention's calls give.
    cImage32 img;
    Make(img, 300, ManyColours(0x80402000));
    const Bytes viaC = Save(img);
    modParsers::SetZlibLibraryNames("qv-stdcall-zlib.dll", "qv-absent-zlib.dll");
    const Bytes viaStandard = Save(img);
    // The normal names are restored right after the save, so the checks below and later tests use
    // the usual library.
    modParsers::SetZlibLibraryNames("zlib1.dll", "zlib.dll");
    EXPECT_EQ(Types(Chunks(viaStandard)), "IHDR IDAT IEND");
    EXPECT_EQ(viaStandard, viaC);
}

TEST_F(PngWriterTest, PaethRowsRoundTrip) {
    // Two rows of a truecolour picture: the filter is undone by an independent Paeth decoder above.
    cImage32 img;
    std::vector<uint32_t> px = ManyColours(0xFF123456);
    std::vector<uint32_t> two = px;
    // The second row repeats the first with every colour byte XORed with 0xA5 and alpha kept, so
    // its Paeth prediction draws on a real row above.
    for (uint32_t v : px) two.push_back(v ^ 0x00A5A5A5);
    Make(img, 300, two, false);
    const auto chunks = Chunks(Save(img));
    const auto rows = Rows(chunks, 300, 2, 3, nullptr);
    ASSERT_EQ(rows.size(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint32_t v = two[y * 300 + x];
            // Red, green and blue come from bits 16, 8 and 0 of 0xAARRGGBB.
            ASSERT_EQ(rows[y][x * 3], uint8_t(v >> 16)) << y << "," << x;
            ASSERT_EQ(rows[y][x * 3 + 1], uint8_t(v >> 8));
            ASSERT_EQ(rows[y][x * 3 + 2], uint8_t(v));
        }
}

TEST_F(PngWriterTest, ColourAboveItsAlphaFailsAndErases) {
    cImage32 img;
    // Red 0xFF is above alpha 0x80, which is not a valid premultiplied pixel.
    Make(img, 2, {0x80FF0000, 0xFF00FF00});
    Bytes out{1, 2, 3};
    EXPECT_FALSE(cPNGwriter().SaveToPNG(img, L"", out));
    // On this failure the array is emptied instead of keeping its old bytes.
    EXPECT_TRUE(out.empty());
}

TEST_F(PngWriterTest, WritesAFileAndDeletesItOnFailure) {
    const auto dir = testenv::TempDir();
    cImage32 img;
    Make(img, 1, {0xFFFF0000});
    Bytes untouched{7};
    // The file name is not ASCII. Writing to a file leaves the array argument as it was.
    ASSERT_TRUE(cPNGwriter().SaveToPNG(img, (dir / L"红.png").wstring(), untouched));
    EXPECT_EQ(untouched, Bytes{7});
    std::ifstream f(dir / L"红.png", std::ios::binary);
    Bytes file{std::istreambuf_iterator<char>(f), {}};
    // The file holds the same bytes as the in-memory save.
    EXPECT_EQ(file, Save(img));

    cImage32 bad;
    // Colour above alpha again; a failed save must leave no file behind.
    Make(bad, 1, {0x10FF0000});
    EXPECT_FALSE(cPNGwriter().SaveToPNG(bad, (dir / L"bad.png").wstring(), untouched));
    EXPECT_FALSE(std::filesystem::exists(dir / L"bad.png"));
}

TEST(PngWriterFailureTest, NoImageOrNoZlibLeavesTheArray) {
    cImage32 empty;
    Bytes out{1, 2, 3};
    EXPECT_FALSE(cPNGwriter().SaveToPNG(empty, L"", out));
    // Without an image, the save fails before touching the array.
    EXPECT_EQ(out, (Bytes{1, 2, 3}));

    cImage32 img;
    Make(img, 1, {0xFFFF0000});
    // With zlib present the save succeeds; when the run hides zlib it fails and the array keeps
    // its three bytes.
    EXPECT_EQ(cPNGwriter().SaveToPNG(img, L"", out), !testenv::ZlibHidden());
    if (testenv::ZlibHidden()) {
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

}  // namespace
