/*
 * Tests the platform's resource loaders against a module built from the list that
 * ResourcesTest::Resources returns. They cover raw data looked up by index and type with one
 * language's copy preferred, bitmap pictures that come back as DIB sections, and icon and cursor
 * pictures sized to the system metrics. They also check which packed bitmaps BitmapFromPackedDib
 * turns into sections and which it refuses. Tests on the fixture pass Module() to every loader;
 * ResourceIdTest and PackedDibTest need no module.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Resources.h"
#include "support/image_fixtures.h"
#include "support/resource_module.h"

namespace {

using fixtures::Bytes;
using testenv::TestResource;

// Resource 101 has an English copy and a platform::kResourceLanguage copy with different bytes, so
// a lookup shows which language it prefers; NEUTRAL exists only language-neutral, ONLYENGLISH only
// in English.
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// A packed 32-bit bitmap (header and rows, bottom-up) of 2 x 2 pixels with the given first pixel.
Bytes PackedDib32(uint32_t firstPixel) {
    // The header plus four 4-byte pixels makes a 2 x 2 image whose rows need no padding; because
    // rows are stored bottom-up, the first pixel put here is the first four bytes a section's
    // bmBits points at.
    Bytes dib = fixtures::DibHeader(2, 2, 32);
    fixtures::PutU32(dib, firstPixel);
    // The other three pixels are 0x80102030, 0x80102031 and 0x80102032, so none equals a first
    // pixel the tests look for.
    for (int i = 0; i < 3; ++i) fixtures::PutU32(dib, 0x80102030u + i);
    return dib;
}

class ResourcesTest : public testenv::ResourceModuleTest<ResourcesTest> {
public:
    static std::vector<TestResource> Resources() {
        // Type 2 is RT_BITMAP and 10 is RT_RCDATA; BROKEN is 30 bytes of 1, which cannot pass as a
        // bitmap, and only 101 exists twice.
        std::vector<TestResource> resources = {
            {L"BLOB", MAKEINTRESOURCEW(101), kEnglish, {1, 0, 3, 3}},
            {L"BLOB", MAKEINTRESOURCEW(101), platform::kResourceLanguage, {2, 0, 5, 2}},
            {L"BLOB", L"ONLYENGLISH", kEnglish, {3, 3, 3}},
            {L"BLOB", L"NEUTRAL", kNeutral, {4}},
            {MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(7), platform::kResourceLanguage, {7, 7}},
            {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(20), platform::kResourceLanguage, PackedDib32(0xFF0000FFu)},
            {MAKEINTRESOURCEW(2), L"BROKEN", platform::kResourceLanguage, Bytes(30, 1)},
        };
        // Three 4-bit icon images of 16, 32 and 48 pixels share one 16-entry palette; each fills
        // every pixel with palette index size / 16, so 1, 2 and 3.
        const auto palette = fixtures::Palette(16);
        std::vector<Bytes> images;
        std::vector<std::pair<int, int>> sizes;
        for (int size : {16, 32, 48}) {
            images.push_back(fixtures::IconBitmapData(size, size, 4, palette, std::vector<uint32_t>(size * size, size / 16), {}));
            sizes.emplace_back(size, size);
        }
        // The same three images form an icon group at 30 (first argument true) and a cursor group
        // named POINTER (false), which the icon and cursor test loads.
        for (const auto& r : testenv::IconGroupResources(true, MAKEINTRESOURCEW(30), 300, platform::kResourceLanguage, images, sizes))
            resources.push_back(r);
        for (const auto& r : testenv::IconGroupResources(false, L"POINTER", 400, platform::kResourceLanguage, images, sizes))
            resources.push_back(r);
        return resources;
    }
};

TEST(ResourceIdTest, NamesTheResourceCallsTake) {
    // Numbers become integer resource names; 0, 70000 (above 16 bits) and -3 give no name, nor
    // does an empty text, while text ids keep their string.
    EXPECT_EQ(platform::ResourceId(101).name(), MAKEINTRESOURCEW(101));
    EXPECT_EQ(platform::ResourceId(0).name(), nullptr);
    EXPECT_EQ(platform::ResourceId(70000).name(), nullptr);
    EXPECT_EQ(platform::ResourceId(-3).name(), nullptr);
    EXPECT_EQ(platform::ResourceId(L"").name(), nullptr);
    EXPECT_STREQ(platform::ResourceId(L"PNG").name(), L"PNG");
    // isText follows how the id was made: text "7" is text even though it reads as a number.
    EXPECT_TRUE(platform::ResourceId(L"7").isText());
    EXPECT_FALSE(platform::ResourceId(7).isText());
}

// Each case names the index first and the type second, the reverse of the resource list's order.
TEST_F(ResourcesTest, RawDataInTheProgramsLanguageFirst) {
    ASSERT_NE(Module(), nullptr);
    struct Case {
        const char* name;
        platform::ResourceId index, type;
        Bytes expected;
    } cases[] = {
        {"Chinese copy over the English one", 101, L"BLOB", {2, 0, 5, 2}},
        {"only an English copy", L"ONLYENGLISH", L"BLOB", {3, 3, 3}},
        {"language-neutral copy", L"NEUTRAL", L"BLOB", {4}},
        {"numbered type", 7, 10, {7, 7}},
        {"index as a text with #", L"#7", 10, {7, 7}},
    };
    for (const auto& c : cases) {
        Bytes data;
        ASSERT_TRUE(platform::LoadResData(c.index, c.type, data, Module())) << c.name;
        EXPECT_EQ(data, c.expected) << c.name;
    }
    // A failed lookup must leave the output as it was, so the final comparison sees {9, 9}.
    Bytes untouched = {9, 9};
    EXPECT_FALSE(platform::LoadResData(102, L"BLOB", untouched, Module()));
    EXPECT_FALSE(platform::LoadResData(101, L"NOSUCHTYPE", untouched, Module()));
    // Without a module argument the lookup goes to the running test program, which holds none of
    // these resources.
    EXPECT_FALSE(platform::LoadResData(101, L"BLOB", untouched));  // the test program has no such resource
    EXPECT_EQ(untouched, (Bytes{9, 9}));
}

TEST_F(ResourcesTest, BitmapPictureOverASection) {
    ASSERT_NE(Module(), nullptr);
    win::ComPtr<IPicture> picture = platform::LoadResPicture(20, platform::vbResBitmap, Module());
    ASSERT_TRUE(picture);
    SHORT type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section, so a full-size result shows the
    // picture wraps a section rather than a device-dependent bitmap.
    ASSERT_EQ(GetObjectW(LongToHandle(static_cast<LONG>(handle)), sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    uint32_t first;
    std::memcpy(&first, section.dsBm.bmBits, 4);
    EXPECT_EQ(first, 0xFF0000FFu);
    // The failures are a body that is no bitmap, an absent id 21, and kind 3, which is neither
    // platform::vbResBitmap nor the icon and cursor kinds.
    EXPECT_FALSE(platform::LoadResPicture(L"BROKEN", platform::vbResBitmap, Module()));
    EXPECT_FALSE(platform::LoadResPicture(21, platform::vbResBitmap, Module()));
    EXPECT_FALSE(platform::LoadResPicture(20, 3, Module()));
}

TEST_F(ResourcesTest, IconAndCursorPicturesAtTheSystemSize) {
    ASSERT_NE(Module(), nullptr);
    struct Case {
        const char* name;
        platform::ResourceId index;
        int32_t kind;
        int metric;
    } cases[] = {{"icon", 30, platform::vbResIcon, SM_CXICON}, {"cursor", L"POINTER", platform::vbResCursor, SM_CXCURSOR}};
    for (const auto& c : cases) {
        win::ComPtr<IPicture> picture = platform::LoadResPicture(c.index, c.kind, Module());
        ASSERT_TRUE(picture) << c.name;
        SHORT type = 0;
        picture->get_Type(&type);
        EXPECT_EQ(type, PICTYPE_ICON) << c.name;
        OLE_HANDLE handle = 0;
        picture->get_Handle(&handle);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(static_cast<HICON>(LongToHandle(static_cast<LONG>(handle))), &info)) << c.name;
        BITMAP bm{};
        // A monochrome image has no colour bitmap, only the mask, so the width is read from
        // whichever exists.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bm), &bm);
        // Among the 16, 32 and 48 pixel images, the picture must have the system's icon or cursor
        // width.
        EXPECT_EQ(bm.bmWidth, GetSystemMetrics(c.metric)) << c.name;
        EXPECT_EQ(info.fIcon != FALSE, c.kind == platform::vbResIcon) << c.name;
        // GetIconInfo hands the caller its own bitmaps, which must be deleted.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    EXPECT_FALSE(platform::LoadResPicture(31, platform::vbResIcon, Module()));
}

TEST(PackedDibTest, OnlyWholeBitmapsBecomeSections) {
    const Bytes good = PackedDib32(0x11223344u);
    {
        win::UniqueBitmap bitmap(platform::BitmapFromPackedDib(good));
        ASSERT_TRUE(bitmap);
        DIBSECTION section{};
        GetObjectW(bitmap.get(), sizeof(section), &section);
        uint32_t first;
        std::memcpy(&first, section.dsBm.bmBits, 4);
        EXPECT_EQ(first, 0x11223344u);
    }
    // Each case writes bytes little-endian at an offset into the 40-byte header (0 size, 4 width,
    // 8 height, 12 planes, 14 depth, 16 compression, 32 colours used), then drops cut bytes from
    // the end.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
        size_t cut;
    } cases[] = {
        {"rows cut short", 0, 40, 4, 1},
        {"header size past the data", 0, 4000, 4, 0},
        {"header size too small", 0, 12, 4, 0},
        {"width 0", 4, 0, 4, 0},
        {"height 0", 8, 0, 4, 0},
        {"two planes", 12, 2, 2, 0},
        {"odd depth", 14, 7, 2, 0},
        {"run-length compression", 16, BI_RLE8, 4, 0},
        {"palette larger than the depth allows", 32, 300, 4, 0},
        {"huge height", 8, 0x7FFFFFFF, 4, 0},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        fixtures::PutLE(bytes, c.at, c.value, c.bytes);
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(platform::BitmapFromPackedDib(bytes), nullptr) << c.name;
    }
    EXPECT_EQ(platform::BitmapFromPackedDib({}), nullptr);
}

TEST(PackedDibTest, PalettesAndColourMasksAreTakenAlong) {
    // 8 bits with a 2-entry palette: index 1 is green.
    Bytes dib = fixtures::DibHeader(1, 1, 8, BI_RGB, 2);
    // Palette entries are blue, green, red, reserved: entry 0 is red and entry 1 green; the one
    // pixel is index 1, padded to a 4-byte row.
    dib.insert(dib.end(), {0, 0, 255, 0, 0, 255, 0, 0, 1, 0, 0, 0});
    win::UniqueBitmap bitmap(platform::BitmapFromPackedDib(dib));
    ASSERT_TRUE(bitmap);
    win::UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
    win::SelectScope select(dc.get(), bitmap.get());
    EXPECT_EQ(GetPixel(dc.get(), 0, 0), RGB(0, 255, 0));

    // 32 bits with colour masks after a 40-byte header: red in the low byte.
    Bytes masked = fixtures::DibHeader(1, 1, 32, BI_BITFIELDS);
    // Red, green and blue masks of 0xFF, 0xFF00 and 0xFF0000, then the pixel 0x80, which these
    // masks read as red 128.
    fixtures::PutU32(masked, 0x000000FF);
    fixtures::PutU32(masked, 0x0000FF00);
    fixtures::PutU32(masked, 0x00FF0000);
    fixtures::PutU32(masked, 0x00000080);
    win::UniqueBitmap maskedBitmap(platform::BitmapFromPackedDib(masked));
    ASSERT_TRUE(maskedBitmap);
    win::UniqueMemoryDC dc2(CreateCompatibleDC(nullptr));
    win::SelectScope select2(dc2.get(), maskedBitmap.get());
    EXPECT_EQ(GetPixel(dc2.get(), 0, 0), RGB(128, 0, 0));
}

}  // namespace
