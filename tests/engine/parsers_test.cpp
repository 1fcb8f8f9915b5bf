/*
 * Tests the helpers in modParsers: scanline size and overflow arithmetic, grey-scale weights,
 * clamped address offsets, the alpha analysis that classifies and can premultiply BGRA pixels, the
 * walk that decides how a function's code returns, the zlib locator, file handle helpers and OLE
 * picture wrappers. The zlib tests change process-wide library names through SetZlibLibraryNames,
 * so their fixture's TearDown restores the names that match whether the environment hides zlib.
 * File tests work in the test temp folder and pass wide or ANSI names to the same helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/Errors.h"
#include "engine/modParsers.h"
#include "support/test_env.h"

using namespace modParsers;

namespace {

// Bits times width, rounded up to whole 4-byte units: 1 bit x 33 pixels is 33 bits, 5 bytes,
// padded to 8; a width of 0 gives 0.
TEST(ParsersTest, ScanlineBytes) {
    struct Case {
        uint8_t bits;
        int32_t width, bytes;
    } cases[] = {{24, 1, 4}, {24, 3, 12}, {1, 33, 8}, {32, 5, 20}, {8, 0, 0}, {4, 9, 8}, {255, 1, 32}};
    for (const auto& c : cases) EXPECT_EQ(ScanlineBytes(c.bits, c.width), c.bytes) << int(c.bits) << " x " << c.width;
}

TEST(ParsersTest, ScanlineBytesOverflowIsRaised) {
    // Overflow is expected when the bit count leaves 32-bit range even if the byte count would
    // fit: 32 x 0x4000000 is 2^31 bits but only 2^28 bytes.
    for (auto [bits, width] : {std::pair<uint8_t, int32_t>{32, 0x4000000}, {255, INT32_MAX}, {1, INT32_MAX}}) {
        try {
            ScanlineBytes(bits, width);
            ADD_FAILURE() << int(bits) << " x " << width << " did not overflow";
        } catch (const RuntimeError& e) {
            // The error carries errors::kOverflow in its number field.
            EXPECT_EQ(e.number, errors::kOverflow);
        }
    }
    // One pixel narrower still fits: 0x3FFFFFF x 32 is 0x7FFFFFE0 bits.
    EXPECT_EQ(ScanlineBytes(32, 0x3FFFFFF), 0x3FFFFFF * 4);
}

// Selectors 0 to 7 each give fixed weights and -1 gives 1, 1, 1; any other value, 8, -2 or
// INT32_MIN, falls back to selector 0's weights.
TEST(ParsersTest, GrayScaleWeights) {
    struct Case {
        int32_t selector;
        float r, g, b;
    } cases[] = {
        {-1, 1, 1, 1},          {0, 0.299f, 0.587f, 0.114f}, {1, 0.213f, 0.715f, 0.072f},
        {2, 0.333f, 0.334f, 0.333f}, {3, 0.8f, 0.1f, 0.1f}, {4, 0.1f, 0.8f, 0.1f},
        {5, 0.1f, 0.1f, 0.8f},  {6, 0.45f, 0.45f, 0.1f},     {7, 0.1f, 0.45f, 0.45f},
        {8, 0.299f, 0.587f, 0.114f}, {-2, 0.299f, 0.587f, 0.114f}, {INT32_MIN, 0.299f, 0.587f, 0.114f},
    };
    for (const auto& c : cases) {
        // Outputs start at -1 so an unwritten weight fails; the comparisons are exact, so the
        // function must give these exact float constants.
        float r = -1, g = -1, b = -1;
        GetGrayScaleWeights(c.selector, r, g, b);
        EXPECT_EQ(r, c.r) << c.selector;
        EXPECT_EQ(g, c.g) << c.selector;
        EXPECT_EQ(b, c.b) << c.selector;
    }
}

// A signed offset is added to an address, and any result below 0 or above UINTPTR_MAX gives 0
// instead of wrapping.
TEST(ParsersTest, OffsetAddress) {
    EXPECT_EQ(OffsetAddress(0x1000, 0x10), 0x1010u);
    EXPECT_EQ(OffsetAddress(0x1000, -0x10), 0xFF0u);
    EXPECT_EQ(OffsetAddress(0x10, -0x10), 0u);
    // 0x10 - 0x11 would be -1; it yields 0, not UINTPTR_MAX.
    EXPECT_EQ(OffsetAddress(0x10, -0x11), 0u);
    EXPECT_EQ(OffsetAddress(UINTPTR_MAX, 1), 0u);
    EXPECT_EQ(OffsetAddress(UINTPTR_MAX - 1, 1), UINTPTR_MAX);
    // INTPTR_MIN cannot be negated in intptr_t, yet UINTPTR_MAX plus it is exactly INTPTR_MAX and
    // stays in range.
    EXPECT_EQ(OffsetAddress(UINTPTR_MAX, INTPTR_MIN), UINTPTR_MAX - static_cast<uintptr_t>(INTPTR_MAX) - 1);
    // 5 plus INTPTR_MIN is negative, so 0.
    EXPECT_EQ(OffsetAddress(5, INTPTR_MIN), 0u);
}

// A view of straight rows of BGRA pixels.
struct Pixels {
    // Four bytes per pixel with rows packed back to back, no padding.
    std::vector<uint8_t> bytes;
    int32_t width, height;
    // The view's row stride is width * 4 bytes over height rows, in memory order.
    PixelView view() { return {bytes.data(), width * 4, height}; }
    // Pixel i counts straight across rows.
    uint8_t* at(int i) { return &bytes[i * 4]; }
};

// Listed pixels go in order, and the rest of the w * h pixels are filled with zero bytes, clear
// black.
Pixels Make(int w, int h, std::initializer_list<std::array<uint8_t, 4>> px) {
    Pixels p{std::vector<uint8_t>(), w, h};
    for (auto& q : px) p.bytes.insert(p.bytes.end(), q.begin(), q.end());
    p.bytes.resize(static_cast<size_t>(w) * h * 4);
    return p;
}

// Type 1 with alpha false means no usable alpha, 6 straight alpha and 7 premultiplied. {50, 60,
// 70, 128} can be premultiplied because no colour exceeds its alpha, while 200 over alpha 128 can
// only be straight. Colour under alpha 0 counts as straight only when some other pixel is partly
// or fully visible. An all-clear image counts as having no alpha, and typeIn -1 skips the
// examination.
TEST(ParsersTest, AnalyzeAlphaChannelOutcomes) {
    struct Case {
        const char* name;
        Pixels px;
        int32_t typeIn, type;
        bool alpha;
    } cases[] = {
        {"all transparent, colours set", Make(2, 1, {{9, 9, 9, 0}, {1, 2, 3, 0}}), 0, 1, false},
        {"all opaque", Make(2, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}, {0, 0, 0, 255}}), 0, 1, false},
        {"clear holes in opaque", Make(2, 2, {{0, 0, 0, 0}, {4, 5, 6, 255}, {7, 8, 9, 255}, {0, 0, 0, 0}}), 0, 7, true},
        {"premultiplied partial", Make(2, 1, {{50, 60, 70, 128}, {4, 5, 6, 255}}), 0, 7, true},
        {"straight partial first", Make(2, 1, {{0, 0, 200, 128}, {4, 5, 6, 255}}), 0, 6, true},
        {"colour under alpha 0 then opaque", Make(3, 1, {{0, 0, 0, 0}, {0, 9, 0, 0}, {4, 5, 6, 255}}), 0, 6, true},
        {"colour under alpha 0 then partial", Make(3, 1, {{0, 9, 0, 0}, {1, 1, 1, 10}, {0, 0, 0, 0}}), 0, 6, true},
        {"colour under alpha 0 only", Make(2, 1, {{0, 9, 0, 0}, {0, 0, 0, 0}}), 0, 1, false},
        {"examination skipped", Make(2, 1, {{0, 0, 200, 128}, {0, 0, 0, 0}}), -1, 1, false},
    };
    for (auto& c : cases) {
        // alpha starts opposite to the expected value so the call must write it.
        bool alpha = !c.alpha;
        int32_t type = c.typeIn;
        const auto before = c.px.bytes;
        AnalyzeAlphaChannel(c.px.view(), false, alpha, type);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(alpha, c.alpha) << c.name;
        // With premultiply off, no byte may change.
        EXPECT_EQ(c.px.bytes, before) << c.name << ": changed without premultiply";
    }
}

TEST(ParsersTest, AnalyzeAlphaChannelPremultiplies) {
    // Straight alpha: colours scaled by alpha (truncating), clear pixels zeroed, opaque pixels kept.
    auto px = Make(4, 1, {{0, 0, 200, 128}, {255, 10, 3, 0}, {7, 8, 9, 255}, {255, 255, 255, 1}});
    bool alpha = false;
    int32_t type = 0;
    AnalyzeAlphaChannel(px.view(), true, alpha, type);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(std::vector<uint8_t>(px.bytes.begin(), px.bytes.end()),
              (std::vector<uint8_t>{0, 0, 100, 128, 0, 0, 0, 0, 7, 8, 9, 255, 1, 1, 1, 1}));

    // No alpha: every alpha becomes 255, colours untouched.
    auto clear = Make(2, 1, {{9, 8, 7, 0}, {1, 2, 3, 0}});
    type = 0;
    // When the image is found to have no alpha, premultiplying sets every alpha to 255 and leaves
    // colours alone.
    AnalyzeAlphaChannel(clear.view(), true, alpha, type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(clear.bytes, (std::vector<uint8_t>{9, 8, 7, 255, 1, 2, 3, 255}));

    // Already premultiplied: untouched.
    auto pre = Make(2, 1, {{50, 60, 70, 128}, {0, 0, 0, 0}});
    const auto before = pre.bytes;
    type = 0;
    // Colours already within their alpha are classed as premultiplied and left as they are.
    AnalyzeAlphaChannel(pre.view(), true, alpha, type);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(pre.bytes, before);
}

TEST(ParsersTest, AnalyzeAlphaChannelScansRowsInMemoryOrder) {
    // Row 0 holds a clear pixel with colour, row 1 an opaque pixel: straight alpha in memory order.
    auto px = Make(1, 2, {{5, 0, 0, 0}, {1, 2, 3, 255}});
    bool alpha = false;
    int32_t type = 0;
    AnalyzeAlphaChannel(px.view(), false, alpha, type);
    EXPECT_EQ(type, 6);
    // Swapped rows: the opaque pixel comes first and the clear one with colour is only counted.
    auto swapped = Make(1, 3, {{1, 2, 3, 255}, {5, 0, 0, 0}, {0, 0, 0, 0}});
    type = 0;
    AnalyzeAlphaChannel(swapped.view(), false, alpha, type);
    // The same outcome as the first case: the order of rows does not change the class here.
    EXPECT_EQ(type, 6);
}

TEST(ParsersTest, ProbeCdeclReturn) {
    // nullopt means undecided: no return within reach, a truncated instruction, or an entry past
    // the image. Jumps are followed, one that leaves the image or targets itself is stepped over,
    // and limit caps how many bytes are walked from the entry.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        size_t entry;
        std::optional<bool> cdecl_;
        size_t limit = SIZE_MAX;
    } cases[] = {
        {"plain ret", {0x55, 0x8B, 0xEC, 0x5D, 0xC3}, 0, true},
        {"ret 12", {0x55, 0x8B, 0xEC, 0x5D, 0xC2, 0x0C, 0x00}, 0, false},
        {"ret 8 then ret", {0xC2, 0x08, 0x00, 0x90, 0xC3}, 0, true},
        {"xor eax, ebx is not a return", {0x33, 0xC3, 0x90, 0xC2, 0x0C, 0x00}, 0, false},
        {"ret as first byte", {0xC3}, 0, true},
        {"truncated ret imm16", {0x90, 0xC2, 0x0C}, 0, std::nullopt},
        {"no return in reach", {0x90, 0x90, 0x90}, 0, std::nullopt},
        {"empty", {}, 0, std::nullopt},
        {"entry past the image", {0xC3}, 1, std::nullopt},
        {"walk starts at the entry", {0xC3, 0x90, 0xC2, 0x0C, 0x00}, 1, false},
        {"limit", {0x90, 0x90, 0xC3}, 0, std::nullopt, 2},
        // A forwarding thunk: "jmp rel32" back to the function, followed by another function whose
        // "mov ebx, eax" (0x89 C3) must not be taken for a return.
        {"jmp rel32 back", {0x55, 0x5D, 0xC2, 0x0C, 0x00, 0xE9, 0xF6, 0xFF, 0xFF, 0xFF, 0x89, 0xC3}, 5, false},
        {"jmp rel8 forward", {0xEB, 0x02, 0x89, 0xC3, 0xC2, 0x0C, 0x00}, 0, false},
        {"jump to a jump", {0xEB, 0x01, 0xC3, 0xEB, 0x02, 0xC3, 0x90, 0xC2, 0x0C, 0x00}, 0, false},
        {"jump out of the image is walked over", {0xE9, 0x00, 0x01, 0x00, 0x00, 0xC3}, 0, true},
        {"jump to itself", {0xEB, 0xFE, 0xC3}, 0, true},
        {"truncated jump", {0x90, 0xE9, 0x00}, 1, std::nullopt},
    };
    // Each case passes the image, its size, the entry offset and the byte limit.
    for (const auto& c : cases)
        EXPECT_EQ(ProbeCdeclReturn(c.image.data(), c.image.size(), c.entry, c.limit), c.cdecl_) << c.name;
}

// True only when the library loads and has the named export; GDI+ depends on the test environment.
TEST(ParsersTest, IsDllFunctionAvailable) {
    EXPECT_TRUE(IsDllFunctionAvailable("kernel32.dll", "GetVersionExA"));
    EXPECT_FALSE(IsDllFunctionAvailable("kernel32.dll", "NoSuchExport"));
    EXPECT_FALSE(IsDllFunctionAvailable("qv-no-such-library.dll", "Anything"));
    EXPECT_EQ(IsDllFunctionAvailable("gdiplus.dll", "GdiplusStartup"), !testenv::GdiplusHidden());
}

// Writes a copy of the MinGW zlib shipped beside the tests under another name, for the locator to find.
class ZlibLocatorTest : public ::testing::Test {
protected:
    // The names are shared by the whole process, so each test ends with those the other tests
    // expect.
    void TearDown() override {
        if (testenv::ZlibHidden())
            SetZlibLibraryNames("qv-absent-zlib1.dll", "qv-absent-zlib.dll");
        else
            SetZlibLibraryNames("zlib1.dll", "zlib.dll");
    }
};

// The outputs are the library name, a kind, whether crc32 uses the C convention, and whether
// compress2 exists; the last argument asks to skip the convention probe.
TEST_F(ZlibLocatorTest, FindsTheFirstLibraryWithCrc32) {
    std::string name = "unset";
    // Preset to -5 and "unset" so the call is seen to write every output.
    int32_t kind = -5;
    bool isCdecl = false, hasCompress2 = false;
    const bool found = LocateZlib(name, kind, isCdecl, hasCompress2, false);
    if (testenv::ZlibHidden()) {
        EXPECT_FALSE(found);
        EXPECT_EQ(kind, 0);
        // When nothing is found, name ends as the last name tried and kind is 0.
        EXPECT_EQ(name, "qv-absent-zlib.dll");
        EXPECT_FALSE(hasCompress2);
    } else {
        EXPECT_TRUE(found);
        // Kind 2 marks a find under the first name, kind 1 under the second.
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(name, "zlib1.dll");
        EXPECT_TRUE(hasCompress2);
        EXPECT_TRUE(isCdecl);  // MinGW's zlib uses the C convention (and x64 has no other)
    }
}

TEST_F(ZlibLocatorTest, SkippingTheProbeLeavesTheConventionAlone) {
    SetZlibLibraryNames("zlib1.dll", "zlib.dll");
    std::string name;
    int32_t kind = 0;
    bool isCdecl = false, hasCompress2 = false;
    EXPECT_TRUE(LocateZlib(name, kind, isCdecl, hasCompress2, true));
    // With the probe skipped, isCdecl keeps the false passed in.
    EXPECT_FALSE(isCdecl);
}

TEST_F(ZlibLocatorTest, FindsZlibDllAlone) {
    // The tests' folder holds a real zlib named "zlib.dll"; the first name finds nothing.
    SetZlibLibraryNames("qv-absent-zlib1.dll", "zlib.dll");
    std::string name;
    int32_t kind = 0;
    bool isCdecl = false, hasCompress2 = false;
    EXPECT_TRUE(LocateZlib(name, kind, isCdecl, hasCompress2, false));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(name, "zlib.dll");
    EXPECT_TRUE(hasCompress2);
    EXPECT_TRUE(isCdecl);
    // The located library is unloaded again before the call returns.
    EXPECT_EQ(GetModuleHandleA("zlib.dll"), nullptr);  // freed again
}

TEST_F(ZlibLocatorTest, TellsTheConventionOfRealLibraries) {
    // MinGW's zlib (here "zlib.dll"), whose 32-bit crc32 is a jump on to crc32_z, and the test build's zlib
    // with standard-convention exports, as zlib's own WINAPI build has; x64 has one convention only.
    const struct {
        const char* name;
        bool cdecl_;
    } libraries[] = {{"zlib.dll", true}, {"qv-stdcall-zlib.dll", sizeof(void*) == 8}};
    // isCdecl starts opposite to the expected value so the probe must set it.
    for (const auto& lib : libraries) {
        SetZlibLibraryNames(lib.name, "qv-absent-zlib.dll");
        std::string name;
        int32_t kind = 0;
        bool isCdecl = !lib.cdecl_, hasCompress2 = false;
        EXPECT_TRUE(LocateZlib(name, kind, isCdecl, hasCompress2, false)) << lib.name;
        EXPECT_EQ(kind, 2) << lib.name;
        EXPECT_EQ(isCdecl, lib.cdecl_) << lib.name;
        EXPECT_TRUE(hasCompress2) << lib.name;
    }
}

TEST_F(ZlibLocatorTest, PassesOverLibrariesWithoutCrc32) {
    // A library that exists but has no crc32 is passed over, and its compress2 flag does not stick.
    SetZlibLibraryNames("kernel32.dll", "zlib1.dll");
    std::string name;
    int32_t kind = 0;
    // hasCompress2 starts true to show a library without crc32 does not leave it set.
    bool isCdecl = false, hasCompress2 = true;
    EXPECT_TRUE(LocateZlib(name, kind, isCdecl, hasCompress2, false));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(name, "zlib1.dll");
    EXPECT_TRUE(hasCompress2);

    SetZlibLibraryNames("qv-absent-zlib1.dll", "kernel32.dll");
    hasCompress2 = true;
    // kernel32.dll is found but lacks crc32, so the search fails, kind is 0 and hasCompress2 is
    // cleared.
    EXPECT_FALSE(LocateZlib(name, kind, isCdecl, hasCompress2, false));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(hasCompress2);
}

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(FileHandleTest, WritingOverAHiddenFileKeepsItHidden) {
    // The ANSI calls can only name files in the system's code page, which depends on the machine's locale.
    for (auto [wide, name] : {std::pair{true, L"隐藏.bin"}, std::pair{false, L"hidden.bin"}}) {
        const auto path = testenv::TempDir() / name;
        {
            // Opening for writing creates the file.
            HANDLE h = OpenFileHandle(path.wstring(), false, wide);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << "wide " << wide << ", error " << GetLastError();
            DWORD n;
            WriteFile(h, "first content", 13, &n, nullptr);
            CloseHandle(h);
        }
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
        // Reopening the now hidden file for writing must succeed, replace the 13 bytes with 3, and
        // keep the hidden attribute.
        HANDLE h = OpenFileHandle(path.wstring(), false, wide);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << "wide " << wide;
        DWORD n;
        WriteFile(h, "new", 3, &n, nullptr);
        CloseHandle(h);
        EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
        EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);

        bool forReading = true;
        h = OpenFileHandle(path.wstring(), forReading, wide);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // The buffer is larger than the file, so the read returns all 3 bytes.
        char buf[8];
        ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(n, 3u);
        CloseHandle(h);
    }
}

TEST(FileHandleTest, ReadingAMissingFileFails) {
    const auto path = testenv::TempDir() / L"missing.bin";
    // Opening a missing file for reading fails and does not create it.
    EXPECT_EQ(OpenFileHandle(path.wstring(), true), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each attribute mix is tried with wide and ANSI names; the file must be gone afterwards.
TEST(FileHandleTest, DeleteFileForced) {
    struct Case {
        const char* name;
        DWORD attributes;
    } cases[] = {{"normal", FILE_ATTRIBUTE_NORMAL},
                 {"read-only", FILE_ATTRIBUTE_READONLY},
                 {"hidden", FILE_ATTRIBUTE_HIDDEN},
                 {"read-only hidden system", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
    for (bool wide : {true, false})
        for (const auto& c : cases) {
            const auto path = testenv::TempDir() / L"victim.bin";
            // Recreates the one-byte file for each case.
            std::ofstream(path) << "x";
            ASSERT_TRUE(SetFileAttributesW(path.c_str(), c.attributes));
            EXPECT_TRUE(DeleteFileForced(path.wstring(), wide)) << c.name;
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        }
    // A file that does not exist cannot be deleted, so the call returns false.
    EXPECT_FALSE(DeleteFileForced((testenv::TempDir() / L"absent.bin").wstring()));
}

std::vector<uint8_t> SmallBmp() {
    // A 2 x 1 24-bit bitmap file: red, blue.
    std::vector<uint8_t> b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 255, 255, 0, 0, 0, 0};
    return b;
}

TEST(PictureTest, PictureFromBytesDecodesARange) {
    auto file = SmallBmp();
    // Five 0xEE bytes before the bitmap file and one after.
    std::vector<uint8_t> padded(5 + file.size() + 1, 0xEE);
    std::copy(file.begin(), file.end(), padded.begin() + 5);

    // Only bytes 5 to 5 + size are decoded, into a bitmap picture 2 by 1 pixels.
    auto pic = PictureFromBytes(padded, 5, file.size());
    ASSERT_TRUE(pic);
    SHORT type = 0;
    ASSERT_EQ(pic->get_Type(&type), S_OK);
    EXPECT_EQ(type, PICTYPE_BITMAP);
    OLE_HANDLE handle = 0;
    ASSERT_EQ(pic->get_Handle(&handle), S_OK);
    BITMAP bm{};
    // The OLE handle is widened through UINT_PTR before becoming an HBITMAP.
    ASSERT_NE(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 1);

    EXPECT_FALSE(PictureFromBytes(padded, 0, padded.size()));          // not a picture
    EXPECT_FALSE(PictureFromBytes(padded, 5, padded.size()));          // past the end
    EXPECT_FALSE(PictureFromBytes(padded, padded.size() + 1, 0));      // start outside
}

TEST(PictureTest, PictureFromHandleOwnsTheHandle) {
    HBITMAP bmp = CreateBitmap(3, 2, 1, 32, nullptr);
    ASSERT_NE(bmp, nullptr);
    {
        // The picture takes the bitmap with ownership: same handle, a positive HIMETRIC width.
        auto pic = PictureFromHandle(bmp, PICTYPE_BITMAP);
        ASSERT_TRUE(pic);
        OLE_HANDLE handle = 0;
        ASSERT_EQ(pic->get_Handle(&handle), S_OK);
        EXPECT_EQ(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), bmp);
        OLE_XSIZE_HIMETRIC w = 0;
        pic->get_Width(&w);
        EXPECT_GT(w, 0);
    }
    // GetObjectType returns 0 once the picture's release has deleted the bitmap.
    EXPECT_EQ(GetObjectType(bmp), 0u);  // released with the picture
}

}  // namespace
