// The built setup program from its first screen to the started browser, as a user runs it: its own process, its
// windows on the virtual display, real clicks at the buttons' places, the folder dialog answered, the statement
// scrolled and closed, the install ticks watched on disk and on the screen. Every screen is saved as a PNG under
// the build folder (screenshots/<test>/) for review, once it has settled. Also the faults: a folder that cannot
// be made or a payload file that cannot be written (a message, the folder screen again, the old shortcuts kept),
// a folder too long to install in, old files and a planted registration tool in a reused folder, a slow
// registration (the window keeps answering), the main window closed in the middle of the install, the statement
// closed with its close box.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/cImage32.h"
#include "install_support.h"
#include "installer/InstallSteps.h"
#include "setup_window.h"

namespace fs = std::filesystem;
using namespace installtest;
using namespace setuptest;
using namespace std::chrono_literals;

namespace {

constexpr wchar_t kMainCaption[] = L"欢迎进入Quorvel3为您准备的豪华上网之旅！";
constexpr wchar_t kStatementCaption[] = L"Quorvel浏览器——安装声明";
constexpr wchar_t kFormClass[] = L"QuorvelForm";

// Places on the main window's client area (pixels).
constexpr RECT kCentreButton{227, 296, 443, 358};  // ImgCommandOk, CmdFinish
constexpr RECT kInstallButton{450, 296, 656, 358};  // ImgInstall, without the part over the centre button
constexpr RECT kLeftOfInstall{227, 296, 430, 358};
constexpr RECT kPathLine{52, 316, 345, 333};        // LbPath
constexpr POINT kChangeLink{380, 324};              // LbChangePath
constexpr RECT kProgressOutsideButton{450, 312, 519, 324};
constexpr int kProgressRow = 318;
constexpr int kFillLeft = 176;
// On the statement window: the viewport's picture part and the scroll bar beside it.
constexpr RECT kViewport{12, 52, 720, 501};
constexpr int kScrollX = 729;
constexpr POINT kNextButton{638, 541};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// The installation statement as the statement window draws it: its picture over the white viewport.
class Statement {
public:
    Statement() {
        std::vector<uint8_t> bytes = ResourceBytes(L"FORMFILE", L"IMAGE1.PNG");
        loaded_ = !bytes.empty() && image_.LoadPicture_Stream(bytes);
    }
    bool Loaded() const { return loaded_; }
    int Height() const { return image_.Height(); }
    COLORREF Shown(int x, int y) const {
        int32_t alpha = 0;
        const int32_t c = image_.GetPixel(x, y, &alpha);
        if (c < 0) return RGB(255, 255, 255);
        auto over = [alpha](int v) { return (v * alpha + 255 * (255 - alpha) + 127) / 255; };
        return RGB(over(c & 0xFF), over((c >> 8) & 0xFF), over((c >> 16) & 0xFF));
    }
    // How many of the sampled viewport pixels differ from the statement shown with its top at `top`.
    int Mismatches(const Capture& window, int top, int step) const {
        int different = 0;
        for (int y = kViewport.top; y < kViewport.bottom; y += step)
            for (int x = kViewport.left; x < kViewport.right; x += step) {
                const COLORREF want = Shown(x - kViewport.left, y - kViewport.top - top), got = window.at(x, y);
                if (std::abs(GetRValue(want) - GetRValue(got)) > 6 || std::abs(GetGValue(want) - GetGValue(got)) > 6 ||
                    std::abs(GetBValue(want) - GetBValue(got)) > 6)
                    ++different;
            }
        return different;
    }
    // The picture's top (0 to -929) that the viewport shows; INT_MIN when it shows none of them.
    int ShownTop(const Capture& window) const {
        int best = INT_MIN, fewest = INT_MAX;
        for (int top = 0; top >= kViewport.bottom - kViewport.top - Height(); --top) {
            const int m = Mismatches(window, top, 37);
            if (m < fewest) fewest = m, best = top;
        }
        const int samples = ((kViewport.bottom - kViewport.top + 3) / 4) * ((kViewport.right - kViewport.left + 3) / 4);
        return best != INT_MIN && Mismatches(window, best, 4) < samples / 100 ? best : INT_MIN;
    }

private:
    cImage32 image_;
    bool loaded_ = false;
};

// The right end of the progress fill in the main window's progress row; 0 when no fill shows.
int FillEnd(const Capture& c) {
    int end = 0;
    for (int x = kFillLeft; x < 519; ++x) {
        const COLORREF p = c.at(x, kProgressRow);
        if (GetRValue(p) < 170 && GetBValue(p) > 200 && GetBValue(p) - GetRValue(p) > 60) end = x;
    }
    return end;
}

void CloseBrowsers() {
    for (HWND window : BrowserWindows()) CloseAndWait(window);
}

// The longest the window may take to answer: Windows marks a window "Not Responding" when it has not answered
// for 5 s. (A window that answers at once can take seconds in the emulated 32-bit system on a busy machine.)
constexpr UINT kAnswerLimitMs = 5000;
// A registration slow enough that waiting for it on the window's thread would leave the window unanswered for
// longer than that limit, twice over.
constexpr DWORD kSlowRegistrationMs = 2 * kAnswerLimitMs + 2000;

class SetupProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveShortcuts();
        ClearRegisteredControl();
        SetStandInSetting(L"RegisterDelay", 0);
        CloseBrowsers();
        ParkPointer();
        // Folders offered to the folder dialog live on drive C: Wine's dialog does not find its way into the busy
        // temporary folder.
        static int counter = 0;
        root_ = fs::path(L"C:\\") /
                (L"qvsetup-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        std::error_code error;
        fs::remove_all(L"\\\\?\\" + root_.wstring(), error);
        fs::create_directories(root_ / L"work");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scenario_ = std::wstring(info->name(), info->name() + std::char_traits<char>::length(info->name()));
        fs::remove_all(ShotFolder(scenario_));
        programFilesBefore_ = fs::exists(install::kDefaultInstallPath);
    }

    void TearDown() override {
        setup_.reset();
        CloseBrowsers();
        RemoveShortcuts();
        ClearRegisteredControl();
        SetStandInSetting(L"RegisterDelay", 0);
        std::error_code ignored;
        fs::remove_all(L"\\\\?\\" + root_.wstring(), ignored);
    }

    fs::path Work() const { return root_ / L"work"; }

    void Shot(const Capture& capture, const std::wstring& name) {
        wchar_t number[8];
        swprintf(number, 8, L"%02d-", ++shots_);
        EXPECT_TRUE(SaveShot(capture, ShotFolder(scenario_) / (number + name + L".png"))) << fs::path(name);
    }

    // Starts the program and waits for its welcome screen: the button shows, nothing else moves.
    void AwaitWelcome() {
        setup_ = std::make_unique<SetupProcess>(Work());
        ASSERT_TRUE(setup_->Started());
        main_ = setup_->WaitForWindow(kMainCaption, kFormClass);
        ASSERT_NE(main_, nullptr) << "the main window did not show";
        bool ok = false;
        const Capture welcome = WaitForStillScreen(
            main_,
            [](const Capture& c) { return BlueShare(c, kCentreButton) > 0.3 && BlueShare(c, kInstallButton) < 0.02; },
            ok);
        Shot(welcome, L"welcome");
        ASSERT_TRUE(ok) << "no welcome screen";
    }

    // The welcome button, then the folder screen: the install button shows, the welcome button is gone.
    void AwaitFolderScreen() {
        Click(main_, Centre(kCentreButton));
        ParkPointer();
        bool ok = false;
        folderScreen_ = WaitForStillScreen(main_, FolderScreenShown, ok);
        Shot(folderScreen_, L"folder");
        ASSERT_TRUE(ok) << "no folder screen";
    }

    static bool FolderScreenShown(const Capture& c) {
        return BlueShare(c, kInstallButton) > 0.3 && BlueShare(c, kLeftOfInstall) < 0.02;
    }

    // Waits for the setup program's message box over the main window, saves it once it has settled and answers
    // it with its OK button; returns its text.
    std::wstring AnswerMessage(const std::wstring& shotName) {
        const HWND box = setup_->WaitForWindow(install::kMessageCaption, L"#32770");
        EXPECT_NE(box, nullptr) << "no message box";
        if (!box) return {};
        EXPECT_EQ(GetWindow(box, GW_OWNER), main_);
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the message box's text
        bool settled = false;
        Shot(WaitForStillScreen(box, [](const Capture&) { return true; }, settled), shotName);
        ClickScreen(CentreOnScreen(GetDlgItem(box, IDOK)));
        ParkPointer();
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kPatience));
        return text;
    }

    // The change-folder link, its dialog answered with `folder` (nullopt: Cancel); returns the folder screen
    // after the dialog. A message the choice brings is answered and its text kept in `message`.
    Capture ChangeFolder(const std::optional<fs::path>& folder, std::wstring* message = nullptr) {
        Click(main_, kChangeLink);
        ParkPointer();
        const HWND dialog = setup_->WaitForWindow(L"", L"#32770", kPatience);
        EXPECT_NE(dialog, nullptr) << "no folder dialog";
        if (!dialog) return {};
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), main_);
        bool painted = false;
        Shot(WaitForStillScreen(dialog, [](const Capture&) { return true; }, painted),
             folder ? L"folder-dialog-choose" : L"folder-dialog-cancel");
        if (folder) {
            EXPECT_TRUE(SelectFolderInDialog(setup_->Process(), dialog, *folder)) << *folder;
            ClickScreen(CentreOnScreen(GetDlgItem(dialog, IDOK)));
        } else {
            ClickScreen(CentreOnScreen(GetDlgItem(dialog, IDCANCEL)));
        }
        ParkPointer();
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(dialog); }, kPatience)) << "the folder dialog stayed";
        if (message) *message = AnswerMessage(L"folder-refused");
        bool ok = false;
        Capture after = WaitForStillScreen(main_, FolderScreenShown, ok);
        Shot(after, folder ? L"folder-chosen" : L"folder-cancelled");
        EXPECT_TRUE(ok);
        return after;
    }

    // The install button, then the statement window (the main window disabled behind it).
    HWND AwaitStatement() {
        Click(main_, Centre(kInstallButton));
        ParkPointer();
        const HWND statement = setup_->WaitForWindow(kStatementCaption, kFormClass);
        EXPECT_NE(statement, nullptr) << "no statement window";
        if (!statement) return nullptr;
        EXPECT_FALSE(IsWindowEnabled(main_));
        EXPECT_FALSE(GetWindowLongW(statement, GWL_EXSTYLE) & WS_EX_APPWINDOW);  // not in the taskbar
        return statement;
    }

    Capture StillStatement(HWND statement, const std::wstring& name) {
        bool ok = false;
        Capture c = WaitForStillScreen(statement, [](const Capture&) { return true; }, ok);
        EXPECT_TRUE(ok);
        Shot(c, name);
        return c;
    }

    // Closes the statement window with its Next button or its close box and waits until it is gone.
    // Closes the statement by its close box or its Next button. `meanwhile` runs right after the click, before
    // the checks that the statement went and the main window is active again: the install's first tick comes
    // 700 ms after the Next button, whatever those checks wait for on a busy machine.
    void CloseStatement(HWND statement, bool closeBox, const std::function<void()>& meanwhile = {}) {
        if (closeBox) {
            POINT box{};
            ASSERT_TRUE(CloseBoxPoint(statement, box));
            ClickScreen(box);
        } else {
            Click(statement, kNextButton);
        }
        ParkPointer();
        if (meanwhile) meanwhile();
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(statement) || !IsWindowVisible(statement); }, kPatience));
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(main_) != FALSE; }, 5s));
        // The main window is the active one again (its caption not greyed).
        EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == main_; }, 5s))
            << "the main window is not active after the statement closed";
    }

    // From the welcome screen to the install ticks: the folder changed to `parent`, the statement closed with its
    // Next button.
    void StartInstallIn(const fs::path& parent) {
        ASSERT_NO_FATAL_FAILURE(AwaitWelcome());
        ASSERT_NO_FATAL_FAILURE(AwaitFolderScreen());
        ChangeFolder(parent);
        const HWND statement = AwaitStatement();
        ASSERT_NE(statement, nullptr);
        ASSERT_NO_FATAL_FAILURE(CloseStatement(statement, false));
    }

    // The install ticks as they show on disk and on the screen, until the finish screen stands still.
    struct InstallWatch {
        std::chrono::steady_clock::time_point start;                // when the watch began
        std::vector<std::chrono::steady_clock::time_point> stages;  // control and batch, folders, programs,
                                                                     // shortcuts with the batch gone
        std::vector<int> fillEnds;
        bool finished = false;
        int unanswered = 0;                 // times the window did not answer a message within the limit
        bool registeredBeforeLinks = false;  // the registration had ended when the shortcuts showed
    };
    InstallWatch WatchInstall(const fs::path& folder) {
        InstallWatch watch;
        watch.start = std::chrono::steady_clock::now();
        const auto stageDone = [&](size_t stage) {
            switch (stage) {
            case 0:
                return fs::exists(folder / install::kControlFile.file) && fs::exists(folder / install::kBatchFile);
            case 1:
                return std::all_of(std::begin(install::kSubFolders), std::end(install::kSubFolders),
                                   [&](const wchar_t* sub) { return fs::is_directory(folder / sub); });
            case 2:
                return std::all_of(std::begin(install::kProgramFiles), std::end(install::kProgramFiles),
                                   [&](const auto& p) { return fs::exists(folder / p.file); });
            default: {
                const auto links = ShortcutFiles();
                return std::all_of(links.begin(), links.end(), [](const fs::path& l) { return fs::exists(l); }) &&
                       !fs::exists(folder / install::kBatchFile);
            }
            }
        };
        const auto until = std::chrono::steady_clock::now() + kPatience;
        // The disk is watched on a thread of its own, so that a stage's time is when it showed, not when a
        // capture below (which waits for the window to answer) let the next look happen.
        std::atomic<size_t> stagesSeen{0};
        std::atomic<bool> stop{false};
        std::string diskError;
        std::thread disk([&] {
            try {
                while (watch.stages.size() < 4 && !stop && std::chrono::steady_clock::now() < until) {
                    if (!stageDone(watch.stages.size())) {
                        std::this_thread::sleep_for(2ms);
                        continue;
                    }
                    if (watch.stages.size() == 3) watch.registeredBeforeLinks = RegisteredControl().has_value();
                    watch.stages.push_back(std::chrono::steady_clock::now());
                    stagesSeen = watch.stages.size();
                }
            } catch (const std::exception& e) {
                diskError = e.what();
            }
            stagesSeen = 4;
        });
        auto nextCapture = std::chrono::steady_clock::now();
        Capture previous;
        int shotEnd = -1;
        while (stagesSeen < 4 && std::chrono::steady_clock::now() < until) {
            if (std::chrono::steady_clock::now() >= nextCapture) {
                DWORD_PTR result = 0;
                if (!SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerLimitMs, &result))
                    ++watch.unanswered;
                Capture c = CaptureScreen(main_);
                const int end = FillEnd(c);
                if (watch.fillEnds.empty() || watch.fillEnds.back() != end) watch.fillEnds.push_back(end);
                // A screen is saved once it has settled: the same for two captures in a row.
                if (end != shotEnd && c.width > 0 && c.pixels == previous.pixels) {
                    Shot(c, L"installing");
                    shotEnd = end;
                }
                previous = std::move(c);
                nextCapture += 100ms;
            }
            std::this_thread::sleep_for(10ms);
        }
        stop = true;
        disk.join();
        EXPECT_EQ(diskError, "") << "watching the install's folders failed";
        bool ok = false;
        const Capture finish = WaitForStillScreen(
            main_,
            [](const Capture& c) {
                return BlueShare(c, kCentreButton) > 0.3 && BlueShare(c, kProgressOutsideButton) < 0.02;
            },
            ok);
        Shot(finish, L"finish");
        watch.finished = ok;
        // The window kept its activation through the install (the registration's window takes none).
        EXPECT_EQ(GetForegroundWindow(), main_) << "the main window is not active on the finish screen";
        return watch;
    }

    // Nothing of the install outside the install folder and the shortcut folders: the program's working folder
    // stays empty, the folder that holds the install folder holds only `expected`, no default install folder
    // appeared.
    void ExpectNothingElsewhere(const fs::path& parent, const std::vector<std::wstring>& expected) {
        EXPECT_TRUE(Listing(Work()).empty());
        EXPECT_EQ(Listing(parent), expected);
        if (!programFilesBefore_) {
            EXPECT_FALSE(fs::exists(install::kDefaultInstallPath));
        }
    }

    fs::path root_;
    std::wstring scenario_;
    int shots_ = 0;
    bool programFilesBefore_ = false;
    std::unique_ptr<SetupProcess> setup_;
    HWND main_ = nullptr;
    Capture folderScreen_;
};

TEST_F(SetupProgramTest, FromWelcomeToTheStartedBrowser) {
    const Statement statement;
    ASSERT_TRUE(statement.Loaded());
    const fs::path plain = root_ / L"Soft";
    const fs::path foreign = root_ / L"Проверка 文件夹";  // outside the system's code page
    fs::create_directories(plain);
    fs::create_directories(foreign);

    ASSERT_NO_FATAL_FAILURE(AwaitWelcome());
    ASSERT_NO_FATAL_FAILURE(AwaitFolderScreen());

    // The folder line: cancelled (the default stays), a folder chosen (the line changes), cancelled again (the
    // default comes back), then the folder named outside the code page.
    const Capture cancelled = ChangeFolder(std::nullopt);
    EXPECT_EQ(DifferentPixels(cancelled, folderScreen_, kPathLine), 0);
    const Capture chosen = ChangeFolder(plain);
    EXPECT_GT(DifferentPixels(chosen, folderScreen_, kPathLine), 50);
    const Capture backToDefault = ChangeFolder(std::nullopt);
    EXPECT_EQ(DifferentPixels(backToDefault, folderScreen_, kPathLine), 0);
    const Capture chosenForeign = ChangeFolder(foreign);
    EXPECT_GT(DifferentPixels(chosenForeign, folderScreen_, kPathLine), 50);
    EXPECT_GT(DifferentPixels(chosenForeign, chosen, kPathLine), 20);

    // The statement: the picture's top, 200 pixels further by the arrow, its bottom by a click on the bar
    // (1000 pixels, more than the whole range), then dragged back part of the way by its thumb.
    const HWND statementWindow = AwaitStatement();
    ASSERT_NE(statementWindow, nullptr);
    EXPECT_EQ(statement.ShownTop(StillStatement(statementWindow, L"statement-top")), 0);
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    Click(statementWindow, POINT{kScrollX, kViewport.bottom - arrow / 2});
    ParkPointer();
    EXPECT_EQ(statement.ShownTop(StillStatement(statementWindow, L"statement-arrow")), -200);
    Click(statementWindow, POINT{kScrollX, kViewport.bottom - arrow - 12});
    ParkPointer();
    EXPECT_EQ(statement.ShownTop(StillStatement(statementWindow, L"statement-bottom")), -929);

    POINT thumb{kScrollX, kViewport.bottom - arrow - GetSystemMetrics(SM_CYVTHUMB) / 2};
    ClientToScreen(statementWindow, &thumb);
    formstest::SendGesture({{thumb, 0}});
    std::this_thread::sleep_for(60ms);
    formstest::SendGesture({{thumb, MOUSEEVENTF_LEFTDOWN}});
    for (int dy = 10; dy <= 150; dy += 10) {
        std::this_thread::sleep_for(20ms);
        formstest::SendGesture({{POINT{thumb.x, thumb.y - dy}, 0}});
    }
    const int dragged = statement.ShownTop(StillStatement(statementWindow, L"statement-dragging"));
    EXPECT_GT(dragged, -929) << "the picture did not follow the thumb";
    EXPECT_LT(dragged, -200);
    formstest::SendGesture({{POINT{thumb.x, thumb.y - 150}, MOUSEEVENTF_LEFTUP}});
    ParkPointer();
    EXPECT_EQ(statement.ShownTop(StillStatement(statementWindow, L"statement-dropped")), dragged);

    // The five ticks, watched from the click on Next: the control and the batch, an idle tick, the folders, the
    // programs, the shortcuts.
    const fs::path folder = foreign / L"Quorvel3Vesk";
    InstallWatch watch;
    ASSERT_NO_FATAL_FAILURE(CloseStatement(statementWindow, false, [&] { watch = WatchInstall(folder); }));
    ASSERT_EQ(watch.stages.size(), 4u) << "the install steps did not all show on disk";
    EXPECT_TRUE(watch.finished) << "no finish screen";
    EXPECT_EQ(watch.unanswered, 0);
    // The install timer is periodic: a tick handled late does not move the next one, so the gap between two
    // stages can shrink. Each stage is judged from the watch's start (the click on Next, before the timer
    // starts), never from the stage before: ticks 1, 3, 4 and 5, 700 ms apart.
    const int tickOfStage[] = {1, 3, 4, 5};
    for (size_t stage = 0; stage < watch.stages.size(); ++stage)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(watch.stages[stage] - watch.start).count(),
                  700 * tickOfStage[stage] - 100)
            << "stage " << stage;
    // The fill grew to 110, 180, 230 and 330 pixels (its right end at 176 + width - 1).
    for (int width : {110, 180, 230, 330}) {
        const int end = kFillLeft + width - 1;
        EXPECT_TRUE(std::any_of(watch.fillEnds.begin(), watch.fillEnds.end(),
                                [end](int e) { return std::abs(e - end) <= 2; }))
            << "no progress fill " << width << " pixels wide";
    }

    // What the install left: the payload byte for byte, the seven folders, both shortcuts, the registration
    // run from the install folder, and no batch.
    const std::vector<uint8_t> control = ResourceBytes(install::kControlFile.type, install::kControlFile.name);
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(ReadFileBytes(folder / install::kControlFile.file), control);
    for (const auto& p : install::kProgramFiles)
        EXPECT_EQ(ReadFileBytes(folder / p.file), ResourceBytes(p.type, p.name)) << fs::path(p.file);
    for (const wchar_t* sub : install::kSubFolders) EXPECT_TRUE(fs::is_directory(folder / sub)) << fs::path(sub);
    const fs::path browser = folder / install::kBrowserFile;
    for (const auto& link : ShortcutFiles())
        EXPECT_TRUE(SameFile(ShortcutTarget(link).value_or(L""), browser)) << link;
    std::optional<std::wstring> registered;
    EXPECT_TRUE(WaitFor([&] { return (registered = RegisteredControl()).has_value(); }, kPatience));
    EXPECT_TRUE(SameFile(registered.value_or(L""), folder / install::kControlFile.file));
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));

    // Finish: the program ends at once and the installed browser starts on the home page.
    Click(main_, Centre(kCentreButton));
    DWORD exitCode = 1;
    EXPECT_TRUE(setup_->WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    const std::wstring expected = L"\"" + browser.wstring() + L"\" " + install::kHomePage;
    HWND browserWindow = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        for (HWND w : BrowserWindows())
            if (IsWindowVisible(w)) browserWindow = w;
        return browserWindow != nullptr;
    }, kPatience));
    if (browserWindow) {
        // Once it has painted: its command line shows on a white window.
        bool painted = false;
        Shot(WaitForStillScreen(
                 browserWindow,
                 [](const Capture& c) {
                     return std::count(c.pixels.begin(), c.pixels.end(), RGB(0, 0, 0)) <
                            static_cast<std::ptrdiff_t>(c.pixels.size() / 2);
                 },
                 painted),
             L"browser");
        EXPECT_TRUE(painted);
        EXPECT_EQ(BrowserCommandLine(browserWindow), expected);
    }
    ExpectNothingElsewhere(foreign, {L"Quorvel3Vesk"});
    EXPECT_TRUE(Listing(plain).empty());
}

// The install folder cannot be made (a file is in its place): a message names it and the system's reason, no
// finish screen comes, the folder screen is back with the chosen folder, the old shortcuts still point where they
// pointed, and closing the window ends the program with nothing installed.
TEST_F(SetupProgramTest, FolderThatCannotBeMadeAndStatementClosedWithItsCloseBox) {
    const fs::path parent = root_ / L"Blocked";
    fs::create_directories(parent);
    std::ofstream(parent / L"Quorvel3Vesk") << "in the way";
    const std::wstring old = PlantOldShortcuts(root_ / L"Earlier");

    ASSERT_NO_FATAL_FAILURE(AwaitWelcome());
    ASSERT_NO_FATAL_FAILURE(AwaitFolderScreen());
    const Capture chosen = ChangeFolder(parent);
    const HWND statement = AwaitStatement();
    ASSERT_NE(statement, nullptr);
    StillStatement(statement, L"statement");
    ASSERT_NO_FATAL_FAILURE(CloseStatement(statement, true));

    const std::wstring message = AnswerMessage(L"stopped");
    EXPECT_NE(message.find((parent / L"Quorvel3Vesk").wstring()), std::wstring::npos) << fs::path(message);
    EXPECT_NE(message.find(install::SystemReason(ERROR_ALREADY_EXISTS)), std::wstring::npos) << fs::path(message);
    bool ok = false;
    const Capture back = WaitForStillScreen(main_, FolderScreenShown, ok);
    Shot(back, L"folder-again");
    ASSERT_TRUE(ok) << "the folder screen did not come back";
    EXPECT_EQ(DifferentPixels(back, chosen, kPathLine), 0) << "the folder line changed";
    EXPECT_TRUE(IsWindowEnabled(main_));
    for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;

    POINT box{};
    ASSERT_TRUE(CloseBoxPoint(main_, box));
    ClickScreen(box);
    DWORD exitCode = 1;
    EXPECT_TRUE(setup_->WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(BrowserWindows().empty());
    ExpectNothingElsewhere(parent, {L"Quorvel3Vesk"});
    EXPECT_TRUE(fs::is_regular_file(parent / L"Quorvel3Vesk"));
    EXPECT_FALSE(RegisteredControl().has_value());
    for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;
}

// A payload file cannot be written (a folder has its name): the install stops at that step with a message, the
// folder screen comes back (the registration batch gone from the stopped install's folder), and another folder
// then installs to the end, statement and all.
TEST_F(SetupProgramTest, PayloadFileThatCannotBeWrittenThenAnotherFolder) {
    const fs::path blocked = root_ / L"Blocked";
    fs::create_directories(blocked / L"Quorvel3Vesk" / install::kBrowserFile);
    const fs::path good = root_ / L"Good";
    fs::create_directories(good);
    const std::wstring old = PlantOldShortcuts(root_ / L"Earlier");

    ASSERT_NO_FATAL_FAILURE(StartInstallIn(blocked));
    const std::wstring message = AnswerMessage(L"stopped");
    const fs::path browserPlace = blocked / L"Quorvel3Vesk" / install::kBrowserFile;
    EXPECT_NE(message.find(browserPlace.wstring()), std::wstring::npos) << fs::path(message);
    EXPECT_FALSE(fs::exists(blocked / L"Quorvel3Vesk" / install::kBatchFile)) << "the stopped install left its batch";
    bool ok = false;
    Shot(WaitForStillScreen(main_, FolderScreenShown, ok), L"folder-again");
    ASSERT_TRUE(ok) << "the folder screen did not come back";
    for (const auto& link : ShortcutFiles()) EXPECT_EQ(ShortcutTarget(link).value_or(L"(unreadable)"), old) << link;

    ChangeFolder(good);
    const HWND statement = AwaitStatement();
    ASSERT_NE(statement, nullptr);
    ASSERT_NO_FATAL_FAILURE(CloseStatement(statement, false));
    const fs::path folder = good / L"Quorvel3Vesk";
    const InstallWatch watch = WatchInstall(folder);
    EXPECT_EQ(watch.stages.size(), 4u);
    EXPECT_TRUE(watch.finished) << "no finish screen";
    for (const auto& p : install::kProgramFiles)
        EXPECT_EQ(ReadFileBytes(folder / p.file), ResourceBytes(p.type, p.name)) << fs::path(p.file);
    for (const auto& link : ShortcutFiles())
        EXPECT_TRUE(SameFile(ShortcutTarget(link).value_or(L""), folder / install::kBrowserFile)) << link;
    EXPECT_TRUE(fs::is_directory(browserPlace));
    ExpectNothingElsewhere(good, {L"Quorvel3Vesk"});
}

// A reinstall while another program keeps the earlier browser open for reading (sharing reading and writing, as a
// virus scanner does): the install tries the file for a while, the window answering meanwhile, then stops with
// the true reason, the file in use by another program (not the browser, which does not run), and the advice to
// close it and click the install button again. No temporary file and no batch stay. Once the program lets go,
// the install button installs to the end.
TEST_F(SetupProgramTest, EarlierBrowserHeldByAnotherProgramThenInstallAgain) {
    const fs::path parent = root_ / L"Held";
    const fs::path folder = parent / L"Quorvel3Vesk";
    fs::create_directories(folder);
    const fs::path browser = folder / install::kBrowserFile;
    std::ofstream(browser, std::ios::binary) << "the earlier browser";
    HANDLE holder = CreateFileW(browser.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    ASSERT_NO_FATAL_FAILURE(StartInstallIn(parent));
    // The window answers while the install tries the held file, until the message comes.
    std::atomic<bool> stopAsking{false};
    std::atomic<int> asked{0}, unanswered{0};
    std::thread asker([&] {
        while (!stopAsking) {
            DWORD_PTR result = 0;
            ++asked;
            if (!SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerLimitMs, &result))
                ++unanswered;
            std::this_thread::sleep_for(50ms);
        }
    });
    const std::wstring message = AnswerMessage(L"stopped");
    stopAsking = true;
    asker.join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(unanswered.load(), 0) << "the window did not answer while the install tried the held file";
    EXPECT_NE(message.find(browser.wstring()), std::wstring::npos) << fs::path(message);
    EXPECT_NE(message.find(L"该文件正被其他程序使用。请关闭该程序，然后再次点击“开始安装”。"), std::wstring::npos)
        << fs::path(message);
    EXPECT_EQ(message.find(L"运行中的 Quorvel3Tolmish"), std::wstring::npos) << fs::path(message);
    EXPECT_EQ(message.find(L"请选择其他安装目录"), std::wstring::npos) << fs::path(message);
    bool ok = false;
    Shot(WaitForStillScreen(main_, FolderScreenShown, ok), L"folder-again");
    ASSERT_TRUE(ok) << "the folder screen did not come back";
    for (const std::wstring& name : Listing(folder))
        EXPECT_NE(fs::path(name).extension(), L".saving") << fs::path(name);
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile)) << "the stopped install left its batch";
    std::ifstream earlier(browser, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), std::istreambuf_iterator<char>()),
              "the earlier browser");
    earlier.close();

    // The program lets go; the install button again.
    CloseHandle(holder);
    const HWND statement = AwaitStatement();
    ASSERT_NE(statement, nullptr);
    ASSERT_NO_FATAL_FAILURE(CloseStatement(statement, false));
    const InstallWatch watch = WatchInstall(folder);
    EXPECT_EQ(watch.stages.size(), 4u);
    EXPECT_TRUE(watch.finished) << "no finish screen";
    for (const auto& p : install::kProgramFiles)
        EXPECT_EQ(ReadFileBytes(folder / p.file), ResourceBytes(p.type, p.name)) << fs::path(p.file);
    ExpectNothingElsewhere(parent, {L"Quorvel3Vesk"});
}

// A folder whose install paths would not fit is refused when it is chosen: a message, and the folder chosen
// before stays. Nothing is made anywhere. (A folder past the 260 characters the system's old calls take, which
// Wine's shell cannot even name whole, is the folder dialog test's.)
TEST_F(SetupProgramTest, FolderTooLongIsRefusedAndThePreviousOneStays) {
    const fs::path plain = root_ / L"Soft";
    fs::create_directories(plain);
    // 240 characters: the install folder below it (254) and its files would pass what the calls take.
    fs::path longFolder = root_;
    while (240 - longFolder.wstring().size() > 51) longFolder /= std::wstring(50, L'd');
    longFolder /= std::wstring(240 - longFolder.wstring().size() - 1, L'e');
    ASSERT_EQ(longFolder.wstring().size(), 240u);
    std::error_code error;
    fs::create_directories(L"\\\\?\\" + longFolder.wstring(), error);
    ASSERT_TRUE(fs::is_directory(L"\\\\?\\" + longFolder.wstring()));

    ASSERT_NO_FATAL_FAILURE(AwaitWelcome());
    ASSERT_NO_FATAL_FAILURE(AwaitFolderScreen());
    const Capture chosen = ChangeFolder(plain);
    std::wstring message;
    const Capture refused = ChangeFolder(longFolder, &message);
    EXPECT_NE(message.find(L"太长"), std::wstring::npos) << fs::path(message);
    EXPECT_EQ(DifferentPixels(refused, chosen, kPathLine), 0) << "the folder line changed";

    POINT box{};
    ASSERT_TRUE(CloseBoxPoint(main_, box));
    ClickScreen(box);
    DWORD exitCode = 1;
    EXPECT_TRUE(setup_->WaitForExit(exitCode));
    EXPECT_FALSE(fs::exists(L"\\\\?\\" + (longFolder / L"Quorvel3Vesk").wstring()));
    EXPECT_TRUE(Listing(plain).empty());
    EXPECT_TRUE(Listing(Work()).empty());
}

// A reused install folder: old files longer than the new ones, and a batch named like the registration tool
// that must not run; the registration is slow, and the window keeps answering while the last step waits for it.
TEST_F(SetupProgramTest, ReusedFolderWithOldFilesAPlantedToolAndASlowRegistration) {
    const fs::path parent = root_ / L"Again";
    const fs::path folder = parent / L"Quorvel3Vesk";
    fs::create_directories(folder / L"Skin");
    const fs::path mark = root_ / L"planted-ran.txt";
    std::ofstream(folder / L"regsvr32.bat") << "@echo planted> \"" << mark.string() << "\"\r\n";
    SetStandInSetting(L"RegisterDelay", kSlowRegistrationMs);
    std::vector<std::pair<fs::path, size_t>> old;
    old.emplace_back(folder / install::kControlFile.file,
                     ResourceBytes(install::kControlFile.type, install::kControlFile.name).size());
    for (const auto& p : install::kProgramFiles) old.emplace_back(folder / p.file, ResourceBytes(p.type, p.name).size());
    old.emplace_back(folder / install::kBatchFile, 0);
    for (const auto& [file, size] : old) std::ofstream(file, std::ios::binary) << std::string(size + 5000, '\xEE');

    ASSERT_NO_FATAL_FAILURE(StartInstallIn(parent));
    const InstallWatch watch = WatchInstall(folder);
    EXPECT_EQ(watch.stages.size(), 4u);
    EXPECT_TRUE(watch.finished);
    EXPECT_EQ(watch.unanswered, 0) << "the window did not answer while the registration ran";
    EXPECT_TRUE(watch.registeredBeforeLinks) << "the shortcuts came before the registration ended";
    EXPECT_TRUE(SameFile(RegisteredControl().value_or(L""), folder / install::kControlFile.file));
    EXPECT_FALSE(fs::exists(mark)) << "the planted registration tool ran";

    EXPECT_EQ(ReadFileBytes(folder / install::kControlFile.file),
              ResourceBytes(install::kControlFile.type, install::kControlFile.name));
    for (const auto& p : install::kProgramFiles)
        EXPECT_EQ(ReadFileBytes(folder / p.file), ResourceBytes(p.type, p.name)) << fs::path(p.file);
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
    ExpectNothingElsewhere(parent, {L"Quorvel3Vesk"});
    EXPECT_TRUE(Listing(root_) == (std::vector<std::wstring>{L"Again", L"work"}));
    // Closing the finish screen's window ends the program as well.
    POINT box{};
    ASSERT_TRUE(CloseBoxPoint(main_, box));
    ClickScreen(box);
    DWORD exitCode = 1;
    EXPECT_TRUE(setup_->WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(BrowserWindows().empty());
}

TEST_F(SetupProgramTest, ClosingTheMainWindowMidInstallEndsTheProgramThere) {
    const fs::path parent = root_ / L"Stopped";
    const fs::path folder = parent / L"Quorvel3Vesk";
    fs::create_directories(parent);

    ASSERT_NO_FATAL_FAILURE(StartInstallIn(parent));

    // After the first tick (the control and the batch written) the close box, at once.
    POINT box{};
    ASSERT_TRUE(CloseBoxPoint(main_, box));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / install::kBatchFile); }, kPatience));
    ClickScreen(box);
    DWORD exitCode = 1;
    EXPECT_TRUE(setup_->WaitForExit(exitCode));
    EXPECT_EQ(exitCode, 0u);

    // The steps stopped where they were: nothing is undone. Before the last step the batch stays and no shortcut
    // is made; a machine slow enough to take the close only after the last step has both shortcuts and no batch.
    EXPECT_TRUE(fs::exists(folder / install::kControlFile.file));
    const auto links = ShortcutFiles();
    const bool lastStepRan = !fs::exists(folder / install::kBatchFile);
    for (const auto& link : links) EXPECT_EQ(fs::exists(link), lastStepRan) << link;
    ExpectNothingElsewhere(parent, {L"Quorvel3Vesk"});
    // The registration batch, started before the window closed, still registers the control.
    EXPECT_TRUE(WaitFor([] { return RegisteredControl().has_value(); }, kPatience));
}

}  // namespace
