// The C-convention caller against zlib's exports (checked against zlib called directly) and the C runtime's
// sprintf (which shows the order in which the arguments arrive).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/cCDECL.h"
#include "base/Win32Handles.h"
#include "support/test_zlib.h"
#include "support/test_access.h"

namespace {

constexpr const wchar_t* kZlib = L"zlib1.dll";

// zlib's exports, called directly as the reference.
template <typename F>
F ZlibExport(const char* name) {
    static win::UniqueLibrary lib(LoadLibraryA("zlib1.dll"));
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib.get(), name)));
}

// Runs `call` and returns the error it raised (number -1 when it raised none).
RuntimeError Raised(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e;
    }
    return RuntimeError(-1, L"nothing raised");
}

void ExpectError(const RuntimeError& e, int32_t number, const std::wstring& description) {
    EXPECT_EQ(static_cast<uint32_t>(e.number), static_cast<uint32_t>(number));
    EXPECT_EQ(e.description, description);
    EXPECT_EQ(e.source, L"cCDECL");
}

TEST(CdeclTest, CallWithoutLibraryRaisesDllNotLoaded) {
    cCDECL never;
    ExpectError(Raised([&] { never.CallFunc(L"crc32", 0, nullptr, 0); }), 0x80040000, L"DLL not loaded");

    cCDECL failed;
    EXPECT_FALSE(failed.DllLoad(L"qv-no-such-library.dll"));
    ExpectError(Raised([&] { failed.CallFunc(L"crc32"); }), 0x80040000, L"DLL not loaded");

    cCDECL unloaded;
    ASSERT_TRUE(unloaded.DllLoad(kZlib));
    EXPECT_TRUE(unloaded.DllUnload());
    ExpectError(Raised([&] { unloaded.CallFunc(L"zlibCompileFlags"); }), 0x80040000, L"DLL not loaded");
    EXPECT_FALSE(unloaded.DllUnload());  // nothing loaded any more
}

TEST(CdeclTest, UnknownExportRaisesWithItsName) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));
    ExpectError(Raised([&] { zlib.CallFunc(L"qv_not_exported", 1); }), 0x80040001,
                L"Failed to locate function: qv_not_exported");
}

TEST(CdeclTest, SixArgumentsRaiseTooManyAfterTheLookUp) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));
    ExpectError(Raised([&] { zlib.CallFunc(L"crc32", 0, 0, 0, 0, 0, 0); }), 0x80040002, L"Too many parameters");
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 1u);
    // The look-up comes first: an unknown name with six arguments reports the name.
    ExpectError(Raised([&] { zlib.CallFunc(L"qv_not_exported", 1, 2, 3, 4, 5, 6); }), 0x80040001,
                L"Failed to locate function: qv_not_exported");
}

TEST(CdeclTest, ZlibExportsWithZeroToFiveArguments) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));

    // No argument.
    const auto flags = ZlibExport<unsigned long (*)()>("zlibCompileFlags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"zlibCompileFlags")), static_cast<uint32_t>(flags()));

    // One.
    const auto bound = ZlibExport<unsigned long (*)(unsigned long)>("compressBound");
    EXPECT_EQ(zlib.CallFunc(L"compressBound", 100000), static_cast<int32_t>(bound(100000)));

    // Three.
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 13);
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"crc32", 0, data.data(), data.size())),
              testzlib::Crc32(data.data(), data.size()));

    // Five: compress2 at level 9; four: uncompress of what it made.
    std::vector<uint8_t> packed(static_cast<size_t>(zlib.CallFunc(L"compressBound", data.size())));
    unsigned long packedSize = static_cast<unsigned long>(packed.size());
    EXPECT_EQ(zlib.CallFunc(L"compress2", packed.data(), &packedSize, data.data(), data.size(), 9), 0);
    packed.resize(packedSize);
    std::vector<uint8_t> check;
    ASSERT_EQ(testzlib::Uncompress(check, packed, data.size()), 0);
    EXPECT_EQ(check, data);

    std::vector<uint8_t> unpacked(data.size());
    unsigned long unpackedSize = static_cast<unsigned long>(unpacked.size());
    EXPECT_EQ(zlib.CallFunc(L"uncompress", unpacked.data(), &unpackedSize, packed.data(), packed.size()), 0);
    EXPECT_EQ(unpackedSize, data.size());
    EXPECT_EQ(unpacked, data);
    EXPECT_EQ(zlib.LastError(), 0);
}

TEST(CdeclTest, ArgumentsArriveInOrder) {
    cCDECL crt;
    ASSERT_TRUE(crt.DllLoad(L"msvcrt.dll"));
    char buffer[64];
    struct Case {
        const char* expected;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"plain", [&] { return crt.CallFunc(L"sprintf", buffer, "plain"); }},
        {"<41>", [&] { return crt.CallFunc(L"sprintf", buffer, "<%d>", 41); }},
        {"1,-2", [&] { return crt.CallFunc(L"sprintf", buffer, "%d,%d", 1, -2); }},
        {"7 8 x", [&] { return crt.CallFunc(L"sprintf", buffer, "%d %d %s", 7, 8, "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(c.call(), static_cast<int32_t>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(CdeclTest, FractionsRoundHalfToEven) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));
    const auto bound = ZlibExport<unsigned long (*)(unsigned long)>("compressBound");
    EXPECT_EQ(zlib.CallFunc(L"compressBound", 2.5), static_cast<int32_t>(bound(2)));
    EXPECT_EQ(zlib.CallFunc(L"compressBound", 3.5), static_cast<int32_t>(bound(4)));
    EXPECT_EQ(zlib.CallFunc(L"compressBound", 6.4f), static_cast<int32_t>(bound(6)));
    EXPECT_EQ(Raised([&] { zlib.CallFunc(L"compressBound", 1e12); }).number, errors::kOverflow);
}

// Integers become signed 32-bit arguments; one that does not fit raises the overflow error and calls nothing.
TEST(CdeclTest, IntegersOutsideTheSigned32BitRangeRaiseOverflow) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));
    const uint8_t byte = 9;
    const struct {
        const char* name;
        std::function<int32_t()> call;
    } outside[] = {
        {"2^32", [&] { return zlib.CallFunc(L"crc32", int64_t{1} << 32, &byte, 1); }},
        {"2^31", [&] { return zlib.CallFunc(L"crc32", 0, &byte, uint32_t{0x80000000u}); }},
        {"-2^31 - 1", [&] { return zlib.CallFunc(L"compressBound", int64_t{INT32_MIN} - 1); }},
        {"2^64 - 1", [&] { return zlib.CallFunc(L"compressBound", UINT64_MAX); }},
    };
    for (const auto& c : outside) {
        const RuntimeError e = Raised([&] { c.call(); });
        EXPECT_EQ(e.number, errors::kOverflow) << c.name;
        EXPECT_EQ(e.description, L"Overflow") << c.name;
    }
    // The limits themselves pass, as 32-bit values.
    const auto crc = ZlibExport<unsigned long (*)(unsigned long, const uint8_t*, unsigned)>("crc32");
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"crc32", int64_t{INT32_MIN}, &byte, uint32_t{1})),
              static_cast<uint32_t>(crc(0x80000000ul, &byte, 1)));
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"crc32", int64_t{-1}, &byte, uint64_t{1})),
              static_cast<uint32_t>(crc(0xFFFFFFFFul, &byte, 1)));
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"crc32", uint32_t{INT32_MAX}, &byte, 1)),
              static_cast<uint32_t>(crc(0x7FFFFFFFul, &byte, 1)));
}

// The library goes with its caller: a caller dropped, or loading again, leaves no load behind.
TEST(CdeclTest, TheLibraryIsFreedWithItsCaller) {
    // "zlib.dll" beside the tests is a copy of zlib that nothing else in the process loads.
    ASSERT_EQ(GetModuleHandleW(L"zlib.dll"), nullptr);
    {
        cCDECL caller;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(caller.DllLoad(L"zlib.dll"));
        EXPECT_NE(GetModuleHandleW(L"zlib.dll"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(L"zlib.dll"), nullptr);
}

// What an error says when nobody catches it.
TEST(ErrorTableTest, EveryErrorNamesItsNumberAndText) {
    for (const errors::Entry& e : errors::kTable) {
        const RuntimeError raised = Raised([&] { errors::Raise(e.number, L"x"); });
        EXPECT_EQ(raised.number, e.number);
        EXPECT_EQ(raised.description, std::wstring(e.description) + L"x");
        EXPECT_EQ(raised.source, e.source);
    }
    EXPECT_STREQ(Raised([] { errors::RaiseOverflow(); }).what(), "Overflow (error 6)");
    EXPECT_STREQ(Raised([] { errors::Raise(errors::kFunctionNotFound, L"crc32"); }).what(),
                 "cCDECL: Failed to locate function: crc32 (error 0x80040001)");
    EXPECT_STREQ(RuntimeError(9, L"\u00e9t\u00e9 \u5716").what(), "\xc3\xa9t\xc3\xa9 \xe5\x9c\x96 (error 9)");
}

TEST(CdeclTest, ExportIsLookedUpOnlyWhenTheNameChangesOrAfterLoading) {
    cCDECL zlib;
    ASSERT_TRUE(zlib.DllLoad(kZlib));
    const uint8_t byte = 1;
    zlib.CallFunc(L"crc32", 0, &byte, 1);
    zlib.CallFunc(L"crc32", 0, &byte, 1);
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 1u);

    zlib.CallFunc(L"adler32", 1, &byte, 1);  // another export
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 2u);
    zlib.CallFunc(L"crc32", 0, &byte, 1);
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 3u);

    ASSERT_TRUE(zlib.DllLoad(kZlib));  // loading again forces a fresh look-up of the same name
    zlib.CallFunc(L"crc32", 0, &byte, 1);
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 4u);

    // Another letter case is another name: it is looked up (and not found); the remembered export stays.
    ExpectError(Raised([&] { zlib.CallFunc(L"CRC32", 0, &byte, 1); }), 0x80040001, L"Failed to locate function: CRC32");
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 5u);
    EXPECT_EQ(static_cast<uint32_t>(zlib.CallFunc(L"crc32", 0, &byte, 1)), testzlib::Crc32(&byte, 1));
    EXPECT_EQ(cCDECLTestAccess::Lookups(zlib), 5u);
}

#if defined(_WIN64)
// On 64-bit Windows every export uses the one calling convention, so a kernel32 export shows LastError.
TEST(CdeclTest, LastErrorIsTakenRightAfterTheCall) {
    cCDECL kernel;
    ASSERT_TRUE(kernel.DllLoad(L"kernel32.dll"));
    SetLastError(99);
    kernel.CallFunc(L"SetLastError", 1234);
    EXPECT_EQ(kernel.LastError(), 1234);
    kernel.CallFunc(L"GetCurrentProcessId");
    EXPECT_EQ(kernel.LastError(), 0);  // cleared before the call
}
#endif

}  // namespace
