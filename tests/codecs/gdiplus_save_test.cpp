/*
 * Saves a premultiplied 32-bit picture as PNG through cGDIPlus, either into a byte array or to a
 * file, and reads it back to compare. MakePicture fills a 3 x 2 image with opaque,
 * half-transparent and clear pixels. SaveToPNG writes that image, and LoadWithGDIplus decodes the
 * result again. With GDI+ hidden, a save must fail without touching the output array. A session
 * kept open by isGDIplusOk serves both a save and a later load, until StartStopGDIplus ends it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/test_env.h"

namespace {

// The bytes that every saved output must start with, checked in the array and at the head of the
// written file.
const uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// A 3 x 2 picture with opaque, half-transparent and clear pixels (premultiplied BGRA, bottom row first).
void MakePicture(cImage32& img) {
    // A fatal assertion here returns only from MakePicture, so the calling test goes on.
    ASSERT_TRUE(img.InitializeDIB(3, 2));
    // The colours are premultiplied: (0, 128, 0, 128) is full green at half alpha, and (64, 64,
    // 64, 64) is full white at a quarter.
    const uint8_t px[] = {0, 0, 255, 255, 0, 128, 0, 128, 0, 0, 0, 0,      // bottom row
                          255, 0, 0, 255, 10, 20, 30, 255, 64, 64, 64, 64};  // top row
    std::copy(std::begin(px), std::end(px), img.BitsPointer());
    ImageCodeTestAccess::SetAlpha(img, true);
}

TEST(GdiplusSaveTest, NoImageLeavesTheArrayAlone) {
    cGDIPlus gdi;
    cImage32 empty;
    std::vector<uint8_t> out{1, 2, 3};
    // An image with no bitmap gives false and leaves out unchanged, whether or not GDI+ is
    // available.
    EXPECT_FALSE(gdi.SaveToPNG(L"", out, empty));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(GdiplusSaveTest, SavesToBytesThatDecodeToTheSamePixels) {
    cGDIPlus gdi;
    cImage32 img;
    MakePicture(img);
    std::vector<uint8_t> out{9, 9};
    const bool saved = gdi.SaveToPNG(L"", out, img);
    if (testenv::GdiplusHidden()) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(out, (std::vector<uint8_t>{9, 9}));  // nothing started, nothing erased
        return;
    }
    ASSERT_TRUE(saved);
    ASSERT_GE(out.size(), 8u);
    EXPECT_TRUE(std::equal(kSignature, kSignature + 8, out.begin()));

    cImage32 back;
    ASSERT_TRUE(gdi.LoadWithGDIplus(L"", out, back, 0));
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    for (int i = 0; i < 3 * 2 * 4; ++i) EXPECT_EQ(back.BitsPointer()[i], img.BitsPointer()[i]) << "byte " << i;
}

TEST(GdiplusSaveTest, SavesToAFileWithASharedSession) {
    if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ hidden in this run";
    cGDIPlus gdi;
    GdiplusToken token = 0;
    ASSERT_TRUE(gdi.isGDIplusOk(token, true));
    cImage32 img;
    MakePicture(img);
    const auto path = testenv::TempDir() / L"图片.png";
    std::vector<uint8_t> untouched{7};
    EXPECT_TRUE(gdi.SaveToPNG(path.wstring(), untouched, img, token));
    EXPECT_EQ(untouched, std::vector<uint8_t>{7});
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> head(8);
    f.read(reinterpret_cast<char*>(head.data()), 8);
    EXPECT_TRUE(std::equal(kSignature, kSignature + 8, head.begin()));
    // The shared session is still running after the call.
    cImage32 back;
    EXPECT_TRUE(gdi.LoadWithGDIplus(path.wstring(), {}, back, token));
    gdi.StartStopGDIplus(token, true);
}

}  // namespace
