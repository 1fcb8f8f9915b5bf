// What the setup program sets up at its start and what it loads: the library search limited to the system
// folder, the libraries its import table names (only those the system keeps known, loaded from the system
// folder whatever lies beside the program), and the manifest in its resources (administrator rights, common
// controls 6, the Windows versions it was made for), which this test program carries as well.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Win32Handles.h"
#include "install_support.h"
#include "platform/Files.h"
#include "installer/InstallSteps.h"
#include "platform/LibrarySearch.h"
#include "setup_window.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace installtest;

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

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
    EXPECT_TRUE(install::RunsElevated());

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

// The manifest names Windows 7, 8, 8.1 and 10 (which covers 11) as the systems the program was made for.
TEST(ProgramStartTest, ManifestNamesTheSupportedWindowsVersions) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    for (const char* id : {"35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
                           "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"{") + id + "}\"/>"), std::string::npos) << id;
}

// Limited to the system folder, the search no longer finds a library in the current folder nor one beside the
// program; the system's own libraries still load.
TEST(ProgramStartTest, LimitedSearchFindsOnlyTheSystemFolder) {
    const fs::path folder = testenv::TempDir();
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring name = L"qvplanted-" + std::to_wstring(GetCurrentProcessId());
    const fs::path here = folder / (name + L"-here.dll");
    const fs::path beside = fs::path(self).parent_path() / (name + L"-beside.dll");
    fs::copy_file(fs::path(self).parent_path() / L"zlib.dll", here);
    fs::copy_file(fs::path(self).parent_path() / L"zlib.dll", beside);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    const auto loads = [](const fs::path& file) {
        const HMODULE module = LoadLibraryW(file.filename().c_str());
        if (module) FreeLibrary(module);
        return module != nullptr;
    };
    EXPECT_TRUE(loads(here)) << "the current folder is searched by default";
    EXPECT_TRUE(loads(beside)) << "the program's folder is searched by default";
    EXPECT_TRUE(platform::LimitLibrarySearchToSystemFolder());
    EXPECT_FALSE(loads(here));
    EXPECT_FALSE(loads(beside));
    EXPECT_TRUE(loads(L"msimg32.dll"));

    // The other tests of this program find their zlib beside it again.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    fs::current_path(previous);
    std::error_code ignored;
    fs::remove(beside, ignored);
}

// --- The import table of the built program.

// A bounds-checked view of a PE file: its import and delay-import tables.
class PeFile {
public:
    explicit PeFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // The library names of the import table (directory 1) and of the delay-import table (directory 13); false
    // when the file is not a well-formed PE image.
    bool ImportedLibraries(std::vector<std::string>& names) const {
        const uint32_t pe = U32(0x3C);
        if (!ok_ || U16(0) != 0x5A4D || U32(pe) != 0x4550) return false;
        const uint32_t coff = pe + 4;
        const uint16_t sections = U16(coff + 2);
        const uint16_t optionalSize = U16(coff + 16);
        const uint32_t optional = coff + 20;
        const uint16_t magic = U16(optional);
        if (magic != 0x10B && magic != 0x20B) return false;
        const uint32_t directories = optional + (magic == 0x10B ? 96 : 112);
        sectionTable_ = optional + optionalSize;
        sectionCount_ = sections;
        for (const auto& [directory, entrySize, nameAt] : {std::tuple{1u, 20u, 12u}, std::tuple{13u, 32u, 4u}}) {
            const uint32_t rva = U32(directories + directory * 8);
            if (rva == 0) continue;
            uint32_t entry = Offset(rva);
            for (int i = 0; ok_ && i < 4096; ++i, entry += entrySize) {
                const uint32_t nameRva = U32(entry + nameAt);
                if (nameRva == 0) break;
                names.push_back(Text(Offset(nameRva)));
            }
        }
        return ok_;
    }

private:
    uint32_t Get(uint32_t at, uint32_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) {
            ok_ = false;
            return 0;
        }
        uint32_t value = 0;
        for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes_[at + i]) << (8 * i);
        return value;
    }
    uint16_t U16(uint32_t at) const { return static_cast<uint16_t>(Get(at, 2)); }
    uint32_t U32(uint32_t at) const { return Get(at, 4); }
    std::string Text(uint32_t at) const {
        std::string text;
        while (ok_ && at < bytes_.size() && bytes_[at] != 0 && text.size() < 256) text.push_back(static_cast<char>(bytes_[at++]));
        if (at >= bytes_.size()) ok_ = false;
        return text;
    }
    // The file offset of an address in the image.
    uint32_t Offset(uint32_t rva) const {
        for (uint32_t i = 0; i < sectionCount_; ++i) {
            const uint32_t header = sectionTable_ + i * 40;
            const uint32_t size = std::max(U32(header + 8), U32(header + 16));
            const uint32_t address = U32(header + 12);
            if (rva >= address && rva - address < size) return U32(header + 20) + (rva - address);
        }
        ok_ = false;
        return 0;
    }

    std::vector<uint8_t> bytes_;
    mutable bool ok_ = true;
    mutable uint32_t sectionTable_ = 0, sectionCount_ = 0;
};

// Every library the built program imports is one the system keeps known (it never looks for those in the
// program's folder) or the common controls, which the manifest binds to the system's side-by-side copy.
TEST(ProgramStartTest, ImportTableNamesOnlyLibrariesTheSystemKeepsKnown) {
    static const std::set<std::string> kKnown = {
        "advapi32.dll", "clbcatq.dll",  "combase.dll", "comdlg32.dll", "coml2.dll",  "difxapi.dll",
        "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",   "kernel32.dll", "msctf.dll",
        "msvcrt.dll",   "normaliz.dll", "nsi.dll",     "ole32.dll",    "oleaut32.dll", "psapi.dll",
        "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shcore.dll",  "shell32.dll", "shlwapi.dll",
        "user32.dll",   "wldap32.dll",  "ws2_32.dll",   "comctl32.dll"};
    const std::vector<uint8_t> bytes = ReadFileBytes(setuptest::SetupProgram());
    ASSERT_FALSE(bytes.empty()) << setuptest::SetupProgram();
    std::vector<std::string> names;
    ASSERT_TRUE(PeFile(bytes).ImportedLibraries(names));
    EXPECT_NE(std::find(names.begin(), names.end(), "KERNEL32.dll"), names.end());
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(kKnown.count(name) || name.rfind("api-ms-win-", 0) == 0) << name;
    }
}

// The libraries a process has loaded, by full path.
std::vector<std::wstring> LoadedModules(DWORD process) {
    std::vector<std::wstring> modules;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process);
    if (snapshot == INVALID_HANDLE_VALUE) return modules;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry))
        modules.push_back(entry.szExePath);
    CloseHandle(snapshot);
    return modules;
}

// A copy of the program in a folder that also holds libraries named like those it uses (as a Downloads folder
// may): it starts, shows its window and has loaded none of them. Not among them: zlib1.dll and version.dll,
// which Wine's own system libraries import when a process starts (its user32 imports zlib1), before any of the
// program's code runs, and which Wine then takes from the program's folder whatever the program does; the import
// table test above covers what the program itself imports.
TEST(ProgramStartTest, LibrariesBesideTheProgramAreNotLoaded) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path folder = testenv::TempDir();
    const fs::path program = folder / L"QuorvelSetup.exe";
    fs::copy_file(setuptest::SetupProgram(), program);
    // A real library that exports none of what the program would look for under these names.
    for (const wchar_t* name : {L"msimg32.dll", L"uxtheme.dll", L"dwmapi.dll"})
        fs::copy_file(fs::path(self).parent_path() / L"zlib.dll", folder / name);

    setuptest::SetupProcess setup(testenv::TempDir(), program);
    ASSERT_TRUE(setup.Started());
    ASSERT_NE(setup.WaitForWindow(L"欢迎进入Quorvel3为您准备的豪华上网之旅！", L"QuorvelForm"), nullptr)
        << "the program did not show its window";
    // Its pictures are decoded by then: the image codecs have looked for their libraries.
    const std::wstring inFolder = Lower(folder.wstring() + L"\\");
    for (const std::wstring& module : LoadedModules(setup.Id())) {
        const std::wstring path = Lower(module);
        if (path == Lower(program.wstring())) continue;
        EXPECT_NE(path.rfind(inFolder, 0), 0u) << fs::path(module);
    }
}

// A start on a thread where OLE cannot be initialised (here COM runs there in the multithreaded apartment already,
// so OLE refuses with RPC_E_CHANGED_MODE): the setup program's start says so in a message box, with the system's
// reason and the code, instead of ending without a word. The box is read and closed from another thread.
TEST(ProgramStartTest, OleThatCannotStartIsSaidInAMessageBox) {
    HRESULT refused = S_OK;
    std::wstring text;
    std::atomic<bool> shown{false};
    std::thread start([&] {
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
        {
            const win::OleScope ole;
            refused = ole.result();
            if (!ole) {
                std::thread reader([&] {
                    for (int tries = 0; tries < 6000 && !shown; ++tries) {
                        const HWND box = FindWindowW(L"#32770", install::kMessageCaption);
                        DWORD process = 0;
                        if (box) GetWindowThreadProcessId(box, &process);
                        if (box && process == GetCurrentProcessId() && IsWindowVisible(box)) {
                            wchar_t buffer[4096] = {};
                            GetDlgItemTextW(box, 0xFFFF, buffer, 4096);
                            text = buffer;
                            shown = true;
                            PostMessageW(box, WM_COMMAND, IDOK, 0);
                            break;
                        }
                        Sleep(10);
                    }
                });
                install::SayOleFailed(ole.result());
                reader.join();
            }
        }
        CoUninitialize();
    });
    start.join();
    ASSERT_EQ(refused, RPC_E_CHANGED_MODE);
    ASSERT_TRUE(shown) << "no message box";
    EXPECT_EQ(text.rfind(L"安装程序无法启动：系统未能初始化 OLE。", 0), 0u) << fs::path(text);
    EXPECT_NE(text.find(L"(0x80010106)"), std::wstring::npos) << fs::path(text);
    const std::wstring reason = platform::SystemText(static_cast<DWORD>(RPC_E_CHANGED_MODE));
    EXPECT_NE(text.find(reason.empty() ? std::wstring(L"未知错误") : reason), std::wstring::npos) << fs::path(text);
}

}  // namespace
