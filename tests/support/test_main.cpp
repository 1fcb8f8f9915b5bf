/*
 * Runs the tests: reads the variant's environment switches, hands out temporary folders that are
 * removed after the run, and sets up OLE and zlib's names around RUN_ALL_TESTS.
 */
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/modParsers.h"
#include "support/test_env.h"

namespace testenv {

namespace {
bool Flag(const char* name) {
    const char* v = std::getenv(name);
    // Only exactly "1" sets a switch; "0", "true" or an unset variable do not.
    return v && std::string(v) == "1";
}
}  // namespace

bool GdiplusHidden() { return Flag("QV_HIDE_GDIPLUS"); }
bool ZlibHidden() { return Flag("QV_HIDE_ZLIB"); }
size_t SampleEvery() {
    static const size_t every = [] {
        const char* v = std::getenv("QV_TEST_SAMPLE");
        if (!v || !*v) return size_t{1};
        char* end = nullptr;
        const unsigned long n = std::strtoul(v, &end, 10);
        // Read once; trailing characters, 0 or more than 1000 fall back to 1, so "4" gives 4 but
        // "4x" gives 1.
        return *end == 0 && n >= 1 && n <= 1000 ? static_cast<size_t>(n) : size_t{1};
    }();
    return every;
}

bool InSample(size_t index) {
    // Each hiding variant starts 0 to 3 inputs in: with every 4th input and both hidden, start is
    // 3, so indices 1, 5 and 9 are tried.
    const size_t start = (GdiplusHidden() ? 1 : 0) + (ZlibHidden() ? 2 : 0);
    return (index + start) % SampleEvery() == 0;
}

std::vector<std::filesystem::path>& MadeDirs() {
    static std::vector<std::filesystem::path> dirs;
    return dirs;
}

std::filesystem::path TempDir() {
    static int counter = 0;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    auto dir = std::filesystem::path(base) /
               (L"qvtest-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    // Clears what an earlier process with the same id left; the folder is recorded so that main
    // removes it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MadeDirs().push_back(dir);
    return dir;
}

std::filesystem::path TestData() {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // A name that failed or filled the buffer is dropped, leaving the relative path "data".
    return std::filesystem::path(std::wstring(exe, n < MAX_PATH ? n : 0)).parent_path() / L"data";
}

}  // namespace testenv

namespace {
// The tests that show windows need the session's display and desktop (tools/session.sh). When no window can be
// made, say so once, first, rather than through a null handle in the first test that needs one.
void SayWhenNoWindowCanBeMade() {
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe) {
        DestroyWindow(probe);
        return;
    }
    const unsigned long error = GetLastError();
    std::fprintf(stderr, "This session cannot make a window");
    if (error != 0) std::fprintf(stderr, " (error %lu)", error);
    std::fprintf(stderr,
                 ": every test that shows one will fail. Run the tests inside tools/session.sh's session, with a "
                 "display and its desktop.\n");
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    SayWhenNoWindowCanBeMade();
    OleInitialize(nullptr);
    // Names that exist nowhere, so the program's own zlib locator finds none.
    if (testenv::ZlibHidden()) modParsers::SetZlibLibraryNames("qv-absent-zlib1.dll", "qv-absent-zlib.dll");
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    // The error_code form, so a folder that cannot be removed does not throw.
    for (const auto& dir : testenv::MadeDirs()) std::filesystem::remove_all(dir, ignored);
    OleUninitialize();
    return result;
}
