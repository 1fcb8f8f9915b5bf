/*
 * Tests cImage32's core: capability rules derived from a SystemVersion, defaults of a new object,
 * InitializeDIB's size checks, reuse of small sections, erasing and destroying, and device-context
 * selection through LoadDIBinDC and ManageOwnDC. Sections are 32-bit and bottom-up, with scanWidth
 * equal to 4 * width. testenv reports whether GDI+ or zlib is hidden, so the expected defaults
 * follow the environment the test runs in. AllZero checks every byte of scanWidth * Height.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/test_env.h"

namespace {

bool AllZero(const cImage32& img) {
    const uint8_t* p = img.BitsPointer();
    // A 32-bit row has no padding, so this count covers exactly the pixel bytes.
    const size_t n = static_cast<size_t>(img.scanWidth()) * img.Height();
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

TEST(SystemVersionTest, CapabilityRulesByVersion) {
    struct Case {
        const char* name;
        SystemVersion version;
        uint32_t caps;
    } cases[] = {
        {"Windows 95", {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0}, capNoGDIplus},
        {"Windows 98", {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0}, capAlphaBlendUsable | capWin98ME},
        {"Windows ME", {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0}, capAlphaBlendUsable | capWin98ME},
        {"NT 4 SP5", {VER_PLATFORM_WIN32_NT, 4, 0, 5}, capNoGDIplus},
        {"NT 4 SP6", {VER_PLATFORM_WIN32_NT, 4, 0, 6}, 0},
        {"Windows 2000", {VER_PLATFORM_WIN32_NT, 5, 0, 0}, capAlphaBlendUsable | capAlphaBlendInUse},
        {"Windows 10", {VER_PLATFORM_WIN32_NT, 10, 0, 0}, capAlphaBlendUsable | capAlphaBlendInUse},
        {"version unknown", {0, 0, 0, 0}, capNoGDIplus},
    };
    // The table shows the rules: Windows 95 and NT 4 before SP6 cannot use GDI+; 98 and ME have
    // AlphaBlend usable but not in use; NT 5 and later have it usable and in use; an all-zero
    // version is treated like a system without GDI+.
    for (const auto& c : cases) EXPECT_EQ(c.version.Capabilities(), c.caps) << c.name;
}

TEST(Image32Test, NewObjectDefaultsFollowTheSystem) {
    cImage32 img;
    EXPECT_EQ(img.Handle(), nullptr);
    EXPECT_EQ(img.ImageType(), imgBlank);
    EXPECT_FALSE(img.Alpha());
    EXPECT_FALSE(img.ManageOwnDC());
    EXPECT_EQ(img.gdiToken(), 0u);
    // Wine reports a Windows NT version above 4: AlphaBlend is usable and in use.
    EXPECT_TRUE(img.isAlphaBlendFriendly());
    // GDI+ and high-quality interpolation start on unless the environment hides GDI+.
    EXPECT_EQ(img.isGDIplusEnabled(), !testenv::GdiplusHidden());
    EXPECT_EQ(img.HighQualityInterpolation(), !testenv::GdiplusHidden());
    EXPECT_EQ(img.isZlibEnabled(), !testenv::ZlibHidden());
}

TEST(Image32Test, AlphaBlendFriendlyDependsOnUsability) {
    // On Windows 98 AlphaBlend is usable but not in use, so the flag starts off and the setter
    // turns it on and off freely.
    cImage32 win98({VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0});
    EXPECT_FALSE(win98.isAlphaBlendFriendly());
    win98.isAlphaBlendFriendly(true);
    EXPECT_TRUE(win98.isAlphaBlendFriendly());
    win98.isAlphaBlendFriendly(false);
    EXPECT_FALSE(win98.isAlphaBlendFriendly());

    cImage32 win95({VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0});
    // Where AlphaBlend is not usable, the setter asking for true has no effect.
    win95.isAlphaBlendFriendly(true);
    EXPECT_FALSE(win95.isAlphaBlendFriendly());
    cImage32 nt4({VER_PLATFORM_WIN32_NT, 4, 0, 6});
    nt4.isAlphaBlendFriendly(true);
    EXPECT_FALSE(nt4.isAlphaBlendFriendly());
}

TEST(Image32Test, GdiplusUseFollowsProbeAndSystem) {
    cImage32 img;
    img.isGDIplusEnabled(false);
    EXPECT_FALSE(img.isGDIplusEnabled());
    img.isGDIplusEnabled(true);
    // Asking for GDI+ only takes effect when it is actually available.
    EXPECT_EQ(img.isGDIplusEnabled(), !testenv::GdiplusHidden());

    // A system that cannot run GDI+ never turns it on, and starts without high-quality interpolation.
    cImage32 win95({VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0});
    EXPECT_FALSE(win95.isGDIplusEnabled());
    EXPECT_FALSE(win95.HighQualityInterpolation());
    win95.isGDIplusEnabled(true);
    EXPECT_FALSE(win95.isGDIplusEnabled());
    // The capability bits agree with the getter: capGDIplusInUse stays clear.
    EXPECT_EQ(win95.capabilities() & capGDIplusInUse, 0u);
}

TEST(Image32Test, InitializeDIBSizes) {
    struct Case {
        int32_t w, h;
        bool ok;
        int32_t outW, outH;
    } cases[] = {
        {10, 5, true, 10, 5},
        {10, -5, true, 10, 5},
        {1, 1, true, 1, 1},
        {-1, 5, false, 0, 0},
        {5, 0, false, 0, 0},
        {0, 5, false, 0, 0},
        {65536, 8192, false, 0, 0},         // 2^31 bytes: one past the signed range
        {46341, 46341, false, 0, 0},        // width x height itself overflows
        {INT32_MAX, INT32_MIN, false, 0, 0},
        {1, INT32_MIN, false, 0, 0},
    };
    // A negative height counts by its magnitude (10 x -5 gives 10 x 5); a negative or zero side is
    // refused. 65536 * 8192 * 4 bytes is 2^31, and 46341 * 46341 = 2147488281 already exceeds
    // INT32_MAX.
    for (const auto& c : cases) {
        cImage32 img;
        // A 4x4 image is made first so the failure cases can show that the old image is discarded:
        // no handle, type imgNone, no alpha.
        ASSERT_TRUE(img.InitializeDIB(4, 4));  // the old image goes in every case
        EXPECT_EQ(img.InitializeDIB(c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(img.Width(), c.outW);
        EXPECT_EQ(img.Height(), c.outH);
        if (c.ok) {
            EXPECT_NE(img.Handle(), nullptr);
            EXPECT_NE(img.BitsPointer(), nullptr);
            EXPECT_EQ(img.scanWidth(), c.outW * 4);
            // A fresh image reports alpha, type imgBlank and all-zero bytes.
            EXPECT_TRUE(img.Alpha());
            EXPECT_EQ(img.ImageType(), imgBlank);
            EXPECT_TRUE(AllZero(img));
        } else {
            EXPECT_EQ(img.Handle(), nullptr);
            EXPECT_EQ(img.ImageType(), imgNone);
            EXPECT_FALSE(img.Alpha());
        }
    }
}

TEST(Image32Test, SectionIsBottomUpWithPositiveHeight) {
    cImage32 img;
    // A negative height is requested, yet the section is stored bottom-up with a positive biHeight
    // of 2.
    ASSERT_TRUE(img.InitializeDIB(3, -2));
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(img.Handle(), sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biWidth, 3);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    EXPECT_EQ(ds.dsBmih.biBitCount, 32);
    // BitsPointer is the section's own pixel memory, not a copy.
    EXPECT_EQ(ds.dsBm.bmBits, img.BitsPointer());
}

// A small section that an image gives up serves the next image of the same size, which must still start blank,
// be free to select and report its own size; large sections are deleted at once.
TEST(Image32Test, SmallSectionsGivenUpServeTheNextImageOfTheirSize) {
    // Returns (0, 0) when the handle is not a DIB section, so a deleted or foreign handle fails
    // the size comparisons.
    auto sizeOf = [](HBITMAP bitmap) {
        DIBSECTION ds{};
        if (GetObjectW(bitmap, sizeof(ds), &ds) != static_cast<int>(sizeof(ds))) return std::pair<LONG, LONG>{0, 0};
        return std::pair<LONG, LONG>{ds.dsBmih.biWidth, ds.dsBmih.biHeight};
    };
    HBITMAP given = nullptr;
    {
        cImage32 first;
        // The image keeps its own context, and the section is still selected into it with a pixel
        // drawn when the scope ends.
        first.ManageOwnDC(true);
        ASSERT_TRUE(first.InitializeDIB(7, 5));
        std::memset(first.BitsPointer(), 0xAB, 7 * 5 * 4);
        HDC dc = first.LoadDIBinDC(true);  // still selected, with drawing in flight, when the image goes
        ASSERT_NE(dc, nullptr);
        SetPixelV(dc, 1, 1, RGB(1, 2, 3));
        given = first.Handle();
    }
    EXPECT_EQ(GetObjectType(given), static_cast<DWORD>(OBJ_BITMAP));  // kept, not deleted

    cImage32 otherShape;  // the same bytes in another shape: a section of its own
    ASSERT_TRUE(otherShape.InitializeDIB(5, 7));
    // 5 x 7 has the same 140 bytes as 7 x 5, but a different shape does not get the kept section.
    EXPECT_NE(otherShape.Handle(), given);
    EXPECT_EQ(sizeOf(otherShape.Handle()), (std::pair<LONG, LONG>{5, 7}));

    cImage32 next;
    ASSERT_TRUE(next.InitializeDIB(7, -5));
    // 7 x -5 resolves to 7 x 5, so the kept section comes back. It is zeroed even though it held
    // 0xAB bytes and a drawn pixel.
    EXPECT_EQ(next.Handle(), given);
    EXPECT_EQ(sizeOf(next.Handle()), (std::pair<LONG, LONG>{7, 5}));
    EXPECT_TRUE(AllZero(next));
    EXPECT_EQ(next.ImageType(), imgBlank);
    HDC dc = next.LoadDIBinDC(true);
    ASSERT_NE(dc, nullptr);
    // Selecting it into a new context works, which shows it was released from the first image's
    // context.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), next.Handle());
    next.LoadDIBinDC(false);

    HBITMAP large = nullptr;
    {
        cImage32 big;
        ASSERT_TRUE(big.InitializeDIB(200, 100));  // 80,000 bytes
        large = big.Handle();
    }
    // The 80,000-byte section was deleted when its image went out of scope.
    EXPECT_EQ(GetObjectType(large), 0u);
}

TEST(Image32Test, EraseDIB) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(3, 2));
    std::memset(img.BitsPointer(), 0x7F, 3 * 2 * 4);
    ImageCodeTestAccess::SetType(img, imgPNG);
    // EraseDIB zeroes the pixels, resets the type to imgBlank and sets alpha; on an image without
    // pixels it does nothing, so the type set there is kept.
    img.EraseDIB();
    EXPECT_TRUE(AllZero(img));
    EXPECT_EQ(img.ImageType(), imgBlank);
    EXPECT_TRUE(img.Alpha());

    cImage32 empty;
    ImageCodeTestAccess::SetType(empty, imgGIF);
    empty.EraseDIB();
    EXPECT_EQ(empty.ImageType(), imgGIF);
    EXPECT_EQ(empty.Handle(), nullptr);
}

TEST(Image32Test, DestroyDIBEmptiesKeptBytesOnlyWithAnImage) {
    const std::vector<uint8_t> bytes{1, 2, 3};
    std::vector<uint8_t> out;

    cImage32 empty;
    // SetKept stores bytes in the original format. DestroyDIB on an image without pixels leaves
    // them in place, and the type becomes imgNone.
    ImageCodeTestAccess::SetKept(empty, bytes);
    empty.DestroyDIB();
    EXPECT_TRUE(empty.GetOrginalFormat(out));
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(empty.ImageType(), imgNone);

    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    ImageCodeTestAccess::SetKept(img, bytes);
    img.DestroyDIB();
    // With an image present, DestroyDIB drops the kept bytes, and GetOrginalFormat returns false
    // with an empty output.
    EXPECT_FALSE(img.GetOrginalFormat(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(img.Handle(), nullptr);
    EXPECT_EQ(img.Width(), 0);
    EXPECT_FALSE(img.Alpha());

    // A new image replaces the old one and its kept bytes.
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    ImageCodeTestAccess::SetKept(img, bytes);
    // Re-initialising replaces the kept bytes along with the old image.
    ASSERT_TRUE(img.InitializeDIB(3, 3));
    EXPECT_FALSE(img.GetOrginalFormat(out));
}

TEST(Image32Test, LoadDIBinDCSelectsTheSectionOnce) {
    cImage32 img;
    EXPECT_EQ(img.LoadDIBinDC(true), nullptr);  // no image
    ASSERT_TRUE(img.InitializeDIB(4, 4));
    HDC dc = img.LoadDIBinDC(true);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), img.Handle());
    // Selecting again returns the same context, and releasing returns null.
    EXPECT_EQ(img.LoadDIBinDC(true), dc);
    EXPECT_EQ(img.LoadDIBinDC(false), nullptr);
    // Without ManageOwnDC the context is gone after one release.
    EXPECT_EQ(GetObjectType(dc), 0u);
    // Drawing through the context reaches the pixels.
    dc = img.LoadDIBinDC(true);
    SetPixelV(dc, 0, 0, RGB(10, 20, 30));  // top-left pixel = last row in memory
    GdiFlush();
    // Row 3 in memory is the top row of this 4-row image, and its bytes are stored blue, green,
    // red.
    const uint8_t* topLeft = img.BitsPointer() + 3 * img.scanWidth();
    EXPECT_EQ(topLeft[0], 30);
    EXPECT_EQ(topLeft[1], 20);
    EXPECT_EQ(topLeft[2], 10);
    img.LoadDIBinDC(false);
    EXPECT_EQ(img.LoadDIBinDC(false), nullptr);  // not selected: nothing happens
}

TEST(Image32Test, LoadDIBinDCRestoresWhatTheContextHeldBefore) {
    cImage32 img;
    img.ManageOwnDC(true);
    ASSERT_TRUE(img.InitializeDIB(4, 4));
    HDC dc = img.LoadDIBinDC(true);
    ASSERT_NE(dc, nullptr);
    img.LoadDIBinDC(false);
    // The kept context holds its original bitmap again, so the section can be deleted freely.
    ASSERT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    // After release the context holds its original bitmap instead of the section.
    EXPECT_NE(GetCurrentObject(dc, OBJ_BITMAP), img.Handle());
    HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
    // The kept context is reused on each select, and selecting twice changes nothing.
    EXPECT_EQ(img.LoadDIBinDC(true), dc);
    EXPECT_EQ(img.LoadDIBinDC(true), dc);
    img.LoadDIBinDC(false);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
}

TEST(Image32Test, ManageOwnDCKeepsAndDropsTheContext) {
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(2, 2));
    img.ManageOwnDC(true);
    EXPECT_TRUE(img.ManageOwnDC());
    HDC dc = img.LoadDIBinDC(true);
    ASSERT_NE(dc, nullptr);
    // Switching management off while selected gives the section back and deletes the context.
    img.ManageOwnDC(false);
    EXPECT_EQ(GetObjectType(dc), 0u);
    // A new context can still be obtained after management is switched off.
    EXPECT_NE(img.LoadDIBinDC(true), nullptr);
    img.LoadDIBinDC(false);
    img.DestroyDIB();  // deletes the context too
    // With the image destroyed there is nothing to select, so null is returned.
    EXPECT_EQ(img.LoadDIBinDC(true), nullptr);
}

}  // namespace
