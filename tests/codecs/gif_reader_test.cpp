/*
 * Tests cGIFparser::LoadStream, which reads a GIF from a byte array, or a window of one, and
 * decodes its first image into a cImage32 as BGRA pixels. Pixels with the transparent index come
 * out all zero. GifBuilder assembles the files block by block, Ramp supplies the index data, and
 * ExpectFrame compares every pixel with its table colour. A load ends in one of three ways:
 * refused (false, no image), taken with an image, or taken without one when the data is cut short.
 * The last test drives the colouring step directly through cGIFparserTestAccess, for each depth
 * the system loader can hand back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/cGIFparser.h"
#include "base/Errors.h"
#include "base/Pixels.h"
#include "engine/cImage32.h"
#include "support/image_fixtures.h"
#include "support/test_access.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using fixtures::GifBuilder;
using fixtures::PixelAt;
using fixtures::Rgb;

// The pixel expected for a non-transparent index: the table colour in blue, green, red order,
// fully opaque.
Bgra Opaque(Rgb c) { return {c.b, c.g, c.r, 255}; }

// Indices 0, 1, 2, ... wrapping at `entries`, for a width x height frame.
std::vector<uint8_t> Ramp(int width, int height, int entries, int start = 0) {
    std::vector<uint8_t> indices;
    // Ramp(3, 2, 4) gives 0, 1, 2, 3, 0, 1, and Ramp(4, 1, 2, 1) gives 1, 0, 1, 0.
    for (int i = 0; i < width * height; ++i) indices.push_back(static_cast<uint8_t>((start + i) % entries));
    return indices;
}

// Expects every pixel to be the table colour of its index, or transparent for transparentIndex.
void ExpectFrame(const cImage32& img, int width, int height, const std::vector<uint8_t>& indices,
                 const std::vector<Rgb>& table, int transparentIndex, const char* name) {
    // Indices are in top-down row order, as PixelAt counts y. A transparentIndex of -1 matches no
    // uint8_t index, so it means no transparency.
    ASSERT_NE(img.Handle(), nullptr) << name;
    ASSERT_EQ(img.Width(), width) << name;
    ASSERT_EQ(img.Height(), height) << name;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t index = indices[static_cast<size_t>(y) * width + x];
            const Bgra expected = index == transparentIndex ? Bgra{0, 0, 0, 0} : Opaque(table[index]);
            ASSERT_EQ(PixelAt(img, x, y), expected) << name << " at " << x << "," << y;
        }
}

TEST(GifReaderTest, SignatureVersionsAndCase) {
    const auto table = fixtures::Palette(4);
    struct Case {
        const char* version;
        bool accepted;
    } cases[] = {{"GIF89a", true}, {"GIF87a", true}, {"gif89a", true}, {"GiF87A", true},
                 {"GIF88a", false}, {"PNG89a", false}, {"GIF9a", false}};
    for (const auto& c : cases) {
        std::string version = c.version;
        // Each signature reaches the builder as six characters, so "GIF9a" becomes "GIF9a " and
        // cannot pass as a version.
        version.resize(6, ' ');
        const Bytes gif = GifBuilder(3, 2, table, version.c_str()).Image(0, 0, 3, 2, Ramp(3, 2, 4)).Trailer().bytes();
        cImage32 img;
        // Letter case is ignored, but only 87a and 89a are accepted as versions.
        EXPECT_EQ(cGIFparser().LoadStream(gif, img), c.accepted) << c.version;
        EXPECT_EQ(img.Handle() != nullptr, c.accepted) << c.version;
    }
}

TEST(GifReaderTest, OpaqueFrameTakesTheGlobalColours) {
    const auto table = fixtures::Palette(8, 200, 30, 90);
    const auto indices = Ramp(5, 3, 8);
    const Bytes gif = GifBuilder(5, 3, table).Image(0, 0, 5, 3, indices).Trailer().bytes();
    cImage32 img;
    ASSERT_TRUE(cGIFparser().LoadStream(gif, img));
    ExpectFrame(img, 5, 3, indices, table, -1, "opaque");
    // There is no graphic control block, so there is no transparent index and no alpha.
    EXPECT_FALSE(img.Alpha());
    EXPECT_EQ(img.ImageType(), imgGIF);
}

TEST(GifReaderTest, TransparentIndexBecomesTransparentAndOtherIndexesKeepTheirColours) {
    // Entries 1 and 3 hold the same colour; only index 1 is the transparent one.
    auto table = fixtures::Palette(4, 40, 50, 60);
    // With index 1 transparent, index 3 keeps the same colour and stays opaque: transparency goes
    // by index, not by colour.
    table[3] = table[1];
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int transparent : {0, 1, 3}) {
        const Bytes gif =
            GifBuilder(4, 2, table).GraphicControl(true, static_cast<uint8_t>(transparent)).Image(0, 0, 4, 2, indices).Trailer().bytes();
        cImage32 img;
        ASSERT_TRUE(cGIFparser().LoadStream(gif, img));
        ExpectFrame(img, 4, 2, indices, table, transparent, ("transparent " + std::to_string(transparent)).c_str());
        EXPECT_TRUE(img.Alpha());
        EXPECT_EQ(img.ImageType(), imgGIF);
    }
}

TEST(GifReaderTest, TransparencyOverEveryTableSize) {
    // 1 to 8 bits per index: the frame's indices come back through every decoded depth.
    for (int bits = 1; bits <= 8; ++bits) {
        const int entries = 1 << bits;
        const auto table = fixtures::Palette(static_cast<size_t>(entries), 3, 77, 255);
        // Starting the ramp at 1 places the transparent index 0 at pixel entries - 1 first. That
        // gives every second pixel at 1 bit and only pixel 255 at 8 bits, so each depth has both
        // kinds of pixel.
        const auto indices = Ramp(16, 17, entries, 1);
        const Bytes gif = GifBuilder(16, 17, table).GraphicControl(true, 0).Image(0, 0, 16, 17, indices).Trailer().bytes();
        cImage32 img;
        ASSERT_TRUE(cGIFparser().LoadStream(gif, img)) << bits;
        ExpectFrame(img, 16, 17, indices, table, 0, ("bits " + std::to_string(bits)).c_str());
    }
}

TEST(GifReaderTest, LocalTableReplacesTheGlobalOne) {
    const auto global = fixtures::Palette(4, 10, 20, 30);
    const auto local = fixtures::Palette(8, 150, 160, 170);
    const auto indices = Ramp(4, 3, 8);
    for (bool transparent : {false, true}) {
        // Indices run up to 7, which the four-entry global table lacks, and transparent index 5
        // exists only in the local table. So every pixel checks the local colours.
        GifBuilder gif(4, 3, global);
        if (transparent) gif.GraphicControl(true, 5);
        gif.Image(0, 0, 4, 3, indices, local).Trailer();
        cImage32 img;
        ASSERT_TRUE(cGIFparser().LoadStream(gif.bytes(), img));
        ExpectFrame(img, 4, 3, indices, local, transparent ? 5 : -1, transparent ? "local, transparent" : "local");
    }
    // Without any global table the local one is enough.
    const Bytes onlyLocal = GifBuilder(4, 3, {}).GraphicControl(true, 2).Image(0, 0, 4, 3, indices, local).Trailer().bytes();
    cImage32 img;
    ASSERT_TRUE(cGIFparser().LoadStream(onlyLocal, img));
    ExpectFrame(img, 4, 3, indices, local, 2, "local only");
}

TEST(GifReaderTest, AnimatedFileYieldsItsFirstFrameAtItsOwnSize) {
    const auto table = fixtures::Palette(4);
    const auto first = Ramp(3, 2, 4);
    // The screen is 20 x 10 and the first frame is 3 x 2 at (7, 5). The image takes the frame's
    // size with no offset, and the second frame's transparency plays no part.
    const Bytes gif = GifBuilder(20, 10, table)
                          .Application()
                          .GraphicControl(false, 0, 10)
                          .Image(7, 5, 3, 2, first)
                          .GraphicControl(true, 1, 10)
                          .Image(0, 0, 20, 10, Ramp(20, 10, 4, 2))
                          .Trailer()
                          .bytes();
    cImage32 img;
    ASSERT_TRUE(cGIFparser().LoadStream(gif, img));
    ExpectFrame(img, 3, 2, first, table, -1, "first frame");
    EXPECT_FALSE(img.Alpha());
}

TEST(GifReaderTest, TheLastGraphicControlBeforeTheImageDecides) {
    const auto table = fixtures::Palette(4);
    const auto indices = Ramp(4, 2, 4);
    struct Case {
        const char* name;
        bool firstFlag;
        uint8_t firstIndex;
        bool secondFlag;
        uint8_t secondIndex;
        int transparent;
    } cases[] = {
        {"transparent, then opaque", true, 1, false, 2, -1},
        {"opaque, then transparent", false, 1, true, 2, 2},
        {"both transparent", true, 1, true, 3, 3},
    };
    // In these cases, a later opaque block clears an earlier transparent index, and a comment
    // between the blocks changes nothing.
    for (const auto& c : cases) {
        const Bytes gif = GifBuilder(4, 2, table)
                              .GraphicControl(c.firstFlag, c.firstIndex)
                              .Comment("between")
                              .GraphicControl(c.secondFlag, c.secondIndex)
                              .Image(0, 0, 4, 2, indices)
                              .Trailer()
                              .bytes();
        cImage32 img;
        ASSERT_TRUE(cGIFparser().LoadStream(gif, img)) << c.name;
        ExpectFrame(img, 4, 2, indices, table, c.transparent, c.name);
        EXPECT_EQ(img.Alpha(), c.transparent >= 0) << c.name;
    }
}

TEST(GifReaderTest, BlocksBeforeTheImageArePassedOver) {
    const auto table = fixtures::Palette(2);
    const auto indices = Ramp(2, 2, 2);
    // Extensions and the builder's Zero blocks before the image are skipped and leave the frame as
    // it is.
    const Bytes gif = GifBuilder(2, 2, table).Zero().Application().Comment("made here").Zero().Image(0, 0, 2, 2, indices).Trailer().bytes();
    cImage32 img;
    ASSERT_TRUE(cGIFparser().LoadStream(gif, img));
    ExpectFrame(img, 2, 2, indices, table, -1, "extensions first");
}

TEST(GifReaderTest, FilesWithoutAUsableImageAreNotTaken) {
    const auto table = fixtures::Palette(4);
    Bytes unknownBlock = GifBuilder(2, 2, table).bytes();
    // The header and the global table, followed by a byte that opens no block the reader knows.
    unknownBlock.push_back(0x42);
    // All four cases are refused outright. "no colour table" has image data, but neither a global
    // nor a local table.
    const struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"trailer first", GifBuilder(2, 2, table).Trailer().bytes()},
        {"unknown block", unknownBlock},
        {"no colour table", GifBuilder(2, 2, {}).Image(0, 0, 2, 2, Ramp(2, 2, 2)).Trailer().bytes()},
        {"too short for a signature", Bytes{'G', 'I', 'F'}},
    };
    for (const auto& c : cases) {
        cImage32 img;
        EXPECT_FALSE(cGIFparser().LoadStream(c.bytes, img)) << c.name;
        EXPECT_EQ(img.Handle(), nullptr) << c.name;
    }
}

TEST(GifReaderTest, BrokenFilesAreTakenWithoutAnImage) {
    const auto table = fixtures::Palette(4);
    // whole.end() - 6 drops the trailer, the block terminator and the last bytes of the image
    // data.
    const Bytes whole = GifBuilder(6, 6, table).GraphicControl(true, 1).Image(0, 0, 6, 6, Ramp(6, 6, 4)).Trailer().bytes();
    // Cut inside the image data, inside the graphic control block, inside the global table.
    Bytes cutInImage(whole.begin(), whole.end() - 6);
    // Six signature bytes, seven of screen descriptor and twelve of the four-entry table put the
    // graphic control block at 25, so a cut at 30 stops 5 bytes into it.
    Bytes cutInControl(whole.begin(), whole.begin() + 13 + 12 + 5);
    // A cut at 15 stops 2 bytes into the global table, which starts at 13.
    Bytes cutInTable(whole.begin(), whole.begin() + 15);
    // A graphic control block whose fixed layout runs past the end after an image was never found.
    for (const Bytes& bytes : {cutInImage, cutInControl, cutInTable}) {
        cImage32 img;
        // A bitmap exists beforehand, so the check shows that a cut file leaves none behind. The
        // load still answers true, but the handle ends null and the type is imgNone.
        ASSERT_TRUE(img.InitializeDIB(2, 2));
        EXPECT_TRUE(cGIFparser().LoadStream(bytes, img)) << bytes.size();
        EXPECT_EQ(img.Handle(), nullptr) << bytes.size();
        EXPECT_EQ(img.ImageType(), imgNone) << bytes.size();
    }
}

TEST(GifReaderTest, ReadsTheWindowItIsGiven) {
    const auto table = fixtures::Palette(4, 90, 80, 70);
    const auto indices = Ramp(3, 3, 4);
    const Bytes gif = GifBuilder(3, 3, table).GraphicControl(true, 2).Image(0, 0, 3, 3, indices).Trailer().bytes();
    // Junk lies before and after the GIF, and the reader must keep to offset 37 and the given
    // length.
    Bytes framed(37, 0xEE);
    framed.insert(framed.end(), gif.begin(), gif.end());
    framed.insert(framed.end(), 11, 0x21);
    cImage32 img;
    ASSERT_TRUE(cGIFparser().LoadStream(framed, img, 37, static_cast<int32_t>(gif.size())));
    ExpectFrame(img, 3, 3, indices, table, 2, "inside a larger array");

    // A window cut short by its length is read as a cut file.
    cImage32 cut;
    // The window is eight bytes short of the GIF, so it reads as a cut file: true, but with no
    // image.
    EXPECT_TRUE(cGIFparser().LoadStream(framed, cut, 37, static_cast<int32_t>(gif.size()) - 8));
    EXPECT_EQ(cut.Handle(), nullptr);
}

// The indices as the system loader may hand them back: packed rows of 1 to 8 bits (a section of the frame's
// depth), or 32-bit pixels whose blue byte is the index (what the grey ramp makes of a deeper bitmap).
TEST(GifReaderTest, IndicesOfEveryDecodedDepthBecomeColours) {
    // table is the offset of the colour table inside source, after 5 filler bytes. The table holds
    // 256 triplets in red, green, blue order.
    const int w = 7, h = 2, table = 5;
    const auto palette = fixtures::Palette(256, 1, 2, 255);
    Bytes source(table, 0xEE);
    for (const Rgb& c : palette) source.insert(source.end(), {c.r, c.g, c.b});
    for (int bits : {1, 2, 4, 8, 32}) {
        const int entries = bits == 32 ? 256 : 1 << bits;
        const int rowBytes = static_cast<int>(PaddedRowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(w)));
        std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * h, 0);
        std::vector<uint8_t> indices;  // row 0 is the bottom row, as stored
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // For example, at 2 bits the pixel x = 2, y = 1 gets (10 + 3 + 1) % 4 = 2.
                const uint8_t index = static_cast<uint8_t>((5 * x + 3 * y + 1) % entries);
                indices.push_back(index);
                uint8_t* row = rows.data() + static_cast<size_t>(rowBytes) * y;
                // At 32 bits the index sits in the first (blue) byte of each 4-byte pixel. Packed
                // depths fill each byte from its top bits: at 4 bits, x = 0 goes to the high
                // nibble (shift 4) and x = 1 to the low one (shift 0); at 2 bits, x = 3 has shift
                // 0.
                if (bits == 32)
                    row[4 * x] = index;
                else
                    row[x * bits / 8] |= static_cast<uint8_t>(index << (8 - bits - x * bits % 8));
            }
        // indices[3] is the fourth pixel of the bottom row, so each depth has a transparent pixel;
        // at 1 bit it is (15 + 1) % 2 = 0.
        const int transparent = indices[3];
        cImage32 img;
        ASSERT_TRUE(img.InitializeDIB(w, h));
        // Colour reads rows of the given stride and depth, looks up their colours at the table
        // offset in source, and writes BGRA pixels into img.
        cGIFparserTestAccess::Colour(source, rows.data(), rowBytes, bits, transparent, table, img);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = indices[static_cast<size_t>(y) * w + x];
                const Bgra expected = index == transparent ? Bgra{0, 0, 0, 0} : Opaque(palette[index]);
                // Rows are stored bottom first, so row y of the array is image row h - 1 - y.
                ASSERT_EQ(PixelAt(img, x, h - 1 - y), expected) << bits << " bits at " << x << "," << y;
            }
    }
    // An index whose colour would lie past the source's end.
    const uint8_t row[4] = {200, 0, 0, 0};
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(1, 1));
    // Index 200 needs bytes 605 to 607, but this source has only 305 bytes, so Colour throws
    // RuntimeError instead of reading past the end.
    const Bytes shortSource(table + 3 * 100, 0);
    EXPECT_THROW(cGIFparserTestAccess::Colour(shortSource, row, 4, 8, -1, table, img), RuntimeError);
}

}  // namespace
