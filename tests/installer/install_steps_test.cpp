// The install steps against real folders under Wine: the payload written byte for byte, the sub-folders, the
// registration batch run in the install folder with the system's registration tool, both shortcuts, the browser
// started on the home page, and the faults: what stops the install, what is only noted, and what is never
// touched when the install stops.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "install_support.h"
#include "installer/InstallSteps.h"
#include "installer/ModSystemPath.h"
#include "platform/Files.h"
#include "support/file_holder.h"
#include "support/read_only_rename.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace installtest;

namespace {

// The registration command as the setup program stores it for the batch.
constexpr wchar_t kBatchText[] = L"regsvr32 /s COMDLG32.OCX\r\n";

std::wstring SystemFolder() {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    return system;
}

// The batch as written: the registration tool by its full path (ASCII here, so one byte a character).
std::vector<uint8_t> BatchBytes() {
    const std::wstring text = L"\"" + SystemFolder() + L"\\regsvr32.exe\" /s COMDLG32.OCX\r\n";
    return {text.begin(), text.end()};
}

// Runs install step `step` as the setup window's timer does: ticks until the step may run, then runs it.
int Step(install::Installation& run, int step, const std::wstring& installPath) {
    WaitFor([&] { return run.StepReady(step); });
    return run.DoStep(step, installPath, kBatchText);
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Whether `folder` holds a file written only part of the way (a name with the writers' temporary suffix).
bool HoldsPartialFile(const fs::path& folder) {
    const auto names = Listing(folder);
    return std::any_of(names.begin(), names.end(), [](const std::wstring& name) {
        return fs::path(name).extension() == platform::kTemporarySuffix;
    });
}

// A volume that fills up: while it lives, the files this program writes get `room` more bytes in all, and the
// write that finds no room left writes what fits and fails with ERROR_DISK_FULL.
class FullDisk {
public:
    explicit FullDisk(size_t room) : swap_("WriteFile", reinterpret_cast<void*>(&Write)) {
        room_ = room;
        original_ = reinterpret_cast<decltype(&WriteFile)>(swap_.Original());
        EXPECT_TRUE(swap_.Swapped());
    }

private:
    static BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
        const DWORD fits = static_cast<DWORD>(std::min<size_t>(size, room_));
        DWORD done = 0;
        if (fits > 0 && !original_(file, data, fits, &done, overlapped)) return FALSE;
        room_ -= done;
        if (written) *written = done;
        if (done == size) return TRUE;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    ImportSwap swap_;
    static inline size_t room_ = 0;
    static inline decltype(&WriteFile) original_ = nullptr;
};

// A system call on paths that this program's rights refuse: while it lives, the call imported as `name` (whose
// first argument is the path) fails with `error` (access denied, or what a write-protected medium says) and
// changes nothing for the path `refused`, or, with `below`, also for any path below it.
template <class Second>
class AccessDenied {
public:
    AccessDenied(const char* name, const fs::path& refused, bool below, DWORD error = ERROR_ACCESS_DENIED)
        : swap_(name, reinterpret_cast<void*>(&Call)) {
        refused_ = refused.wstring();
        below_ = below;
        error_ = error;
        original_ = reinterpret_cast<Original>(swap_.Original());
        EXPECT_TRUE(swap_.Swapped());
    }

private:
    using Original = BOOL(WINAPI*)(LPCWSTR, Second);
    static BOOL WINAPI Call(LPCWSTR path, Second second) {
        if (path && (below_ ? std::wstring_view(path).substr(0, refused_.size()) == refused_
                            : _wcsicmp(path, refused_.c_str()) == 0)) {
            SetLastError(error_);
            return FALSE;
        }
        return original_(path, second);
    }
    ImportSwap swap_;
    static inline std::wstring refused_;
    static inline bool below_ = false;
    static inline DWORD error_ = ERROR_ACCESS_DENIED;
    static inline Original original_ = nullptr;
};

// A folder that refuses new entries (read-only, or made unchangeable): creating the folder or one below it fails.
struct RefusingFolder : AccessDenied<LPSECURITY_ATTRIBUTES> {
    explicit RefusingFolder(const fs::path& refused) : AccessDenied("CreateDirectoryW", refused, true) {}
};
// A file whose attributes this program may not change: no rights (access denied) or a write-protected medium.
struct AttributesRefused : AccessDenied<DWORD> {
    explicit AttributesRefused(const fs::path& refused, DWORD error = ERROR_ACCESS_DENIED)
        : AccessDenied("SetFileAttributesW", refused, false, error) {}
};

// Another program that opens `file` as a scanner does (reading, sharing reading and writing but not deletion)
// and lets go of it on a thread of its own once `holdMs` have passed.
class HeldForAMoment {
public:
    HeldForAMoment(const fs::path& file, DWORD holdMs)
        : file_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)),
          held_(static_cast<bool>(file_)),
          release_([this, holdMs] {
              Sleep(holdMs);
              file_.reset();
          }) {}
    ~HeldForAMoment() { release_.join(); }
    HeldForAMoment(const HeldForAMoment&) = delete;
    HeldForAMoment& operator=(const HeldForAMoment&) = delete;
    bool Held() const { return held_; }

private:
    win::UniqueFile file_;
    const bool held_;
    std::thread release_;
};

// A shell that takes its time over a shortcut: while it lives, looking up the shell's automation object waits
// until Release() (10 s at most, so that a caller it holds fails instead of hanging).
class SlowShell {
public:
    SlowShell() : swap_("CLSIDFromProgID", reinterpret_cast<void*>(&Find), "ole32.dll") {
        entered_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        released_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        original_ = reinterpret_cast<decltype(&CLSIDFromProgID)>(swap_.Original());
        EXPECT_TRUE(swap_.Swapped());
    }
    // Whether a caller is waiting in the shell (after waiting `ms` for one).
    bool Entered(DWORD ms) const { return WaitForSingleObject(entered_.get(), ms) == WAIT_OBJECT_0; }
    void Release() { SetEvent(released_.get()); }

private:
    static HRESULT WINAPI Find(LPCOLESTR progId, LPCLSID clsid) {
        SetEvent(entered_.get());
        WaitForSingleObject(released_.get(), 10000);
        return original_(progId, clsid);
    }
    ImportSwap swap_;
    static inline win::UniqueKernelHandle entered_, released_;
    static inline decltype(&CLSIDFromProgID) original_ = nullptr;
};

// Each test starts and ends without the shortcuts and without the registration trace.
class InstallStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveShortcuts();
        ClearRegisteredControl();
    }
    void TearDown() override {
        RemoveShortcuts();
        ClearRegisteredControl();
        SetStandInSetting(L"RegisterDelay", 0);
        SetStandInSetting(L"RegisterRefused", 0);
    }

    // Waits until the batch started by step 0 has registered a control; returns the registered file.
    static std::wstring WaitForRegistration() {
        std::optional<std::wstring> registered;
        WaitFor([&] { return (registered = RegisteredControl()).has_value(); });
        return registered.value_or(L"");
    }
};

struct FolderCase {
    const char* name;
    const wchar_t* parent;  // the folder the user picked, inside a fresh temporary folder
};

class InstallEndToEndTest : public InstallStepsTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(InstallEndToEndTest, EveryStepDoesItsWorkAndTheBrowserStarts) {
    const fs::path picked = testenv::TempDir() / GetParam().parent;
    fs::create_directories(picked);
    const std::wstring installPath = install::ChangedInstallPath(picked.wstring());
    const fs::path folder(installPath);
    ASSERT_EQ(folder.parent_path().filename(), L"Quorvel3Vesk");

    // Step 0: the folder, the control, the batch, and the batch run in the install folder.
    install::Installation run;
    EXPECT_EQ(Step(run, 0, installPath), 100);
    EXPECT_TRUE(fs::is_directory(folder));
    const std::vector<uint8_t> control = ResourceBytes(L"OCX", L"COMDLG32");
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(ReadFileBytes(folder / L"COMDLG32.OCX"), control);
    EXPECT_EQ(ReadFileBytes(folder / install::kBatchFile), BatchBytes());
    const std::wstring registered = WaitForRegistration();
    EXPECT_TRUE(SameFile(registered, folder / L"COMDLG32.OCX")) << "registered: " << fs::path(registered);

    // Step 1 does nothing.
    const auto afterFirst = Listing(folder);
    EXPECT_EQ(Step(run, 1, installPath), 70);
    EXPECT_EQ(Listing(folder), afterFirst);

    // Step 2: the seven sub-folders.
    EXPECT_EQ(Step(run, 2, installPath), 50);
    for (const wchar_t* sub : install::kSubFolders) EXPECT_TRUE(fs::is_directory(folder / sub)) << fs::path(sub);

    // Step 3: the four programs, byte for byte.
    EXPECT_EQ(Step(run, 3, installPath), 100);
    for (const auto& payload : install::kProgramFiles) {
        const auto expected = ResourceBytes(payload.type, payload.name);
        ASSERT_FALSE(expected.empty()) << fs::path(payload.name);
        EXPECT_EQ(ReadFileBytes(folder / payload.file), expected) << fs::path(payload.file);
    }

    // Step 4: both shortcuts point at the installed browser; the batch is gone; nothing failed.
    EXPECT_EQ(Step(run, 4, installPath), 24);
    EXPECT_FALSE(run.Stopped().has_value());
    EXPECT_TRUE(run.Missed().empty()) << fs::path(install::MissedMessage(run.Missed()));
    const std::wstring browser = installPath + install::kBrowserFile;
    for (const auto& link : ShortcutFiles()) {
        EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), browser) << link;
    }
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));

    // Later steps do nothing.
    const auto afterLast = Listing(folder);
    EXPECT_EQ(Step(run, 5, installPath), 0);
    EXPECT_EQ(Step(run, 6, installPath), 0);
    EXPECT_EQ(Listing(folder), afterLast);

    // Finish: the installed browser starts with its quoted path and the home page address.
    ASSERT_TRUE(install::LaunchBrowser(installPath));
    const std::wstring expected = L"\"" + browser + L"\" " + install::kHomePage;
    HWND window = nullptr;
    WaitFor([&] {
        for (HWND candidate : BrowserWindows())
            if (BrowserCommandLine(candidate) == expected) window = candidate;
        return window && IsWindowVisible(window);
    });
    ASSERT_NE(window, nullptr) << "no browser window with the command line " << fs::path(expected);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(CloseAndWait(window));
}

INSTANTIATE_TEST_SUITE_P(Folders, InstallEndToEndTest,
                         ::testing::Values(FolderCase{"BlankInName", L"Program Files"},
                                           FolderCase{"OutsideTheCodePage", L"安装 Ω"},
                                           FolderCase{"ShellCharacters", L"A&B (x86) 100%"}),
                         [](const auto& info) { return std::string(info.param.name); });

// What stops the install: the folder (its parent missing, a file in its place, a parent that refuses it) or a
// payload file (a folder in its place) that cannot be made. The step that meets it reports the path and the
// system's reason for it, later steps do nothing, nothing lands elsewhere, and the shortcuts of an earlier install
// stay as they were.
TEST_F(InstallStepsTest, WhatCannotBeMadeStopsTheInstallAndLeavesTheOldShortcuts) {
    struct Case {
        const char* name;
        const wchar_t* inTheWay;  // below the install folder's parent: "" none, "X" a file, "X\" a folder
        const wchar_t* installFolder;
        int stopsAt;
        install::Failure::Kind kind;
        const wchar_t* failedPath;  // below the parent
        DWORD reason;
        bool refused = false;  // from the step that stops on, the failed folder is refused (RefusingFolder)
    };
    const Case cases[] = {
        {"ParentMissing", L"", L"missing\\Quorvel3Vesk", 0, install::Failure::Kind::Folder, L"missing\\Quorvel3Vesk",
         ERROR_PATH_NOT_FOUND},
        {"FileInPlaceOfTheFolder", L"Quorvel3Vesk", L"Quorvel3Vesk", 0, install::Failure::Kind::Folder,
         L"Quorvel3Vesk", ERROR_ALREADY_EXISTS},
        {"FileInPlaceOfASubFolder", L"Quorvel3Vesk\\User", L"Quorvel3Vesk", 2,
         install::Failure::Kind::Folder, L"Quorvel3Vesk\\User", ERROR_ALREADY_EXISTS},
        {"FolderRefused", L"", L"Quorvel3Vesk", 0, install::Failure::Kind::Folder, L"Quorvel3Vesk",
         ERROR_ACCESS_DENIED, true},
        {"SubFolderRefused", L"", L"Quorvel3Vesk", 2, install::Failure::Kind::Folder, L"Quorvel3Vesk\\User",
         ERROR_ACCESS_DENIED, true},
        {"FolderInPlaceOfTheBrowser", L"Quorvel3Vesk\\Quorvel3Tolmish.exe\\", L"Quorvel3Vesk", 3,
         install::Failure::Kind::File, L"Quorvel3Vesk\\Quorvel3Tolmish.exe", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = testenv::TempDir();
        const fs::path workingFolder = testenv::TempDir();
        const std::wstring inTheWay = c.inTheWay;
        if (!inTheWay.empty() && inTheWay.back() == L'\\') {
            fs::create_directories(root / inTheWay);
        } else if (!inTheWay.empty()) {
            fs::create_directories((root / inTheWay).parent_path());
            std::ofstream(root / inTheWay) << "in the way";
        }
        const auto before = Listing(root);
        const std::wstring old = PlantOldShortcuts(testenv::TempDir() / L"old");
        const std::wstring installPath = (root / c.installFolder).wstring() + L"\\";

        const fs::path previous = fs::current_path();
        fs::current_path(workingFolder);
        install::Installation run;
        std::vector<int> grown;
        std::optional<RefusingFolder> refusing;
        for (int step = 0; step <= 5; ++step) {
            if (c.refused && step == c.stopsAt) refusing.emplace(root / c.failedPath);
            grown.push_back(Step(run, step, installPath));
        }
        refusing.reset();
        fs::current_path(previous);

        for (int step = c.stopsAt; step <= 5; ++step) EXPECT_EQ(grown[static_cast<size_t>(step)], 0) << step;
        ASSERT_TRUE(run.Stopped().has_value());
        const install::Failure& failure = *run.Stopped();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.path, (root / c.failedPath).wstring());
        EXPECT_EQ(failure.error, c.reason) << fs::path(install::SystemReason(failure.error));
        // The message names the path and the system's reason.
        const std::wstring message = install::StoppedMessage(failure);
        EXPECT_NE(message.find(failure.path), std::wstring::npos);
        EXPECT_NE(message.find(install::SystemReason(failure.error)), std::wstring::npos);
        EXPECT_TRUE(Listing(workingFolder).empty());
        if (c.stopsAt == 0) {
            EXPECT_EQ(Listing(root), before);
        }
        for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;
        EXPECT_FALSE(fs::is_regular_file(root / c.installFolder / install::kBrowserFile));
        EXPECT_FALSE(HoldsPartialFile(root / c.installFolder));
        EXPECT_FALSE(install::LaunchBrowser(installPath));
        // A step after the first started the registration before the install stopped: let it end here.
        if (c.stopsAt > 0) {
            EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }));
        }
        ClearRegisteredControl();
        RemoveShortcuts();
    }
}

// A reinstall that fails at the browser (the disk full part of the way, the installed browser still running)
// keeps the installed browser exactly as it was and leaves no partial file and no registration batch; the message
// says why and what to do: free space or another drive for a full disk, closing the browser for its file in use.
TEST_F(InstallStepsTest, ReinstallThatFailsKeepsTheInstalledBrowser) {
    struct Case {
        const char* name;
        bool running;
        DWORD reason;
        const wchar_t* advice;
    };
    const Case cases[] = {
        {"DiskFull", false, ERROR_DISK_FULL, L"磁盘已满。请释放该磁盘上的空间，或选择其他磁盘上的安装目录"},
        {"BrowserRunning", true, ERROR_SHARING_VIOLATION, L"运行中的 Quorvel3Tolmish 使用。请关闭该程序"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        fs::create_directories(folder);
        // The earlier install's browser: a program that runs, with bytes of its own at its end.
        std::vector<uint8_t> old = ResourceBytes(L"EXE", L"QB3VESK");
        ASSERT_FALSE(old.empty());
        for (char ch : std::string_view("an earlier install")) old.push_back(static_cast<uint8_t>(ch));
        const fs::path browser = folder / install::kBrowserFile;
        std::ofstream(browser, std::ios::binary).write(reinterpret_cast<const char*>(old.data()),
                                                       static_cast<std::streamsize>(old.size()));
        const std::wstring commandLine = L"\"" + browser.wstring() + L"\" earlier";
        HWND window = nullptr;
        if (c.running) {
            ASSERT_TRUE(install::StartProgram(browser.wstring(), commandLine, install::kNormalFocus));
            ASSERT_TRUE(WaitFor([&] {
                for (HWND candidate : BrowserWindows())
                    if (BrowserCommandLine(candidate) == commandLine) window = candidate;
                return window != nullptr;
            }));
        }

        const std::wstring installPath = folder.wstring() + L"\\";
        install::Installation run;
        for (int step = 0; step < 3; ++step) EXPECT_GT(Step(run, step, installPath), 0);
        {
            std::optional<FullDisk> full;
            if (!c.running) full.emplace(8192);
            EXPECT_EQ(Step(run, 3, installPath), 0);
        }
        if (window) {
            EXPECT_TRUE(CloseAndWait(window));
        }

        ASSERT_TRUE(run.Stopped().has_value());
        const install::Failure& failure = *run.Stopped();
        EXPECT_EQ(failure.kind, install::Failure::Kind::File);
        EXPECT_EQ(failure.path, browser.wstring());
        EXPECT_EQ(failure.error, c.reason) << fs::path(install::SystemReason(failure.error));
        const std::wstring message = install::StoppedMessage(failure);
        EXPECT_NE(message.find(c.advice), std::wstring::npos) << fs::path(message);
        EXPECT_EQ(ReadFileBytes(browser), old) << "the installed browser changed";
        EXPECT_FALSE(HoldsPartialFile(folder));
        EXPECT_FALSE(fs::exists(folder / install::kBatchFile)) << "the stopped install left its batch";
        // Step 0 started the registration: let it end here.
        EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }));
        ClearRegisteredControl();
    }
}

// An earlier install's files in `folder`, as a reinstall finds them: each payload file and the batch, with
// content of their own. Returns each file with its content.
std::vector<std::pair<fs::path, std::vector<uint8_t>>> PlantEarlierInstall(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
    files.emplace_back(folder / install::kControlFile.file, std::vector<uint8_t>(3000, 0xC1));
    for (const auto& payload : install::kProgramFiles)
        files.emplace_back(folder / payload.file, std::vector<uint8_t>(5000, 0xE7));
    files.emplace_back(folder / install::kBatchFile, std::vector<uint8_t>(100, 'x'));
    for (const auto& [file, bytes] : files)
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return files;
}

// An earlier install's browser marked read-only (copied from a disc, or marked by the user) is the setup program's
// own: a reinstall clears the mark and replaces it, and the install completes (Windows refuses to replace a
// read-only file, which is played here: Wine would replace it). A mark that cannot be cleared (no rights in the
// folder, a write-protected medium) stops the install at once, saying that the file is read-only, the system's
// reason for the refused change, and to choose another folder (clearing the mark by hand cannot work there); a
// write that fails otherwise puts the mark back. A stopped install leaves the earlier browser exactly as it was,
// its attributes too, and no partial file.
TEST_F(InstallStepsTest, ReadOnlyEarlierBrowserIsReplaced) {
    enum class Trouble { kNone, kMarkStays, kWriteProtected, kDiskFull };
    struct Case {
        const char* name;
        Trouble trouble;
        DWORD reason;
        const wchar_t* advice;
    };
    const Case cases[] = {
        {"Replaced", Trouble::kNone, 0, nullptr},
        {"MarkCannotBeClearedWithoutRights", Trouble::kMarkStays, ERROR_ACCESS_DENIED,
         L"该文件为只读文件，当前用户没有更改该文件的权限，无法取消其只读属性。请选择其他安装目录"},
        {"MarkCannotBeClearedOnAWriteProtectedMedium", Trouble::kWriteProtected, ERROR_WRITE_PROTECT,
         L"该文件为只读文件，其所在的磁盘受写保护，无法取消其只读属性。请选择其他安装目录"},
        {"DiskFull", Trouble::kDiskFull, ERROR_DISK_FULL, L"磁盘已满。请释放该磁盘上的空间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        const auto earlier = PlantEarlierInstall(folder);
        const fs::path browser = folder / install::kBrowserFile;
        const ScopeExit writable([&] { SetFileAttributesW(browser.c_str(), FILE_ATTRIBUTE_NORMAL); });
        ASSERT_TRUE(SetFileAttributesW(browser.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
        const DWORD marked = GetFileAttributesW(browser.c_str());
        ASSERT_NE(marked, INVALID_FILE_ATTRIBUTES);
        ASSERT_TRUE(marked & FILE_ATTRIBUTE_READONLY);

        const std::wstring installPath = folder.wstring() + L"\\";
        install::Installation run;
        std::vector<int> grown;
        int renamesOfTheBrowser = 0, refused = 0;
        {
            testenv::ReadOnlyRenameRefused windows;
            ASSERT_TRUE(windows.Swapped());
            for (int step = 0; step <= 4; ++step) {
                std::optional<AttributesRefused> markStays;
                std::optional<FullDisk> full;
                if (step == 3 && c.trouble == Trouble::kMarkStays) markStays.emplace(browser);
                if (step == 3 && c.trouble == Trouble::kWriteProtected)
                    markStays.emplace(browser, ERROR_WRITE_PROTECT);
                if (step == 3 && c.trouble == Trouble::kDiskFull) full.emplace(8192);
                const int renames = windows.Renames();
                grown.push_back(Step(run, step, installPath));
                if (step == 3) renamesOfTheBrowser = windows.Renames() - renames;
            }
            refused = windows.Refused();
        }
        EXPECT_EQ(refused, 0) << "a replacement of a read-only file was tried";
        if (c.trouble == Trouble::kNone) {
            EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24}));
            EXPECT_FALSE(run.Stopped().has_value()) << fs::path(install::StoppedMessage(*run.Stopped()));
            EXPECT_EQ(ReadFileBytes(browser), ResourceBytes(L"EXE", L"QB3VESK"));
        } else if (!run.Stopped()) {
            ADD_FAILURE() << "the install did not stop";
        } else {
            EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 0, 0}));
            const install::Failure& failure = *run.Stopped();
            EXPECT_EQ(failure.path, browser.wstring());
            EXPECT_EQ(failure.error, c.reason) << fs::path(install::SystemReason(failure.error));
            const bool markStays = c.trouble == Trouble::kMarkStays || c.trouble == Trouble::kWriteProtected;
            EXPECT_EQ(failure.readOnly, markStays);
            const std::wstring message = install::StoppedMessage(failure);
            EXPECT_NE(message.find(install::SystemReason(c.reason)), std::wstring::npos) << fs::path(message);
            EXPECT_NE(message.find(c.advice), std::wstring::npos) << fs::path(message);
            EXPECT_EQ(message.find(L"请选择其他安装目录后重试"), std::wstring::npos) << fs::path(message);
            EXPECT_EQ(message.find(L"属性中取消"), std::wstring::npos) << fs::path(message);
            // Said at once: a read-only file is not waited for as a held one.
            if (markStays) {
                EXPECT_EQ(renamesOfTheBrowser, 0);
            }
            for (const auto& [file, bytes] : earlier) {
                if (file == browser) {
                    EXPECT_EQ(ReadFileBytes(file), bytes) << "the earlier browser changed";
                }
            }
            EXPECT_EQ(GetFileAttributesW(browser.c_str()), marked) << "the earlier browser's attributes changed";
            EXPECT_FALSE(HoldsPartialFile(folder));
            // Step 0 started the registration: let it end here.
            EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }));
        }
        ClearRegisteredControl();
        RemoveShortcuts();
    }
}

// The shortcuts of an earlier install marked read-only are this program's own, as its other files are: Windows
// refuses to save a shortcut over a read-only one (played here: Wine would save it), so their mark is cleared just
// before and both point at the new browser afterwards. One whose mark cannot be cleared (a write-protected
// medium) stays as it was, mark and target, and the warning names it with the system's reason; the install goes on.
TEST_F(InstallStepsTest, ReadOnlyEarlierShortcutsAreReplaced) {
    for (const bool markStays : {false, true}) {
        SCOPED_TRACE(markStays ? "the desktop shortcut's mark cannot be cleared" : "both marks cleared");
        const std::wstring old = PlantOldShortcuts(testenv::TempDir() / L"old");
        const auto links = ShortcutFiles();
        ASSERT_EQ(links.size(), 2u);
        const ScopeExit writable([&] {
            for (const auto& link : links) SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_NORMAL);
        });
        for (const auto& link : links) ASSERT_TRUE(SetFileAttributesW(link.c_str(), FILE_ATTRIBUTE_READONLY)) << link;
        const fs::path desktop = fs::path(ModSystemPath::GetSpecialFolderPath(CSIDL_DESKTOP)) / install::kShortcutFile;
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        const std::wstring installPath = folder.wstring() + L"\\";
        install::Installation run;
        std::vector<int> grown;
        {
            testenv::ReadOnlyWriteOpenRefused windows(true);
            ASSERT_TRUE(windows.ShellSwapped());
            std::optional<AttributesRefused> refused;
            for (int step = 0; step <= 4; ++step) {
                if (step == 4 && markStays) refused.emplace(desktop, ERROR_WRITE_PROTECT);
                grown.push_back(Step(run, step, installPath));
            }
        }
        EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24}));
        EXPECT_FALSE(run.Stopped().has_value());
        for (const auto& link : links) {
            const bool stays = markStays && SameFile(link, desktop);
            EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"),
                      stays ? old : installPath + install::kBrowserFile)
                << link;
            EXPECT_EQ((GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, stays) << link;
        }
        if (markStays) {
            ASSERT_EQ(run.Missed().size(), 1u) << fs::path(install::MissedMessage(run.Missed()));
            const install::Failure& missed = run.Missed()[0];
            EXPECT_EQ(missed.kind, install::Failure::Kind::Shortcut);
            EXPECT_TRUE(SameFile(missed.path, desktop)) << fs::path(missed.path);
            EXPECT_EQ(missed.error, static_cast<DWORD>(ERROR_WRITE_PROTECT));
            const std::wstring message = install::MissedMessage(run.Missed());
            EXPECT_NE(message.find(L"只读"), std::wstring::npos) << fs::path(message);
            EXPECT_NE(message.find(install::SystemReason(ERROR_WRITE_PROTECT)), std::wstring::npos)
                << fs::path(message);
        } else {
            EXPECT_TRUE(run.Missed().empty()) << fs::path(install::MissedMessage(run.Missed()));
        }
        ClearRegisteredControl();
        RemoveShortcuts();
    }
}

// Another file than the browser's in use by another program while the earlier browser runs (here the control, as
// a program that loaded it holds it): the install stops at it, and the message names no certain holder: another
// program, which may be the running browser.
TEST_F(InstallStepsTest, AnotherFileInUseWhileTheBrowserRunsMayBeHeldByIt) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    PlantEarlierInstall(folder);
    const fs::path browser = folder / install::kBrowserFile;
    const std::vector<uint8_t> program = ResourceBytes(L"EXE", L"QB3VESK");
    ASSERT_FALSE(program.empty());
    std::ofstream(browser, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
    const std::wstring commandLine = L"\"" + browser.wstring() + L"\" earlier";
    ASSERT_TRUE(install::StartProgram(browser.wstring(), commandLine, install::kNormalFocus));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND candidate : BrowserWindows())
            if (BrowserCommandLine(candidate) == commandLine) window = candidate;
        return window != nullptr;
    }));
    const fs::path control = folder / install::kControlFile.file;
    const std::vector<uint8_t> before = ReadFileBytes(control);
    std::optional<install::Failure> stopped;
    {
        const win::UniqueFile loaded(CreateFileW(control.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(loaded);
        install::Installation run;
        EXPECT_EQ(Step(run, 0, folder.wstring() + L"\\"), 0);
        stopped = run.Stopped();
    }
    EXPECT_TRUE(CloseAndWait(window));

    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->path, control.wstring());
    EXPECT_EQ(stopped->error, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << fs::path(install::SystemReason(stopped->error));
    EXPECT_EQ(stopped->holder, install::Failure::Holder::AnotherOrBrowser);
    const std::wstring message = install::StoppedMessage(*stopped);
    EXPECT_NE(message.find(L"该文件正被其他程序使用，可能是运行中的 Quorvel3Tolmish。请关闭该程序，然后再次点击“开始安装”。"),
              std::wstring::npos)
        << fs::path(message);
    EXPECT_EQ(message.find(L"该文件正被运行中的"), std::wstring::npos) << fs::path(message);
    EXPECT_EQ(ReadFileBytes(control), before);
    EXPECT_FALSE(HoldsPartialFile(folder));
}

// The earlier browser in `folder`, a program that runs, started and showing its window: closed again when this
// ends.
class RunningEarlierBrowser {
public:
    explicit RunningEarlierBrowser(const fs::path& folder) {
        const fs::path browser = folder / install::kBrowserFile;
        const std::vector<uint8_t> program = ResourceBytes(L"EXE", L"QB3VESK");
        std::ofstream(browser, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(program.data()), static_cast<std::streamsize>(program.size()));
        const std::wstring commandLine = L"\"" + browser.wstring() + L"\" earlier";
        if (program.empty() || !install::StartProgram(browser.wstring(), commandLine, install::kNormalFocus)) return;
        WaitFor([&] {
            for (HWND candidate : BrowserWindows())
                if (BrowserCommandLine(candidate) == commandLine) window_ = candidate;
            return window_ != nullptr;
        });
    }
    ~RunningEarlierBrowser() { Close(); }
    RunningEarlierBrowser(const RunningEarlierBrowser&) = delete;
    RunningEarlierBrowser& operator=(const RunningEarlierBrowser&) = delete;
    bool Runs() const { return window_ != nullptr; }
    bool Close() { return !window_ || CloseAndWait(std::exchange(window_, nullptr)); }

private:
    HWND window_ = nullptr;
};

// A reinstall over an earlier install whose files are all marked read-only (copied from a disc) meets a file held
// by another program: the running earlier browser (its own file, held as a running program holds it), another
// program that has the control open, while the browser does not run or while it runs, or one that has the browser's
// file open while the browser does not run (named only when a process runs from its file). Windows refuses a write-open
// of a read-only file with access denied before it looks at who holds it, and refuses to replace one: both are
// played. The install stops at that file with the same words as over unmarked files: the file in use and who
// holds it, never access denied with the advice to choose another folder; the earlier file keeps its content and
// its mark.
TEST_F(InstallStepsTest, HeldReadOnlyFileGivesTheSameWordsAsAnUnmarkedOne) {
    using Holder = install::Failure::Holder;
    struct Case {
        const char* name;
        bool browserRuns;
        const wchar_t* openFile;  // the file another program has open, sharing reading only (nullptr: none)
        int stopsAt;
        Holder holder;
        const wchar_t* advice;
    };
    const Case cases[] = {
        {"BrowserRuns", true, nullptr, 3, Holder::Browser, L"该文件正被运行中的 Quorvel3Tolmish 使用。请关闭该程序"},
        {"ControlOpenInAnotherProgram", false, install::kControlFile.file, 0, Holder::Another,
         L"该文件正被其他程序使用。请关闭该程序"},
        {"ControlOpenWhileTheBrowserRuns", true, install::kControlFile.file, 0, Holder::AnotherOrBrowser,
         L"该文件正被其他程序使用，可能是运行中的 Quorvel3Tolmish。请关闭该程序"},
        // The browser does not run: a program that has its file open (a copy, an archiver, a scanner) is not it.
        {"BrowserFileOpenWhileItDoesNotRun", false, install::kBrowserFile, 3, Holder::Another,
         L"该文件正被其他程序使用。请关闭该程序"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring words[2];
        // Both installs go to the same folder, so that their messages name the same paths.
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked ? "marked read-only" : "unmarked");
            fs::remove_all(folder);
            PlantEarlierInstall(folder);
            std::optional<RunningEarlierBrowser> browser;
            if (c.browserRuns) {
                browser.emplace(folder);
                ASSERT_TRUE(browser->Runs());
            }
            const fs::path held = folder / (c.openFile ? c.openFile : install::kBrowserFile);
            const std::vector<uint8_t> before = ReadFileBytes(held);
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
            const ScopeExit writable([&] {
                for (const fs::path& file : files) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            });
            if (marked) {
                for (const fs::path& file : files)
                    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)) << file;
            }
            const DWORD attributes = GetFileAttributesW(held.c_str());
            const win::UniqueFile open(c.openFile ? CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                                  : INVALID_HANDLE_VALUE);
            ASSERT_EQ(static_cast<bool>(open), c.openFile != nullptr);

            const std::wstring installPath = folder.wstring() + L"\\";
            install::Installation run;
            std::vector<int> grown;
            {
                testenv::ReadOnlyRenameRefused windowsRename;
                testenv::ReadOnlyWriteOpenRefused windowsOpen;
                ASSERT_TRUE(windowsRename.Swapped());
                ASSERT_TRUE(windowsOpen.Swapped());
                for (int step = 0; step <= c.stopsAt; ++step) grown.push_back(Step(run, step, installPath));
            }
            EXPECT_EQ(grown.back(), 0);
            ASSERT_TRUE(run.Stopped().has_value());
            const install::Failure& failure = *run.Stopped();
            EXPECT_EQ(failure.path, held.wstring());
            EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
                << fs::path(install::SystemReason(failure.error));
            EXPECT_EQ(failure.holder, c.holder);
            words[marked ? 1 : 0] = install::StoppedMessage(failure);
            EXPECT_NE(words[marked ? 1 : 0].find(c.advice), std::wstring::npos) << fs::path(words[marked ? 1 : 0]);
            EXPECT_EQ(ReadFileBytes(held), before);
            EXPECT_EQ(GetFileAttributesW(held.c_str()), attributes) << "the earlier file's mark changed";
            EXPECT_FALSE(HoldsPartialFile(folder));
            if (browser) {
                EXPECT_TRUE(browser->Close());
            }
            // Step 0 may have started the registration: let it end here.
            if (c.stopsAt > 0) {
                EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }));
            }
            ClearRegisteredControl();
        }
        EXPECT_EQ(words[1], words[0]) << fs::path(words[1]);
    }
}

// A reinstall beside a virus scanner that opens the folder's files (the earlier install's and the new one) for
// half a second whenever a new file appears there, sharing reading and writing but not deletion: each replacement
// waits for it, the install completes, and no temporary file stays.
TEST_F(InstallStepsTest, ReinstallBesideAScannerCompletes) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    PlantEarlierInstall(folder);
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    std::vector<int> grown;
    int holds = 0;
    {
        testenv::FileHolder scanner(folder, 500);
        ASSERT_TRUE(scanner.Watching());
        for (int step = 0; step <= 4; ++step) grown.push_back(Step(run, step, installPath));
        holds = scanner.Holds();
    }
    EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24}));
    ASSERT_FALSE(run.Stopped().has_value()) << fs::path(install::StoppedMessage(*run.Stopped()));
    EXPECT_TRUE(run.Missed().empty()) << fs::path(install::MissedMessage(run.Missed()));
    // The scanner took hold as each of the six files (the control, the batch, four programs) appeared.
    EXPECT_EQ(holds, 6);
    EXPECT_EQ(ReadFileBytes(folder / install::kControlFile.file),
              ResourceBytes(install::kControlFile.type, install::kControlFile.name));
    for (const auto& payload : install::kProgramFiles)
        EXPECT_EQ(ReadFileBytes(folder / payload.file), ResourceBytes(payload.type, payload.name))
            << fs::path(payload.file);
    EXPECT_TRUE(SameFile(RegisteredControl().value_or(L""), folder / install::kControlFile.file));
    EXPECT_FALSE(HoldsPartialFile(folder));
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
}

// A scanner that never lets go of the files: the install stops at the browser after trying it for a while, and the
// message gives the true reason, the file in use by another program (not the browser, which does not run), with
// the advice to close it and click the install button again. The earlier browser is as it was and no temporary
// file stays; the registration batch, which the scanner holds too, goes once it is let go, at the latest when the
// installation ends (the setup program closes or installs again), also when another program holds it for a
// moment then: its removal is tried again for a while, as at the stop.
TEST_F(InstallStepsTest, FileHeldForGoodStopsWithTheTrueReason) {
    for (const bool heldAtTheEnd : {false, true}) {
        SCOPED_TRACE(heldAtTheEnd ? "batch held for a moment when the installation ends" : "batch let go before");
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        const auto earlier = PlantEarlierInstall(folder);
        const std::wstring installPath = folder.wstring() + L"\\";
        auto run = std::make_unique<install::Installation>();
        for (int step = 0; step < 3; ++step) EXPECT_GT(Step(*run, step, installPath), 0);
        {
            testenv::FileHolder scanner(folder, testenv::FileHolder::kForever);
            EXPECT_EQ(Step(*run, 3, installPath), 0);
            EXPECT_EQ(scanner.Holds(), 1);
            EXPECT_FALSE(HoldsPartialFile(folder));
        }
        ASSERT_TRUE(run->Stopped().has_value());
        const install::Failure failure = *run->Stopped();
        const fs::path browser = folder / install::kBrowserFile;
        EXPECT_EQ(failure.kind, install::Failure::Kind::File);
        EXPECT_EQ(failure.path, browser.wstring());
        EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
            << fs::path(install::SystemReason(failure.error));
        EXPECT_EQ(failure.holder, install::Failure::Holder::Another);
        const std::wstring message = install::StoppedMessage(failure);
        EXPECT_NE(message.find(L"该文件正被其他程序使用。请关闭该程序，然后再次点击“开始安装”。"), std::wstring::npos)
            << fs::path(message);
        EXPECT_EQ(message.find(L"运行中的 Quorvel3Tolmish"), std::wstring::npos) << fs::path(message);
        EXPECT_EQ(message.find(L"请选择其他安装目录"), std::wstring::npos) << fs::path(message);
        for (const auto& [file, bytes] : earlier) {
            if (file.filename() == install::kBrowserFile) {
                EXPECT_EQ(ReadFileBytes(file), bytes);
            }
        }
        EXPECT_FALSE(HoldsPartialFile(folder));
        EXPECT_TRUE(RegisteredControl().has_value());
        // The scanner held the batch through the stop: it is still there for the end to remove.
        const fs::path batch = folder / install::kBatchFile;
        ASSERT_TRUE(fs::exists(batch));
        std::optional<HeldForAMoment> held;
        if (heldAtTheEnd) {
            held.emplace(batch, 300);
            ASSERT_TRUE(held->Held());
        }
        run.reset();
        held.reset();
        EXPECT_FALSE(fs::exists(batch)) << "the stopped install left its batch";
        ClearRegisteredControl();
    }
}

// A stopped install leaves no registration batch: the batch goes once its interpreter has ended, before the step
// reports the stop (a slow registration is waited for, off the caller's thread), or when the installation ends
// (the setup program closes) while the stop still waits for it.
TEST_F(InstallStepsTest, StoppedInstallRemovesTheBatchOnceItsInterpreterEnded) {
    SetStandInSetting(L"RegisterDelay", 3000);
    for (const bool closedMeanwhile : {false, true}) {
        SCOPED_TRACE(closedMeanwhile ? "closed meanwhile" : "waited for");
        // A folder in the browser's place stops the install at the program files.
        const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
        fs::create_directories(folder / install::kBrowserFile);
        const std::wstring installPath = folder.wstring() + L"\\";
        auto run = std::make_unique<install::Installation>();
        for (int step = 0; step < 3; ++step) EXPECT_GT(Step(*run, step, installPath), 0);
        ASSERT_TRUE(fs::exists(folder / install::kBatchFile));
        if (closedMeanwhile) {
            run->BeginStep(3, installPath, kBatchText);
            run.reset();
        } else {
            EXPECT_EQ(run->DoStep(3, installPath, kBatchText), 0);
            ASSERT_TRUE(run->Stopped().has_value());
            EXPECT_EQ(run->Stopped()->path, (folder / install::kBrowserFile).wstring());
        }
        // The registration had ended (the batch was not taken from under its interpreter), and the batch is gone.
        EXPECT_TRUE(RegisteredControl().has_value());
        EXPECT_FALSE(fs::exists(folder / install::kBatchFile)) << "the stopped install left its batch";
        EXPECT_EQ(Listing(folder), (std::vector<std::wstring>{L"Apps", install::kControlFile.file,
                                                              install::kBrowserFile, L"Skin", L"User"}));
        ClearRegisteredControl();
    }
}

// What is only noted: a registration that fails (the tool's exit code, said in words with what to do) and a
// shortcut whose program is missing. The install goes on and the note says what did not happen.
// An earlier batch that another program has open (sharing reading only) cannot be replaced: the install goes on
// without the registration, and the warning names the batch as what could not be written, with the file in use as
// the reason, not the control.
TEST_F(InstallStepsTest, BatchHeldByAnotherProgramIsNamedInTheWarning) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    PlantEarlierInstall(folder);
    const fs::path batch = folder / install::kBatchFile;
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    std::vector<int> grown;
    {
        const win::UniqueFile open(CreateFileW(batch.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(open);
        for (int step = 0; step <= 4; ++step) grown.push_back(Step(run, step, installPath));
    }
    EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24}));
    EXPECT_FALSE(run.Stopped().has_value());
    ASSERT_EQ(run.Missed().size(), 1u);
    const install::Failure& missed = run.Missed()[0];
    EXPECT_EQ(missed.kind, install::Failure::Kind::Batch);
    EXPECT_EQ(missed.path, batch.wstring());
    EXPECT_EQ(missed.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION))
        << fs::path(install::SystemReason(missed.error));
    const std::wstring message = install::MissedMessage(run.Missed());
    // The batch is named as what failed; the control only as what that left unregistered.
    EXPECT_NE(message.find(L"无法写入注册批处理文件：\n" + batch.wstring() + L"\n" +
                           install::SystemReason(ERROR_SHARING_VIOLATION) + L"\n因此本次未能注册组件 " +
                           install::kControlFile.file + L"。"),
              std::wstring::npos)
        << fs::path(message);
    EXPECT_EQ(message.find(L"未能注册组件 " + std::wstring(install::kControlFile.file) + L"："), std::wstring::npos)
        << fs::path(message);
    EXPECT_FALSE(RegisteredControl().has_value());
}

TEST_F(InstallStepsTest, FailedRegistrationIsNotedAndTheInstallGoesOn) {
    SetStandInSetting(L"RegisterRefused", 1);
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    std::vector<int> grown;
    for (int step = 0; step <= 4; ++step) grown.push_back(Step(run, step, installPath));
    EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24}));
    EXPECT_FALSE(run.Stopped().has_value());
    ASSERT_EQ(run.Missed().size(), 1u);
    EXPECT_EQ(run.Missed()[0].kind, install::Failure::Kind::Registration);
    EXPECT_EQ(run.Missed()[0].path, installPath + install::kControlFile.file);
    // The control's registration failed: the registration tool says so with its code 5.
    EXPECT_EQ(run.Missed()[0].exitCode, 5u);
    EXPECT_FALSE(RegisteredControl().has_value());
    const std::wstring message = install::MissedMessage(run.Missed());
    EXPECT_NE(message.find(install::kControlFile.file), std::wstring::npos);
    EXPECT_NE(message.find(L"组件自身的注册过程失败"), std::wstring::npos) << fs::path(message);
    // The setup program always runs with administrator rights: that advice would not help.
    EXPECT_EQ(message.find(L"管理员"), std::wstring::npos) << fs::path(message);
    for (const auto& link : ShortcutFiles())
        EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), installPath + install::kBrowserFile) << link;
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
}

// A shortcut that cannot be made says the system's reason: its program is missing (none is made and the old one
// stays), or the shell cannot save it (a folder in its place: the shell's exception, not a bare "exception").
TEST_F(InstallStepsTest, ShortcutThatCannotBeMadeSaysWhy) {
    struct Case {
        const char* name;
        bool programThere;
        bool folderInPlace;
        DWORD reason;
    };
    const Case cases[] = {
        {"ProgramMissing", false, false, ERROR_FILE_NOT_FOUND},
        {"FolderInPlaceOfTheShortcut", true, true, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = testenv::TempDir() / install::kBrowserFile;
        if (c.programThere) std::ofstream(program) << "program";
        std::wstring old;
        if (c.folderInPlace) {
            for (const auto& link : ShortcutFiles()) fs::create_directory(link);
        } else {
            old = PlantOldShortcuts(testenv::TempDir() / L"old");
        }
        for (auto add : {install::AddQLink, install::AddRLink}) {
            const std::optional<install::Failure> failure = add(program.wstring());
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->kind, install::Failure::Kind::Shortcut);
            EXPECT_EQ(failure->error, c.reason);
            EXPECT_EQ(fs::path(failure->path).filename(), install::kShortcutFile);
            const std::wstring text = install::FailureText(*failure);
            EXPECT_NE(text.find(install::SystemReason(c.reason)), std::wstring::npos) << fs::path(text);
        }
        for (const auto& link : ShortcutFiles()) {
            if (c.folderInPlace) {
                EXPECT_TRUE(fs::is_directory(link)) << link;
            } else {
                EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;
            }
        }
        RemoveShortcuts();
    }
}

// The last step waits for the registration without holding the caller: it is not ready while the batch still
// runs, and once it is, the registration has happened.
TEST_F(InstallStepsTest, LastStepWaitsForASlowRegistrationTickByTick) {
    SetStandInSetting(L"RegisterDelay", 2000);
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    for (int step = 0; step <= 3; ++step) EXPECT_GT(Step(run, step, installPath), 0);
    int notReady = 0;
    EXPECT_TRUE(WaitFor([&] { return run.StepReady(4) || (++notReady, false); }));
    EXPECT_GT(notReady, 0) << "the last step did not wait for the registration";
    EXPECT_TRUE(RegisteredControl().has_value());
    EXPECT_EQ(run.DoStep(4, installPath, kBatchText), 24);
    EXPECT_TRUE(run.Missed().empty());
}

// The shortcuts are made off the caller's thread: a shell that takes its time over them holds the last step, not
// its caller, and once the shell answers the step is done with both shortcuts made.
TEST_F(InstallStepsTest, ShortcutsAreMadeWithoutHoldingTheCaller) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    for (int step = 0; step <= 3; ++step) EXPECT_GT(Step(run, step, installPath), 0);
    ASSERT_TRUE(WaitFor([&] { return run.StepReady(4); }));
    {
        SlowShell shell;
        run.BeginStep(4, installPath, kBatchText);
        EXPECT_TRUE(shell.Entered(10000)) << "the step did not ask the shell";
        EXPECT_FALSE(run.StepDone(0).has_value()) << "the caller waited for the shell";
        shell.Release();
        EXPECT_EQ(run.StepDone(INFINITE), std::optional<int>(24));
    }
    EXPECT_TRUE(run.Missed().empty());
    for (const auto& link : ShortcutFiles())
        EXPECT_TRUE(SameFile(ShortcutTarget(link).value_or(L""), folder / install::kBrowserFile)) << link;
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
}

// A program of the registration tool's name in the install folder never runs: the batch names the system's.
TEST_F(InstallStepsTest, RegistrationToolInTheInstallFolderIsNotRun) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    fs::create_directories(folder);
    const fs::path mark = folder / L"planted-ran.txt";
    for (const wchar_t* name : {L"regsvr32.bat", L"regsvr32.cmd"}) {
        std::ofstream(folder / name) << "@echo planted> \"" << mark.string() << "\"\r\n";
    }
    const std::wstring installPath = folder.wstring() + L"\\";
    install::Installation run;
    for (int step = 0; step <= 4; ++step) Step(run, step, installPath);
    EXPECT_TRUE(SameFile(RegisteredControl().value_or(L""), folder / install::kControlFile.file));
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(run.Missed().empty());
}

TEST(RegistrationBatchTest, BareToolNameBecomesTheSystemTool) {
    struct Case {
        const wchar_t* text;
        const wchar_t* batch;
    };
    const Case cases[] = {
        {L"regsvr32 /s COMDLG32.OCX\r\n", L"\"C:\\S\\regsvr32.exe\" /s COMDLG32.OCX\r\n"},
        {L"regsvr32/s COMDLG32.OCX\r\n", L"\"C:\\S\\regsvr32.exe\"/s COMDLG32.OCX\r\n"},
        {L"  REGSVR32.EXE /s A.OCX\r\nregsvr32 B.OCX", L"  \"C:\\S\\regsvr32.exe\" /s A.OCX\r\n\"C:\\S\\regsvr32.exe\" B.OCX"},
        {L"regsvr32", L"\"C:\\S\\regsvr32.exe\""},
        {L"regsvr32x /s A.OCX\r\n", L"regsvr32x /s A.OCX\r\n"},   // another program
        {L"echo regsvr32\r\n", L"echo regsvr32\r\n"},             // not the command
        {L"\"C:\\T\\regsvr32.exe\" /s A.OCX", L"\"C:\\T\\regsvr32.exe\" /s A.OCX"},  // a path of its own
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(install::WithSystemTool(c.text, L"C:\\S"), c.batch) << fs::path(c.text);
}

TEST(InstallPathTest, PathsThatTheSystemCallsTakeWhole) {
    // The longest folder made below the install folder is "User\Temp\DownloadApps" (22 characters), the longest
    // file "QuorvelAppDownloadMode.exe" (26, and 42 while it is written beside its name as
    // "....exe.0123ABCD.saving"): a folder may be 247 characters, a file 259.
    const auto pathOf = [](size_t length) {
        std::wstring path = L"C:\\";
        while (path.size() + 1 < length) path += L'a';
        return path + L"\\";
    };
    struct Case {
        size_t length;
        bool fits;
    };
    const Case cases[] = {{30, true}, {217, true}, {218, false}, {225, false}, {284, false}, {40000, false}};
    for (const Case& c : cases) {
        const std::wstring path = pathOf(c.length);
        ASSERT_EQ(path.size(), c.length);
        EXPECT_EQ(install::InstallPathFits(path), c.fits) << c.length;
    }
}

TEST(InstallMessagesTest, NameThePathAndTheReason) {
    using Kind = install::Failure::Kind;
    using Holder = install::Failure::Holder;
    constexpr const wchar_t* kAnotherFolder = L"请选择其他安装目录后重试";
    struct Case {
        install::Failure failure;
        const wchar_t* opening;
        std::wstring reason;  // what the line says after the path
        const wchar_t* advice = kAnotherFolder;  // when the failure stops the install
        std::vector<std::wstring> untrue{};       // what the message must not say
    };
    const std::wstring control = L"D:\\安装\\Quorvel3Vesk\\COMDLG32.OCX";
    const std::wstring browser = L"D:\\安装\\Quorvel3Vesk\\Quorvel3Tolmish.exe";
    // The system's own text for a code: SystemReason without its number.
    const auto systemText = [](DWORD code) {
        const std::wstring reason = install::SystemReason(code);
        return reason.substr(0, reason.rfind(L" ("));
    };
    const std::wstring fullDrive =
        L"安装目录所在的磁盘已满。请释放该磁盘上的空间，或选择其他磁盘上的安装目录，然后再次点击“开始安装”。";
    const Case cases[] = {
        {{Kind::Folder, L"D:\\安装\\Quorvel3Vesk", ERROR_ACCESS_DENIED, 0}, L"无法创建目录",
         install::SystemReason(ERROR_ACCESS_DENIED)},
        // A full drive: free space on it, or a folder on another drive.
        {{Kind::File, browser, ERROR_DISK_FULL, 0}, L"无法写入文件", install::SystemReason(ERROR_DISK_FULL),
         fullDrive.c_str(), {kAnotherFolder}},
        {{Kind::File, browser, ERROR_HANDLE_DISK_FULL, 0}, L"无法写入文件",
         install::SystemReason(ERROR_HANDLE_DISK_FULL), fullDrive.c_str(), {kAnotherFolder}},
        {{Kind::Folder, L"D:\\安装\\Quorvel3Vesk\\User", ERROR_DISK_FULL, 0}, L"无法创建目录",
         install::SystemReason(ERROR_DISK_FULL), fullDrive.c_str(), {kAnotherFolder}},
        // A file that another program holds: close it and install again, not another folder. While the browser
        // does not run, it is not named, whichever file is held (its own or another).
        {{Kind::File, browser, ERROR_SHARING_VIOLATION, 0}, L"无法写入文件",
         install::SystemReason(ERROR_SHARING_VIOLATION), L"该文件正被其他程序使用。请关闭该程序，然后再次点击“开始安装”。",
         {kAnotherFolder, L"运行中的 Quorvel3Tolmish"}},
        {{Kind::File, control, ERROR_LOCK_VIOLATION, 0}, L"无法写入文件", install::SystemReason(ERROR_LOCK_VIOLATION),
         L"该文件正被其他程序使用。请关闭该程序，然后再次点击“开始安装”。", {kAnotherFolder, L"运行中的 Quorvel3Tolmish"}},
        // The running browser is named as the holder of its own file only; any other file in use while it runs is
        // held by another program, which may be the browser.
        {{.kind = Kind::File, .path = browser, .error = ERROR_SHARING_VIOLATION, .holder = Holder::Browser},
         L"无法写入文件", install::SystemReason(ERROR_SHARING_VIOLATION),
         L"该文件正被运行中的 Quorvel3Tolmish 使用。请关闭该程序，然后再次点击“开始安装”。",
         {kAnotherFolder, L"其他程序"}},
        {{.kind = Kind::File, .path = control, .error = ERROR_SHARING_VIOLATION, .holder = Holder::AnotherOrBrowser},
         L"无法写入文件", install::SystemReason(ERROR_SHARING_VIOLATION),
         L"该文件正被其他程序使用，可能是运行中的 Quorvel3Tolmish。请关闭该程序，然后再次点击“开始安装”。",
         {kAnotherFolder, L"该文件正被运行中的"}},
        {{.kind = Kind::File, .path = control, .error = ERROR_LOCK_VIOLATION, .holder = Holder::AnotherOrBrowser},
         L"无法写入文件", install::SystemReason(ERROR_LOCK_VIOLATION),
         L"该文件正被其他程序使用，可能是运行中的 Quorvel3Tolmish。请关闭该程序，然后再次点击“开始安装”。",
         {kAnotherFolder, L"该文件正被运行中的"}},
        // An earlier file marked read-only whose mark could not be cleared: said so, with the system's reason and
        // what the user can do. Where the file cannot be changed (no rights to it, a write-protected medium),
        // another folder; otherwise clearing the mark by hand, or another folder; a file in use, closing the program.
        {{.kind = Kind::File, .path = browser, .error = ERROR_ACCESS_DENIED, .readOnly = true}, L"无法写入文件",
         install::SystemReason(ERROR_ACCESS_DENIED),
         L"该文件为只读文件，当前用户没有更改该文件的权限，无法取消其只读属性。请选择其他安装目录，"
         L"然后再次点击“开始安装”。",
         {kAnotherFolder, L"使用", L"属性中取消", L"写保护"}},
        {{.kind = Kind::File, .path = browser, .error = ERROR_WRITE_PROTECT, .readOnly = true}, L"无法写入文件",
         install::SystemReason(ERROR_WRITE_PROTECT),
         L"该文件为只读文件，其所在的磁盘受写保护，无法取消其只读属性。请选择其他安装目录，然后再次点击“开始安装”。",
         {kAnotherFolder, L"使用", L"属性中取消", L"权限"}},
        {{.kind = Kind::File, .path = browser, .error = ERROR_INVALID_FUNCTION, .readOnly = true}, L"无法写入文件",
         install::SystemReason(ERROR_INVALID_FUNCTION),
         L"该文件为只读文件，无法替换。请在该文件的属性中取消“只读”，然后再次点击“开始安装”；或选择其他安装目录。",
         {kAnotherFolder, L"使用"}},
        {{.kind = Kind::File, .path = browser, .error = ERROR_SHARING_VIOLATION, .readOnly = true}, L"无法写入文件",
         install::SystemReason(ERROR_SHARING_VIOLATION), L"该文件正被其他程序使用。请关闭该程序",
         {kAnotherFolder, L"只读"}},
        // Access denied without the mark is no read-only file.
        {{Kind::File, browser, ERROR_ACCESS_DENIED, 0}, L"无法写入文件", install::SystemReason(ERROR_ACCESS_DENIED),
         kAnotherFolder, {L"只读"}},
        // The command interpreter's code for a tool it did not find is not the tool's.
        {{Kind::Registration, control, 0, 9009}, L"未能注册组件",
         L"找不到系统的注册程序 regsvr32.exe（命令解释程序返回 9009）", kAnotherFolder, {L"注册程序返回 9009"}},
        // The control's own registration failed; the setup program runs with administrator rights already.
        {{Kind::Registration, control, 0, 5}, L"未能注册组件", L"组件自身的注册过程失败（注册程序返回 5）",
         kAnotherFolder, {L"管理员", systemText(5)}},
        // The tool's own codes mean what the tool says, not what the system's codes of those numbers mean.
        {{Kind::Registration, control, 0, 3}, L"未能注册组件", L"未能加载组件", kAnotherFolder, {systemText(3)}},
        {{Kind::Registration, control, 0, 4}, L"未能注册组件", L"没有注册入口", kAnotherFolder, {systemText(4)}},
        // Any other exit code is no system error code: the number alone.
        {{Kind::Registration, control, 0, 7}, L"未能注册组件", L"注册程序返回 7", kAnotherFolder,
         {L"注册程序返回 7：", systemText(7)}},
        {{Kind::Registration, control, 0, 8}, L"未能注册组件", L"注册程序返回 8", kAnotherFolder,
         {L"注册程序返回 8：", systemText(8)}},
        {{Kind::Registration, control, 0, 70000}, L"未能注册组件", L"注册程序返回 70000", kAnotherFolder,
         {L"注册程序返回 70000："}},
        // An exception ended the tool: said in words, with its code in hexadecimal.
        {{Kind::Registration, control, 0, 0xC0000005}, L"未能注册组件", L"注册程序意外终止（异常代码 0xC0000005）",
         kAnotherFolder, {L"3221225477", L"注册程序返回"}},
        {{Kind::Registration, control, 0, 0xC0000409}, L"未能注册组件", L"注册程序意外终止（异常代码 0xC0000409）",
         kAnotherFolder, {L"3221226505", L"注册程序返回"}},
        {{Kind::Registration, control, 0, 0xBFFFFFFF}, L"未能注册组件", L"注册程序返回 3221225471", kAnotherFolder,
         {L"意外终止"}},
        // A registration that had not ended when the install went on is not called a failure.
        {{Kind::Registration, control, WAIT_TIMEOUT, 0}, L"未能确认组件", L"30 秒内没有结束"},
        {{Kind::Shortcut, L"C:\\Desktop\\Quorvel3Tolmish.lnk", ERROR_FILE_NOT_FOUND, 0}, L"未能创建快捷方式",
         install::SystemReason(ERROR_FILE_NOT_FOUND)},
        // The shell's own words for a shortcut it could not save come first, then the code's text.
        {{Kind::Shortcut, L"C:\\Desktop\\Quorvel3Tolmish.lnk", ERROR_ACCESS_DENIED, 0, L"无法保存快捷方式"},
         L"未能创建快捷方式", L"无法保存快捷方式：" + install::SystemReason(ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        const std::wstring text = install::FailureText(c.failure);
        SCOPED_TRACE(fs::path(text).string());
        EXPECT_EQ(text.rfind(c.opening, 0), 0u);
        EXPECT_NE(text.find(c.failure.path), std::wstring::npos);
        EXPECT_NE(text.find(c.reason), std::wstring::npos);
        EXPECT_EQ(text.find(L"未知错误"), std::wstring::npos);
        const std::wstring stopped = install::StoppedMessage(c.failure);
        EXPECT_NE(stopped.find(text), std::wstring::npos);
        EXPECT_NE(stopped.find(c.advice), std::wstring::npos) << fs::path(stopped);
        for (const std::wstring& untrue : c.untrue) {
            if (!untrue.empty()) {
                EXPECT_EQ(stopped.find(untrue), std::wstring::npos) << fs::path(untrue);
            }
        }
    }
    EXPECT_NE(install::SystemReason(ERROR_ACCESS_DENIED).find(L"(5)"), std::wstring::npos);
}

// The warning after an install that otherwise finished lists a failed registration and one not confirmed in time
// under one heading, true for both: the second may still complete.
TEST(InstallMessagesTest, MissedItemsHaveATrueHeading) {
    using Kind = install::Failure::Kind;
    const std::wstring control = L"D:\\Quorvel3Vesk\\COMDLG32.OCX";
    const install::Failure failed{Kind::Registration, control, 0, 5};
    const install::Failure unconfirmed{Kind::Registration, control, WAIT_TIMEOUT, 0};
    const install::Failure shortcut{Kind::Shortcut, L"C:\\Desktop\\Quorvel3Tolmish.lnk", ERROR_FILE_NOT_FOUND, 0};
    const std::wstring both = install::MissedMessage({failed, unconfirmed, shortcut});
    for (const auto& failure : {failed, unconfirmed, shortcut})
        EXPECT_NE(both.find(install::FailureText(failure)), std::wstring::npos) << fs::path(both);
    const std::wstring heading = install::MissedMessage({unconfirmed});
    const std::wstring firstLine = heading.substr(0, heading.find(L'\n'));
    EXPECT_EQ(firstLine, L"Quorvel3Tolmish 已安装，但以下项目未能完成或未能确认完成：") << fs::path(firstLine);
    EXPECT_EQ(both.rfind(firstLine, 0), 0u);
}

TEST_F(InstallStepsTest, ExistingFolderIsUsedAndLongerFilesAreReplacedWithoutTail) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    fs::create_directories(folder / L"Skin");
    std::vector<const install::PayloadFile*> payload = {&install::kControlFile};
    for (const auto& file : install::kProgramFiles) payload.push_back(&file);
    const auto writeOld = [](const fs::path& file, size_t size) {
        std::ofstream(file, std::ios::binary) << std::string(size, '\xEE');
    };
    for (const auto* file : payload)
        writeOld(folder / file->file, ResourceBytes(file->type, file->name).size() + 10000);
    writeOld(folder / install::kBatchFile, 5000);

    const std::wstring installPath = folder.wstring();  // without the trailing backslash
    install::Installation run;
    for (int step = 0; step <= 3; ++step) Step(run, step, installPath);
    EXPECT_TRUE(SameFile(WaitForRegistration(), folder / L"COMDLG32.OCX"));

    for (const auto* file : payload)
        EXPECT_EQ(ReadFileBytes(folder / file->file), ResourceBytes(file->type, file->name)) << fs::path(file->file);
    EXPECT_EQ(ReadFileBytes(folder / install::kBatchFile), BatchBytes());
    EXPECT_FALSE(run.Stopped().has_value());
}

TEST(InstallStatementsTest, FailingStatementsReportFalseAndLeaveNoFile) {
    const fs::path folder = testenv::TempDir();
    EXPECT_FALSE(install::WriteResourceFile(L"EXE", L"QV_NO_SUCH_RESOURCE", (folder / L"a.exe").wstring()));
    EXPECT_FALSE(install::WriteResourceFile(L"EXE", L"QB3VESK", (folder / L"missing" / L"a.exe").wstring()));
    EXPECT_FALSE(install::WriteTextFile((folder / L"missing" / L"a.bat").wstring(), L"x"));
    EXPECT_FALSE(install::StartProgram((folder / L"absent.exe").wstring(), L"absent.exe", install::kNormalFocus));
    EXPECT_TRUE(Listing(folder).empty());
}

// The batch's writer meets a failing write over an earlier batch (the disk full part of the way, the file held
// open by another program): the earlier file stays exactly as it was, nothing else is left, and the thread's last
// error is the system's reason. (The payload's writer meets the same in the reinstall test.)
TEST(InstallStatementsTest, FailedWriteLeavesTheEarlierFileAsItWas) {
    struct Case {
        const char* name;
        bool heldOpen;
        DWORD reason;
    };
    const Case cases[] = {
        {"DiskFull", false, ERROR_DISK_FULL},
        {"HeldOpen", true, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = testenv::TempDir();
        const fs::path file = folder / install::kBatchFile;
        const std::string old = "@echo an earlier batch, longer than the new one\r\n" + std::string(100, 'x');
        std::ofstream(file, std::ios::binary) << old;
        const win::UniqueFile holder(c.heldOpen ? CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                                : INVALID_HANDLE_VALUE);
        ASSERT_EQ(static_cast<bool>(holder), c.heldOpen);
        bool written = true;
        DWORD error = 0;
        {
            std::optional<FullDisk> full;
            if (!c.heldOpen) full.emplace(4);
            written = install::WriteTextFile(file.wstring(), kBatchText);
            error = GetLastError();
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(ReadFileBytes(file), std::vector<uint8_t>(old.begin(), old.end()));
        EXPECT_EQ(Listing(folder), std::vector<std::wstring>{install::kBatchFile});
    }
}

TEST(InstallFinishTest, CommandLineQuotesTheInstalledBrowser) {
    struct Case {
        const wchar_t* installPath;
        const wchar_t* commandLine;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Quorvel3Vesk\\",
         L"\"C:\\Program Files\\Quorvel3Vesk\\Quorvel3Tolmish.exe\" https://www.quorvel.example/"},
        {L"D:\\安装 Ω\\Quorvel3Vesk", L"\"D:\\安装 Ω\\Quorvel3Vesk\\Quorvel3Tolmish.exe\" https://www.quorvel.example/"},
    };
    for (const auto& c : cases) EXPECT_EQ(install::FinishCommandLine(c.installPath), c.commandLine);
}

// Started through the desktop shell (with the signed-in user's rights), the browser gets the same quoted command
// line (Wine's shell does it too); where the shell cannot be asked the start says so, and the finish falls back
// to starting it directly.
TEST(InstallFinishTest, ShellStartTellsTheTruth) {
    const fs::path folder = testenv::TempDir();
    ASSERT_TRUE(install::WriteResourceFile(L"EXE", L"QB3VESK", (folder / install::kBrowserFile).wstring()));
    const std::wstring browser = (folder / install::kBrowserFile).wstring();
    const std::wstring expected = L"\"" + browser + L"\" " + install::kHomePage;
    const auto started = [&] {
        for (HWND window : BrowserWindows())
            if (BrowserCommandLine(window) == expected) return window;
        return HWND{};
    };
    if (install::StartThroughShell(browser, install::kHomePage)) {
        ASSERT_TRUE(WaitFor([&] { return started() != nullptr; })) << "the shell said it started the browser";
    } else {
        ::testing::Test::RecordProperty("shell_start", "unavailable");
        ASSERT_TRUE(install::LaunchBrowser(folder.wstring()));
        ASSERT_TRUE(WaitFor([&] { return started() != nullptr; }));
    }
    EXPECT_TRUE(CloseAndWait(started()));
}

TEST(SpecialFoldersTest, ResolveToExistingFoldersOrNothing) {
    const std::wstring programs = ModSystemPath::GetSpecialFolderPath(CSIDL_PROGRAMS);
    const std::wstring desktop = ModSystemPath::GetSpecialFolderPath(CSIDL_DESKTOP);
    EXPECT_TRUE(fs::is_directory(programs)) << fs::path(programs);
    EXPECT_TRUE(fs::is_directory(desktop)) << fs::path(desktop);
    EXPECT_EQ(fs::path(programs).filename(), L"Programs");
    EXPECT_EQ(fs::path(programs).parent_path().filename(), L"Start Menu");
    EXPECT_EQ(fs::path(desktop).filename(), L"Desktop");
    EXPECT_EQ(ModSystemPath::GetSpecialFolderPath(0x7F), L"");  // no such folder
}

}  // namespace
