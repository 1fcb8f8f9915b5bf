// The zlib binding in both calling conventions: MinGW's zlib1.dll (the C convention, called through the cdecl
// caller on 32-bit Windows) and the test build's qv-stdcall-zlib.dll (the standard convention, called directly).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/ZlibLibrary.h"
#include "engine/modParsers.h"
#include "support/test_env.h"

namespace {

class ZlibLibraryTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { modParsers::SetZlibLibraryNames(GetParam(), "qv-absent-zlib.dll"); }
    void TearDown() override {
        if (testenv::ZlibHidden())
            modParsers::SetZlibLibraryNames("qv-absent-zlib1.dll", "qv-absent-zlib.dll");
        else
            modParsers::SetZlibLibraryNames("zlib1.dll", "zlib.dll");
    }
};

TEST_P(ZlibLibraryTest, ChecksumsCompressesAndUncompresses) {
    ZlibLibrary zlib;
    ASSERT_TRUE(zlib.Load());
    EXPECT_EQ(zlib.Kind(), 2);
    EXPECT_TRUE(zlib.HasCompress2());

    const char* check = "123456789";
    EXPECT_EQ(zlib.Crc32(reinterpret_cast<const uint8_t*>(check), 9), 0xCBF43926u);
    EXPECT_EQ(zlib.Crc32(nullptr, 0), 0u);

    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * i / 7);
    std::vector<uint8_t> packed(data.size() + 64);
    unsigned long packedSize = static_cast<unsigned long>(packed.size());
    ASSERT_EQ(zlib.Compress(packed.data(), &packedSize, data.data(), data.size(), 9), 0);
    EXPECT_LT(packedSize, data.size());

    std::vector<uint8_t> back(data.size());
    unsigned long backSize = static_cast<unsigned long>(back.size());
    ASSERT_EQ(zlib.Uncompress(back.data(), &backSize, packed.data(), packedSize), 0);
    EXPECT_EQ(backSize, data.size());
    EXPECT_EQ(back, data);

    // A damaged stream (a changed check value) and a destination too small: zlib's data and buffer errors.
    std::vector<uint8_t> damaged(packed.begin(), packed.begin() + packedSize);
    damaged.back() ^= 1;
    backSize = static_cast<unsigned long>(back.size());
    EXPECT_EQ(zlib.Uncompress(back.data(), &backSize, damaged.data(), damaged.size()), -3);
    backSize = 10;
    EXPECT_EQ(zlib.Uncompress(back.data(), &backSize, packed.data(), packedSize), -5);
}

INSTANTIATE_TEST_SUITE_P(Conventions, ZlibLibraryTest, ::testing::Values("zlib1.dll", "qv-stdcall-zlib.dll"),
                         [](const auto& info) { return std::string(info.param) == "zlib1.dll" ? "C" : "Standard"; });

}  // namespace
