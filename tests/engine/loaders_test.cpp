/*
 * Tests cImage32's loading of pictures from memory windows and from files: which sources are
 * refused by size, how a start and length window is fitted to its array, which reader each format
 * reaches and which type it reports, whether a header-only size probe agrees with decoding, and
 * how kept source bytes are returned and reloaded. Fixtures build each format in memory, and
 * WriteFile puts the same bytes in the test temp folder so stream and file loading can be compared
 * on one input. Gradient makes every pixel differ, so one sampled pixel shows whether rows and
 * offsets came out right. Tests that depend on GDI+ ask testenv::GdiplusHidden whether a load
 * should succeed at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/cImage32.h"
#include "support/image_fixtures.h"
#include "support/test_env.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using fixtures::GifBuilder;
using fixtures::PixelAt;

// The standard eight-byte PNG signature, used to build a source that starts like a PNG and to
// check that a kept GDI+ result is PNG data.
const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Overwrites any earlier file of the same name in the temp folder; the ofstream is a temporary
// destroyed at the end of the statement, so the bytes are flushed and the file closed before the
// path is returned.
std::wstring WriteFile(const Bytes& bytes, const wchar_t* name) {
    const auto path = testenv::TempDir() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.wstring();
}

// A 2 x 2 GIF padded with a comment block to exactly `size` bytes (at least 40).
Bytes GifOfSize(size_t size) {
    const auto table = fixtures::Palette(2, 250, 5, 5);
    // A builder given only the screen size and table yields just the header and colour table, the
    // prefix every GIF built here shares.
    Bytes head = GifBuilder(2, 2, table).bytes();
    const Bytes image = GifBuilder(2, 2, table).Image(0, 0, 2, 2, {0, 1, 1, 0}).Trailer().bytes();
    // Everything after that shared prefix: the image block and the trailer, cut from a full GIF
    // built the same way.
    const Bytes tail(image.begin() + static_cast<ptrdiff_t>(head.size()), image.end());
    // The payload fills what is left after the four framing bytes. It goes into a single sub-block
    // with a one-byte length, so a size must leave 0 to 255 bytes here, and a size below head,
    // tail and framing would wrap the unsigned subtraction.
    const size_t comment = size - head.size() - tail.size() - 4;  // introducer, label, length, terminator
    // GIF comment extension: introducer, comment label, then the length of its only sub-block.
    head.insert(head.end(), {0x21, 0xFE, static_cast<uint8_t>(comment)});
    head.insert(head.end(), comment, 'c');
    // A zero-length sub-block ends the extension before the image block follows.
    head.push_back(0);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Pixel i in row-major order gets 3i, 255 - i and 100 + i in Bgra field order, truncated to a
// byte. For a 3-wide image, pixel (1,1) is index 4, giving {12, 251, 104, alpha}.
std::vector<Bgra> Gradient(int w, int h, uint8_t alpha = 255) {
    std::vector<Bgra> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back({static_cast<uint8_t>(3 * i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(100 + i), alpha});
    return pixels;
}

// A 56-byte source is refused before any reader sees it and a 57-byte one loads, from bytes and
// from a file alike.
TEST(LoaderChainTest, SourcesOf56BytesAreRefusedAnd57ReachTheReaders) {
    for (size_t size : {56u, 57u}) {
        Bytes bytes = GifOfSize(size);
        ASSERT_EQ(bytes.size(), size);
        const bool expected = size == 57;
        cImage32 fromStream;
        EXPECT_EQ(fromStream.LoadPicture_Stream(bytes), expected) << size;
        // A refused source never reaches a reader, so the fresh object keeps imgBlank.
        EXPECT_EQ(fromStream.ImageType(), expected ? imgGIF : imgBlank) << size;
        cImage32 fromFile;
        EXPECT_EQ(fromFile.LoadPicture_File(WriteFile(bytes, L"small.gif")), expected) << size;
        EXPECT_EQ(fromFile.ImageType(), expected ? imgGIF : imgBlank) << size;
    }
    // The window, not the array, counts.
    Bytes larger = GifOfSize(57);
    // Ten zero bytes in front make the array 67 bytes long, and a window starting at 10 covers
    // exactly the GIF.
    larger.insert(larger.begin(), 10, 0);
    cImage32 img;
    // The arguments after the bytes are the wished width and height, then the window start and
    // length. A length of 56 cuts the GIF by one byte, and the source is refused although the
    // array is longer than 57.
    EXPECT_FALSE(img.LoadPicture_Stream(larger, 0, 0, 10, 56));
    EXPECT_TRUE(img.LoadPicture_Stream(larger, 0, 0, 10, 57));
}

TEST(LoaderChainTest, WindowsAreResolvedAgainstTheArray) {
    const Bytes bmp = fixtures::Bmp32(3, 2, Gradient(3, 2));
    // Each case puts `before` filler bytes ahead of the BMP and passes start and length unchanged.
    // A start of -5 becomes 0, which with no filler is the BMP's first byte. Length 0 takes
    // everything from start 20, where the BMP begins, to the end. A length of 100000 is cut at the
    // array end. A start of 1000 is past the end, and a length of -60 is negative; both fail.
    struct Case {
        const char* name;
        size_t before;
        int32_t start, length;
        bool loads;
    } cases[] = {
        {"start below the array counts as 0", 0, -5, 0, true},
        {"length 0 means the rest", 20, 20, 0, true},
        {"a window past the end is cut there", 20, 20, 100000, true},
        {"a start past the end", 0, 1000, 0, false},
        {"a negative length", 0, 0, -60, false},
    };
    for (const auto& c : cases) {
        Bytes array(c.before, 0x42);
        array.insert(array.end(), bmp.begin(), bmp.end());
        cImage32 img;
        EXPECT_EQ(img.LoadPicture_Stream(array, 0, 0, c.start, c.length), c.loads) << c.name;
        if (c.loads) {
            // Index 4 of Gradient(3, 2) is column 1 of row 1, so a match shows both the window
            // offset and the row order were honoured.
            EXPECT_EQ(PixelAt(img, 1, 1), Gradient(3, 2)[4]) << c.name;
        }
    }
    // An empty array with the default window finds nothing to load.
    Bytes empty;
    cImage32 img;
    EXPECT_FALSE(img.LoadPicture_Stream(empty));
}

TEST(LoaderChainTest, EachFormatReachesItsReader) {
    const Bytes png = fixtures::PngRgba(4, 3, Gradient(4, 3));
    const Bytes gif = GifBuilder(4, 3, fixtures::Palette(4)).Image(0, 0, 4, 3, std::vector<uint8_t>(12, 1)).Trailer().bytes();
    Bytes gifPadded = gif;
    // The 60 zero bytes follow the trailer, so the GIF reader must stop there and not treat them
    // as data.
    gifPadded.resize(gif.size() + 60, 0);  // bytes after the trailer are not looked at
    // The first IconFile argument, 1 or 2, makes the same container an icon or a cursor, and the
    // two report different types below.
    const Bytes ico = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, {9, 8, 7, 200})});
    const Bytes cur = fixtures::IconFile(2, {fixtures::SolidIconEntry(16, 16, 4, {9, 8, 7, 255})});
    // Every pixel has alpha 0, and the 32-bit BMP still reports imgBitmap.
    const Bytes bmp = fixtures::Bmp32(4, 3, Gradient(4, 3, 0));
    // Nine pixels at 3 bytes give 27-byte rows, which BMP pads to 28, so the reader must skip one
    // pad byte per row.
    const Bytes bmp24 = fixtures::Bmp24(9, 3, Gradient(9, 3));
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t type;
    } cases[] = {
        {"PNG", png, imgPNG},
        {"GIF", gifPadded, imgGIF},
        {"icon", ico, imgIconAlpha},
        {"cursor", cur, imgCursor},
        {"32-bit BMP", bmp, imgBitmap},
        {"24-bit BMP", bmp24, imgBitmap},
    };
    for (const auto& c : cases) {
        // LoadPicture_Stream takes its bytes by non-const reference (the TIFF test shows it can
        // replace them), so it works on a copy and c.bytes stays intact for WriteFile.
        Bytes bytes = c.bytes;
        cImage32 img;
        EXPECT_TRUE(img.LoadPicture_Stream(bytes)) << c.name;
        EXPECT_EQ(img.ImageType(), c.type) << c.name;
        cImage32 fromFile;
        EXPECT_TRUE(fromFile.LoadPicture_File(WriteFile(c.bytes, L"image.bin"))) << c.name;
        EXPECT_EQ(fromFile.ImageType(), c.type) << c.name;
        // Asserting the width first stops the case before memcmp reads the file-loaded buffer at
        // the stream-loaded image's size.
        ASSERT_EQ(fromFile.Width(), img.Width()) << c.name;
        // Both loading paths must give identical pixel buffers, compared over the stream image's
        // scanWidth times Height bytes.
        EXPECT_EQ(std::memcmp(fromFile.BitsPointer(), img.BitsPointer(), size_t(img.scanWidth()) * img.Height()), 0) << c.name;
    }
}

// The size a file's header gives, without decoding it, is the size of the picture that loading the file with the
// same icon wishes decodes: the first frame's of a GIF (not its screen's), the entry an icon file's wishes choose,
// a bitmap's whichever way its rows run. A file no reader knows by its header (a TIFF, which only GDI+ reads) or
// one whose header is not where its reader expects it gives no size.
TEST(LoaderChainTest, AHeadersSizeIsTheSizeThatDecodingGives) {
    // A 40 x 30 logical screen holding one 4 x 3 frame at (5, 6); the size reported must be the
    // frame's.
    const Bytes framed = GifBuilder(40, 30, fixtures::Palette(4)).Comment("a frame inside its screen")
                             .Image(5, 6, 4, 3, std::vector<uint8_t>(12, 1)).Trailer().bytes();
    // Three entries: 16 x 16 at 32 bits, 48 x 32 at 4 bits, and a PNG whose directory bytes say 44
    // and 34, which are 300 and 290 modulo 256, so its true size can only come from the PNG's own
    // header.
    const Bytes icon = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, {9, 8, 7, 255}),
                                              fixtures::SolidIconEntry(48, 32, 4, {9, 8, 7, 255}),
                                              {fixtures::PngOfOneColour(300, 290, {1, 2, 3, 255}), 44, 34, 1, 32}});
    // The signature followed by zeros up to 68 bytes is over the 57-byte floor but has no PNG
    // header chunk where the reader looks.
    Bytes noHeader = kPngSignature;
    noHeader.resize(68, 0);
    const struct {
        const char* name;
        Bytes bytes;
        int32_t wishedSide, width, height;  // 0 x 0: no size from the header
    } cases[] = {
        {"PNG", fixtures::PngRgba(4, 3, Gradient(4, 3)), 0, 4, 3},
        {"GIF frame", framed, 0, 4, 3},
        {"icon, 16 wished", icon, 16, 16, 16},
        {"icon, 40 wished", icon, 40, 48, 32},
        {"icon, 290 wished", icon, 290, 300, 290},
        {"cursor", fixtures::IconFile(2, {fixtures::SolidIconEntry(16, 16, 4, {9, 8, 7, 255})}), 0, 16, 16},
        {"BMP rows bottom-up", fixtures::Bmp24(9, 3, Gradient(9, 3)), 0, 9, 3},
        {"BMP rows top-down", fixtures::Bmp32(5, 7, Gradient(5, 7), true), 0, 5, 7},
        {"TIFF", fixtures::Tiff24(12, 10, Gradient(12, 10)), 0, 0, 0},
        {"PNG without its header first", noHeader, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = WriteFile(c.bytes, L"sized.bin");
        // Sentinels of -1 show that a known size really wrote both values.
        int32_t width = -1, height = -1;
        // The probe is const and never loaded; the size comes from the file's header alone.
        const cImage32 probe;
        // The same wished side goes in as width and height, with a wished depth of 32.
        const bool known = probe.PictureSize_File(file, c.wishedSide, c.wishedSide, 32, width, height);
        // A size is known exactly for the cases that list a positive width.
        EXPECT_EQ(known, c.width > 0);
        if (!known) continue;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        cImage32 decoded;
        // Loading with the same wishes must decode a picture of exactly the probed size.
        ASSERT_TRUE(decoded.LoadPicture_File(file, c.wishedSide, c.wishedSide));
        EXPECT_EQ(decoded.Width(), width);
        EXPECT_EQ(decoded.Height(), height);
    }
}

// A PNG whose header is intact but whose data is not fails the whole load, and no other reader
// gets a turn.
TEST(LoaderChainTest, BrokenPngEndsTheChainWithoutAnImage) {
    // The PNG signature and a header, then bytes that another reader might like.
    Bytes png = fixtures::PngRgba(2, 2, Gradient(2, 2));
    // 33 bytes are the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC), so
    // the header survives and the image data is gone.
    png.resize(33);
    const Bytes bmp = fixtures::Bmp32(3, 2, Gradient(3, 2));
    // A complete BMP after the header gives another reader something it could decode if the chain
    // went on.
    png.insert(png.end(), bmp.begin(), bmp.end());
    cImage32 img;
    // An existing 2 x 2 image shows that a failed load also discards what was there before.
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    EXPECT_FALSE(img.LoadPicture_Stream(png));
    // The old image is gone and the type is imgNone, not the imgBlank of a fresh object.
    EXPECT_EQ(img.Handle(), nullptr);
    EXPECT_EQ(img.ImageType(), imgNone);
}

TEST(LoaderChainTest, SystemLoaderAndGdiplusTakeOtherFormats) {
    // An enhanced metafile file goes to the BMP reader's system loader.
    RECT frame{0, 0, 635, 635};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 4, 4, 20, 20);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // Called with size 0 and no buffer, GetEnhMetaFileBits returns the size needed; the second
    // call fills the buffer.
    Bytes emfBytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), emfBytes.data());
    // The bytes are already copied, so the metafile handle can go.
    DeleteEnhMetaFile(emf);
    cImage32 metafile;
    // The enhanced metafile loads from bytes and reports imgEnhMetafile.
    EXPECT_TRUE(metafile.LoadPicture_Stream(emfBytes));
    EXPECT_EQ(metafile.ImageType(), imgEnhMetafile);

    // A TIFF is known to none of them: only GDI+ reads it, and keeping its source keeps GDI+'s PNG of it.
    const Bytes tiff = fixtures::Tiff24(3, 2, Gradient(3, 2));
    // The TIFF is loaded once without and once with keeping its source.
    for (bool keep : {false, true}) {
        Bytes bytes = tiff;
        cImage32 img;
        // The sixth argument asks to keep the source bytes.
        const bool loaded = img.LoadPicture_Stream(bytes, 0, 0, 0, 0, keep);
        // A load succeeds only when GDI+ is available to the test.
        EXPECT_EQ(loaded, !testenv::GdiplusHidden()) << keep;
        Bytes kept;
        // Asked in every case, so the failed branch can check nothing was kept.
        img.GetOrginalFormat(kept);
        if (!loaded) {
            EXPECT_EQ(img.Handle(), nullptr);
            // A failed load leaves the caller's bytes as they were.
            EXPECT_EQ(bytes, tiff);
            EXPECT_TRUE(kept.empty());
            continue;
        }
        // The picture GDI+ decodes is reported as imgPNG, not as a TIFF.
        EXPECT_EQ(img.ImageType(), imgPNG);
        // Index 5 of Gradient(3, 2) is column 2 of row 1, the last pixel.
        EXPECT_EQ(PixelAt(img, 2, 1), Gradient(3, 2)[5]);
        if (keep) {
            // With keep set, the caller's bytes are replaced by GDI+'s PNG encoding: they start
            // with the PNG signature and match what GetOrginalFormat returns.
            ASSERT_GE(bytes.size(), 8u);
            EXPECT_TRUE(std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()));
            EXPECT_EQ(kept, bytes);
            cImage32 again;
            // The kept PNG loads on its own through the PNG reader and gives the same pixel.
            EXPECT_TRUE(again.LoadPicture_Stream(kept));
            EXPECT_EQ(PixelAt(again, 2, 1), Gradient(3, 2)[5]);
        } else {
            EXPECT_EQ(bytes, tiff);
            EXPECT_TRUE(kept.empty());
        }
    }
    // A file is handed to GDI+ by its name.
    cImage32 fromFile;
    // The file load succeeds under the same GDI+ condition as the stream load.
    EXPECT_EQ(fromFile.LoadPicture_File(WriteFile(tiff, L"picture.tif")), !testenv::GdiplusHidden());
}

// A JPEG (tests/data/jpeg, made by tools/make-jpeg-fixture.py with Pillow) is read by none of the program's own
// readers: the system picture loader decodes it, on the BMP reader's road, from a file or from bytes, and it
// comes out opaque. JPEG is lossy: each quadrant's centre is within a few levels of its colour.
TEST(LoaderChainTest, JpegComesThroughTheSystemPictureLoader) {
    // A 40 x 24 JPEG whose four quadrants each hold one colour.
    const std::filesystem::path path = testenv::TestData() / L"jpeg" / L"quadrants.jpg";
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable definition, not a
    // function declaration.
    Bytes jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // An empty or truncated read stops the test here, and the file must be larger than 57 bytes.
    ASSERT_GT(jpeg.size(), 57u) << path.string();
    // Each sample point is the centre of a 20 x 12 quadrant: x 10 or 30, y 6 or 18.
    const struct {
        int x, y;
        Bgra colour;
    } quadrants[] = {{10, 6, {30, 30, 220, 255}}, {30, 6, {60, 200, 30, 255}}, {10, 18, {210, 60, 40, 255}},
                     {30, 18, {255, 255, 255, 255}}};
    cImage32 fromBytes, fromFile;
    // Seven zero bytes ahead of the JPEG; a window start of 7 with the default length 0 takes the
    // rest of the array.
    Bytes framed(7 + jpeg.size(), 0);
    std::copy(jpeg.begin(), jpeg.end(), framed.begin() + 7);
    ASSERT_TRUE(fromBytes.LoadPicture_Stream(framed, 0, 0, 7));
    ASSERT_TRUE(fromFile.LoadPicture_File(path.wstring()));
    for (const cImage32* img : {&fromBytes, &fromFile}) {
        ASSERT_EQ(img->Width(), 40);
        ASSERT_EQ(img->Height(), 24);
        EXPECT_EQ(img->ImageType(), imgBitmap);
        // The decoded JPEG has no alpha: Alpha() is false and every sampled pixel has alpha 255.
        EXPECT_FALSE(img->Alpha());
        for (const auto& q : quadrants) {
            const Bgra got = PixelAt(*img, q.x, q.y);
            // A tolerance of 6 levels per channel allows for lossy compression.
            EXPECT_NEAR(got.b, q.colour.b, 6) << q.x << "," << q.y;
            EXPECT_NEAR(got.g, q.colour.g, 6) << q.x << "," << q.y;
            EXPECT_NEAR(got.r, q.colour.r, 6) << q.x << "," << q.y;
            EXPECT_EQ(got.a, 255) << q.x << "," << q.y;
        }
    }
}

TEST(LoaderChainTest, KeptSourceBytes) {
    const Bytes png = fixtures::PngRgba(3, 3, Gradient(3, 3));
    const Bytes gif = GifOfSize(80);
    // Each case holds a reference to png or gif, which outlive the loop.
    struct Case {
        const char* name;
        const Bytes& bytes;
    } files[] = {{"PNG read from the file", png}, {"GIF read into memory", gif}};
    for (const auto& c : files) {
        const std::wstring name = WriteFile(c.bytes, L"kept.bin");
        cImage32 kept, notKept;
        // The fourth argument keeps the file's bytes.
        ASSERT_TRUE(kept.LoadPicture_File(name, 0, 0, true)) << c.name;
        ASSERT_TRUE(notKept.LoadPicture_File(name)) << c.name;
        // out starts non-empty, so the calls below must replace or clear it.
        Bytes out = {1};
        EXPECT_TRUE(kept.GetOrginalFormat(out)) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
        // With nothing kept the call returns false and leaves out empty, not holding the previous
        // case's bytes.
        EXPECT_FALSE(notKept.GetOrginalFormat(out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // An image inside a larger array keeps the whole array.
    Bytes array(13 + png.size() + 5, 0xCC);
    std::copy(png.begin(), png.end(), array.begin() + 13);
    cImage32 img;
    // The window covers exactly the PNG.
    ASSERT_TRUE(img.LoadPicture_Stream(array, 0, 0, 13, static_cast<int32_t>(png.size()), true));
    Bytes out;
    ASSERT_TRUE(img.GetOrginalFormat(out));
    // What is kept is the whole array, filler included, not only the window.
    EXPECT_EQ(out, array);
    // A failed load drops what an earlier one kept.
    Bytes junk(100, 0x01);
    // 100 bytes of 0x01 pass the size floor but no reader takes them; the failed load drops the
    // PNG array kept before.
    EXPECT_FALSE(img.LoadPicture_Stream(junk, 0, 0, 0, 0, true));
    EXPECT_FALSE(img.GetOrginalFormat(out));
}

// Icon entries of distinct colours.
Bgra Colour(int i) { return {static_cast<uint8_t>(40 * i), 90, static_cast<uint8_t>(250 - 40 * i), 255}; }
// Entry i gets Colour(i + 1), so entries are numbered from 1 in the cases below, and each size
// triple is width, height and depth.
Bytes IconOf(const std::vector<std::array<int, 3>>& sizes) {
    std::vector<fixtures::IconEntry> entries;
    for (size_t i = 0; i < sizes.size(); ++i)
        entries.push_back(fixtures::SolidIconEntry(sizes[i][0], sizes[i][1], sizes[i][2], Colour(static_cast<int>(i) + 1)));
    return fixtures::IconFile(1, entries);
}

TEST(LoaderChainTest, IconPreferencesAreMadeValidFirst) {
    // entry is the 1-based index of the entry the load must choose.
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> entries;
        int32_t cx, cy, depth;
        int entry;
    } cases[] = {
        // Taken as they are, 40 bits would prefer entry 1 (score 4 against 12) and -1 bits entry 1 (9 against 33).
        {"depth 40 counts as 32", {{30, 32, 32}, {36, 32, 32}}, 32, 32, 40, 2},
        {"depth -1 counts as 32", {{32, 32, 8}, {32, 32, 32}}, 32, 32, -1, 2},
        {"negative size counts as 0, which is 32", {{16, 16, 32}, {32, 32, 32}}, -16, -16, 32, 2},
        {"wanted size and depth", {{16, 16, 32}, {32, 32, 8}, {32, 32, 32}}, 32, 32, 8, 2},
    };
    for (const auto& c : cases) {
        Bytes bytes = IconOf(c.entries);
        cImage32 img;
        // The wished width and height, a full window, no kept bytes, then the wished depth.
        ASSERT_TRUE(img.LoadPicture_Stream(bytes, c.cx, c.cy, 0, 0, false, c.depth)) << c.name;
        // Pixel (3, 3) lies inside even the 16-pixel entries, and its colour tells which entry was
        // decoded.
        EXPECT_EQ(PixelAt(img, 3, 3), Colour(c.entry)) << c.name;
    }
}

TEST(LoaderChainTest, SourceIconSizesListsTheKeptIconFile) {
    std::vector<fixtures::IconEntry> entries;
    const int depths[] = {1, 4, 8, 16, 24, 32};
    // Six entries of widths 16 to 21 and heights 16 to 26, depths 1 to 32, coloured Colour(0) to
    // Colour(5).
    for (int i = 0; i < 6; ++i) entries.push_back(fixtures::SolidIconEntry(16 + i, 16 + 2 * i, depths[i], Colour(i)));
    std::vector<Bgra> pngPixels(48 * 48, Bgra{1, 2, 3, 255});
    entries.push_back({fixtures::PngRgba(48, 48, pngPixels), 48, 48, 1, 0});
    // A PNG entry 1000 pixels wide: its directory byte holds 1000 & 0xFF (232).
    entries.push_back({fixtures::PngRgba(1000, 2, std::vector<Bgra>(2000, Bgra{1, 2, 3, 255})), 1000 & 0xFF, 2, 1, 0});
    // One 512 wide, stored as 0 (as 256 is), and 300 high, stored as 44.
    entries.push_back({fixtures::PngRgba(512, 300, std::vector<Bgra>(512 * 300, Bgra{1, 2, 3, 255})), 0, 300 & 0xFF, 1, 0});
    // Nine entries in all: six plain ones and three PNG ones.
    Bytes icon = fixtures::IconFile(1, entries);

    cImage32 img;
    // A 48 x 48 wish picks the 48 x 48 PNG entry, so the type is imgIconPNG.
    ASSERT_TRUE(img.LoadPicture_Stream(icon, 48, 48, 0, 0, true));
    EXPECT_EQ(img.ImageType(), imgIconPNG);
    std::vector<std::array<int32_t, 4>> sizes;
    // The kept icon file is listed in directory order, each entry as width, height, depth and a
    // fourth value.
    ASSERT_EQ(img.SourceIconSizes(sizes), 9);
    // For depths 1, 4 and 8 the fourth value is 2 raised to the depth: 2, 16 and 256.
    const int32_t codes[] = {2, 16, 256, 0x00FFFF00, static_cast<int32_t>(0xFF000000u), -1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sizes[i], (std::array<int32_t, 4>{16 + i, 16 + 2 * i, depths[i], codes[i]})) << i;
    // PNG entries report the size from their own header and depth 32: 1000 though the directory
    // byte says 232, 512 though it says 0, 300 though it says 44.
    EXPECT_EQ(sizes[6], (std::array<int32_t, 4>{48, 48, 32, -1}));
    EXPECT_EQ(sizes[7], (std::array<int32_t, 4>{1000, 2, 32, -1}));
    EXPECT_EQ(sizes[8], (std::array<int32_t, 4>{512, 300, 32, -1}));

    // The kept bytes load again at another size.
    ASSERT_TRUE(img.LoadPicture_FromOrignalFormat(16, 16, 1));
    EXPECT_EQ(img.Width(), 16);
    EXPECT_EQ(img.ImageType(), imgIcon);
    // The reload keeps the bytes, so the list still has all nine entries.
    EXPECT_EQ(img.SourceIconSizes(sizes), 9);

    // Without kept bytes: the image's own size; for what is no icon: nothing, the list untouched.
    cImage32 notKept;
    // Not kept; the 21 x 26 wish matches entry 5, which is 16 + 5 wide, 16 + 10 high and 32 bits
    // deep.
    ASSERT_TRUE(notKept.LoadPicture_Stream(icon, 21, 26));
    // Without kept bytes the list shrinks to one entry, the loaded image's own size, with -1 as
    // fourth value.
    ASSERT_EQ(notKept.SourceIconSizes(sizes), 1);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], (std::array<int32_t, 4>{21, 26, 32, -1}));
    Bytes bmp = fixtures::Bmp24(5, 5, Gradient(5, 5));
    cImage32 bitmap;
    // A kept BMP is no icon: 0 is returned and the list keeps its single earlier entry.
    ASSERT_TRUE(bitmap.LoadPicture_Stream(bmp, 0, 0, 0, 0, true));
    EXPECT_EQ(bitmap.SourceIconSizes(sizes), 0);
    EXPECT_EQ(sizes.size(), 1u);
    cImage32 empty;
    // An object that never loaded anything also gives 0.
    EXPECT_EQ(empty.SourceIconSizes(sizes), 0);
}

TEST(LoaderChainTest, ReloadingWithoutKeptBytesChangesNothing) {
    cImage32 img;
    Bytes bmp = fixtures::Bmp24(5, 5, Gradient(5, 5));
    ASSERT_TRUE(img.LoadPicture_Stream(bmp));
    // out starts non-empty, so the failed call is seen to empty it.
    Bytes out = {7};
    EXPECT_FALSE(img.GetOrginalFormat(out));
    EXPECT_TRUE(out.empty());
    // With no kept bytes a reload fails and leaves the loaded 5-pixel bitmap and its type
    // untouched.
    EXPECT_FALSE(img.LoadPicture_FromOrignalFormat());
    EXPECT_EQ(img.Width(), 5);
    EXPECT_EQ(img.ImageType(), imgBitmap);
}

}  // namespace
