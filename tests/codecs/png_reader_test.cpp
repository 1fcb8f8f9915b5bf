// The PNG reader's rules on small PNG files made here: chunk walk, checksums, header checks, unfiltering,
// interlacing, colour conversion and transparency. Expected pixels are worked out by hand from the rules.
#include <windows.h>

#include <cstdlib>
#include <functional>

#include "codecs/cPNGwriter.h"
#include "png_test_support.h"
#include "support/bytes.h"
#include "support/random.h"

namespace {

using namespace pngtest;
using Bytes = std::vector<uint8_t>;
using Pixel = std::array<uint8_t, 4>;  // blue, green, red, alpha

// The own decoder's roads this run can take.
std::vector<Road> OwnRoads() {
    // A run that hides zlib offers only the own inflate; otherwise every case is checked twice,
    // through zlib first and then through the own inflate.
    if (testenv::ZlibHidden()) return {Road::OwnInflate};
    return {Road::Zlib, Road::OwnInflate};
}

// Rows of raw image data, each given with its filter byte first.
Bytes Rows(std::initializer_list<Bytes> rows) {
    Bytes out;
    // Plain concatenation. Nothing checks that a row starts with a filter byte or has the image's
    // width, so a test can build short, long or oddly filtered data on purpose.
    for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// One expected decode: the PNG bytes, the pixels as PixelAt reports them (blue, green, red, alpha,
// with colour premultiplied by alpha and truncated) and the alpha flag the image must carry.
// Example: red 200, green 100, blue 50 at alpha 128 becomes {25, 50, 100, 128}, since 50·128/255 =
// 25.1, 100·128/255 = 50.2 and 200·128/255 = 100.4.
struct ImageCase {
    const char* name;
    Bytes png;
    std::vector<std::vector<Pixel>> pixels;  // rows from the top
    // The cases expect true for each colour type with alpha and for each image whose tRNS applied,
    // even when no pixel ends up transparent. They expect false for plain grey, RGB and palette
    // images without tRNS.
    bool alpha;
};

void ExpectPixels(const Result& got, const ImageCase& c) {
    ASSERT_TRUE(got.answer);
    ASSERT_TRUE(got.image);
    EXPECT_EQ(got.type, imgPNG);
    EXPECT_EQ(got.alpha, c.alpha);
    // These ASSERTs return from this helper before the pixel loop, so a wrong size can never index
    // past c.pixels. The expected width comes from the first row, so every case needs at least one
    // row and rows of equal length.
    ASSERT_EQ(got.height, static_cast<int32_t>(c.pixels.size()));
    ASSERT_EQ(got.width, static_cast<int32_t>(c.pixels[0].size()));
    for (int32_t y = 0; y < got.height; ++y)
        for (int32_t x = 0; x < got.width; ++x) EXPECT_EQ(PixelAt(got, x, y), c.pixels[y][x]) << x << "," << y;
}

// An ASSERT failing inside ExpectPixels leaves only that helper. The loop goes on to the next road
// and case, so one bad case still lets the others report.
void CheckCases(const std::vector<ImageCase>& cases) {
    for (const auto& c : cases)
        for (Road road : OwnRoads()) {
            // The trace names the case and the road, because the same expectation runs once per
            // road and a failure must show which one broke.
            SCOPED_TRACE(std::string(c.name) + " through " + RoadName(road));
            ExpectPixels(Decode(c.png, road), c);
        }
}

TEST(PngReaderTest, ColourTypesAndTransparency) {
    // A transparent pixel compares as all zeros: premultiplying by alpha 0 clears the colour, so
    // keyed pixels and alpha-0 pixels both come out as this value.
    const Pixel none{0, 0, 0, 0};
    // Examples worked through. Grey 200 at alpha 51 gives 200·51/255 = 40. 16-bit RGBA uses only
    // the high bytes 0xC8, 0x64, 0x32 and alpha 0x80, the same as the 8-bit case. In the 2-bit
    // ramp, 0b00011011 holds 0, 1, 2 and 3, which scale by 85 to 0, 85, 170 and 255, and key 2
    // clears the third pixel. In the 4-bit ramp the nibbles 1, 15 and 7 scale by 17 to 17, 255 and
    // 119, and the last nibble is padding past width 3.
    const std::vector<ImageCase> cases = {
        {"RGBA alpha 0, 128, 255",
         PngBuilder().Header(3, 1, 8, 6).Data(Rows({{0, 10, 20, 30, 0, 200, 100, 50, 128, 1, 2, 3, 255}})).End().bytes(),
         {{none, {25, 50, 100, 128}, {3, 2, 1, 255}}},
         true},
        {"opaque RGBA keeps its alpha flag",
         PngBuilder().Header(1, 1, 8, 6).Data(Rows({{0, 9, 8, 7, 255}})).End().bytes(),
         {{{7, 8, 9, 255}}},
         true},
        {"grey + alpha",
         PngBuilder().Header(2, 1, 8, 4).Data(Rows({{0, 200, 51, 90, 255}})).End().bytes(),
         {{{40, 40, 40, 51}, {90, 90, 90, 255}}},
         true},
        {"16-bit RGBA by its high bytes",
         PngBuilder()
             .Header(1, 1, 16, 6)
             .Data(Rows({{0, 0xC8, 0xFF, 0x64, 0x01, 0x32, 0x80, 0x80, 0xFF}}))
             .End()
             .bytes(),
         {{{25, 50, 100, 128}}},
         true},
        {"16-bit grey + alpha", PngBuilder().Header(1, 1, 16, 4).Data(Rows({{0, 0x7F, 0xFF, 0xFF, 0x00}})).End().bytes(),
         {{{0x7F, 0x7F, 0x7F, 255}}},
         true},
        {"8-bit RGB key matches the key's low bytes",
         PngBuilder()
             .Header(2, 1, 8, 2)
             .Chunk("tRNS", {0x01, 0x10, 0x02, 0x20, 0x03, 0x30})
             .Data(Rows({{0, 0x10, 0x20, 0x30, 0x01, 0x02, 0x03}}))
             .End()
             .bytes(),
         {{none, {0x03, 0x02, 0x01, 255}}},
         true},
        {"RGB key matching no pixel still sets the alpha flag",
         PngBuilder()
             .Header(1, 1, 8, 2)
             .Chunk("tRNS", {0, 1, 0, 1, 0, 1})
             .Data(Rows({{0, 5, 6, 7}}))
             .End()
             .bytes(),
         {{{7, 6, 5, 255}}},
         true},
        {"16-bit RGB key matches on the high bytes alone",
         PngBuilder()
             .Header(3, 1, 16, 2)
             .Chunk("tRNS", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC})
             .Data(Rows({{0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0xFF, 0x56, 0x00, 0x9A, 0x00, 0x13, 0x34, 0x56,
                          0x78, 0x9A, 0xBC}}))
             .End()
             .bytes(),
         {{none, none, {0x9A, 0x56, 0x13, 255}}},
         true},
        {"8-bit grey key matches the key's low byte",
         PngBuilder().Header(2, 1, 8, 0).Chunk("tRNS", {0x01, 0x05}).Data(Rows({{0, 5, 1}})).End().bytes(),
         {{none, {1, 1, 1, 255}}},
         true},
        {"16-bit grey key matches on the high byte",
         PngBuilder()
             .Header(2, 1, 16, 0)
             .Chunk("tRNS", {0xAB, 0x00})
             .Data(Rows({{0, 0xAB, 0xCD, 0xAC, 0x00}}))
             .End()
             .bytes(),
         {{none, {0xAC, 0xAC, 0xAC, 255}}},
         true},
        {"2-bit grey ramp and key",
         PngBuilder().Header(4, 1, 2, 0).Chunk("tRNS", {0, 2}).Data(Rows({{0, 0b00011011}})).End().bytes(),
         {{{0, 0, 0, 255}, {85, 85, 85, 255}, none, {255, 255, 255, 255}}},
         true},
        {"4-bit grey ramp",
         PngBuilder().Header(3, 1, 4, 0).Data(Rows({{0, 0x1F, 0x70}})).End().bytes(),
         {{{17, 17, 17, 255}, {255, 255, 255, 255}, {119, 119, 119, 255}}},
         false},
        {"palette with a tRNS shorter than the palette",
         PngBuilder()
             .Header(3, 1, 8, 3)
             .Chunk("PLTE", {200, 100, 50, 1, 2, 3, 4, 5, 6})
             .Chunk("tRNS", {128, 0})
             .Data(Rows({{0, 0, 1, 2}}))
             .End()
             .bytes(),
         {{{25, 50, 100, 128}, none, {6, 5, 4, 255}}},
         true},
        {"1-bit palette image without PLTE: black and white",
         PngBuilder().Header(10, 1, 1, 3).Data(Rows({{0, 0b01000000, 0b01000000}})).End().bytes(),
         {{{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
           {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
         false},
        {"2-bit palette image without PLTE: all black",
         PngBuilder().Header(2, 1, 2, 3).Data(Rows({{0, 0b01110000}})).End().bytes(),
         {{{0, 0, 0, 255}, {0, 0, 0, 255}}},
         false},
        {"16-bit palette image: fully transparent",
         PngBuilder().Header(2, 2, 16, 3).Chunk("PLTE", {1, 2, 3}).Data(Rows({{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}})).End().bytes(),
         {{none, none}, {none, none}},
         false},
        {"PLTE and tRNS before the header count as for a grey image",
         PngBuilder()
             .Chunk("PLTE", {1, 2, 3, 4})
             .Chunk("tRNS", {0, 7})
             .Header(2, 1, 8, 0)
             .Data(Rows({{0, 7, 8}}))
             .End()
             .bytes(),
         {{none, {8, 8, 8, 255}}},
         true},
        {"a later header replaces the first",
         PngBuilder().Header(5, 5, 8, 0).Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}})).End().bytes(),
         {{{3, 2, 1, 255}}},
         false},
    };
    // Palette examples. In the palette case, tRNS gives index 0 alpha 128, so {200, 100, 50}
    // becomes {25, 50, 100, 128}; index 1 gets alpha 0; index 2 lies past the tRNS and stays
    // opaque. In the 1-bit case without PLTE, bits 0 and 9 are set and come out white, and every
    // other pixel is black.
    CheckCases(cases);
}

TEST(PngReaderTest, FiltersAndInterlacing) {
    // 3 x 2 RGB rows: the second row filtered with each filter type against the first.
    const Bytes top = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const Bytes bottom = {15, 25, 35, 200, 210, 220, 5, 4, 3};
    // This builds each filter as an encoder does: bytes per pixel is 3 (8-bit RGB), a is the byte
    // three to the left, b the byte above and c the byte above-left. Unfiltering must bring back
    // `bottom` exactly.
    auto filtered = [&](uint8_t type) {
        Bytes row = {type};
        for (size_t i = 0; i < bottom.size(); ++i) {
            const int a = i >= 3 ? bottom[i - 3] : 0, b = top[i], c = i >= 3 ? top[i - 3] : 0;
            int predictor = 0;
            if (type == 1) predictor = a;
            if (type == 2) predictor = b;
            // Integer halving rounds down, as the PNG average filter requires. Example: for byte
            // 0, a = 0 and b = 10, so the predictor is 5 and the stored byte is 15 − 5 = 10.
            if (type == 3) predictor = (a + b) / 2;
            if (type == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Paeth prefers a, then b, then c on ties. Example for byte 3: a = 15, b = 40, c =
                // 10 gives p = 45, pa = 30, pb = 5 and pc = 35, so the predictor is b and the
                // stored byte is 200 − 40 = 160.
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            // The cast wraps modulo 256, as the decoder's addition must. Example: sub at byte 6
            // stores 5 − 200 = −195, which becomes 61.
            row.push_back(static_cast<uint8_t>(bottom[i] - predictor));
        }
        return row;
    };
    // All five filter types must decode to the same pixels. They are in blue-green-red order, so
    // the source RGB (15, 25, 35) is expected as {35, 25, 15, 255}.
    const std::vector<std::vector<Pixel>> expected = {{{30, 20, 10, 255}, {60, 50, 40, 255}, {90, 80, 70, 255}},
                                                      {{35, 25, 15, 255}, {220, 210, 200, 255}, {3, 4, 5, 255}}};
    std::vector<ImageCase> cases;
    for (uint8_t type = 0; type <= 4; ++type) {
        // The first row is always stored with filter 0. Only the second row's filter changes, so
        // each case tests one filter type against a known row above.
        Bytes first = {0};
        first.insert(first.end(), top.begin(), top.end());
        static const char* names[] = {"none", "sub", "up", "average", "paeth"};
        cases.push_back({names[type], PngBuilder().Header(3, 2, 8, 2).Data(Rows({first, filtered(type)})).End().bytes(),
                         expected, false});
    }
    // Filters in the first row see zero above; a non-interlaced row with an unknown filter type is taken as
    // stored and serves as the row above the next.
    cases.push_back({"first row: up and paeth see zeros",
                     PngBuilder().Header(2, 3, 8, 0).Data(Rows({{2, 5, 6}, {5, 7, 9}, {2, 1, 1}})).End().bytes(),
                     {{{5, 5, 5, 255}, {6, 6, 6, 255}}, {{7, 7, 7, 255}, {9, 9, 9, 255}}, {{8, 8, 8, 255}, {10, 10, 10, 255}}},
                     false});
    // In the case above, up against zeros gives 5 and 6. The type-5 row stays 7 and 9. The next up
    // row adds those to give 1 + 7 = 8 and 1 + 9 = 10. Here paeth sees b = c = 0, so p = a and pa
    // = 0, and it picks a like sub: 5, then 5 + 6 = 11, then 11 + 250 = 261, which wraps to 5.
    cases.push_back({"paeth in the first row is sub",
                     PngBuilder().Header(3, 1, 8, 0).Data(Rows({{4, 5, 6, 250}})).End().bytes(),
                     {{{5, 5, 5, 255}, {11, 11, 11, 255}, {5, 5, 5, 255}}},
                     false});
    // For depths below 8, bytes per pixel rounds up to 1, so average looks one byte back. The
    // first byte is 0x80 + 0/2 = 0x80, which sets pixel 0. The second byte is 0x40 + 0x80/2 =
    // 0x80, which sets pixel 8.
    cases.push_back({"average on a 1-bit row steps by one byte",
                     PngBuilder().Header(16, 1, 1, 0).Data(Rows({{3, 0b10000000, 0b01000000}})).End().bytes(),
                     {{{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
                       {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255},
                       {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}},
                     false});
    CheckCases(cases);
}

// Interlaced data of a grey image whose pixel (x, y) is value(x, y), every pass row unfiltered.
Bytes Adam7Grey(int w, int h, const std::function<uint8_t(int, int)>& value) {
    // These are the Adam7 passes in order. Each start is a (row, column) pair, and each step is
    // the row and column spacing of that pass's pixels.
    static const int start[7][2] = {{0, 0}, {0, 4}, {4, 0}, {0, 2}, {2, 0}, {0, 1}, {1, 0}};  // row, column
    static const int step[7][2] = {{8, 8}, {8, 8}, {8, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 1}};
    Bytes out;
    for (int p = 0; p < 7; ++p) {
        // A pass with no pixels writes no rows, not even filter bytes. For width 1, passes 2, 4
        // and 6 drop out; for height 1, passes 3, 5 and 7 do. So a 1×1 image is just {0, value}.
        if (start[p][1] >= w || start[p][0] >= h) continue;
        for (int y = start[p][0]; y < h; y += step[p][0]) {
            // Every pass row is stored unfiltered. That keeps the test on pixel placement and
            // leaves filtering to FiltersAndInterlacing.
            out.push_back(0);
            for (int x = start[p][1]; x < w; x += step[p][1]) out.push_back(value(x, y));
        }
    }
    return out;
}

TEST(PngReaderTest, InterlacedImagesOfEverySmallSize) {
    // Values run from 1 to 1 + 8 + 16·8 = 137, so every pixel of a 9×9 image is distinct. Any
    // pixel a pass puts in the wrong place shows up as a mismatch.
    auto value = [](int x, int y) { return static_cast<uint8_t>(1 + x + 16 * y); };
    for (int w = 1; w <= 9; ++w)
        for (int h = 1; h <= 9; ++h) {
            std::vector<std::vector<Pixel>> pixels(h, std::vector<Pixel>(w));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t v = value(x, y);
                    pixels[y][x] = {v, v, v, 255};
                }
            const std::string name = "interlaced " + std::to_string(w) + "x" + std::to_string(h);
            // name.c_str() stays valid for the whole call, because name lives until the end of
            // this loop iteration.
            CheckCases({{name.c_str(), PngBuilder().Header(w, h, 8, 0, 1).Data(Adam7Grey(w, h, value)).End().bytes(),
                         pixels, false}});
        }
}

// Cases whose answer is True (a PNG) without an image.
TEST(PngReaderTest, RefusedFilesGiveNoImage) {
    // The header goes through Chunk("IHDR", …) rather than Header so that any field value, invalid
    // ones included, reaches the reader unchanged.
    auto grey = [](uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0,
                   uint8_t compression = 0, uint8_t filter = 0) {
        return PngBuilder()
            .Chunk("IHDR", PngBuilder::HeaderData(w, h, depth, type, interlace, compression, filter))
            .Data(Bytes(64, 0))
            .End()
            .bytes();
    };
    Bytes shortHeader = PngBuilder::HeaderData(1, 1, 8, 0);
    // Dropping the last byte leaves a 12-byte header chunk, one short of the 13 the format needs.
    shortHeader.pop_back();
    const Bytes rgb = Rows({{0, 1, 2, 3}});
    struct Case {
        const char* name;
        Bytes png;
    };
    // Every case here carries the signature, so the reader must still answer true; it must make no
    // image. Example for the size case: (2^31 − 1)² is about 2^62 pixels, and at 32 bits each that
    // is about 2^67 bits, which cannot be held in 64 bits.
    const Case cases[] = {
        {"width 0", grey(0, 1, 8, 0)},
        {"height above the signed range", grey(1, 0x80000000u, 8, 0)},
        {"compression method 1", grey(1, 1, 8, 0, 0, 1)},
        {"filter method 1", grey(1, 1, 8, 0, 0, 0, 1)},
        {"bit depth 3", grey(1, 1, 3, 0)},
        {"bit depth 32", grey(1, 1, 32, 0)},
        {"colour type 1", grey(1, 1, 8, 1)},
        {"colour type 7", grey(1, 1, 8, 7)},
        {"RGB at depth 4", grey(1, 1, 4, 2)},
        {"grey + alpha at depth 2", grey(1, 1, 2, 4)},
        {"interlace method 2", grey(1, 1, 8, 0, 2)},
        {"more than 2^31 bits at 32 bits per pixel", grey(65536, 1024, 8, 0)},
        {"2^31 - 1 pixels each way, whose size in bits passes 64 bits", grey(0x7FFFFFFF, 0x7FFFFFFF, 8, 0)},
        {"header shorter than 13 bytes", PngBuilder().Chunk("IHDR", shortHeader).Data(Bytes(2, 0)).End().bytes()},
        {"no header", PngBuilder().Data(rgb).End().bytes()},
        {"no IDAT", PngBuilder().Header(1, 1, 8, 2).End().bytes()},
        {"zero-length IDAT only", PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", {}).End().bytes()},
        {"zero-length header only", PngBuilder().Chunk("IHDR", {}).Data(rgb).End().bytes()},
        {"no IEND", PngBuilder().Header(1, 1, 8, 2).Data(rgb).bytes()},
        {"PLTE length not a multiple of 3",
         PngBuilder().Header(1, 1, 8, 3).Chunk("PLTE", {1, 2, 3, 4}).Data(Rows({{0, 0}})).End().bytes()},
        {"palette index beyond the PLTE",
         PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", {1, 2, 3}).Data(Rows({{0, 0, 1}})).End().bytes()},
        {"grey sample beyond a PLTE kept from a palette header",
         PngBuilder()
             .Header(1, 1, 8, 3)
             .Chunk("PLTE", {1, 2, 3})
             .Header(2, 1, 8, 0)
             .Data(Rows({{0, 0, 1}}))
             .End()
             .bytes()},
        {"interlaced row with filter type 5",
         PngBuilder().Header(1, 1, 8, 0, 1).Data(Bytes{5, 9}).End().bytes()},
        {"undecodable data", PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}).End().bytes()},
        {"more data than the image holds", PngBuilder().Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}, {0, 4, 5, 6}})).End().bytes()},
        {"chunk reaching past the end",
         PngBuilder().Header(1, 1, 8, 2).Data(rgb).Raw({0, 0, 0, 50, 't', 'E', 'X', 't', 1, 2, 3}).bytes()},
    };
    for (const auto& c : cases)
        for (Road road : OwnRoads()) {
            SCOPED_TRACE(std::string(c.name) + " through " + RoadName(road));
            const Result got = Decode(c.png, road);
            // true here means "this is a PNG", not "decoded". Refusal shows only in the missing
            // image.
            EXPECT_TRUE(got.answer);
            EXPECT_FALSE(got.image);
        }
}

TEST(PngReaderTest, ChunkLengthsOutsideTheData) {
    const Bytes good = PngBuilder().Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}})).End().bytes();
    // The IDAT's length field sits after the signature and the 25-byte header chunk.
    for (uint32_t length : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 1000u}) {
        Bytes png = good;
        // Offset 33 is 8 signature bytes plus the 25-byte header chunk (4 length, 4 type, 13 data,
        // 4 CRC). Lengths 0x80000000 and 0xFFFFFFFF are negative when read as signed 32 bits;
        // 0x7FFFFFFF and 1000 reach past the file.
        fixtures::PutBE32At(png, 33, length);
        for (Road road : OwnRoads()) {
            SCOPED_TRACE(length);
            const Result got = Decode(png, road);
            EXPECT_TRUE(got.answer);
            EXPECT_FALSE(got.image);
        }
    }
}

TEST(PngReaderTest, ChunkWalk) {
    const Bytes data = testzlib::Compress(Rows({{0, 1, 2, 3}, {0, 4, 5, 6}}), 9, 0);
    // The split at byte 5 leaves the compressed stream cut mid-way between two IDATs, so the
    // reader must join chunk data before inflating.
    const Bytes part1(data.begin(), data.begin() + 5), part2(data.begin() + 5, data.end());
    const std::vector<std::vector<Pixel>> pixels = {{{3, 2, 1, 255}}, {{6, 5, 4, 255}}};
    // The unknown chunks carry CRCs given by hand; "ABCD" is critical and "zzZz" ancillary by
    // PNG's case rule, and both must be skipped. The bytes after IEND start like a header chunk of
    // enormous length, and reading them would fail.
    CheckCases({
        {"IDAT in parts with other chunks between",
         PngBuilder()
             .Header(1, 2, 8, 2)
             .Chunk("IDAT", part1)
             .Chunk("tEXt", {'a', 0, 'b'})
             .Chunk("IDAT", {})
             .Chunk("IDAT", part2)
             .End()
             .bytes(),
         pixels, false},
        {"zero-length header before the real one",
         PngBuilder().Chunk("IHDR", {}).Header(1, 2, 8, 2).Chunk("IDAT", data).End().bytes(), pixels, false},
        {"unknown critical and ancillary chunks are skipped",
         PngBuilder()
             .Header(1, 2, 8, 2)
             .Chunk("ABCD", {1, 2, 3}, 0x12345678)
             .Chunk("zzZz", {9}, 0)
             .Chunk("IDAT", data)
             .End()
             .bytes(),
         pixels, false},
        {"nothing after IEND is read",
         PngBuilder()
             .Header(1, 2, 8, 2)
             .Chunk("IDAT", data)
             .End()
             .Raw({0xFF, 0xFF, 0xFF, 0xFF, 'I', 'H', 'D', 'R'})
             .bytes(),
         pixels, false},
    });
}

TEST(PngReaderTest, ChecksumsCountOnlyWithZlib) {
    const Bytes rows = Rows({{0, 1, 2, 3}});
    const Bytes idat = testzlib::Compress(rows, 9, 0);
    struct Case {
        const char* name;
        Bytes png;
        bool imageWithZlib;
        bool keyed;  // the tRNS's RGB key (1, 2, 3) applies without zlib
    };
    // The tRNS {0,1,0,2,0,3} is the RGB key (1, 2, 3), which is exactly the image's one pixel, so
    // an applied key makes it transparent.
    const Case cases[] = {
        {"IDAT with a wrong checksum", PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", idat, 1).End().bytes(), false,
         false},
        {"IDAT with checksum 0 is not checked", PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", idat, 0).End().bytes(),
         true, false},
        {"header with a wrong checksum",
         PngBuilder().Chunk("IHDR", PngBuilder::HeaderData(1, 1, 8, 2), 7).Chunk("IDAT", idat).End().bytes(), false,
         false},
        {"PLTE with a wrong checksum",
         PngBuilder().Header(1, 1, 8, 2).Chunk("PLTE", {1, 2, 3}, 7).Chunk("IDAT", idat).End().bytes(), false, false},
        {"tRNS with a wrong checksum is ignored",
         PngBuilder().Header(1, 1, 8, 2).Chunk("tRNS", {0, 1, 0, 2, 0, 3}, 7).Chunk("IDAT", idat).End().bytes(),
         true, true},
        {"IEND with a wrong checksum", PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", idat).Chunk("IEND", {}, 5).bytes(),
         true, false},
    };
    for (const auto& c : cases) {
        for (Road road : OwnRoads()) {
            SCOPED_TRACE(std::string(c.name) + " through " + RoadName(road));
            const Result got = Decode(c.png, road);
            EXPECT_TRUE(got.answer);
            if (road == Road::OwnInflate) {  // no zlib: no checksum is looked at
                ASSERT_TRUE(got.image);
                EXPECT_EQ(got.alpha, c.keyed);
                // A keyed pixel premultiplies to all zeros; an unkeyed one is the opaque (1, 2, 3)
                // in blue-green-red order.
                EXPECT_EQ(PixelAt(got, 0, 0), c.keyed ? (Pixel{0, 0, 0, 0}) : (Pixel{3, 2, 1, 255}));
            } else {
                // On the zlib road, wrong CRCs on the header, PLTE or IDAT cost the image, while a
                // wrong IEND CRC does not. The only tRNS has a wrong CRC and is dropped, so no
                // image here has alpha.
                EXPECT_EQ(got.image, c.imageWithZlib);
                if (got.image) {
                    EXPECT_FALSE(got.alpha);
                    EXPECT_EQ(PixelAt(got, 0, 0), (Pixel{3, 2, 1, 255}));
                }
            }
        }
    }
}

// The alpha flag stays true, and the missing RGBA row decodes to alpha 0 and therefore to a fully
// transparent pixel.
TEST(PngReaderTest, ShortDataLeavesTheMissingRowsZero) {
    // Three rows announced, the data holds one: the others are filter type 0 with zero samples.
    CheckCases({
        {"RGB", PngBuilder().Header(2, 3, 8, 2).Data(Rows({{0, 1, 2, 3, 4, 5, 6}})).End().bytes(),
         {{{3, 2, 1, 255}, {6, 5, 4, 255}}, {{0, 0, 0, 255}, {0, 0, 0, 255}}, {{0, 0, 0, 255}, {0, 0, 0, 255}}},
         false},
        {"RGBA", PngBuilder().Header(1, 2, 8, 6).Data(Rows({{0, 1, 2, 3, 255}})).End().bytes(),
         {{{3, 2, 1, 255}}, {{0, 0, 0, 0}}},
         true},
    });
}

TEST(PngReaderTest, ZlibRefusalFallsBackToTheOwnInflate) {
    if (testenv::ZlibHidden()) GTEST_SKIP() << "zlib hidden in this run";
    Bytes idat = testzlib::Compress(Rows({{0, 1, 2, 3}}), 9, 0);
    idat.back() ^= 0xFF;  // a wrong Adler-32: zlib refuses, the own inflate does not look at it
    const Bytes png = PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", idat).End().bytes();
    Bytes out;
    // The non-zero answer proves zlib itself refuses this stream, so the image below can only come
    // from the fallback to the own inflate.
    ASSERT_NE(testzlib::Uncompress(out, idat, 4), 0);
    const Result got = Decode(png, Road::Zlib);
    ASSERT_TRUE(got.image);
    EXPECT_EQ(PixelAt(got, 0, 0), (Pixel{3, 2, 1, 255}));
}

// A picture far larger than the reader's working buffers (the inflate's window, zlib's batches), its rows filtered
// with every filter type in turn and its data split into IDAT chunks of uneven sizes: every road gives the
// pixels worked out from the source, into a new image and into one that already holds a picture.
TEST(PngReaderTest, LargePictureInManyChunks) {
    // The odd sizes keep rows from lining up with power-of-two buffers. The fixed seed makes the
    // picture the same in every run.
    constexpr int32_t kWidth = 301, kHeight = 227;
    fixtures::Random rng(7);
    Bytes source(static_cast<size_t>(kWidth) * kHeight * 4);  // red, green, blue, alpha, rows from the top
    for (size_t i = 0; i < source.size(); i += 4) {
        const uint32_t v = static_cast<uint32_t>(rng.Next());
        // The two bits v >> 16 & 3 pick alpha 0 a quarter of the time, 255 half the time and a
        // random value a quarter of the time. That covers transparent, opaque and partial
        // premultiplying.
        const uint8_t alphas[] = {0, 255, 255, static_cast<uint8_t>(v >> 24)};
        source[i] = static_cast<uint8_t>(i / 4 % kWidth);  // smooth enough to compress, with noise
        source[i + 1] = static_cast<uint8_t>(v);
        // i / 4 / kWidth is the row y. Adding 0 to 7 of noise gives at most 226 + 7 = 233, so blue
        // never wraps.
        source[i + 2] = static_cast<uint8_t>(i / 4 / kWidth + (v >> 8 & 7));
        source[i + 3] = alphas[v >> 16 & 3];
    }
    const size_t rowBytes = static_cast<size_t>(kWidth) * 4;
    Bytes filtered;
    for (int32_t y = 0; y < kHeight; ++y) {
        // Filter types cycle with the row: y = 0 is none, y = 4 is paeth, y = 5 is none again. Row
        // 0 uses sub, up and paeth with zeros above.
        const uint8_t type = static_cast<uint8_t>(y % 5);
        filtered.push_back(type);
        const uint8_t* row = &source[y * rowBytes];
        for (size_t i = 0; i < rowBytes; ++i) {
            // Bytes per pixel is 4, so a looks four bytes back. Because `source` is contiguous,
            // row[i − rowBytes] is the same byte one row up.
            const int a = i >= 4 ? row[i - 4] : 0, b = y > 0 ? row[i - rowBytes] : 0,
                      c = i >= 4 && y > 0 ? row[i - rowBytes - 4] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictions[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            filtered.push_back(static_cast<uint8_t>(row[i] - predictions[type]));
        }
    }
    const Bytes data = testzlib::Compress(filtered, 6, 0);
    PngBuilder builder;
    builder.Header(kWidth, kHeight, 8, 6);
    // Chunk sizes grow as n → 3n + 7: 1, 10, 37, 118, 361 and so on. The last chunk is cut at the
    // end of the data, giving many small uneven IDATs and then a few large ones.
    for (size_t at = 0, n = 1; at < data.size(); at += n, n = n * 3 + 7)
        builder.Chunk("IDAT", Bytes(data.begin() + static_cast<ptrdiff_t>(at),
                                    data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), at + n))));
    const Bytes png = builder.End().bytes();

    auto expect = [&](const cImage32& image) {
        ASSERT_NE(image.Handle(), nullptr);
        ASSERT_EQ(image.Width(), kWidth);
        ASSERT_EQ(image.Height(), kHeight);
        EXPECT_TRUE(image.Alpha());
        EXPECT_EQ(image.ImageType(), imgPNG);
        int wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint8_t* s = &source[(static_cast<size_t>(y) * kWidth + x) * 4];
                // The image is stored bottom-up, so source row y is found at image row kHeight − 1
                // − y.
                const uint8_t* d = image.BitsPointer() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
                const uint32_t a = s[3];
                // The expected pixel is premultiplied with truncation. Example: red 200 at alpha
                // 128 gives 200·128/255 = 100.
                const Pixel want = a == 0 ? Pixel{0, 0, 0, 0}
                                          : Pixel{static_cast<uint8_t>(s[2] * a / 255), static_cast<uint8_t>(s[1] * a / 255),
                                                  static_cast<uint8_t>(s[0] * a / 255), static_cast<uint8_t>(a)};
                // Every wrong pixel is counted, but only the first three are reported, so a broken
                // road cannot flood the output.
                if (Pixel{d[0], d[1], d[2], d[3]} != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
    };
    for (Road road : OwnRoads()) {
        SCOPED_TRACE(RoadName(road));
        cImage32 fresh;
        const Result got = Decode(png, road, fresh);
        ASSERT_TRUE(got.answer);
        expect(fresh);
        cImage32 holding;
        // The destination already holds a 5×3 picture, so the load must replace it with the full
        // 301×227 image and not write into the old buffer.
        ASSERT_TRUE(holding.InitializeDIB(5, 3));
        cPNGparser parser;
        cPNGparserTestAccess::SkipGdiplus(parser);
        ZlibSwitch zlib(road == Road::Zlib);
        // The ZlibSwitch above chooses the road for this direct LoadStream call, just as Decode
        // does for the fresh image.
        ASSERT_TRUE(parser.LoadStream(png, holding));
        expect(holding);
    }
}

// A failed decode leaves the destination as the rules say: when the data cannot be decompressed the image was
// never begun, so a picture the destination held stays and an empty one keeps its type, alpha flag and kept
// bytes; a conversion that fails destroys the image.
TEST(PngReaderTest, WhatAFailedDecodeLeavesInTheDestination) {
    const Bytes undecodable =
        PngBuilder().Header(1, 1, 8, 2).Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}).End().bytes();
    // The 40 rows are a filter byte plus 600 samples each, 200 RGB pixels. Cutting the compressed
    // data to two thirds makes inflation fail partway through.
    const Bytes cutShort = [] {  // rows of a wide picture, then the data break off
        Bytes rows;
        for (int y = 0; y < 40; ++y) {
            rows.push_back(1);
            for (int i = 0; i < 600; ++i) rows.push_back(static_cast<uint8_t>(i * y));
        }
        Bytes data = testzlib::Compress(rows, 1, 0);
        data.resize(data.size() * 2 / 3);
        return PngBuilder().Header(200, 40, 8, 2).Chunk("IDAT", data).End().bytes();
    }();
    // Index 1 lies past a one-entry PLTE. The data inflates, but the conversion to pixels fails.
    const Bytes badIndex =
        PngBuilder().Header(2, 1, 8, 3).Chunk("PLTE", {1, 2, 3}).Data(Rows({{0, 0, 1}})).End().bytes();
    const Bytes kept = {1, 2, 3};
    for (Road road : OwnRoads()) {
        SCOPED_TRACE(RoadName(road));
        ZlibSwitch zlib(road == Road::Zlib);
        auto load = [](const Bytes& png, cImage32& image) {
            cPNGparser parser;
            cPNGparserTestAccess::SkipGdiplus(parser);
            return parser.LoadStream(png, image);
        };
        for (const Bytes* png : {&undecodable, &cutShort}) {
            cImage32 empty;
            // The kept bytes act as a marker. After a failed decompression they must still be
            // there, together with imgBlank and no alpha flag.
            ImageCodeTestAccess::SetKept(empty, kept);
            EXPECT_TRUE(load(*png, empty));
            EXPECT_EQ(empty.Handle(), nullptr);
            EXPECT_EQ(empty.ImageType(), imgBlank);
            EXPECT_FALSE(empty.Alpha());
            Bytes still;
            EXPECT_TRUE(empty.GetOrginalFormat(still));
            EXPECT_EQ(still, kept);

            cImage32 holding;
            ASSERT_TRUE(holding.InitializeDIB(3, 2));
            // This marks one pixel byte, so a failed load that wrote into the held picture would
            // change it.
            holding.BitsPointer()[5] = 77;
            const HBITMAP before = holding.Handle();
            EXPECT_TRUE(load(*png, holding));
            EXPECT_EQ(holding.Handle(), before);
            EXPECT_EQ(holding.Width(), 3);
            EXPECT_EQ(holding.BitsPointer()[5], 77);
        }
        cImage32 converted;
        EXPECT_TRUE(load(badIndex, converted));
        EXPECT_EQ(converted.Handle(), nullptr);
        // A failed conversion leaves imgNone, not imgBlank. That tells a destroyed image apart
        // from one the reader never began.
        EXPECT_EQ(converted.ImageType(), imgNone);
    }
}

TEST(PngReaderTest, StreamWindow) {
    const Bytes png = PngBuilder().Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}})).End().bytes();
    // 100 filler bytes sit before the PNG, so a window not starting at offset 100 misses the
    // signature and the answer is false.
    Bytes framed(100, 0x55);
    framed.insert(framed.end(), png.begin(), png.end());
    const int32_t at = 100, size = static_cast<int32_t>(png.size());
    struct Case {
        const char* name;
        int32_t offset, length;
        bool answer;
    };
    const Case cases[] = {
        {"exact window", at, size, true},
        {"length 0: the rest of the array", at, 0, true},
        {"window past the end is cut there", at, size + 1000, true},
        {"window starting before the PNG", at - 1, size, false},
        {"negative start counts as 0", -5, 0, false},
        {"start beyond the array", static_cast<int32_t>(framed.size()) + 3, 10, false},
    };
    cImage32 image;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.DestroyDIB();
        cPNGparser parser;
        cPNGparserTestAccess::SkipGdiplus(parser);
        EXPECT_EQ(parser.LoadStream(framed, image, c.offset, c.length), c.answer);
        // An image exists exactly when the answer is true, and DestroyDIB at the top of each loop
        // keeps one case's image from hiding the next case's result.
        EXPECT_EQ(image.Handle() != nullptr, c.answer);
    }
}

TEST(PngReaderTest, NotAPngLeavesTheImageAlone) {
    cImage32 image;
    ASSERT_TRUE(image.InitializeDIB(2, 2));
    const HBITMAP before = image.Handle();
    Bytes bytes = PngBuilder().Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}})).End().bytes();
    // Changing the second signature byte makes the bytes no PNG. LoadStream answers false and must
    // leave the 2×2 destination with the same handle and the type imgBlank.
    bytes[1] = 'Q';
    cPNGparser parser;
    EXPECT_FALSE(parser.LoadStream(bytes, image));
    EXPECT_EQ(image.Handle(), before);
    EXPECT_EQ(image.ImageType(), imgBlank);
}

TEST(PngReaderTest, FileRoad) {
    const Bytes png =
        PngBuilder().Header(2, 1, 8, 6).Data(Rows({{0, 100, 150, 200, 255, 200, 100, 50, 128}})).End().bytes();
    const auto dir = testenv::TempDir();
    auto write = [&](const wchar_t* name, const Bytes& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto pngPath = write(L"image.png", png);
    // The cut copy keeps the signature, but LoadFile must answer false for it and for the text
    // file, and must leave no image.
    const auto shortPath = write(L"short.png", Bytes(png.begin(), png.begin() + 56));
    const auto textPath = write(L"text.png", Bytes(200, 'a'));

    for (Road road : OwnRoads()) {
        SCOPED_TRACE(RoadName(road));
        ZlibSwitch zlib(road == Road::Zlib);
        cImage32 image;
        {
            win::UniqueFile file(CreateFileW(pngPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             0, nullptr));
            cPNGparser parser;
            cPNGparserTestAccess::SkipGdiplus(parser);
            ASSERT_TRUE(parser.LoadFile(file.get(), pngPath.wstring(), image));
            const Result got = Capture(true, image);
            ASSERT_TRUE(got.image);
            EXPECT_EQ(PixelAt(got, 0, 0), (Pixel{200, 150, 100, 255}));
            // The second pixel is red 200, green 100, blue 50 at alpha 128, premultiplied to {25,
            // 50, 100, 128}.
            EXPECT_EQ(PixelAt(got, 1, 0), (Pixel{25, 50, 100, 128}));
            // The handle stays open and usable.
            EXPECT_EQ(GetFileSize(file.get(), nullptr), png.size());
            EXPECT_NE(SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        }
        for (const auto& path : {shortPath, textPath}) {
            win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                             nullptr));
            cPNGparser parser;
            // DestroyDIB clears the picture the first load made, so the Handle check below sees
            // only what the failed load left.
            image.DestroyDIB();
            EXPECT_FALSE(parser.LoadFile(file.get(), path.wstring(), image)) << path;
            EXPECT_EQ(image.Handle(), nullptr);
        }
    }
}

// With GDI+ present the reader hands it the whole PNG and its own rules are not applied: GDI+'s images take
// the alpha flag from the alpha analysis, so an opaque RGBA image has none; the own decoder sets it.
TEST(PngReaderTest, GdiplusDecodesFirst) {
    const Bytes png = PngBuilder().Header(2, 1, 8, 6).Data(Rows({{0, 1, 2, 3, 255, 4, 5, 6, 255}})).End().bytes();
    const Result program = Decode(png, Road::Program);
    ASSERT_TRUE(program.image);
    EXPECT_EQ(program.type, imgPNG);
    EXPECT_EQ(PixelAt(program, 1, 0), (Pixel{6, 5, 4, 255}));
    // GDI+ decodes first when present and leaves an opaque RGBA image without the alpha flag. When
    // GDI+ is hidden the own decoder runs and sets the flag, so the expectation follows
    // GdiplusHidden.
    EXPECT_EQ(program.alpha, testenv::GdiplusHidden());

    // A non-interlaced row with filter type 5 is an error to GDI+; the own decoder then takes the row as stored.
    const Bytes odd = PngBuilder().Header(1, 1, 8, 0).Data(Bytes{5, 77}).End().bytes();
    const Result fallback = Decode(odd, Road::Program);
    ASSERT_TRUE(fallback.image);
    EXPECT_EQ(PixelAt(fallback, 0, 0), (Pixel{77, 77, 77, 255}));
}

}  // namespace

namespace {

// One reader, several loads: each starts from nothing the earlier ones left (palette, transparency, header).
TEST(PngReaderTest, EachLoadOfTheSameReaderStartsAfresh) {
    // tRNS {128} makes index 0 half transparent and leaves index 1 opaque, so this load sets the
    // alpha flag and stores a two-entry palette.
    const Bytes palette = PngBuilder()
                              .Header(2, 1, 8, 3)
                              .Chunk("PLTE", {10, 20, 30, 40, 50, 60})
                              .Chunk("tRNS", {128})
                              .Data(Rows({{0, 0, 1}}))
                              .End()
                              .bytes();
    const Bytes grey = PngBuilder().Header(2, 1, 8, 0).Data(Rows({{0, 7, 200}})).End().bytes();
    const Bytes truecolour = PngBuilder().Header(1, 1, 8, 2).Data(Rows({{0, 1, 2, 3}})).End().bytes();
    for (Road road : OwnRoads()) {
        SCOPED_TRACE(RoadName(road));
        cPNGparser parser;
        cPNGparserTestAccess::SkipGdiplus(parser);
        ZlibSwitch zlib(road == Road::Zlib);
        cImage32 first, second, third;
        ASSERT_TRUE(parser.LoadStream(palette, first));
        ASSERT_NE(first.Handle(), nullptr);
        EXPECT_TRUE(first.Alpha());
        // A kept two-entry palette would put grey 200 past the PLTE, which RefusedFilesGiveNoImage
        // shows costs the image. A kept tRNS would set alpha.
        ASSERT_TRUE(parser.LoadStream(grey, second));
        const Result g = Capture(true, second);
        ASSERT_TRUE(g.image) << "the grey image after a palette image";
        EXPECT_FALSE(g.alpha);
        EXPECT_EQ(PixelAt(g, 0, 0), (Pixel{7, 7, 7, 255}));
        EXPECT_EQ(PixelAt(g, 1, 0), (Pixel{200, 200, 200, 255}));
        // Nothing from the palette load may reach this load: no tRNS, so no alpha flag.
        ASSERT_TRUE(parser.LoadStream(truecolour, third));
        const Result t = Capture(true, third);
        ASSERT_TRUE(t.image);
        EXPECT_FALSE(t.alpha) << "no transparency carried over";
        EXPECT_EQ(PixelAt(t, 0, 0), (Pixel{3, 2, 1, 255}));
    }
}

}  // namespace

namespace {

// The zlib library a reader or writer loads goes with it: decoding and encoding many images through zlib leaves
// no load of the library behind.
TEST(PngZlibTest, TheLibraryIsFreedWithTheReaderAndTheWriter) {
    if (testenv::ZlibHidden()) GTEST_SKIP() << "zlib hidden in this run";
    // "zlib.dll" beside the tests is a copy of zlib that nothing else in the process loads.
    struct OnlyTheCopy {
        // The first name is expected to be absent, so only the copy beside the tests can load. The
        // destructor restores the run's normal names through ZlibSwitch::Set(true), even when an
        // ASSERT leaves early.
        OnlyTheCopy() { modParsers::SetZlibLibraryNames("C:\\qv-absent\\zlib1.dll", "zlib.dll"); }
        ~OnlyTheCopy() { ZlibSwitch::Set(true); }
    } names;
    // The copy must not be loaded before the test starts; otherwise the later checks could not
    // tell the reader's own load from an earlier one.
    ASSERT_EQ(GetModuleHandleW(L"zlib.dll"), nullptr);
    const Bytes png = PngBuilder().Header(2, 2, 8, 2).Data(Rows({{0, 1, 2, 3, 4, 5, 6}, {2, 7, 8, 9, 1, 1, 1}})).End().bytes();
    {
        cPNGparser parser;
        cPNGparserTestAccess::SkipGdiplus(parser);
        for (int i = 0; i < 5; ++i) {
            cImage32 image;
            ASSERT_TRUE(parser.LoadStream(png, image));
            ASSERT_NE(image.Handle(), nullptr);
            // While the parser lives, the library stays loaded across all five loads.
            EXPECT_NE(GetModuleHandleW(L"zlib.dll"), nullptr);  // the reader holds it
        }
    }
    // Leaving the block destroys the parser, and with it the last load of the copy.
    EXPECT_EQ(GetModuleHandleW(L"zlib.dll"), nullptr);
    cImage32 image;
    Bytes source = png;
    // The picture decoded here is only a source for the writer. The check after the loop covers
    // this decode and all five encodes together.
    ASSERT_TRUE(image.LoadPicture_Stream(source));
    for (int i = 0; i < 5; ++i) {
        Bytes written;
        ASSERT_TRUE(cPNGwriter().SaveToPNG(image, L"", written));
    }
    EXPECT_EQ(GetModuleHandleW(L"zlib.dll"), nullptr);
}

}  // namespace
