// The install steps against real folders under Wine: the payload written byte for byte, the sub-folders, the
// registration batch run in the install folder, both shortcuts, the browser started on the home page, and the
// faults the steps must survive.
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
constexpr char kBatchBytes[] = "regsvr32 /s COMDLG32.OCX\r\n";

std::vector<uint8_t> Bytes(const char* text) { return {text, text + std::char_traits<char>::length(text)}; }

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
    EXPECT_EQ(install::DoInstallStep(0, installPath, kBatchText), 100);
    EXPECT_TRUE(fs::is_directory(folder));
    const std::vector<uint8_t> control = ResourceBytes(L"OCX", L"COMDLG32");
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(ReadFileBytes(folder / L"COMDLG32.OCX"), control);
    EXPECT_EQ(ReadFileBytes(folder / install::kBatchFile), Bytes(kBatchBytes));
    const std::wstring registered = WaitForRegistration();
    EXPECT_TRUE(SameFile(registered, folder / L"COMDLG32.OCX")) << "registered: " << fs::path(registered);

    // Step 1 does nothing.
    const auto afterFirst = Listing(folder);
    EXPECT_EQ(install::DoInstallStep(1, installPath, kBatchText), 70);
    EXPECT_EQ(Listing(folder), afterFirst);

    // Step 2: the seven sub-folders.
    EXPECT_EQ(install::DoInstallStep(2, installPath, kBatchText), 50);
    for (const wchar_t* sub : install::kSubFolders) EXPECT_TRUE(fs::is_directory(folder / sub)) << fs::path(sub);

    // Step 3: the four programs, byte for byte.
    EXPECT_EQ(install::DoInstallStep(3, installPath, kBatchText), 100);
    for (const auto& payload : install::kProgramFiles) {
        const auto expected = ResourceBytes(payload.type, payload.name);
        ASSERT_FALSE(expected.empty()) << fs::path(payload.name);
        EXPECT_EQ(ReadFileBytes(folder / payload.file), expected) << fs::path(payload.file);
    }

    // Step 4: both shortcuts point at the installed browser; the batch is gone.
    EXPECT_EQ(install::DoInstallStep(4, installPath, kBatchText), 24);
    const std::wstring browser = installPath + install::kBrowserFile;
    for (const auto& link : ShortcutFiles()) {
        EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), browser) << link;
    }
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));

    // Later steps do nothing.
    const auto afterLast = Listing(folder);
    EXPECT_EQ(install::DoInstallStep(5, installPath, kBatchText), 0);
    EXPECT_EQ(install::DoInstallStep(6, installPath, kBatchText), 0);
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

TEST_F(InstallStepsTest, FolderThatCannotBeCreatedFailsQuietlyAndWritesNothingElsewhere) {
    const fs::path root = testenv::TempDir();
    const fs::path workingFolder = testenv::TempDir();
    const std::wstring installPath = (root / L"missing" / L"Quorvel3Vesk").wstring() + L"\\";
    const fs::path driveRoot = fs::path(installPath).root_path();
    const std::vector<fs::path> rootFiles = {driveRoot / L"COMDLG32.OCX", driveRoot / install::kBatchFile,
                                             driveRoot / install::kShortcutFile};
    for (const auto& file : rootFiles) ASSERT_FALSE(fs::exists(file)) << file;

    const fs::path previous = fs::current_path();
    fs::current_path(workingFolder);
    std::vector<int> grown;
    for (int step = 0; step <= 5; ++step) grown.push_back(install::DoInstallStep(step, installPath, kBatchText));
    const bool launched = install::LaunchBrowser(installPath);
    fs::current_path(previous);

    EXPECT_EQ(grown, (std::vector<int>{100, 70, 50, 100, 24, 0}));
    EXPECT_FALSE(launched);
    EXPECT_TRUE(Listing(root).empty());
    EXPECT_TRUE(Listing(workingFolder).empty());
    for (const auto& file : rootFiles) EXPECT_FALSE(fs::exists(file)) << file;
    // The shortcuts are made all the same, pointing where the browser would be.
    for (const auto& link : ShortcutFiles())
        EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), installPath + install::kBrowserFile) << link;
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
    for (int step = 0; step <= 3; ++step) install::DoInstallStep(step, installPath, kBatchText);
    EXPECT_TRUE(SameFile(WaitForRegistration(), folder / L"COMDLG32.OCX"));

    for (const auto* file : payload)
        EXPECT_EQ(ReadFileBytes(folder / file->file), ResourceBytes(file->type, file->name)) << fs::path(file->file);
    EXPECT_EQ(ReadFileBytes(folder / install::kBatchFile), Bytes(kBatchBytes));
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
