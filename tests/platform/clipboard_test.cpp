/*
 * Tests how the clipboard reader turns the clipboard's content into a picture: nothing or text
 * gives none, a packed 32-bit bitmap keeps its pixel bytes, alpha included, a bitmap handle comes
 * back with its size, and both metafile kinds give a metafile picture. Each test holds a
 * ClipboardTurn for its whole run and fills the clipboard through SetClipboard before it reads.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Clipboard.h"
#include "support/clipboard_helper.h"
#include "support/image_fixtures.h"

namespace {

SHORT PictureType(IPicture* picture) {
    // Starts at -1, no picture type, so a failed get_Type shows as a mismatch instead of passing
    // by chance.
    SHORT type = -1;
    picture->get_Type(&type);
    return type;
}

// A packed 2 x 1 32-bit bitmap: a half-transparent pixel and an opaque one.
fixtures::Bytes PackedDib() {
    fixtures::Bytes dib = fixtures::DibHeader(2, 1, 32);
    fixtures::PutU32(dib, 0x80402010u);
    fixtures::PutU32(dib, 0xFF00FF00u);
    return dib;
}

TEST(ClipboardTest, NothingOrTextGivesNoPicture) {
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({}));
    EXPECT_FALSE(platform::ClipboardGetFormat(CF_BITMAP));
    EXPECT_FALSE(platform::ClipboardGetPicture());
    // sizeof includes the terminating null, so the global copy holds the character and its
    // terminator.
    const wchar_t text[] = L"字";
    ASSERT_TRUE(testenv::SetClipboard({{CF_UNICODETEXT, testenv::GlobalCopy(text, sizeof(text))}}));
    EXPECT_TRUE(platform::ClipboardGetFormat(CF_UNICODETEXT));
    EXPECT_FALSE(platform::ClipboardGetPicture());
}

TEST(ClipboardTest, DeviceIndependentBitmapKeepsItsAlpha) {
    testenv::ClipboardTurn turn;
    const fixtures::Bytes dib = PackedDib();
    ASSERT_TRUE(testenv::SetClipboard({{CF_DIB, testenv::GlobalCopy(dib.data(), dib.size())}}));
    EXPECT_TRUE(platform::ClipboardGetFormat(CF_DIB));
    win::ComPtr<IPicture> picture = platform::ClipboardGetPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(PictureType(picture.get()), PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    BITMAP bm{};
    // OLE_HANDLE is 32 bits wide; LongToHandle sign-extends it back to a GDI handle, and
    // GetObjectW fails unless that handle is a bitmap.
    ASSERT_TRUE(GetObjectW(LongToHandle(static_cast<LONG>(handle)), sizeof(bm), &bm));
    // bmBits is set only for a DIB section, so the two words read below are the picture's own
    // pixels, high alpha bytes 0x80 and 0xFF included.
    ASSERT_NE(bm.bmBits, nullptr);
    uint32_t pixels[2];
    std::memcpy(pixels, bm.bmBits, sizeof(pixels));
    EXPECT_EQ(pixels[0], 0x80402010u);
    EXPECT_EQ(pixels[1], 0xFF00FF00u);
}

TEST(ClipboardTest, BitmapHandleIsCopied) {
    testenv::ClipboardTurn turn;
    win::WindowDC screen;
    HBITMAP bitmap = CreateCompatibleBitmap(screen.get(), 3, 2);
    ASSERT_TRUE(testenv::SetClipboard({{CF_BITMAP, bitmap}}));
    win::ComPtr<IPicture> picture = platform::ClipboardGetPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(PictureType(picture.get()), PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    picture->get_Handle(&handle);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(LongToHandle(static_cast<LONG>(handle)), sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
}

TEST(ClipboardTest, MetafilesOfBothKinds) {
    testenv::ClipboardTurn turn;
    // An enhanced metafile's frame is in hundredths of a millimetre.
    RECT frame{0, 0, 1000, 500};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 2, 2, 10, 10);
    ASSERT_TRUE(testenv::SetClipboard({{CF_ENHMETAFILE, CloseEnhMetaFile(dc)}}));
    win::ComPtr<IPicture> enhanced = platform::ClipboardGetPicture();
    ASSERT_TRUE(enhanced);
    EXPECT_EQ(PictureType(enhanced.get()), PICTYPE_ENHMETAFILE);

    HDC wmf = CreateMetaFileW(nullptr);
    Rectangle(wmf, 0, 0, 10, 10);
    // With MM_ANISOTROPIC the extents are in hundredths of a millimetre, so a plain metafile
    // picture reports a width of 1200.
    METAFILEPICT info{MM_ANISOTROPIC, 1200, 700, CloseMetaFile(wmf)};
    // Only the metafile picture: the enhanced form the system may make from it comes second.
    ASSERT_TRUE(testenv::SetClipboard({{CF_METAFILEPICT, testenv::GlobalCopy(&info, sizeof(info))}}));
    win::ComPtr<IPicture> plain = platform::ClipboardGetPicture();
    ASSERT_TRUE(plain);
    const SHORT type = PictureType(plain.get());
    EXPECT_TRUE(type == PICTYPE_ENHMETAFILE || type == PICTYPE_METAFILE) << type;
    if (type == PICTYPE_METAFILE) {
        OLE_XSIZE_HIMETRIC width = 0;
        plain->get_Width(&width);
        EXPECT_EQ(width, 1200);
    }
}

}  // namespace
