// The change-folder link: the caption rule, and the real folder dialog driven from a watcher thread the way a
// user would answer it (a folder chosen and OK pressed, or Cancel).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "install_support.h"
#include "installer/InstallSteps.h"
#include "installer/ModPathfold.h"
#include "setup_window.h"

namespace fs = std::filesystem;

namespace {

TEST(ChangedInstallPathTest, PickedFolderGetsTheProductFolderAndCancelGivesTheDefault) {
    struct Case {
        const wchar_t* chosen;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {L"", L"C:\\Program Files\\Quorvel3Vesk\\"},  // cancelled
        {L"D:\\", L"D:\\Quorvel3Vesk\\"},
        {L"D:\\Soft", L"D:\\Soft\\Quorvel3Vesk\\"},
        {L"D:\\Soft\\", L"D:\\Soft\\Quorvel3Vesk\\"},
        {L"C:\\用户\\安装 Ω", L"C:\\用户\\安装 Ω\\Quorvel3Vesk\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(install::ChangedInstallPath(c.chosen), c.caption) << fs::path(c.chosen);
}

// Answers the folder dialog that the calling thread is about to show: waits (bounded) for it from another
// thread, checks its owner and prompt, optionally selects `folder`, and presses OK (folder given) or Cancel.
class DialogAnswer {
public:
    DialogAnswer(HWND owner, std::wstring folder) : owner_(owner), folder_(std::move(folder)) {
        thread_ = std::thread([this, dialogThread = GetCurrentThreadId()] { Run(dialogThread); });
    }
    ~DialogAnswer() { Finish(); }

    // Waits for the watcher: it notes what it did after the dialog may already have closed.
    void Finish() {
        if (thread_.joinable()) thread_.join();
    }

    bool answered() const { return answered_; }
    bool ownerMatched() const { return ownerMatched_; }
    bool promptShown() const { return promptShown_; }

private:
    static BOOL CALLBACK TakeDialog(HWND window, LPARAM found) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }

    static BOOL CALLBACK LookForPrompt(HWND child, LPARAM self) {
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (std::wstring(text) == install::kFolderPrompt) reinterpret_cast<DialogAnswer*>(self)->promptShown_ = true;
        return TRUE;
    }

    static HWND FindDialog(DWORD thread) {
        HWND found = nullptr;
        EnumThreadWindows(thread, TakeDialog, reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void Run(DWORD dialogThread) {
        HWND dialog = nullptr;
        for (int i = 0; i < 1500 && !dialog; ++i) {
            dialog = FindDialog(dialogThread);
            if (!dialog) Sleep(20);
        }
        if (!dialog) return;
        ownerMatched_ = GetWindow(dialog, GW_OWNER) == owner_;
        EnumChildWindows(dialog, LookForPrompt, reinterpret_cast<LPARAM>(this));
        if (!folder_.empty()) setuptest::SelectFolderInDialog(GetCurrentProcess(), dialog, folder_);
        answered_ = PostMessageW(dialog, WM_COMMAND, folder_.empty() ? IDCANCEL : IDOK, 0);
    }

    HWND owner_;
    std::wstring folder_;
    std::atomic<bool> answered_{false}, ownerMatched_{false}, promptShown_{false};
    std::thread thread_;
};

// The folders offered to the dialog live in a folder of their own on drive C: Wine's dialog does not find
// its way into the busy temporary folder (its tree items there no longer match the parsed path).
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        root_ = fs::path(L"C:\\") / (L"qvdialog-" + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        DestroyWindow(owner_);
        std::error_code ignored;
        fs::remove_all(L"\\\\?\\" + root_.wstring(), ignored);
    }

    // Runs `show` (which shows the dialog) while a watcher answers it with `folder` ("" cancels).
    template <typename F>
    auto Answered(const std::wstring& folder, F show) {
        DialogAnswer answer(owner_, folder);
        auto result = show();
        answer.Finish();
        EXPECT_TRUE(answer.answered()) << "the folder dialog did not show";
        EXPECT_TRUE(answer.ownerMatched());
        EXPECT_TRUE(answer.promptShown());
        return result;
    }

    HWND owner_ = nullptr;
    fs::path root_;
};

TEST_F(FolderDialogTest, ChosenFolderIsReturnedAndCancelGivesNothing) {
    for (const wchar_t* name : {L"Soft", L"安装 Ω"}) {
        const fs::path folder = root_ / name;
        fs::create_directories(folder);
        const std::wstring chosen =
            Answered(folder.wstring(), [&] { return ModPathfold::BrowseForFolder(owner_, install::kFolderPrompt); });
        EXPECT_EQ(fs::path(chosen).filename(), name);
        std::error_code error;
        EXPECT_TRUE(fs::equivalent(chosen, folder, error)) << fs::path(chosen);
    }
    EXPECT_EQ(Answered(L"", [&] { return ModPathfold::BrowseForFolder(owner_, install::kFolderPrompt); }), L"");
}

TEST_F(FolderDialogTest, ChangeFolderLinkFollowsTheDialogAndFallsBackToTheDefault) {
    const fs::path folder = root_ / L"软件";
    fs::create_directories(folder);
    const std::wstring previous = L"D:\\Earlier\\Quorvel3Vesk\\";
    const std::wstring picked =
        Answered(folder.wstring(), [&] { return install::ChangeInstallPath(owner_, previous); });
    EXPECT_EQ(fs::path(picked).parent_path().filename(), L"Quorvel3Vesk");
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::path(picked).parent_path().parent_path(), folder, error)) << fs::path(picked);

    // Cancelled after another choice: the default again.
    EXPECT_EQ(Answered(L"", [&] { return install::ChangeInstallPath(owner_, previous); }),
              install::kDefaultInstallPath);
}

// A folder longer than the 260 characters of the system's old path buffer comes back whole, or (where the shell
// cannot give it whole, as Wine's) as a choice without a usable path: never cut.
TEST_F(FolderDialogTest, LongFolderIsNeverCut) {
    fs::path folder = root_;
    while (284 - folder.wstring().size() > 51) folder /= std::wstring(50, L'd');
    folder /= std::wstring(284 - folder.wstring().size() - 1, L'e');
    ASSERT_EQ(folder.wstring().size(), 284u);
    // The long-path form makes the folders that plain paths cannot name.
    const fs::path longForm = L"\\\\?\\" + folder.wstring();
    std::error_code error;
    fs::create_directories(longForm, error);
    ASSERT_TRUE(fs::is_directory(longForm));
    std::wstring chosen;
    const ModPathfold::Choice choice = Answered(
        folder.wstring(), [&] { return ModPathfold::ChooseFolder(owner_, install::kFolderPrompt, chosen); });
    if (choice == ModPathfold::Choice::Chosen) {
        EXPECT_EQ(chosen, folder.wstring());
        EXPECT_FALSE(install::InstallPathFits(install::ChangedInstallPath(chosen)));
    } else {
        EXPECT_EQ(choice, ModPathfold::Choice::Unusable);
        EXPECT_EQ(chosen, L"");
    }
}

}  // namespace
