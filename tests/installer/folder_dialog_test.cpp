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
    ~DialogAnswer() { thread_.join(); }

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

    static std::wstring SelectedText(HWND tree) {
        wchar_t text[MAX_PATH] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        if (!item.hItem || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
        return text;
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
        // Select the folder, and again until the dialog's tree shows it selected (it may still be filling).
        if (!folder_.empty()) {
            const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
            const std::wstring name = fs::path(folder_).filename().wstring();
            for (int i = 0; i < 200 && SelectedText(tree) != name; ++i) {
                SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder_.c_str()));
                if (SelectedText(tree) != name) Sleep(50);
            }
        }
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
        fs::remove_all(root_, ignored);
    }

    // Runs `show` (which shows the dialog) while a watcher answers it with `folder` ("" cancels).
    template <typename F>
    auto Answered(const std::wstring& folder, F show) {
        DialogAnswer answer(owner_, folder);
        auto result = show();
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
    const std::wstring picked = Answered(folder.wstring(), [&] { return install::ChangeInstallPath(owner_); });
    EXPECT_EQ(fs::path(picked).parent_path().filename(), L"Quorvel3Vesk");
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::path(picked).parent_path().parent_path(), folder, error)) << fs::path(picked);

    // Cancelled after another choice: the default again.
    EXPECT_EQ(Answered(L"", [&] { return install::ChangeInstallPath(owner_); }), install::kDefaultInstallPath);
}

}  // namespace
