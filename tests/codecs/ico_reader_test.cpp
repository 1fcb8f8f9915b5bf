/*
 * Tests cICOparser, which reads an icon or cursor directory from a byte array window or from an
 * HICON. It records each entry's size, depth and data offsets, chooses the entry nearest a
 * requested width, height and depth, and decodes that entry into a cImage32. Entries are either
 * bitmaps with AND masks or embedded PNGs handed to the PNG reader. Colours with their own alpha
 * come out premultiplied, and masked pixels come out all zero. With no target image a load only
 * fills the directory, which Width, Height, bitDepth and the other queries read by 1-based entry
 * number; each load of a reader replaces the previous directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/cICOparser.h"
#include "base/Win32Handles.h"
#include "base/Pixels.h"
#include "engine/cImage32.h"
#include "support/image_fixtures.h"
#include "support/test_access.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using fixtures::IconEntry;
using fixtures::PixelAt;
using fixtures::Rgb;

// The width, height and bit count of an entry to build.
struct Size {
    int w, h, bits;
};

// A colour per entry number, so that a decoded image tells which entry it came from.
Bgra EntryColor(size_t i) { return {static_cast<uint8_t>(30 * i + 10), static_cast<uint8_t>(200 - 20 * i), 77, 255}; }

// Entry i gets EntryColor(i + 1), matching the 1-based numbers of the reader's queries. Type 1
// builds an icon file and type 2 a cursor file.
Bytes IconOf(const std::vector<Size>& sizes, uint16_t type = 1) {
    std::vector<IconEntry> entries;
    for (size_t i = 0; i < sizes.size(); ++i)
        entries.push_back(fixtures::SolidIconEntry(sizes[i].w, sizes[i].h, sizes[i].bits, EntryColor(i + 1)));
    return fixtures::IconFile(type, entries);
}

// LoadStream takes its arguments in the order bytes, w, h, host, offset, length, depth, and a null
// host reads only the directory. bytes is not const because a load may write into it.
bool Load(Bytes& bytes, cImage32* host, int32_t w = 32, int32_t h = 32, int32_t depth = 32, cICOparser* reader = nullptr,
          int32_t offset = 0, int32_t length = 0) {
    cICOparser local;
    return (reader ? *reader : local).LoadStream(bytes, w, h, host, offset, length, depth);
}

TEST(IcoSelectTest, BestEntryScores) {
    // How the cases choose: an exact match wins, and a larger entry beats a smaller one. When all
    // entries are smaller, the nearest wins, and the last of equals, even at another depth. At
    // equal size the requested depth wins, or else the nearest depth. Equal positive scores keep
    // the first entry. Entries deeper than 32 bits lose to any usable one, and the first entry is
    // taken when none is usable. A size byte of 0 stands for 256.
    struct Case {
        const char* name;
        std::vector<Size> entries;
        int32_t w, h, depth;
        int32_t expected;
    } cases[] = {
        {"exact size and depth at once", {{16, 16, 32}, {32, 32, 32}, {48, 48, 32}}, 32, 32, 32, 2},
        {"larger entry wins over a smaller one", {{32, 32, 32}, {48, 48, 32}}, 40, 40, 32, 2},
        {"only smaller entries: nearest, last of equals", {{16, 16, 32}, {32, 32, 32}, {32, 32, 8}}, 64, 64, 32, 3},
        {"depth decides at equal size", {{32, 32, 4}, {32, 32, 8}, {32, 32, 32}}, 32, 32, 8, 2},
        {"nearest depth when none matches", {{32, 32, 4}, {32, 32, 8}}, 32, 32, 32, 2},
        {"first of equal positive scores", {{48, 32, 32}, {32, 48, 32}}, 32, 32, 32, 1},
        {"one entry is always taken", {{16, 16, 32}}, 64, 64, 32, 1},
        {"deeper than 32 bits is never preferred", {{32, 32, 48}, {16, 16, 32}}, 32, 32, 32, 2},
        {"nothing usable: the first", {{32, 32, 48}, {32, 32, 64}}, 32, 32, 32, 1},
        {"256 stored as 0", {{255, 255, 32}, {0, 0, 32}}, 256, 256, 32, 2},
    };
    for (const auto& c : cases) {
        std::vector<IconEntry> entries;
        for (const Size& s : c.entries) {
            // A size of 0 still needs a real bitmap, so a 1 x 1 one is built, and the directory
            // bytes below are then set to the case's values.
            IconEntry e = fixtures::SolidIconEntry(s.w ? s.w : 1, s.h ? s.h : 1, 32, EntryColor(1));
            fixtures::PutU16At(e.data, 14, static_cast<uint16_t>(s.bits));  // the header's bit count decides
            e.width = static_cast<uint8_t>(s.w);
            e.height = static_cast<uint8_t>(s.h);
            entries.push_back(e);
        }
        Bytes bytes = fixtures::IconFile(1, entries);
        cICOparser reader;
        // With width and height 0 and a null host, only the directory is read; Select then scores
        // it for the case's request.
        ASSERT_TRUE(Load(bytes, nullptr, 0, 0, 32, &reader)) << c.name;
        // Select answers with a 1-based entry number.
        EXPECT_EQ(cICOparserTestAccess::Select(reader, c.w, c.h, c.depth), c.expected) << c.name;
    }
}

// PNG entries by the PNG's own size, which their directory bytes cannot hold above 256 (256 and 512 are both
// stored as 0, 1000 as 232): the entry asked for is chosen whatever the order, and a large entry that is far from
// the size asked for is not taken before one that is near.
TEST(IcoSelectTest, PngEntriesAreChosenByTheirOwnSize) {
    struct Png {
        int w, h;
    };
    // In these cases a far larger entry loses to a nearer one (256 beats 1000 x 2 for a 48 x 48
    // request). Yet a larger entry still beats a smaller one (512 beats 256 for a request of 300).
    struct Case {
        const char* name;
        std::vector<Png> entries;
        int32_t w, h;
        size_t expected;
    } cases[] = {
        {"512 asked, 256 first", {{256, 256}, {512, 512}}, 512, 512, 2},
        {"512 asked, 512 first", {{512, 512}, {256, 256}}, 512, 512, 1},
        {"256 asked, 256 first", {{256, 256}, {512, 512}}, 256, 256, 1},
        {"256 asked, 512 first", {{512, 512}, {256, 256}}, 256, 256, 2},
        {"1000 x 2 asked", {{256, 256}, {1000, 2}}, 1000, 2, 2},
        {"48 x 48 asked: 256 before 1000 x 2", {{1000, 2}, {256, 256}}, 48, 48, 2},
        {"300 asked: 512 before 256", {{512, 512}, {256, 256}}, 300, 300, 1},
    };
    for (const auto& c : cases) {
        std::vector<IconEntry> entries;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            const Png& p = c.entries[i];
            const std::vector<Bgra> pixels(static_cast<size_t>(p.w) * p.h, EntryColor(i + 1));
            // The last field, 0, gives the directory no bit count, and the directory's size bytes
            // keep only the low 8 bits.
            entries.push_back({fixtures::PngRgba(p.w, p.h, pixels), static_cast<uint8_t>(p.w & 0xFF),
                               static_cast<uint8_t>(p.h & 0xFF), 1, 0});
        }
        Bytes bytes = fixtures::IconFile(1, entries);
        cICOparser reader;
        cImage32 img;
        ASSERT_TRUE(Load(bytes, &img, c.w, c.h, 32, &reader)) << c.name;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            // The reader reports the PNG's own size, not the directory byte.
            EXPECT_EQ(reader.Width(static_cast<int32_t>(i + 1)), c.entries[i].w) << c.name << ", entry " << i + 1;
            EXPECT_EQ(reader.Height(static_cast<int32_t>(i + 1)), c.entries[i].h) << c.name << ", entry " << i + 1;
        }
        EXPECT_EQ(cICOparserTestAccess::Select(reader, c.w, c.h, 32), static_cast<int32_t>(c.expected)) << c.name;
        // The chosen entry is the one decoded.
        ASSERT_NE(img.Handle(), nullptr) << c.name;
        EXPECT_EQ(img.Width(), c.entries[c.expected - 1].w) << c.name;
        EXPECT_EQ(img.Height(), c.entries[c.expected - 1].h) << c.name;
        // Pixel (0, 0) carries its entry's colour, which shows which entry was decoded.
        EXPECT_EQ(PixelAt(img, 0, 0), EntryColor(c.expected)) << c.name;
    }
}

TEST(IcoReaderTest, DecodesTheChosenEntry) {
    // Entries 1 and 2 are 30 and 36 wide; entry 3 is 32 x 32 at 8 bits, and entry 4 is 32 x 32 at
    // 32 bits.
    const std::vector<Size> sizes = {{30, 32, 32}, {36, 32, 32}, {32, 32, 8}, {32, 32, 32}};
    struct Case {
        const char* name;
        int32_t w, h, depth;
        size_t entry;
    } cases[] = {
        {"32 x 32 at 32 bits", 32, 32, 32, 4},
        {"32 x 32 at 8 bits", 32, 32, 8, 3},
        {"no size asked: 32", 0, -3, 32, 4},
    };
    for (const auto& c : cases) {
        Bytes bytes = IconOf(sizes);
        cImage32 img;
        // A width of 0 with a height of -3 is read as a 32 x 32 request, so entry 4 is taken.
        ASSERT_TRUE(Load(bytes, &img, c.w, c.h, c.depth)) << c.name;
        ASSERT_NE(img.Handle(), nullptr) << c.name;
        EXPECT_EQ(img.Width(), sizes[c.entry - 1].w) << c.name;
        // Pixel (5, 5) lies inside every entry, since each is at least 30 wide.
        EXPECT_EQ(PixelAt(img, 5, 5), EntryColor(c.entry)) << c.name;
    }
}

TEST(IcoReaderTest, NonSquareEntryKeepsItsShape) {
    const int w = 48, h = 32;
    std::vector<uint32_t> pixels;
    std::vector<bool> mask;
    for (int i = 0; i < w * h; ++i) {
        // The indices cycle from 0 to 15, and every seventh pixel, starting at pixel 0, is masked.
        pixels.push_back(static_cast<uint32_t>(i % 16));
        mask.push_back(i % 7 == 0);
    }
    const auto palette = fixtures::Palette(16, 5, 99, 240);
    IconEntry e{fixtures::IconBitmapData(w, h, 4, palette, pixels, mask), 48, 32, 1, 4};
    Bytes bytes = fixtures::IconFile(1, {e});
    cICOparser reader;
    cImage32 img;
    // A 32 x 32 request still yields the single entry, at its own 48 x 32.
    ASSERT_TRUE(Load(bytes, &img, 32, 32, 32, &reader));
    EXPECT_EQ(reader.Width(1), 48);
    EXPECT_EQ(reader.Height(1), 32);
    ASSERT_EQ(img.Width(), 48);
    ASSERT_EQ(img.Height(), 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const Rgb c = palette[pixels[i]];
            ASSERT_EQ(PixelAt(img, x, y), (mask[i] ? Bgra{0, 0, 0, 0} : Bgra{c.b, c.g, c.r, 255})) << x << "," << y;
        }
    EXPECT_EQ(img.ImageType(), imgIcon);
    // The mask has set bits, so the alpha flag is on.
    EXPECT_TRUE(img.Alpha());
}

TEST(IcoReaderTest, PaletteAndTrueColourEntriesWithTheirMasks) {
    const int w = 9, h = 5;
    const auto palette = fixtures::Palette(256, 0, 50, 255);
    for (int bits : {1, 4, 8, 24}) {
        for (bool anyMasked : {false, true}) {
            std::vector<uint32_t> pixels;
            std::vector<Bgra> expected;
            std::vector<bool> mask;
            for (int i = 0; i < w * h; ++i) {
                const bool masked = anyMasked && i % 4 == 1;
                mask.push_back(masked);
                if (bits <= 8) {
                    // For example, at 4 bits pixel 7 gets (3 * 7) % 16 = 5.
                    const uint32_t index = static_cast<uint32_t>((3 * i) % (1 << bits));
                    pixels.push_back(index);
                    const Rgb c = palette[index];
                    expected.push_back(masked ? Bgra{0, 0, 0, 0} : Bgra{c.b, c.g, c.r, 255});
                } else {
                    const Bgra c{static_cast<uint8_t>(11 * i), static_cast<uint8_t>(255 - 3 * i), static_cast<uint8_t>(7 * i), 255};
                    // Red sits in bits 16 to 23, green in bits 8 to 15 and blue in the low byte,
                    // with no alpha byte.
                    pixels.push_back(c.r << 16 | c.g << 8 | c.b);
                    expected.push_back(masked ? Bgra{0, 0, 0, 0} : c);
                }
            }
            Bytes bytes = fixtures::IconFile(1, {{fixtures::IconBitmapData(w, h, bits, palette, pixels, mask), w, h}});
            cImage32 img;
            const std::string name = std::to_string(bits) + " bits" + (anyMasked ? ", masked" : "");
            ASSERT_TRUE(Load(bytes, &img)) << name;
            ASSERT_NE(img.Handle(), nullptr) << name;
            for (int i = 0; i < w * h; ++i) ASSERT_EQ(PixelAt(img, i % w, i / w), expected[i]) << name << " pixel " << i;
            EXPECT_EQ(img.ImageType(), imgIcon) << name;
            // The alpha flag is on only when some mask bit is set. With an empty mask, palette and
            // 24-bit entries come out opaque with the flag off.
            EXPECT_EQ(img.Alpha(), anyMasked) << name;
        }
    }
}

TEST(IcoReaderTest, OwnAlphaIsPremultipliedForIconsAndCursors) {
    const int w = 4, h = 3;
    std::vector<uint32_t> pixels;
    std::vector<Bgra> expected;
    // The six alphas, repeated over 12 pixels, include the extremes 0 and 1 as well as a half.
    const uint8_t alphas[] = {255, 0, 128, 1, 200, 77};
    for (int i = 0; i < w * h; ++i) {
        const Bgra c{static_cast<uint8_t>(40 + 9 * i), static_cast<uint8_t>(250 - 8 * i), static_cast<uint8_t>(120 + i), alphas[i % 6]};
        pixels.push_back(static_cast<uint32_t>(c.a) << 24 | c.r << 16 | c.g << 8 | c.b);
        // fixtures::Premultiplied scales each colour by its alpha.
        expected.push_back(fixtures::Premultiplied(c));
    }
    for (uint16_t type : {1, 2}) {
        Bytes bytes = fixtures::IconFile(type, {{fixtures::IconBitmapData(w, h, 32, {}, pixels, {}), w, h, 2, 3}});
        cImage32 img;
        ASSERT_TRUE(Load(bytes, &img)) << type;
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(PixelAt(img, i % w, i / w), expected[i]) << type << " pixel " << i;
        // Own alpha in a 32-bit entry gives the Alpha variants of the icon and cursor types.
        EXPECT_EQ(img.ImageType(), type == 1 ? imgIconAlpha : imgCursorAlpha);
        EXPECT_TRUE(img.Alpha());
    }
}

TEST(IcoReaderTest, ThirtyTwoBitEntryWithoutAlphaUsesItsMask) {
    const int w = 4, h = 2;
    std::vector<uint32_t> pixels;
    std::vector<bool> mask;
    for (int i = 0; i < w * h; ++i) {
        pixels.push_back(0x00102030u + i);  // alpha bytes all 0
        mask.push_back(i == 2 || i == 5);
    }
    for (uint16_t type : {1, 2}) {
        Bytes bytes = fixtures::IconFile(type, {{fixtures::IconBitmapData(w, h, 32, {}, pixels, mask), w, h}});
        cImage32 img;
        ASSERT_TRUE(Load(bytes, &img));
        // The pixel value 0x00102030 + i is blue 0x30 + i, green 0x20, red 0x10. With every alpha
        // byte 0, the AND mask decides instead: masked pixels are clear and the others opaque.
        for (int i = 0; i < w * h; ++i)
            ASSERT_EQ(PixelAt(img, i % w, i / w), (mask[i] ? Bgra{0, 0, 0, 0} : Bgra{static_cast<uint8_t>(0x30 + i), 0x20, 0x10, 255})) << i;
        // Without own alpha, the plain icon and cursor types are reported.
        EXPECT_EQ(img.ImageType(), type == 1 ? imgIcon : imgCursor);
        EXPECT_TRUE(img.Alpha());
    }
}

TEST(IcoReaderTest, PngEntriesAreDecodedByThePngReader) {
    const int n = 256;
    // The image is 256 x 256 pixels. Blue is the low byte of the pixel number, green is the row,
    // and every third pixel from the first has alpha 0.
    std::vector<Bgra> pixels;
    for (int i = 0; i < n * n; ++i)
        pixels.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i / n), 99, static_cast<uint8_t>(i % 3 ? 255 : 0)});
    // Size bytes of 0 and 0 stand for 256.
    IconEntry png{fixtures::PngRgba(n, n, pixels), 0, 0, 0};
    Bytes bytes = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, EntryColor(1)), png});
    cICOparser reader;
    cImage32 img;
    // The 256 request picks the PNG entry over the 16 x 16 bitmap.
    ASSERT_TRUE(Load(bytes, &img, 256, 256, 32, &reader));
    EXPECT_EQ(reader.Width(2), 256);
    EXPECT_EQ(reader.Height(2), 256);
    EXPECT_TRUE(reader.IsIconPNG(2));
    EXPECT_FALSE(reader.IsIconPNG(1));
    EXPECT_EQ(reader.bitDepth(2), 32);  // RGBA at 8 bits
    ASSERT_NE(img.Handle(), nullptr);
    ASSERT_EQ(img.Width(), n);
    EXPECT_EQ(img.ImageType(), imgIconPNG);
    // The first three pixels cover alpha 0 and alpha 255, and 65535 is the last pixel.
    for (int i : {0, 1, 2, 600, 65535}) {
        const Bgra& p = pixels[i];
        // Alpha is only 0 or 255 here, so premultiplying leaves opaque colours as they are and
        // zeroes the clear ones.
        ASSERT_EQ(PixelAt(img, i % n, i / n), (p.a ? p : Bgra{0, 0, 0, 0})) << i;
    }
}

TEST(IcoReaderTest, PngEntryHeaderSetsSizeAndDepth) {
    // In these cases, colour type and depth give the bit count: RGBA 8 gives 32, RGB 8 gives 24,
    // grey 16 gives 32 and palette 4 gives 4. A directory bit count of 8 is kept for a 16 x 16
    // entry, but not for the 300-wide one, whose depth comes from the header as 32.
    struct Case {
        const char* name;
        int w, h;
        uint8_t colorType, depth;
        uint16_t directoryBits;
        int32_t width, height, bits;
    } cases[] = {
        {"RGBA 8: 32 bits", 48, 20, 6, 8, 0, 48, 20, 32},
        {"RGB 8: 24 bits", 16, 16, 2, 8, 0, 16, 16, 24},
        {"grey 16: 32 bits", 16, 16, 0, 16, 0, 16, 16, 32},
        {"palette 4: 4 bits", 16, 16, 3, 4, 0, 16, 16, 4},
        {"the directory's depth stays", 16, 16, 6, 8, 8, 16, 16, 8},
        {"too wide for a size byte", 300, 16, 6, 8, 8, 300, 16, 32},
    };
    for (const auto& c : cases) {
        Bytes png = fixtures::PngRgba(c.w, c.h, std::vector<Bgra>(size_t(c.w) * c.h, Bgra{1, 2, 3, 255}));
        // Offsets 24 and 25 of a PNG hold the header's bit depth and colour type, and only these
        // two bytes change.
        png[24] = c.depth;
        png[25] = c.colorType;
        Bytes bytes = fixtures::IconFile(1, {{png, 0, 0, 1, c.directoryBits}});
        cICOparser reader;
        ASSERT_TRUE(Load(bytes, nullptr, 32, 32, 32, &reader)) << c.name;
        EXPECT_EQ(reader.Width(1), c.width) << c.name;
        EXPECT_EQ(reader.Height(1), c.height) << c.name;
        EXPECT_EQ(reader.bitDepth(1), c.bits) << c.name;
    }
    // Not a PNG after all: the entry's check fails and, being the last PNG entry, the directory with it.
    Bytes broken = fixtures::PngRgba(16, 16, std::vector<Bgra>(256, Bgra{1, 2, 3, 255}));
    // Byte 12 is the first letter of the header chunk's type, so the entry no longer reads as a
    // PNG.
    broken[12] = 'X';
    Bytes bytes = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, EntryColor(1)), {broken, 16, 16, 1, 32}});
    EXPECT_FALSE(Load(bytes, nullptr));
}

TEST(IcoReaderTest, ReadsTheWindowItIsGiven) {
    Bytes icon = IconOf({{16, 16, 4}, {32, 32, 32}});
    Bytes framed(41, 0x77);
    framed.insert(framed.end(), icon.begin(), icon.end());
    framed.insert(framed.end(), 9, 0x00);
    cImage32 a, b;
    ASSERT_TRUE(Load(icon, &a));
    // The same icon at offset 41, with its own length, decodes to the same pixels as the icon
    // alone.
    ASSERT_TRUE(Load(framed, &b, 32, 32, 32, nullptr, 41, static_cast<int32_t>(icon.size())));
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    EXPECT_EQ(std::memcmp(a.BitsPointer(), b.BitsPointer(), size_t(a.scanWidth()) * a.Height()), 0);
    // A length of 0 is replaced by what remains of the array, and written back.
    int32_t length = 0;
    EXPECT_TRUE(cICOparser().LoadStream(framed, 32, 32, nullptr, 41, length, 32));
    EXPECT_EQ(length, static_cast<int32_t>(framed.size()) - 41);
}

TEST(IcoReaderTest, InvalidDirectoriesAreNotTaken) {
    const Bytes good = IconOf({{16, 16, 32}, {32, 32, 32}});
    // The directory header is 6 bytes and each entry 16, with its data offset at byte 12, so this
    // is entry 2's offset.
    const uint32_t lastOffset = fixtures::GetU32(good, 6 + 16 + 12);
    // What the cases break: the reserved word must be 0, the type 1 or 2, and the count above 0.
    // 2000 entries would need 32006 bytes, and 0x8001 is negative as a signed 16-bit count. At 6 +
    // 8, entry 1's byte count becomes 65536. The last two cases move entry data past the end, or
    // near the 32-bit limit.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"reserved 1", 0, 1, 2},
        {"type 0", 2, 0, 2},
        {"type 3", 2, 3, 2},
        {"no entries", 4, 0, 2},
        {"directory longer than the file", 4, 2000, 2},
        {"negative count", 4, 0x8001, 2},
        {"sizes add up past the end", 6 + 8, 0x10000, 4},
        {"entry data past the end", 6 + 16 + 12, lastOffset + 100, 4},
        {"entry offset far outside", 6 + 12, 0xFFFFFFF0u, 4},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        fixtures::PutLE(bytes, c.at, c.value, c.bytes);
        cImage32 img;
        EXPECT_FALSE(Load(bytes, &img)) << c.name;
        EXPECT_EQ(img.Handle(), nullptr) << c.name;
    }
    // Five bytes, one short of the directory header.
    Bytes tiny = {0, 0, 1, 0, 1};
    EXPECT_FALSE(Load(tiny, nullptr));
}

TEST(IcoReaderTest, DirectoryAloneWithoutATargetImage) {
    const auto palette = fixtures::Palette(16);
    // The entry is 16 x 8 at 4 bits, with every pixel at index 3.
    IconEntry four{fixtures::IconBitmapData(16, 8, 4, palette, std::vector<uint32_t>(128, 3), {}), 16, 8, 1, 4};
    // Entry 2 is 24 x 24 at 24 bits.
    Bytes bytes = fixtures::IconFile(1, {four, fixtures::SolidIconEntry(0 + 24, 24, 24, EntryColor(2))});
    const Bytes before = bytes;
    cICOparser reader;
    ASSERT_TRUE(Load(bytes, nullptr, 32, 32, 32, &reader));
    EXPECT_EQ(bytes, before);  // nothing decoded, nothing written
    EXPECT_EQ(reader.IconCount(), 2);
    EXPECT_EQ(reader.Width(1), 16);
    EXPECT_EQ(reader.Height(1), 8);
    EXPECT_EQ(reader.bitDepth(1), 4);
    EXPECT_EQ(reader.bitDepth(2), 24);
    // A 4-bit entry has 16 palette colours, and a true-colour entry has 0.
    EXPECT_EQ(reader.ColorCount(1), 16);
    EXPECT_EQ(reader.ColorCount(2), 0);
    // The entry data begins after the 6-byte header and two 16-byte entries, at 38.
    const int64_t firstOffset = 6 + 32;
    // 38, plus a 40-byte bitmap header, plus 16 four-byte palette colours, gives 142.
    EXPECT_EQ(reader.ColorByteOffset(1), firstOffset + 40 + 64);
    // Entry 2's data follows entry 1's, and its colours follow a 40-byte header with no palette.
    EXPECT_EQ(reader.ColorByteOffset(2), firstOffset + static_cast<int64_t>(four.data.size()) + 40);
    // Entry numbers start at 1, and numbers of 0 or past the count answer 0.
    EXPECT_EQ(reader.Width(3), 0);
    EXPECT_EQ(reader.Width(0), 0);
}

TEST(IcoReaderTest, WritesTheBitCountAndTheDecodedHeaderIntoTheArray) {
    const auto palette = fixtures::Palette(16);
    IconEntry e{fixtures::IconBitmapData(8, 8, 4, palette, std::vector<uint32_t>(64, 5), {}), 8, 8, 1, 4};
    fixtures::PutU16At(e.data, 14, 0);  // the header names no bit count; the directory's 4 is written there
    Bytes bytes = fixtures::IconFile(1, {e});
    // The only entry's bitmap header starts after the 6 header bytes and one 16-byte entry, at 22.
    const size_t header = 6 + 16;
    cImage32 img;
    ASSERT_TRUE(Load(bytes, &img));
    EXPECT_EQ(bytes[header + 14], 4);
    EXPECT_EQ(fixtures::GetU32(bytes, header + 8), 8u);    // biHeight: the real height
    EXPECT_EQ(fixtures::GetU32(bytes, header + 20), 0u);   // biSizeImage
    EXPECT_EQ(fixtures::GetU32(bytes, header + 32), 16u);  // biClrUsed: the palette that fits
    ASSERT_NE(img.Handle(), nullptr);
    EXPECT_EQ(PixelAt(img, 3, 3), (Bgra{palette[5].b, palette[5].g, palette[5].r, 255}));
    // Loading the changed bytes again gives the same image.
    cImage32 again;
    ASSERT_TRUE(Load(bytes, &again));
    // Reloading the rewritten array gives the same 8 x 8 x 4 = 256 bytes.
    EXPECT_EQ(std::memcmp(img.BitsPointer(), again.BitsPointer(), 8 * 8 * 4), 0);

    // Neither the header nor the directory names a bit count: not an icon this reader takes.
    IconEntry none = e;
    Bytes noDepth = fixtures::IconFile(1, {{none.data, 8, 8, 1, 0}});
    EXPECT_FALSE(Load(noDepth, nullptr));
}

TEST(IcoReaderTest, EntriesTheSystemCannotDecodeMakeNoImage) {
    // The cases set the compression to RLE8, a bit count of 3, a header size of 12, or a header
    // size far past the entry.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"compressed", 16, BI_RLE8, 4},
        {"odd bit count", 14, 3, 2},
        {"header too short", 0, 12, 4},
        {"header past the entry", 0, 0x7FFFFFFF, 4},
    };
    for (const auto& c : cases) {
        IconEntry e = fixtures::SolidIconEntry(8, 8, 8, EntryColor(1));
        if (c.bytes == 2)
            fixtures::PutU16At(e.data, c.at, static_cast<uint16_t>(c.value));
        else
            fixtures::PutU32At(e.data, c.at, c.value);
        Bytes bytes = fixtures::IconFile(1, {e});
        cImage32 img;
        ASSERT_TRUE(img.InitializeDIB(3, 3));
        // Such entries are accepted but end with no image: the 3 x 3 bitmap set up beforehand is
        // gone.
        EXPECT_TRUE(Load(bytes, &img)) << c.name;
        EXPECT_EQ(img.Handle(), nullptr) << c.name;
    }
}

// ---- handles ----

HBITMAP ColorSection(int w, int h, int bits, const std::vector<uint32_t>& pixels) {
    BITMAPINFO info{};
    // A negative height makes the section top-down, so pixels fill from the top row, as PixelAt
    // reads them.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
    void* data = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
    const size_t row = static_cast<size_t>(PaddedRowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(w)));
    // Each pixel copies the low bits / 8 bytes of its value, little-endian: at 24 bits, 0x00RRGGBB
    // lands as blue, green, red.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(static_cast<uint8_t*>(data) + row * y + x * (bits / 8), &pixels[size_t(y) * w + x], bits / 8);
    return bitmap;
}

// A monochrome bitmap from rows of bits, top-down (1 = set), each row given as a number with x = 0 at the top bit.
HBITMAP MaskBitmap(int w, const std::vector<uint16_t>& rows) {
    std::vector<uint8_t> bits;
    for (uint16_t r : rows) {
        // Rows are left-aligned in two bytes, since monochrome bitmap rows are word-aligned. With
        // w = 5, 0b10000 becomes 0x8000, that is bytes 0x80 and 0x00.
        const uint16_t shifted = static_cast<uint16_t>(r << (16 - w));
        bits.push_back(static_cast<uint8_t>(shifted >> 8));
        bits.push_back(static_cast<uint8_t>(shifted));
    }
    return CreateBitmap(w, static_cast<int>(rows.size()), 1, 1, bits.data());
}

HICON MakeIcon(bool icon, HBITMAP color, HBITMAP mask) {
    // ICONINFO holds the icon flag, the hotspot (1, 1), then the mask and colour bitmaps.
    // CreateIconIndirect copies the bitmaps, so the UniqueBitmap owners may free theirs.
    ICONINFO info{icon ? TRUE : FALSE, 1, 1, mask, color};
    return CreateIconIndirect(&info);
}

TEST(IcoHandleTest, AlphaIconsAndCursors) {
    const int w = 4, h = 2;
    std::vector<uint32_t> pixels;
    std::vector<Bgra> expected;
    for (int i = 0; i < w * h; ++i) {
        const Bgra c{static_cast<uint8_t>(50 + i), static_cast<uint8_t>(90 + i), static_cast<uint8_t>(130 + i), static_cast<uint8_t>(i % 2 ? 255 : 64)};
        pixels.push_back(static_cast<uint32_t>(c.a) << 24 | c.r << 16 | c.g << 8 | c.b);
        expected.push_back(fixtures::Premultiplied(c));
    }
    for (bool icon : {true, false}) {
        // An all-zero mask masks nothing, so every pixel's colour and alpha come from the 32-bit
        // section.
        win::UniqueBitmap color(ColorSection(w, h, 32, pixels)), mask(MaskBitmap(w, {0, 0}));
        HICON handle = MakeIcon(icon, color.get(), mask.get());
        ASSERT_NE(handle, nullptr);
        cICOparser reader;
        cImage32 img;
        ASSERT_TRUE(reader.ConvertstdPicTo32bpp(handle, img));
        // The image holds its own pixels, which are read after the handle is gone.
        DestroyIcon(handle);
        // A handle gives a one-entry directory.
        EXPECT_EQ(reader.IconCount(), 1);
        for (int i = 0; i < w * h; ++i) ASSERT_EQ(PixelAt(img, i % w, i / w), expected[i]) << i;
        EXPECT_EQ(img.ImageType(), icon ? imgIconAlpha : imgCursorAlpha);
        EXPECT_TRUE(img.Alpha());
    }
}

TEST(IcoHandleTest, MaskIconsAndCursors) {
    const int w = 5, h = 3;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.push_back(0x00203040u + static_cast<uint32_t>(i));
    const std::vector<uint16_t> maskRows = {0b10000, 0b00100, 0b00001};
    for (bool icon : {true, false}) {
        win::UniqueBitmap color(ColorSection(w, h, 24, pixels)), mask(MaskBitmap(w, maskRows));
        HICON handle = MakeIcon(icon, color.get(), mask.get());
        ASSERT_NE(handle, nullptr);
        cICOparser reader;
        cImage32 img;
        ASSERT_TRUE(reader.ConvertstdPicTo32bpp(handle, img));
        DestroyIcon(handle);
        EXPECT_EQ(reader.Width(1), w);
        EXPECT_EQ(reader.Height(1), h);
        EXPECT_EQ(reader.bitDepth(1), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The row's top bit is x = 0: row 0's 0b10000 masks x = 0, row 1 masks x = 2 and
                // row 2 masks x = 4.
                const bool masked = maskRows[y] >> (w - 1 - x) & 1;
                // The pixel value 0x00203040 + i is blue 0x40 + i, green 0x30, red 0x20.
                const Bgra c{static_cast<uint8_t>(0x40 + y * w + x), 0x30, 0x20, 255};
                ASSERT_EQ(PixelAt(img, x, y), (masked ? Bgra{0, 0, 0, 0} : c)) << x << "," << y;
            }
        EXPECT_EQ(img.ImageType(), icon ? imgIcon : imgCursor);
        EXPECT_TRUE(img.Alpha());
    }
}

TEST(IcoHandleTest, MonochromeIconUsesTheTopHalfOfItsMask) {
    const int w = 4, h = 2;
    // AND rows, then XOR rows: AND 1 = transparent; else XOR 1 = white, XOR 0 = black.
    win::UniqueBitmap mask(MaskBitmap(w, {0b1100, 0b0011, 0b0101, 0b0101}));
    // With no colour bitmap this is a monochrome icon, whose mask bitmap holds AND rows over XOR
    // rows at twice the image's height.
    HICON handle = MakeIcon(true, nullptr, mask.get());
    ASSERT_NE(handle, nullptr);
    cICOparser reader;
    cImage32 img;
    ASSERT_TRUE(reader.ConvertstdPicTo32bpp(handle, img));
    DestroyIcon(handle);
    ASSERT_EQ(img.Width(), w);
    ASSERT_EQ(img.Height(), h);
    const Bgra clear{0, 0, 0, 0}, white{255, 255, 255, 255}, black{0, 0, 0, 255};
    // Row 0: AND 1100 clears x 0 and 1, and XOR 0101 makes x 2 black and x 3 white. Row 1: AND
    // 0011 clears x 2 and 3, and XOR 0101 makes x 0 black and x 1 white.
    const Bgra expected[h][w] = {{clear, clear, black, white}, {black, white, clear, clear}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(PixelAt(img, x, y), expected[y][x]) << x << "," << y;
    EXPECT_EQ(img.ImageType(), imgIcon);
    EXPECT_TRUE(img.Alpha());
}

TEST(IcoHandleTest, HandlesLargerThanTheSizeBytes) {
    // 300 does not fit a directory size byte, and the reader reports the real width.
    const int w = 300, h = 2;
    win::UniqueBitmap color(ColorSection(w, h, 24, std::vector<uint32_t>(w * h, 0x00FF8000u)));
    // Mask rows are word-aligned, so each is (300 + 15) / 16 * 2 = 38 bytes, all clear.
    std::vector<uint8_t> maskBits(size_t((w + 15) / 16 * 2) * h, 0);
    win::UniqueBitmap mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
    HICON handle = MakeIcon(true, color.get(), mask.get());
    cICOparser reader;
    cImage32 img;
    ASSERT_TRUE(reader.ConvertstdPicTo32bpp(handle, img));
    DestroyIcon(handle);
    EXPECT_EQ(reader.Width(1), 300);
    EXPECT_EQ(img.Width(), 300);
    // 0x00FF8000 is red 0xFF, green 0x80, blue 0.
    EXPECT_EQ(PixelAt(img, 299, 1), (Bgra{0x00, 0x80, 0xFF, 255}));
    // There is no own alpha and no mask bit set, so the alpha flag stays off.
    EXPECT_FALSE(img.Alpha());
}

TEST(IcoHandleTest, NoIconNoImage) {
    cICOparser reader;
    cImage32 img;
    EXPECT_FALSE(reader.ConvertstdPicTo32bpp(nullptr, img));
    win::UniqueBitmap bitmap(ColorSection(2, 2, 32, {1, 2, 3, 4}));
    // A bitmap handle passed as an icon is refused, just like null, and no image is made.
    EXPECT_FALSE(reader.ConvertstdPicTo32bpp(reinterpret_cast<HICON>(bitmap.get()), img));
    EXPECT_EQ(img.Handle(), nullptr);
}

}  // namespace

namespace {

// One reader, several loads: the directory is that of the last load, and a refused file leaves none.
TEST(IcoReaderTest, EachLoadOfTheSameReaderStartsAfresh) {
    cICOparser reader;
    Bytes two = IconOf({{16, 16, 32}, {48, 48, 8}});
    ASSERT_TRUE(Load(two, nullptr, 32, 32, 32, &reader));
    ASSERT_EQ(reader.IconCount(), 2);
    EXPECT_EQ(reader.Width(2), 48);

    Bytes cut(two.begin(), two.begin() + 5);  // not even a whole directory header
    EXPECT_FALSE(Load(cut, nullptr, 32, 32, 32, &reader));
    // The refused load leaves no directory: the count is 0 and every query answers 0.
    EXPECT_EQ(reader.IconCount(), 0);
    EXPECT_EQ(reader.Width(1), 0);
    EXPECT_EQ(reader.bitDepth(2), 0);

    Bytes one = IconOf({{32, 32, 4}});
    ASSERT_TRUE(Load(one, nullptr, 32, 32, 32, &reader));
    EXPECT_EQ(reader.IconCount(), 1);
    // The one-entry file replaces the two earlier entries.
    EXPECT_EQ(reader.Width(2), 0);
}

}  // namespace
