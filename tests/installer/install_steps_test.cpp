// The install steps against real folders under Wine: the payload written byte for byte, the sub-folders, the
// registration batch run in the install folder with the system's registration tool, both shortcuts, the browser
// started on the home page, and the faults: what stops the install, what is only noted, and what is never
// touched when the install stops.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <fstream>
#include <string>
#include <vector>

#include "install_support.h"
#include "installer/InstallSteps.h"
#include "installer/ModSystemPath.h"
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

// What stops the install: the folder (its parent missing, a file in its place) or a payload file (a folder in
// its place) that cannot be made. The step that meets it reports the path and the system's reason, later steps do
// nothing, nothing lands elsewhere, and the shortcuts of an earlier install stay as they were.
TEST_F(InstallStepsTest, WhatCannotBeMadeStopsTheInstallAndLeavesTheOldShortcuts) {
    struct Case {
        const char* name;
        const wchar_t* inTheWay;  // below the install folder's parent: "" none, "X" a file, "X\" a folder
        const wchar_t* installFolder;
        int stopsAt;
        install::Failure::Kind kind;
        const wchar_t* failedPath;  // below the parent
    };
    const Case cases[] = {
        {"ParentMissing", L"", L"missing\\Quorvel3Vesk", 0, install::Failure::Kind::Folder, L"missing\\Quorvel3Vesk"},
        {"FileInPlaceOfTheFolder", L"Quorvel3Vesk", L"Quorvel3Vesk", 0, install::Failure::Kind::Folder,
         L"Quorvel3Vesk"},
        {"FileInPlaceOfASubFolder", L"Quorvel3Vesk\\User", L"Quorvel3Vesk", 2,
         install::Failure::Kind::Folder, L"Quorvel3Vesk\\User"},
        {"FolderInPlaceOfTheBrowser", L"Quorvel3Vesk\\Quorvel3Tolmish.exe\\", L"Quorvel3Vesk", 3,
         install::Failure::Kind::File, L"Quorvel3Vesk\\Quorvel3Tolmish.exe"},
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
        for (int step = 0; step <= 5; ++step) grown.push_back(Step(run, step, installPath));
        fs::current_path(previous);

        for (int step = c.stopsAt; step <= 5; ++step) EXPECT_EQ(grown[static_cast<size_t>(step)], 0) << step;
        ASSERT_TRUE(run.Stopped().has_value());
        const install::Failure& failure = *run.Stopped();
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.path, (root / c.failedPath).wstring());
        EXPECT_NE(failure.error, 0u);
        // The message names the path and the system's reason.
        const std::wstring message = install::StoppedMessage(failure);
        EXPECT_NE(message.find(failure.path), std::wstring::npos);
        EXPECT_NE(message.find(install::SystemReason(failure.error)), std::wstring::npos);
        EXPECT_TRUE(Listing(workingFolder).empty());
        if (c.stopsAt == 0) EXPECT_EQ(Listing(root), before);
        for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;
        EXPECT_FALSE(fs::is_regular_file(root / c.installFolder / install::kBrowserFile));
        EXPECT_FALSE(install::LaunchBrowser(installPath));
        // A step after the first started the registration before the install stopped: let it end here.
        if (c.stopsAt > 0) EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }));
        ClearRegisteredControl();
        RemoveShortcuts();
    }
}

// What is only noted: a registration that fails (the tool's exit code) and a shortcut whose program is missing.
// The install goes on and the note says what did not happen.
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
    EXPECT_NE(run.Missed()[0].exitCode, 0u);
    EXPECT_FALSE(RegisteredControl().has_value());
    const std::wstring message = install::MissedMessage(run.Missed());
    EXPECT_NE(message.find(install::kControlFile.file), std::wstring::npos);
    for (const auto& link : ShortcutFiles())
        EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), installPath + install::kBrowserFile) << link;
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
}

TEST_F(InstallStepsTest, ShortcutToAMissingProgramIsNotMadeAndTheOldOneStays) {
    const std::wstring old = PlantOldShortcuts(testenv::TempDir() / L"old");
    const std::wstring missing = (testenv::TempDir() / install::kBrowserFile).wstring();
    for (auto add : {install::AddQLink, install::AddRLink}) {
        const std::optional<install::Failure> failure = add(missing);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, install::Failure::Kind::Shortcut);
        EXPECT_EQ(failure->error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(fs::path(failure->path).filename(), install::kShortcutFile);
    }
    for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;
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
    // file "QuorvelAppDownloadMode.exe" (26): a folder may be 247 characters, a file 259.
    const auto pathOf = [](size_t length) {
        std::wstring path = L"C:\\";
        while (path.size() + 1 < length) path += L'a';
        return path + L"\\";
    };
    struct Case {
        size_t length;
        bool fits;
    };
    const Case cases[] = {{30, true}, {225, true}, {226, false}, {284, false}, {40000, false}};
    for (const Case& c : cases) {
        const std::wstring path = pathOf(c.length);
        ASSERT_EQ(path.size(), c.length);
        EXPECT_EQ(install::InstallPathFits(path), c.fits) << c.length;
    }
}

TEST(InstallMessagesTest, NameThePathAndTheReason) {
    using Kind = install::Failure::Kind;
    struct Case {
        install::Failure failure;
        const wchar_t* opening;
    };
    const Case cases[] = {
        {{Kind::Folder, L"D:\\安装\\Quorvel3Vesk", ERROR_ACCESS_DENIED, 0}, L"无法创建目录"},
        {{Kind::File, L"D:\\安装\\Quorvel3Vesk\\Quorvel3Tolmish.exe", ERROR_DISK_FULL, 0}, L"无法写入文件"},
        {{Kind::Registration, L"D:\\安装\\Quorvel3Vesk\\COMDLG32.OCX", 0, 3}, L"未能注册组件"},
        {{Kind::Shortcut, L"C:\\Desktop\\Quorvel3Tolmish.lnk", ERROR_FILE_NOT_FOUND, 0}, L"未能创建快捷方式"},
    };
    for (const Case& c : cases) {
        const std::wstring text = install::FailureText(c.failure);
        EXPECT_EQ(text.rfind(c.opening, 0), 0u) << fs::path(text);
        EXPECT_NE(text.find(c.failure.path), std::wstring::npos) << fs::path(text);
        const std::wstring reason = c.failure.error ? install::SystemReason(c.failure.error) : L"注册程序返回 3";
        EXPECT_NE(text.find(reason), std::wstring::npos) << fs::path(text);
        EXPECT_NE(install::StoppedMessage(c.failure).find(text), std::wstring::npos);
    }
    EXPECT_NE(install::SystemReason(ERROR_ACCESS_DENIED).find(L"(5)"), std::wstring::npos);
    const std::wstring both = install::MissedMessage({cases[2].failure, cases[3].failure});
    EXPECT_NE(both.find(install::FailureText(cases[2].failure)), std::wstring::npos);
    EXPECT_NE(both.find(install::FailureText(cases[3].failure)), std::wstring::npos);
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
