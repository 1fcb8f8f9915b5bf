// What the setup program sets up at its start: the library search without the current folder, and the manifest
// in its resources (administrator rights, common controls 6), which this test program carries as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installer/InstallSteps.h"
#include "installer/LibrarySearch.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The running program carries the setup program's manifest: it started (under Wine as well) and was given
// administrator rights, and the common controls it uses are version 6.
TEST(ProgramStartTest, ManifestGivesAdministratorRightsAndCommonControls6) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size));
    EXPECT_NE(elevation.TokenIsElevated, 0u);
    CloseHandle(token);

    // Wine's copy of version 6 reports 5 from DllGetVersion: judge by the assembly it is loaded from.
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t file[MAX_PATH] = {};
    GetModuleFileNameW(controls, file, MAX_PATH);
    const std::wstring path = file;
    EXPECT_NE(path.find(L"common-controls"), std::wstring::npos) << fs::path(path);
    EXPECT_NE(path.find(L"_6.0."), std::wstring::npos) << fs::path(path);
    FreeLibrary(controls);
}

// A library placed in the current folder is found before the search is restricted and not after; the
// program's own folder still serves (the tests keep a zlib there).
TEST(ProgramStartTest, NoLibraryIsLoadedFromTheCurrentFolder) {
    const fs::path folder = testenv::TempDir();
    ASSERT_TRUE(install::WriteResourceFile(L"OCX", L"COMDLG32", (folder / L"qvplanted.dll").wstring()));
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    HMODULE planted = LoadLibraryW(L"qvplanted.dll");
    EXPECT_NE(planted, nullptr) << "the current folder is searched by default";
    if (planted) FreeLibrary(planted);

    install::RestrictLibrarySearch();
    planted = LoadLibraryW(L"qvplanted.dll");
    EXPECT_EQ(planted, nullptr);
    if (planted) FreeLibrary(planted);
    const HMODULE beside = LoadLibraryW(L"zlib.dll");
    EXPECT_NE(beside, nullptr);
    if (beside) FreeLibrary(beside);

    fs::current_path(previous);
}

}  // namespace
