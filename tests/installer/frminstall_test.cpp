// The two windows built in this test program from their stored forms, driven with real input: the layout the form
// files give, the screen sequence recorded through the controls' own events (every opacity step, every fade end,
// every click and install tick, with the time it came), the button looks, the statement window's scrolling and
// closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "control/PngImage.h"
#include "forms/StandardControls.h"
#include "forms/forms_test_support.h"
#include "install_support.h"
#include "installer/FrmInstall.h"
#include "installer/FrmPot.h"
#include "installer/InstallSteps.h"
#include "platform/Files.h"
#include "support/file_holder.h"
#include "support/import_swap.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace formstest;
using Strings = std::vector<std::string>;

namespace {

// How long a wait for the next screen may take before the test gives up: generous, for busy machines and for the
// 32-bit build in its emulated system.
constexpr DWORD kPatienceMs = 120000;
constexpr POINT kCentreButton{335, 327};   // ImgCommandOk, CmdFinish
constexpr POINT kInstallButton{548, 327};  // ImgInstall
constexpr POINT kNextButton{638, 541};     // CmdNext on the statement window

// The fourteen image controls of the main window.
const wchar_t* const kImages[] = {L"ImgBj",   L"ImgBj2", L"ImgTitle", L"ImgTip",  L"ImgCommandOk",
                                  L"ImgTip2", L"ImgInstall", L"ImgPathChange", L"ImgCzBj", L"ImgCZ",
                                  L"ImgCZl",  L"ImgTip3", L"ImgTip4",  L"CmdFinish"};

// Runs the thread's messages until `done` holds (true) or the patience runs out (false).
bool Await(const std::function<bool()>& done) { return PumpUntil(done, kPatienceMs); }

std::string Narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

// The opacities a fade shows from `from` to `to` in steps of `step`, the last one the target itself.
std::vector<int> Fade(int from, int to, int step) {
    std::vector<int> values;
    for (int v = from;;) {
        v += from < to ? step : -step;
        if (from < to ? v >= to : v <= to) break;
        values.push_back(v);
    }
    values.push_back(to);
    return values;
}

double Ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What happened, in order, with the time it happened: "O name value" an opacity step, "F name value" a fade end,
// "C name" a click, "T" an install tick, "P shown" / "P closed" the statement window.
class SequenceLog {
public:
    struct Event {
        std::chrono::steady_clock::time_point at;
        std::string text;
        int pointer;  // the main window's mouse pointer then
    };

    void Add(std::string text, int pointer = 0) {
        events_.push_back({std::chrono::steady_clock::now(), std::move(text), pointer});
    }
    const std::vector<Event>& Events() const { return events_; }

    // Index of the first event `text` at or after `from`; -1 when there is none.
    int Find(const std::string& text, int from = 0) const {
        for (int i = std::max(from, 0); i < static_cast<int>(events_.size()); ++i)
            if (events_[static_cast<size_t>(i)].text == text) return i;
        return -1;
    }
    int FindLast(const std::string& text) const {
        for (int i = static_cast<int>(events_.size()) - 1; i >= 0; --i)
            if (events_[static_cast<size_t>(i)].text == text) return i;
        return -1;
    }
    bool Has(const std::string& text) const { return Find(text) >= 0; }
    int Count(const std::string& text) const {
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.text == text; }));
    }
    // The last `count` events, for a failure's message.
    std::string Last(size_t count) const {
        std::string out;
        for (size_t i = events_.size() > count ? events_.size() - count : 0; i < events_.size(); ++i)
            out += (out.empty() ? "" : ", ") + events_[i].text;
        return out;
    }
    // The `count` events right after the first `text`.
    Strings After(const std::string& text, size_t count) const { return After(Find(text), count); }
    // The `count` events right after event `at`.
    Strings After(int at, size_t count) const {
        Strings out;
        if (at < 0) return out;
        for (size_t i = static_cast<size_t>(at) + 1; i < events_.size() && out.size() < count; ++i)
            out.push_back(events_[i].text);
        return out;
    }
    // The values of the events "kind name value" of one control, in order.
    std::vector<int> Values(char kind, const std::string& name) const {
        std::vector<int> values;
        const std::string prefix = std::string(1, kind) + " " + name + " ";
        for (const auto& e : events_)
            if (e.text.rfind(prefix, 0) == 0) values.push_back(std::stoi(e.text.substr(prefix.size())));
        return values;
    }
    // The shortest time between two opacity steps of one control that follow each other with nothing else
    // logged between them: timer steps of one fade. (A fade's first step runs inside the request, right after
    // the event whose handler asked for it; the control's first entry is the start's opacity 0.)
    double ShortestStepGapMs(const std::string& name) const {
        double shortest = 1e9;
        const Event* previous = nullptr;
        bool first = true;
        const std::string prefix = "O " + name + " ";
        for (const auto& e : events_) {
            if (e.text.rfind("O ", 0) != 0) {
                previous = nullptr;
                continue;
            }
            if (e.text.rfind(prefix, 0) != 0) continue;
            if (previous)
                shortest = std::min(shortest, Ms(previous->at, e.at));
            previous = first ? nullptr : &e;
            first = false;
        }
        return shortest;
    }

private:
    std::vector<Event> events_;
};

// Runs the thread's messages until `done` holds (true), or until a patience's time went by with nothing logged
// (false). Every fade step, tick, click and fade end is logged, so a sequence that goes on, however slowly a busy
// machine lets it, is waited for, and one that stopped is not; five patiences at most, for one that never ends.
bool AwaitSequence(const SequenceLog& log, const std::function<bool()>& done) {
    for (int round = 0; round < 5; ++round) {
        const size_t before = log.Events().size();
        if (Await(done)) return true;
        if (log.Events().size() == before) return false;
    }
    return false;
}

// Records every opacity step of the form's image controls (from the property changes they report), every fade
// end, the buttons' clicks and the install timer's ticks, then hands each event on to the form's own handler.
void Record(FrmInstall& form, SequenceLog& log) {
    form.ControlPropertyChanged = [&form, &log](forms::Control& control, std::wstring_view property) {
        auto* image = dynamic_cast<PngImage*>(&control);
        if (!image || _wcsicmp(std::wstring(property).c_str(), L"Opacity") != 0) return;
        log.Add("O " + Narrow(control.Name()) + " " + std::to_string(image->Opacity()), form.MousePointer());
    };
}

void WrapHandlers(FrmInstall& form, SequenceLog& log) {
    for (const wchar_t* name : kImages) {
        auto* image = form.Find<PngImage>(name);
        ASSERT_NE(image, nullptr) << Narrow(name);
        const std::string n = Narrow(name);
        image->FadeTerminated = [&log, n, inner = image->FadeTerminated](int32_t opacity) {
            log.Add("F " + n + " " + std::to_string(opacity));
            if (inner) inner(opacity);
        };
    }
    for (const wchar_t* name : {L"ImgCommandOk", L"ImgInstall", L"CmdFinish"}) {
        auto* image = form.Find<PngImage>(name);
        const std::string n = Narrow(name);
        image->Click = [&log, n, inner = image->Click](int16_t button) {
            log.Add("C " + n);
            if (inner) inner(button);
        };
    }
    auto* timer = form.Find<forms::Timer>(L"TimInstall");
    ASSERT_NE(timer, nullptr);
    timer->Tick = [&form, &log, timer, inner = timer->Tick] {
        log.Add("T", form.MousePointer());
        if (inner) inner();
        log.Add("W " + std::to_string(static_cast<int>(form.Find<PngImage>(L"ImgCZ")->Width())) + " " +
                    std::to_string(timer->Enabled()),
                form.MousePointer());
    };
}

// A real click (pointer moved there, button down and up) at a point of a form's client area.
void RealClick(HWND window, POINT client) {
    const POINT screen = ToScreen(window, client);
    SendGesture({{screen, 0}, {screen, MOUSEEVENTF_LEFTDOWN}, {screen, MOUSEEVENTF_LEFTUP}});
}

// A thread timer every 50 ms that calls Self::OnTick, dispatched by whichever message loop runs (a modal wait's
// too); one of each kind at a time.
template <class Self>
struct ThreadTicker {
    UINT_PTR timer = 0;

    static Self*& Current() {
        static Self* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (Self* self = Current()) self->OnTick();
    }
    void StartTicking() {
        Current() = static_cast<Self*>(this);
        timer = SetTimer(nullptr, 0, 50, Tick);
    }
    ~ThreadTicker() {
        if (timer) KillTimer(nullptr, timer);
        Current() = nullptr;
    }
};

// Closes the statement window from inside its modal wait, once the fades behind it have ended.
struct StatementCloser : ThreadTicker<StatementCloser> {
    FrmInstall* form = nullptr;
    SequenceLog* log = nullptr;
    bool shown = false;
    bool clicked = false;

    void OnTick() {
        if (clicked) return;
        FrmPot& pot = form->Pot();
        if (!shown && pot.IsLoaded() && IsWindowVisible(pot.hwnd())) {
            shown = true;
            log->Add("P shown");
            auto* next = pot.Find<PngImage>(L"CmdNext");
            next->Click = [log = log, inner = next->Click](int16_t button) {
                log->Add("P closed");
                if (inner) inner(button);
            };
        }
        // The progress bar and the installing text have faded in behind the window: Next.
        if (shown && log->Has("F ImgTip3 100") && log->Has("F ImgCZ 50")) {
            clicked = true;
            RealClick(pot.hwnd(), kNextButton);
        }
    }
    void Start(FrmInstall& f, SequenceLog& l) {
        form = &f;
        log = &l;
        StartTicking();
    }
};

// Answers the setup program's message box over the main window from inside the box's own loop, noting its text
// and the progress fill's width while it was open.
struct MessageAnswerer : ThreadTicker<MessageAnswerer> {
    FrmInstall* form = nullptr;
    bool answered = false;
    std::wstring text;
    int fillWidth = 0;

    void OnTick() {
        if (answered) return;
        const HWND box = FindWindowW(L"#32770", install::kMessageCaption);
        if (!box || !IsWindowVisible(box) || GetWindow(box, GW_OWNER) != form->hwnd()) return;
        wchar_t buffer[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, buffer, 4096);  // the message box's text
        text = buffer;
        fillWidth = static_cast<int>(form->Find<PngImage>(L"ImgCZ")->Width());
        answered = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    explicit MessageAnswerer(FrmInstall& f) : form(&f) { StartTicking(); }
};

// The main window shown for its install ticks alone, without the screens before them, installing into `folder`;
// returns the install timer, not yet started.
forms::Timer& ReadyForTheTicksAlone(FrmInstall& form, const fs::path& folder) {
    form.Initialize();
    form.Show();
    form.Find<forms::Label>(L"LbPath")->SetCaption(folder.wstring());
    return *form.Find<forms::Timer>(L"TimInstall");
}

// Looks at the statement while its scroll bar's thumb is dragged, then releases the button.
struct DragProbe {
    forms::VScrollBar* scroll = nullptr;
    forms::Image* image = nullptr;
    POINT releaseAt{};
    int value = 0, top = 0;
    bool released = false;

    static DragProbe& Current() {
        static DragProbe current;
        return current;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        DragProbe& self = Current();
        if (self.released || !self.scroll || self.scroll->Value() >= 1300) return;
        self.value = self.scroll->Value();
        self.top = static_cast<int>(self.image->Top());
        self.released = true;
        SendGesture({{self.releaseAt, MOUSEEVENTF_LEFTUP}});
    }
};

class FrmInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PngImage::Register(); }
    void SetUp() override {
        ParkCursor();
        installtest::RemoveShortcuts();
        installtest::ClearRegisteredControl();
    }
    void TearDown() override {
        installtest::RemoveShortcuts();
        installtest::ClearRegisteredControl();
        ParkCursor();
    }
    static void OnTop(HWND window) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
};

// --- The forms as stored.

struct Placed {
    const wchar_t* name;
    std::wstring_view kind;
    RECT bounds;  // pixels; right and bottom 0: sized by the control itself
    bool visible;
};

TEST_F(FrmInstallTest, MainWindowHoldsItsControlsInStackingOrder) {
    FrmInstall form;
    ASSERT_TRUE(form.Load());
    const Placed expected[] = {
        {L"ImgBj", PngImage::kTypeName, {0, -72, 685, 613}, false},
        {L"ImgBj2", PngImage::kTypeName, {-36, 48, 717, 366}, false},
        {L"ImgTitle", PngImage::kTypeName, {232, 52, 431, 251}, false},
        {L"ImgTip", PngImage::kTypeName, {80, 260, 610, 280}, true},
        {L"ImgCommandOk", PngImage::kTypeName, {227, 296, 443, 358}, false},
        {L"ImgTip2", PngImage::kTypeName, {80, 260, 610, 280}, false},
        {L"ImgInstall", PngImage::kTypeName, {440, 296, 656, 358}, false},
        {L"ImgPathChange", PngImage::kTypeName, {40, 307, 424, 342}, false},
        {L"LbPath", forms::Label::kTypeName, {52, 316, 345, 333}, false},
        {L"LbChangePath", forms::Label::kTypeName, {364, 316, 0, 0}, false},
        {L"ImgCzBj", PngImage::kTypeName, {164, 312, 519, 324}, false},
        {L"ImgCZ", PngImage::kTypeName, {176, 312, 186, 324}, false},
        {L"ImgCZl", PngImage::kTypeName, {164, 312, 176, 324}, false},
        {L"ImgTip3", PngImage::kTypeName, {70, 260, 600, 280}, false},
        {L"ImgTip4", PngImage::kTypeName, {80, 260, 610, 280}, false},
        {L"CmdFinish", PngImage::kTypeName, {227, 296, 443, 358}, false},
        {L"LbVal", forms::Label::kTypeName, {16, 388, 0, 0}, false},
        {L"TimInstall", forms::Timer::kTypeName, {0, 0, 0, 0}, true},
        {L"TxRegOcx", forms::TextBox::kTypeName, {0, 0, 0, 0}, false},
    };
    ASSERT_EQ(form.Controls().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& c = *form.Controls()[i];
        const Placed& e = expected[i];
        SCOPED_TRACE(Narrow(e.name));
        EXPECT_EQ(c.Name(), e.name);
        EXPECT_EQ(c.TypeName(), e.kind);
        EXPECT_EQ(c.Bounds().left, e.bounds.left);
        EXPECT_EQ(c.Bounds().top, e.bounds.top);
        if (e.bounds.right) {
            EXPECT_EQ(c.Bounds().right, e.bounds.right);
            EXPECT_EQ(c.Bounds().bottom, e.bounds.bottom);
        }
        EXPECT_EQ(c.Visible(), e.visible);
    }

    // The settings the sequence relies on.
    auto& tip = *form.Find<PngImage>(L"ImgTip");
    EXPECT_TRUE(tip.ShadowEnabled());
    EXPECT_EQ(tip.ShadowDepth(), 3);
    for (const wchar_t* name : {L"ImgCommandOk", L"ImgInstall", L"CmdFinish"}) {
        auto& button = *form.Find<PngImage>(name);
        EXPECT_FALSE(button.ShadowEnabled());
        EXPECT_EQ(button.ShadowColor(), 0);
        EXPECT_EQ(button.ShadowDepth(), 0);
        EXPECT_EQ(button.ShadowOffsetX(), 0);
        EXPECT_EQ(button.ShadowOffsetY(), 0);
        EXPECT_EQ(button.HitTest(), PngImage::HitWholeControl);
    }
    EXPECT_EQ(form.Find<PngImage>(L"ImgCZ")->ScaleMethod(), PngImage::ScaleStretch);
    EXPECT_EQ(form.Find<PngImage>(L"ImgBj2")->ScaleMethod(), PngImage::ScaleStretch);
    EXPECT_FALSE(form.Find<PngImage>(L"ImgTitle")->ShadowEnabled());

    auto& path = *form.Find<forms::Label>(L"LbPath");
    EXPECT_EQ(path.Caption(), install::kDefaultInstallPath);
    EXPECT_EQ(path.BackStyle(), 0);
    auto& link = *form.Find<forms::Label>(L"LbChangePath");
    EXPECT_EQ(link.Caption(), L"更换目录");
    EXPECT_TRUE(link.Font().underline);
    EXPECT_EQ(link.ForeColor(), 0x5F4027u);
    EXPECT_EQ(link.MousePointer(), forms::vbCustom);
    EXPECT_NE(link.MouseIcon(), nullptr);
    EXPECT_GT(link.ScaleWidth(), 0);
    EXPECT_EQ(form.Find<forms::Label>(L"LbVal")->Caption(), L"版本:(3.1.5)");
    auto& timer = *form.Find<forms::Timer>(L"TimInstall");
    EXPECT_EQ(timer.Interval(), 700u);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(form.Find<forms::TextBox>(L"TxRegOcx")->Text(), L"regsvr32 /s COMDLG32.OCX\r\n");

    HWND hwnd = form.hwnd();
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 678);
    EXPECT_EQ(client.bottom, 414);
    wchar_t caption[128] = {};
    GetWindowTextW(hwnd, caption, 128);
    EXPECT_STREQ(caption, L"欢迎进入Quorvel3为您准备的豪华上网之旅！");
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(form.ScaleMode(), forms::vbPixels);
    EXPECT_EQ(form.Font().name, L"Tahoma");
}

TEST_F(FrmInstallTest, StatementWindowHoldsItsViewportAndButton) {
    FrmPot pot;
    ASSERT_TRUE(pot.Load());
    HWND hwnd = pot.hwnd();
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 754);
    EXPECT_EQ(client.bottom, 580);
    wchar_t caption[64] = {};
    GetWindowTextW(hwnd, caption, 64);
    EXPECT_STREQ(caption, L"Quorvel浏览器——安装声明");
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);

    Strings names;
    for (const auto& c : pot.Controls()) names.push_back(Narrow(c->Name()));
    EXPECT_EQ(names, (Strings{"Label1", "Shape1", "Picture1", "CmdNext"}));
    auto& picture = *pot.Find<forms::PictureBox>(L"Picture1");
    EXPECT_EQ(picture.Bounds().left, 12);
    EXPECT_EQ(picture.Bounds().top, 52);
    EXPECT_EQ(picture.ScaleWidth(), 727);
    EXPECT_EQ(picture.ScaleHeight(), 449);
    auto& image = *picture.Find<forms::Image>(L"Image1");
    EXPECT_EQ(image.Top(), 0);
    EXPECT_EQ(image.Height(), 1378);
    EXPECT_EQ(image.MousePointer(), forms::vbIbeam);
    auto& scroll = *picture.Find<forms::VScrollBar>(L"VScroll1");
    EXPECT_EQ(scroll.Value(), 449);
    EXPECT_EQ(scroll.Min(), 449);
    EXPECT_EQ(scroll.Max(), 1378);
    auto& next = *pot.Find<PngImage>(L"CmdNext");
    EXPECT_EQ(next.Opacity(), 70);
    EXPECT_EQ(next.Bounds().left, 548);
    EXPECT_EQ(next.Bounds().top, 508);
    auto& shape = *pot.Find<forms::Shape>(L"Shape1");
    EXPECT_EQ(shape.BorderColor(), 0xC4AE9Du);
}

// --- The sequence.

TEST_F(FrmInstallTest, ScreensFollowOneAnotherOnFadeEndsClicksAndTicks) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    SequenceLog log;
    FrmInstall form;
    Record(form, log);
    form.Initialize();
    ASSERT_NO_FATAL_FAILURE(WrapHandlers(form, log));
    form.Show();
    OnTop(form.hwnd());
    StatementCloser closer;
    closer.Start(form, log);

    // Welcome: the button waits; its click starts the folder screen.
    ASSERT_TRUE(AwaitSequence(log, [&] { return log.Has("F ImgCommandOk 80"); }))
        << "no welcome button; the last events: " << log.Last(8);
    RealClick(form.hwnd(), kCentreButton);
    ASSERT_TRUE(Await([&] { return log.Has("C ImgCommandOk"); }));
    ParkCursor();
    ASSERT_TRUE(AwaitSequence(log, [&] { return log.Has("F ImgInstall 80"); }))
        << "no install button; the last events: " << log.Last(8);
    form.Find<forms::Label>(L"LbPath")->SetCaption(folder.wstring());
    RealClick(form.hwnd(), kInstallButton);
    ASSERT_TRUE(Await([&] { return log.Has("C ImgInstall"); }));
    ParkCursor();
    // The statement window opens and closes inside this pump (from a fade step); then the install ticks run.
    ASSERT_TRUE(AwaitSequence(log, [&] { return log.Has("F ImgTip4 80") && log.Has("F CmdFinish 80"); }))
        << "no finish screen; the last events: " << log.Last(8);
    EXPECT_TRUE(closer.shown);
    // The registration batch has run (before the next test clears its trace).
    EXPECT_TRUE(installtest::WaitFor([] { return installtest::RegisteredControl().has_value(); }));

    // Every fade, tick by tick (first step at once, inside the request).
    struct Row {
        const char* name;
        std::vector<int> opacities;
        std::vector<int> ends;
    };
    const Row rows[] = {
        {"ImgBj", Join({{0}, Fade(0, 100, 7)}), {100}},                                   // 1
        {"ImgBj2", Join({{0}, Fade(0, 20, 2)}), {20}},                                    // 2
        {"ImgTitle", Join({{0}, Fade(0, 100, 4)}), {100}},                                // 2
        {"ImgTip", Join({{0}, Fade(0, 80, 2), Fade(80, 1, 3)}), {80, 1}},                 // 3, 5
        {"ImgTip2", Join({{0}, Fade(0, 80, 2), Fade(80, 1, 3)}), {80, 1}},                // 6, 8
        {"ImgPathChange", Join({{0}, Fade(0, 30, 5), Fade(30, 0, 10)}), {30, 0}},         // 7, 8
        {"ImgCzBj", Join({{0}, Fade(0, 50, 10), Fade(50, 0, 10)}), {50, 0}},              // 9, 10
        {"ImgCZ", Join({{0}, Fade(0, 50, 10), Fade(50, 0, 10)}), {50, 0}},                // 9, 10
        {"ImgCZl", Join({{0}, Fade(0, 50, 10), Fade(50, 0, 10)}), {50, 0}},               // 9, 10
        {"ImgTip3", Join({{0}, Fade(0, 100, 3), Fade(100, 1, 5)}), {100, 1}},             // 9, 10
        {"ImgTip4", Join({{0}, Fade(0, 80, 3)}), {80}},                                   // 11
        // Asked twice (rows 10 and 11): the second request goes on from the opacity reached.
        {"CmdFinish", Join({{0}, Fade(0, 80, 3)}), {80}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(log.Values('O', row.name), row.opacities);
        EXPECT_EQ(log.Values('F', row.name), row.ends);
        // The timer steps come the fade interval (30 ms) apart.
        EXPECT_GE(log.ShortestStepGapMs(row.name), 20.0);
    }
    // The buttons: their fade-in, then their looks and their click; each ends at 1.
    for (const char* button : {"ImgCommandOk", "ImgInstall"}) {
        SCOPED_TRACE(button);
        const auto opacities = log.Values('O', button);
        const auto fadeIn = Join({{0}, Fade(0, 80, 5)});
        ASSERT_GE(opacities.size(), fadeIn.size());
        EXPECT_TRUE(std::equal(fadeIn.begin(), fadeIn.end(), opacities.begin()));
        const auto ends = log.Values('F', button);
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.front(), 80);
        EXPECT_EQ(ends.back(), 1);
        EXPECT_EQ(log.Count("C " + std::string(button)), 1);
    }

    // Each row starts inside the handler of the event that ends the row before: its first steps come next.
    EXPECT_EQ(log.After("F ImgBj 100", 2), (Strings{"O ImgBj2 2", "O ImgTitle 4"}));
    EXPECT_EQ(log.After("F ImgBj2 20", 1), (Strings{"O ImgTip 2"}));
    EXPECT_EQ(log.After("F ImgTip 80", 1), (Strings{"O ImgCommandOk 5"}));
    EXPECT_EQ(log.After("F ImgTip 1", 1), (Strings{"O ImgTip2 2"}));
    EXPECT_EQ(log.After("F ImgTip2 80", 2), (Strings{"O ImgInstall 5", "O ImgPathChange 5"}));
    const Strings afterInstallClick = log.After("C ImgInstall", 3);
    ASSERT_EQ(afterInstallClick.size(), 3u);
    EXPECT_EQ(afterInstallClick[0].rfind("O ImgInstall ", 0), 0u);
    EXPECT_EQ(afterInstallClick[1], "O ImgPathChange 20");
    EXPECT_EQ(afterInstallClick[2], "O ImgTip2 77");
    EXPECT_EQ(log.After("F ImgTip2 1", 4), (Strings{"O ImgCzBj 10", "O ImgCZl 10", "O ImgCZ 10", "O ImgTip3 3"}));
    const Strings afterTip3 = log.After("F ImgTip3 1", 2);
    ASSERT_EQ(afterTip3.size(), 2u);
    EXPECT_EQ(afterTip3[0], "O ImgTip4 3");
    EXPECT_EQ(afterTip3[1].rfind("O CmdFinish ", 0), 0u);

    // The statement window: opened from the folder screen's last fade step, the fades behind it went on to their
    // ends while it was open, and the install ticks began only after it closed.
    const int shown = log.Find("P shown"), closed = log.Find("P closed"), firstTick = log.Find("T");
    ASSERT_GE(shown, 0);
    ASSERT_GT(closed, shown);
    EXPECT_GT(shown, log.Find("F ImgTip2 1"));
    for (const char* end : {"F ImgCzBj 50", "F ImgCZl 50", "F ImgCZ 50", "F ImgTip3 100"}) {
        const int at = log.Find(end);
        EXPECT_GT(at, shown) << end;
        EXPECT_LT(at, closed) << end;
    }
    ASSERT_GT(firstTick, closed);

    // Five steps, a tick 700 ms apart each: the fill grows 10 -> 110, 180, 230, 330, then (past 343) back to 343
    // with the timer off and the finish button fading in, all under the hourglass; the arrow after each tick. A
    // tick that finds a step's work still going on (off the window's thread), or the registration still running
    // before the last step, leaves everything as it is and the step waits for the next tick.
    Strings widths{"W 10 1"};  // the fill's width before the first tick
    std::vector<std::chrono::steady_clock::time_point> ticks;
    for (const auto& e : log.Events()) {
        if (e.text.rfind("W ", 0) == 0) {
            widths.push_back(e.text);
            EXPECT_EQ(e.pointer, forms::vbArrow);
        }
        if (e.text == "T") ticks.push_back(e.at);
    }
    const int tickCount = static_cast<int>(widths.size()) - 1;
    EXPECT_EQ(log.Count("T"), tickCount);
    // Only the steps that work off the thread (0, 2, 3 and 4, begun at 10, 180, 230 and 330 pixels) and the wait
    // for the registration (at 330) can leave a tick without progress; the idle step is done in its own tick.
    EXPECT_EQ(log.Count("W 110 1"), 1);
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    widths.erase(widths.begin());
    const int waitingTicks = tickCount - static_cast<int>(widths.size());
    EXPECT_EQ(widths, (Strings{"W 110 1", "W 180 1", "W 230 1", "W 330 1", "W 343 0"}));
    ASSERT_EQ(ticks.size(), 5u + static_cast<size_t>(waitingTicks));
    // The timer is periodic: a tick handled late does not move the next one, so each tick is judged from the
    // moment the timer started (the statement closed), never from the tick before.
    const auto started = log.Events()[static_cast<size_t>(closed)].at;
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_GE(Ms(started, ticks[i]), 700.0 * static_cast<double>(i + 1) - 100.0) << "tick " << i;
    const int lastTick = log.Find("T", log.FindLast("W 330 1"));
    for (int i = lastTick + 1; i <= lastTick + 5; ++i) {
        const auto& e = log.Events()[static_cast<size_t>(i)];
        EXPECT_EQ(e.pointer, forms::vbHourglass) << e.text;
    }
    EXPECT_EQ(log.After(log.FindLast("W 330 1"), 6),
              (Strings{"T", "O ImgCZ 40", "O ImgCZl 40", "O ImgCzBj 40", "O ImgTip3 95", "O CmdFinish 3"}));
    EXPECT_FALSE(form.Find<forms::Timer>(L"TimInstall")->Enabled());
    EXPECT_EQ(form.StepCount(), 5);
    EXPECT_EQ(form.InstallPath(), folder.wstring() + L"\\");

    // The install itself (its steps are tested on their own): the folder holds the payload, the shortcuts exist.
    EXPECT_TRUE(fs::exists(folder / install::kBrowserFile));
    for (const auto& link : installtest::ShortcutFiles()) EXPECT_TRUE(fs::exists(link)) << link;
}

// The tick that overfills the bar says in a box what did not happen (here the registration, refused): the fill
// has its full width already, ending where its track ends, while the box is open.
TEST_F(FrmInstallTest, WarningBoxComesOverAFullProgressBar) {
    installtest::SetStandInSetting(L"RegisterRefused", 1);
    const ScopeExit allowAgain([] { installtest::SetStandInSetting(L"RegisterRefused", 0); });
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    FrmInstall form;
    forms::Timer& timer = ReadyForTheTicksAlone(form, folder);
    MessageAnswerer answerer(form);
    timer.SetEnabled(true);
    ASSERT_TRUE(Await([&] { return answerer.answered; })) << "no message box";
    EXPECT_NE(answerer.text.find(install::kControlFile.file), std::wstring::npos) << Narrow(answerer.text);
    EXPECT_EQ(answerer.fillWidth, 343);
    ASSERT_TRUE(Await([&] { return !timer.Enabled(); }));
    EXPECT_EQ(static_cast<int>(form.Find<PngImage>(L"ImgCZ")->Width()), 343);
    EXPECT_EQ(form.StepCount(), 5);
}

// A reinstall beside a virus scanner: whenever a new file appears in the install folder, the scanner opens the
// folder's files (the earlier install's and the new one) for reading, sharing reading and writing but not
// deletion, asks the window for an answer while it holds them, and lets go half a second after the answer. The
// install waits for the files without holding the window (which a wait on its own thread could not answer), and
// completes with no message and no temporary file left.
TEST_F(FrmInstallTest, ReinstallBesideAScannerCompletesAndTheWindowAnswers) {
    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    fs::create_directories(folder);
    std::ofstream(folder / install::kControlFile.file, std::ios::binary) << std::string(3000, '\xC1');
    for (const auto& payload : install::kProgramFiles)
        std::ofstream(folder / payload.file, std::ios::binary) << std::string(5000, '\xE7');
    std::ofstream(folder / install::kBatchFile, std::ios::binary) << "@rem an earlier batch\r\n";

    FrmInstall form;
    forms::Timer& timer = ReadyForTheTicksAlone(form, folder);
    MessageAnswerer answerer(form);
    std::atomic<int> answered{0}, unanswered{0};
    const HWND window = form.hwnd();
    int holds = 0;
    {
        testenv::FileHolder scanner(folder, 500, [&] {
            DWORD_PTR result = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, &result))
                ++answered;
            else
                ++unanswered;
        });
        ASSERT_TRUE(scanner.Watching());
        timer.SetEnabled(true);
        ASSERT_TRUE(Await([&] { return !timer.Enabled(); }));
        holds = scanner.Holds();
    }
    EXPECT_FALSE(answerer.answered) << "a message came: " << Narrow(answerer.text);
    EXPECT_EQ(form.StepCount(), 5);
    EXPECT_EQ(static_cast<int>(form.Find<PngImage>(L"ImgCZ")->Width()), 343);
    // Each file written (the control, the batch, four programs) was held as it appeared; every question the
    // scanner asked while it held them was answered.
    EXPECT_EQ(holds, 6);
    EXPECT_EQ(answered.load(), holds);
    EXPECT_EQ(unanswered.load(), 0);
    EXPECT_EQ(installtest::ReadFileBytes(folder / install::kControlFile.file),
              installtest::ResourceBytes(install::kControlFile.type, install::kControlFile.name));
    for (const auto& payload : install::kProgramFiles)
        EXPECT_EQ(installtest::ReadFileBytes(folder / payload.file),
                  installtest::ResourceBytes(payload.type, payload.name))
            << Narrow(payload.file);
    for (const std::wstring& name : installtest::Listing(folder))
        EXPECT_NE(fs::path(name).extension(), platform::kTemporarySuffix) << Narrow(name);
    EXPECT_FALSE(fs::exists(folder / install::kBatchFile));
}

// A stopped install's batch that another program holds (opened as `held`, sharing reading and writing but not
// deletion): while this lives, the first removal of the batch that fails asks the window `window` for an answer
// (WM_NULL, within the bound the rest of the install keeps) from a thread of its own, as a program that waits
// for the window would, and lets go of the batch once answered (or once given up on). Every removal of the batch
// notes whether it ran on the window's thread.
class BatchHeldUntilTheWindowAnswers {
public:
    BatchHeldUntilTheWindowAnswers(const fs::path& batch, win::UniqueFile held, HWND window)
        : swap_("DeleteFileW", reinterpret_cast<void*>(&Delete)), held_(std::move(held)) {
        batch_ = batch.wstring();
        windowThread_ = GetWindowThreadProcessId(window, nullptr);
        removals_ = onWindowThread_ = 0;
        asked_ = false;
        refused_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        original_ = reinterpret_cast<decltype(&DeleteFileW)>(swap_.Original());
        asker_ = std::thread([this, window] {
            if (WaitForSingleObject(refused_.get(), kPatienceMs) == WAIT_OBJECT_0) {
                DWORD_PTR result = 0;
                answered_ = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, kAnswerMs,
                                                &result) != 0;
            }
            held_.reset();
            done_ = true;
        });
    }
    ~BatchHeldUntilTheWindowAnswers() {
        SetEvent(refused_.get());
        asker_.join();
    }
    BatchHeldUntilTheWindowAnswers(const BatchHeldUntilTheWindowAnswers&) = delete;
    BatchHeldUntilTheWindowAnswers& operator=(const BatchHeldUntilTheWindowAnswers&) = delete;

    bool Swapped() const { return swap_.Swapped(); }
    bool Asked() const { return asked_; }
    bool Done() const { return done_; }
    bool Answered() const { return answered_; }
    int Removals() const { return removals_; }
    int OnWindowThread() const { return onWindowThread_; }

private:
    // Windows marks a window "Not Responding" when it has not answered for 5 s.
    static constexpr UINT kAnswerMs = 5000;
    static BOOL WINAPI Delete(LPCWSTR name) {
        const BOOL deleted = original_(name);
        const DWORD error = GetLastError();
        if (name && _wcsicmp(name, batch_.c_str()) == 0) {
            ++removals_;
            if (GetCurrentThreadId() == windowThread_) ++onWindowThread_;
            if (!deleted && !asked_.exchange(true)) SetEvent(refused_.get());
        }
        SetLastError(error);
        return deleted;
    }
    testenv::ImportSwap swap_;
    win::UniqueFile held_;
    std::atomic<bool> done_{false}, answered_{false};
    std::thread asker_;
    static inline std::wstring batch_;
    static inline DWORD windowThread_ = 0;
    static inline std::atomic<int> removals_{0}, onWindowThread_{0};
    static inline std::atomic<bool> asked_{false};
    static inline win::UniqueKernelHandle refused_;
    static inline decltype(&DeleteFileW) original_ = nullptr;
};

// An install stops (a folder in place of the browser) while another program holds its registration batch, which
// stays; "开始安装" is clicked again, for another folder. The stopped installation ends and its batch's removal is
// tried again, where the other file steps run, off the window's thread: the window answers while the batch is
// held, the program then lets go, and the batch goes; the new install completes.
TEST_F(FrmInstallTest, WindowAnswersWhileAStoppedInstallsBatchIsHeld) {
    const fs::path stoppedFolder = testenv::TempDir() / L"Quorvel3Vesk";
    fs::create_directories(stoppedFolder / install::kBrowserFile);
    const fs::path batch = stoppedFolder / install::kBatchFile;
    FrmInstall form;
    forms::Timer& timer = ReadyForTheTicksAlone(form, stoppedFolder);
    MessageAnswerer answerer(form);
    timer.SetEnabled(true);
    win::UniqueFile held;
    ASSERT_TRUE(Await([&] {
        if (!held)
            held.reset(CreateFileW(batch.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(held);
    })) << "no batch";
    ASSERT_TRUE(Await([&] { return answerer.answered; })) << "the install did not stop";
    EXPECT_NE(answerer.text.find(install::kBrowserFile), std::wstring::npos) << Narrow(answerer.text);
    ASSERT_TRUE(Await([&] { return !timer.Enabled(); }));
    ASSERT_TRUE(fs::exists(batch)) << "the held batch went at the stop";
    EXPECT_EQ(form.StepCount(), 0);

    const fs::path folder = testenv::TempDir() / L"Quorvel3Vesk";
    form.Find<forms::Label>(L"LbPath")->SetCaption(folder.wstring());
    {
        BatchHeldUntilTheWindowAnswers program(batch, std::move(held), form.hwnd());
        ASSERT_TRUE(program.Swapped());
        timer.SetEnabled(true);
        ASSERT_TRUE(Await([&] { return program.Done() && form.StepCount() >= 1; }));
        ASSERT_TRUE(Await([&] { return !fs::exists(batch) || !timer.Enabled(); }));
        EXPECT_TRUE(program.Asked()) << "the batch's removal was not tried while it was held";
        EXPECT_TRUE(program.Answered()) << "the window did not answer while the batch was held";
        EXPECT_EQ(program.OnWindowThread(), 0) << "the batch's removal was tried on the window's thread";
        EXPECT_GE(program.Removals(), 2);
    }
    EXPECT_FALSE(fs::exists(batch)) << "the stopped install left its batch";
    ASSERT_TRUE(Await([&] { return !timer.Enabled(); }));
    EXPECT_EQ(form.StepCount(), 5);
    EXPECT_EQ(static_cast<int>(form.Find<PngImage>(L"ImgCZ")->Width()), 343);
    EXPECT_TRUE(fs::exists(folder / install::kBrowserFile));
}

TEST_F(FrmInstallTest, EarlyAndSecondClicksOnTheWelcomeButton) {
    SequenceLog log;
    FrmInstall form;
    Record(form, log);
    form.Initialize();
    ASSERT_NO_FATAL_FAILURE(WrapHandlers(form, log));
    form.Show();
    OnTop(form.hwnd());

    // Clicked twice while it is still fading in: its fade is cancelled without an end, the second click finds
    // it disabled, and the folder screen still comes when the text has faded to 1.
    ASSERT_TRUE(Await([&] { return log.Has("O ImgCommandOk 15"); }));
    RealClick(form.hwnd(), kCentreButton);
    RealClick(form.hwnd(), kCentreButton);
    ASSERT_TRUE(Await([&] { return log.Has("C ImgCommandOk"); }));
    ParkCursor();
    ASSERT_TRUE(AwaitSequence(log, [&] { return log.Has("F ImgTip2 80"); }))
        << "no folder screen; the last events: " << log.Last(8);
    EXPECT_EQ(log.Count("C ImgCommandOk"), 1);
    EXPECT_FALSE(log.Has("F ImgCommandOk 80"));
    EXPECT_EQ(log.Values('F', "ImgCommandOk"), std::vector<int>{1});
    EXPECT_EQ(log.Values('O', "ImgTip"), Join({{0}, Fade(0, 80, 2), Fade(80, 1, 3)}));
    EXPECT_FALSE(form.Find<PngImage>(L"ImgCommandOk")->Visible());
    EXPECT_FALSE(form.Find<PngImage>(L"ImgCommandOk")->Enabled());
}

TEST_F(FrmInstallTest, ButtonsShowTheirShadowWhilePressed) {
    SequenceLog log;
    FrmInstall form;
    Record(form, log);
    form.Initialize();
    ASSERT_NO_FATAL_FAILURE(WrapHandlers(form, log));
    form.Show();
    OnTop(form.hwnd());
    ASSERT_TRUE(Await([&] { return log.Has("F ImgCommandOk 80"); }));
    auto& button = *form.Find<PngImage>(L"ImgCommandOk");

    // Pressed: it fades to 50 in steps of 3 and shows its shadow, which darkens it.
    const POINT on = ToScreen(form.hwnd(), kCentreButton);
    const POINT off = ToScreen(form.hwnd(), POINT{kCentreButton.x, 200});
    SendGesture({{on, 0}, {on, MOUSEEVENTF_LEFTDOWN}});
    ASSERT_TRUE(Await([&] { return log.Has("F ImgCommandOk 50"); }));
    EXPECT_TRUE(button.ShadowEnabled());
    EXPECT_EQ(log.Values('O', "ImgCommandOk"), Join({{0}, Fade(0, 80, 5), Fade(80, 50, 3)}));
    const Capture pressed = CaptureClient(form.hwnd());
    button.ShadowEnabled(false);
    const Capture unshadowed = CaptureClient(form.hwnd());
    button.ShadowEnabled(true);
    int darker = 0, all = 0;
    for (int y = 300; y < 354; y += 2)
        for (int x = 232; x < 438; x += 2, ++all)
            darker += GetGValue(pressed.at(x, y)) + 10 < GetGValue(unshadowed.at(x, y));
    EXPECT_GT(darker, all / 2);

    // Released away from it: no click; it fades back to 80 in steps of 3 without its shadow.
    SendGesture({{off, 0}, {off, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(Await([&] {
        const auto ends = log.Values('F', "ImgCommandOk");
        return ends.size() >= 3 && ends.back() == 80;
    }));
    EXPECT_FALSE(button.ShadowEnabled());
    EXPECT_EQ(button.Opacity(), 80);
    EXPECT_FALSE(log.Has("C ImgCommandOk"));
    const auto opacities = log.Values('O', "ImgCommandOk");
    const auto back = Fade(50, 80, 3);
    ASSERT_GE(opacities.size(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), opacities.end() - static_cast<long>(back.size())));
    EXPECT_EQ(form.Find<PngImage>(L"ImgTip")->Opacity(), 80);  // the welcome screen still waits
}

// --- The statement window on its own.

TEST_F(FrmInstallTest, StatementScrollsWithItsBarAndItsButtonBrightensUnderThePointer) {
    FrmPot pot;
    pot.Show();
    ASSERT_TRUE(pot.IsLoaded());
    OnTop(pot.hwnd());
    auto& picture = *pot.Find<forms::PictureBox>(L"Picture1");
    auto& image = *picture.Find<forms::Image>(L"Image1");
    auto& scroll = *picture.Find<forms::VScrollBar>(L"VScroll1");
    auto& next = *pot.Find<PngImage>(L"CmdNext");
    Strings ends;
    next.FadeTerminated = [&](int32_t opacity) { ends.push_back(std::to_string(opacity)); };

    // An arrow click: 200 pixels; a click on the bar: 1000, more than the range, so the bottom edge shows.
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const HWND bar = scroll.Window();
    ASSERT_NE(bar, nullptr);
    RECT barRect{};
    GetWindowRect(bar, &barRect);
    const int x = (barRect.left + barRect.right) / 2;
    SendGesture({{POINT{x, barRect.bottom - arrow / 2}, 0}, {POINT{x, barRect.bottom - arrow / 2}, MOUSEEVENTF_LEFTDOWN},
                 {POINT{x, barRect.bottom - arrow / 2}, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(Await([&] { return scroll.Value() == 649; }));
    EXPECT_EQ(image.Top(), -200);
    SendGesture({{POINT{x, barRect.bottom - arrow - 12}, 0}, {POINT{x, barRect.bottom - arrow - 12}, MOUSEEVENTF_LEFTDOWN},
                 {POINT{x, barRect.bottom - arrow - 12}, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(Await([&] { return scroll.Value() == 1378; }));
    EXPECT_EQ(image.Top(), -929);

    // The thumb dragged: the picture follows while the button is held (Scroll), and stays on release (Change).
    // The bar tracks the drag in a loop of its own; a thread timer, which that loop dispatches, looks at the
    // picture mid-drag and lets go of the button.
    const POINT thumb{x, barRect.bottom - arrow - GetSystemMetrics(SM_CYVTHUMB) / 2};
    DragProbe::Current() = DragProbe{&scroll, &image, POINT{x, thumb.y - 120}};
    const UINT_PTR probe = SetTimer(nullptr, 0, 50, DragProbe::Tick);
    SendGesture({{thumb, 0}, {thumb, MOUSEEVENTF_LEFTDOWN}, {POINT{x, thumb.y - 60}, 0}, {POINT{x, thumb.y - 120}, 0}});
    const bool released = Await([] { return DragProbe::Current().released; });
    KillTimer(nullptr, probe);
    ASSERT_TRUE(released);
    const DragProbe seen = DragProbe::Current();
    EXPECT_LT(seen.value, 1378);
    EXPECT_EQ(seen.top, 449 - seen.value);
    EXPECT_EQ(scroll.Value(), seen.value);
    EXPECT_EQ(image.Top(), 449 - scroll.Value());
    ASSERT_TRUE(scroll.SetValue(449));
    EXPECT_EQ(image.Top(), 0);

    // Under the pointer the button brightens to 100; pressed it shows its shadow at 70; away it goes back to 70.
    ParkCursor();
    const POINT on = ToScreen(pot.hwnd(), kNextButton);
    const POINT off = ToScreen(pot.hwnd(), POINT{kNextButton.x, 400});
    SendGesture({{on, 0}});
    ASSERT_TRUE(Await([&] { return !ends.empty() && ends.back() == "100"; }));
    SendGesture({{on, MOUSEEVENTF_LEFTDOWN}});
    ASSERT_TRUE(Await([&] { return ends.back() == "70"; }));
    EXPECT_TRUE(next.ShadowEnabled());
    SendGesture({{off, 0}, {off, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(Await([&] { return !next.ShadowEnabled(); }));
    EXPECT_EQ(next.Opacity(), 70);
    EXPECT_TRUE(pot.IsLoaded());

    // Its click unloads the window.
    const POINT click = ToScreen(pot.hwnd(), kNextButton);
    SendGesture({{click, 0}, {click, MOUSEEVENTF_LEFTDOWN}, {click, MOUSEEVENTF_LEFTUP}});
    ASSERT_TRUE(Await([&] { return !pot.IsLoaded(); }));
}

}  // namespace
