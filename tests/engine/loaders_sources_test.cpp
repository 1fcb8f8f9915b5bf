/*
 * Tests loading pictures into cImage32 from resources in a test module, from GDI handles, from OLE
 * picture objects and from the clipboard. Fixtures build PNG, BMP and icon bytes;
 * ResourceModuleTest provides Module(), built from the list that Resources() returns. Pixels are
 * compared, through ExpectPremultiplied, against straight BGRA values premultiplied by
 * fixtures::Premultiplied. Failed resource and clipboard loads leave the previous image as it was,
 * while failed handle and picture-object loads leave no image at all.
 */
#include <gtest/gtest.h>
#include <olectl.h>

#include <array>
#include <cstring>
#include <vector>

#include "engine/cImage32.h"
#include "support/clipboard_helper.h"
#include "support/image_fixtures.h"
#include "support/resource_module.h"

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using fixtures::PixelAt;

// Resource 101 exists in both languages with different sizes, so the loaded width shows which copy
// was taken.
constexpr LANGID kChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::vector<Bgra> Straight(int w, int h) {
    std::vector<Bgra> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.push_back({static_cast<uint8_t>(200 - i), static_cast<uint8_t>(20 + 5 * i), 150, static_cast<uint8_t>(i % 2 ? 255 : 100)});
    return pixels;
}

// The same colours fully opaque (what a PNG decoder premultiplies with its own rounding stays out of the test).
std::vector<Bgra> Opaque(int w, int h) {
    std::vector<Bgra> pixels = Straight(w, h);
    for (Bgra& p : pixels) p.a = 255;
    return pixels;
}

// A packed DIB (a bitmap resource's or the clipboard's layout) from a 32-bit BMP file.
Bytes PackedDib(const Bytes& bmpFile) { return Bytes(bmpFile.begin() + 14, bmpFile.end()); }

void ExpectPremultiplied(const cImage32& img, int w, int h, const std::vector<Bgra>& straight, const char* name) {
    ASSERT_NE(img.Handle(), nullptr) << name;
    ASSERT_EQ(img.Width(), w) << name;
    ASSERT_EQ(img.Height(), h) << name;
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(PixelAt(img, i % w, i / w), fixtures::Premultiplied(straight[i])) << name << " pixel " << i;
}

// ---- resources ----

class ResourceLoaderTest : public testenv::ResourceModuleTest<ResourceLoaderTest> {
public:
    static std::vector<testenv::TestResource> Resources() {
        const auto palette = fixtures::Palette(16);
        std::vector<testenv::TestResource> resources = {
            {L"PNG", MAKEINTRESOURCEW(101), kChinese, fixtures::PngRgba(5, 4, Opaque(5, 4))},
            {L"PNG", MAKEINTRESOURCEW(101), kEnglish, fixtures::PngRgba(2, 2, Straight(2, 2))},
            {L"PNG", L"SHORT", kChinese, Bytes(30, 7)},
            {L"ICONS", MAKEINTRESOURCEW(5), kChinese,
             fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, {1, 2, 3, 255}),
                                    fixtures::SolidIconEntry(32, 32, 32, {4, 5, 6, 255})})},
            {MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(7), kChinese, PackedDib(fixtures::Bmp32(3, 2, Straight(3, 2)))},
        };
        // One 32x32, 4-bit palette image with all 1024 pixels set to index 9 and an empty mask
        // list; it serves both group 9 (read as an icon) and group 10 (read as a cursor).
        std::vector<Bytes> images = {fixtures::IconBitmapData(32, 32, 4, palette, std::vector<uint32_t>(1024, 9), {})};
        for (const auto& r : testenv::IconGroupResources(true, MAKEINTRESOURCEW(9), 90, kChinese, images, {{32, 32}}))
            resources.push_back(r);
        for (const auto& r : testenv::IconGroupResources(false, MAKEINTRESOURCEW(10), 100, kChinese, images, {{32, 32}}))
            resources.push_back(r);
        return resources;
    }
};

TEST_F(ResourceLoaderTest, RawDataGoesThroughTheChainAndIsNeverKept) {
    ASSERT_NE(Module(), nullptr);
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_Resource(101, L"PNG", Module()));
    ExpectPremultiplied(img, 5, 4, Opaque(5, 4), "Chinese copy");
    EXPECT_EQ(img.ImageType(), imgPNG);
    Bytes kept;
    // Bytes loaded from a resource are not kept in their original format.
    EXPECT_FALSE(img.GetOrginalFormat(kept));

    // Icon preferences reach the icon reader.
    ASSERT_TRUE(img.LoadPicture_Resource(5, L"ICONS", Module(), 16, 16));
    EXPECT_EQ(img.Width(), 16);
    ASSERT_TRUE(img.LoadPicture_Resource(5, L"ICONS", Module(), 32, 32));
    EXPECT_EQ(img.Width(), 32);
    std::vector<std::array<int32_t, 4>> sizes;
    EXPECT_EQ(img.SourceIconSizes(sizes), 1);
}

TEST_F(ResourceLoaderTest, UnreadableOrUnusableResourcesLeaveTheImage) {
    ASSERT_NE(Module(), nullptr);
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_Resource(101, L"PNG", Module()));
    struct Case {
        const char* name;
        // A ResourceId takes either a number or a string, as the cases mix both.
        platform::ResourceId index, section;
    } cases[] = {
        {"no such resource", 102, L"PNG"},
        {"no such type", 101, L"JPEG"},
        {"too short to be an image", L"SHORT", L"PNG"},
        {"no such picture", 8, 0},
        {"no such picture kind", 7, 5},
    };
    // Every failure keeps the earlier 5-wide PNG image and its type.
    for (const auto& c : cases) {
        EXPECT_FALSE(img.LoadPicture_Resource(c.index, c.section, Module())) << c.name;
        EXPECT_EQ(img.Width(), 5) << c.name;
        EXPECT_EQ(img.ImageType(), imgPNG) << c.name;
    }
    // The program's own resources hold none of these.
    EXPECT_FALSE(img.LoadPicture_Resource(101, L"PNG"));
    EXPECT_EQ(img.Width(), 5);
}

TEST_F(ResourceLoaderTest, ResourcePicturesOfEachKind) {
    ASSERT_NE(Module(), nullptr);
    cImage32 bitmap;
    // A 32-bit bitmap resource is read with its alpha, premultiplied, and typed imgBitmapAlpha.
    ASSERT_TRUE(bitmap.LoadPicture_Resource(7, platform::vbResBitmap, Module()));
    ExpectPremultiplied(bitmap, 3, 2, Straight(3, 2), "bitmap");
    EXPECT_EQ(bitmap.ImageType(), imgBitmapAlpha);

    const auto palette = fixtures::Palette(16);
    // Palette entry 9, made opaque, is the colour every icon and cursor pixel is expected to have.
    const Bgra expected{palette[9].b, palette[9].g, palette[9].r, 255};
    struct Case {
        const char* name;
        int32_t index, kind, type;
    } cases[] = {{"icon", 9, platform::vbResIcon, imgIcon}, {"cursor", 10, platform::vbResCursor, imgCursor}};
    for (const auto& c : cases) {
        cImage32 img;
        ASSERT_TRUE(img.LoadPicture_Resource(c.index, c.kind, Module())) << c.name;
        EXPECT_EQ(img.ImageType(), c.type) << c.name;
        EXPECT_EQ(PixelAt(img, 1, 1), expected) << c.name;
        Bytes kept;
        EXPECT_FALSE(img.GetOrginalFormat(kept)) << c.name;
    }
}

// ---- picture objects and handles ----

HBITMAP Section(int w, int h, const std::vector<Bgra>& pixels) {
    BITMAPINFO info{};
    // A negative biHeight makes a top-down section, so the vector's first pixels form the top row.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, pixels.data(), pixels.size() * 4);
    return bitmap;
}

HICON Icon(bool icon, int w, int h, uint32_t color) {
    std::vector<Bgra> pixels(size_t(w) * h, Bgra{static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                                                 static_cast<uint8_t>(color >> 16), 0});
    win::UniqueBitmap colorBitmap(Section(w, h, pixels));
    // Mask rows are padded to 16 bits, so an 8-wide mask uses 2 bytes per row; 0x80 sets the first
    // bit of the top row, marking the top-left pixel transparent.
    std::vector<uint8_t> maskBits(size_t((w + 15) / 16 * 2) * h, 0);
    maskBits[0] = 0x80;  // the top-left pixel is transparent
    win::UniqueBitmap mask(CreateBitmap(w, h, 1, 1, maskBits.data()));
    // fIcon chooses between an icon and a cursor, and the hotspot is (0, 0).
    ICONINFO info{icon ? TRUE : FALSE, 0, 0, mask.get(), colorBitmap.get()};
    return CreateIconIndirect(&info);
}

HENHMETAFILE Metafile() {
    RECT frame{0, 0, 635, 635};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    win::UniqueBrush brush(CreateSolidBrush(RGB(10, 200, 30)));
    RECT square{6, 6, 18, 18};
    FillRect(dc, &square, brush.get());
    return CloseEnhMetaFile(dc);
}

TEST(HandleLoaderTest, HandlesOfEveryKind) {
    const std::vector<Bgra> pixels = Straight(4, 3);
    {
        win::UniqueBitmap section(Section(4, 3, pixels));
        cImage32 img;
        ASSERT_TRUE(img.LoadPicture_ByHandle(section.get()));
        ExpectPremultiplied(img, 4, 3, pixels, "DIB section");
        EXPECT_EQ(img.ImageType(), imgBitmapAlpha);
    }
    {
        win::WindowDC screen;
        // A device-dependent bitmap has no alpha: it loads as imgBitmap, opaque, and a fresh one
        // is black.
        win::UniqueBitmap device(CreateCompatibleBitmap(screen.get(), 6, 5));
        cImage32 img;
        ASSERT_TRUE(img.LoadPicture_ByHandle(device.get()));
        EXPECT_EQ(img.Width(), 6);
        EXPECT_EQ(img.ImageType(), imgBitmap);
        EXPECT_EQ(PixelAt(img, 2, 2), (Bgra{0, 0, 0, 255}));
    }
    for (bool icon : {true, false}) {
        HICON handle = Icon(icon, 8, 8, 0x00336699);
        cImage32 img;
        ASSERT_TRUE(img.LoadPicture_ByHandle(handle)) << icon;
        EXPECT_EQ(img.ImageType(), icon ? imgIcon : imgCursor);
        EXPECT_EQ(PixelAt(img, 0, 0), (Bgra{0, 0, 0, 0}));
        // The colour 0x00336699 splits into blue 0x99, green 0x66 and red 0x33.
        EXPECT_EQ(PixelAt(img, 5, 5), (Bgra{0x99, 0x66, 0x33, 255}));
        ICONINFO info{};
        EXPECT_TRUE(GetIconInfo(handle, &info));  // the handle stays the caller's
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(handle);
    }
    {
        // An enhanced metafile passes to the picture object, which converts and then deletes it.
        HENHMETAFILE emf = Metafile();
        cImage32 img;
        ASSERT_TRUE(img.LoadPicture_ByHandle(emf));
        EXPECT_EQ(img.ImageType(), imgEnhMetafile);
        EXPECT_TRUE(img.Alpha());
        EXPECT_EQ(PixelAt(img, 0, 0), (Bgra{0, 0, 0, 0}));
        // The green fill RGB(10, 200, 30) reads back as blue 30, green 200, red 10 at the image's
        // centre.
        EXPECT_EQ(PixelAt(img, img.Width() / 2, img.Height() / 2), (Bgra{30, 200, 10, 255}));
        // GetObjectType returning 0 confirms the metafile handle was deleted.
        EXPECT_EQ(GetObjectType(emf), 0u);
    }
    {
        // A plain metafile carries no size: no image, and the handle is gone all the same.
        HDC dc = CreateMetaFileW(nullptr);
        Rectangle(dc, 0, 0, 5, 5);
        HMETAFILE wmf = CloseMetaFile(dc);
        cImage32 img;
        ASSERT_TRUE(img.InitializeDIB(2, 2));
        // The failed load still empties the existing 2x2 image.
        EXPECT_FALSE(img.LoadPicture_ByHandle(wmf));
        EXPECT_EQ(img.Handle(), nullptr);
        EXPECT_EQ(GetObjectType(wmf), 0u);
    }
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    // Null and handles that are not pictures, such as a brush, are refused, and the image is
    // emptied.
    EXPECT_FALSE(img.LoadPicture_ByHandle(nullptr));
    EXPECT_EQ(img.ImageType(), imgNone);
    win::UniqueBrush brush(CreateSolidBrush(0));
    EXPECT_FALSE(img.LoadPicture_ByHandle(brush.get()));
}

TEST(HandleLoaderTest, PictureObjectsOfEveryType) {
    struct Case {
        const char* name;
        PICTDESC desc;
        int32_t type;
    };
    std::vector<Case> cases;
    PICTDESC bitmap{sizeof(PICTDESC), PICTYPE_BITMAP, {}};
    bitmap.bmp.hbitmap = Section(4, 3, Straight(4, 3));
    cases.push_back({"bitmap", bitmap, imgBitmapAlpha});
    PICTDESC icon{sizeof(PICTDESC), PICTYPE_ICON, {}};
    icon.icon.hicon = Icon(true, 8, 8, 0x00112233);
    cases.push_back({"icon", icon, imgIcon});
    PICTDESC emf{sizeof(PICTDESC), PICTYPE_ENHMETAFILE, {}};
    emf.emf.hemf = Metafile();
    cases.push_back({"enhanced metafile", emf, imgEnhMetafile});
    for (auto& c : cases) {
        win::ComPtr<IPicture> picture;
        // fOwn TRUE gives the picture object ownership of the handle it wraps.
        ASSERT_EQ(OleCreatePictureIndirect(&c.desc, IID_IPicture, TRUE, picture.put_void()), S_OK) << c.name;
        cImage32 img;
        EXPECT_TRUE(img.LoadPicture_StdPicture(picture.get())) << c.name;
        EXPECT_EQ(img.ImageType(), c.type) << c.name;
    }
    PICTDESC none{sizeof(PICTDESC), PICTYPE_NONE, {}};
    win::ComPtr<IPicture> empty;
    ASSERT_EQ(OleCreatePictureIndirect(&none, IID_IPicture, TRUE, empty.put_void()), S_OK);
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    // An empty picture object empties the image, and a null pointer is refused.
    EXPECT_FALSE(img.LoadPicture_StdPicture(empty.get()));
    EXPECT_EQ(img.ImageType(), imgNone);
    EXPECT_FALSE(img.LoadPicture_StdPicture(nullptr));
}

// ---- clipboard ----

TEST(ClipboardLoaderTest, PicturesFromTheClipboard) {
    testenv::ClipboardTurn turn;
    const std::vector<Bgra> pixels = Straight(3, 2);
    const Bytes dib = PackedDib(fixtures::Bmp32(3, 2, pixels));
    // CF_DIB takes the packed layout, so the BMP file header is stripped first.
    ASSERT_TRUE(testenv::SetClipboard({{CF_DIB, testenv::GlobalCopy(dib.data(), dib.size())}}));
    cImage32 img;
    ASSERT_TRUE(img.LoadPicture_ClipBoard());
    ExpectPremultiplied(img, 3, 2, pixels, "device-independent bitmap");

    // The clipboard takes the enhanced metafile handle directly.
    ASSERT_TRUE(testenv::SetClipboard({{CF_ENHMETAFILE, Metafile()}}));
    ASSERT_TRUE(img.LoadPicture_ClipBoard());
    EXPECT_EQ(img.ImageType(), imgEnhMetafile);
    EXPECT_EQ(PixelAt(img, img.Width() / 2, img.Height() / 2), (Bgra{30, 200, 10, 255}));

    // Text only, or nothing: false, and the image stays.
    const wchar_t text[] = L"not a picture";
    ASSERT_TRUE(testenv::SetClipboard({{CF_UNICODETEXT, testenv::GlobalCopy(text, sizeof(text))}}));
    // Text is not a picture, so the load fails and the metafile image stays.
    EXPECT_FALSE(img.LoadPicture_ClipBoard());
    EXPECT_EQ(img.ImageType(), imgEnhMetafile);
    ASSERT_TRUE(testenv::SetClipboard({}));
    EXPECT_FALSE(img.LoadPicture_ClipBoard());
    // An empty clipboard also fails without touching the current image.
    EXPECT_NE(img.Handle(), nullptr);
}

}  // namespace
