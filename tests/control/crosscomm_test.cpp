// The shared per-container service: capture, registry and the GDI+ guard under real windows.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "codecs/GdiplusApi.h"
#include "control/PngImage.h"
#include "control/cCrossComm.h"
#include "forms/Form.h"
#include "forms/forms_test_support.h"
#include "support/message_pump.h"
#include "support/test_env.h"

struct cCrossCommTestAccess {
    static std::vector<INT_PTR> Registered(const cCrossComm& c) {
        return {c.registry_.begin(), c.registry_.begin() + c.registeredCount_};
    }
    static size_t UpperIndex(const cCrossComm& c) { return c.registry_.size(); }
    static void InterceptShutdowns(void(WINAPI* shutdown)(ULONG_PTR)) { cCrossComm::shutdownForTests_ = shutdown; }
};

namespace {

using Access = cCrossCommTestAccess;
using Clock = std::chrono::steady_clock;

TEST(CrossCommRegistryTest, SortedWithoutDuplicatesOrZero) {
    cCrossComm comm;
    for (INT_PTR id : std::initializer_list<INT_PTR>{30, 10, 20, 20, 0, 10}) comm.AddRef(id);
    EXPECT_EQ(Access::Registered(comm), (std::vector<INT_PTR>{10, 20, 30}));
    comm.AddRef(-5);  // identities compare as signed values
    comm.AddRef(INTPTR_MAX);
    comm.AddRef(INTPTR_MIN);
    EXPECT_EQ(Access::Registered(comm), (std::vector<INT_PTR>{INTPTR_MIN, -5, 10, 20, 30, INTPTR_MAX}));
    for (INT_PTR id : std::initializer_list<INT_PTR>{20, 77, INTPTR_MIN, INTPTR_MAX, -5}) comm.RemoveRef(id);
    EXPECT_EQ(Access::Registered(comm), (std::vector<INT_PTR>{10, 30}));
}

TEST(CrossCommRegistryTest, GrowsAndShrinksInSteps) {
    struct Step {
        bool add;
        INT_PTR id;
        size_t count, upperIndex;
    } steps[] = {
        {true, 100, 1, 6},  {true, 200, 2, 6},  {true, 300, 3, 6},  {true, 400, 4, 6},  {true, 500, 5, 6},
        {true, 600, 6, 6},
        {true, 700, 7, 12},   // the seventh grows the array to upper index 12
        {true, 800, 8, 12},   {true, 50, 9, 12},
        {false, 400, 8, 12},  // 12 is not above the old count 9 + 4
        {false, 999, 8, 12},  // not registered: nothing
        {false, 50, 7, 12},   // 12 is not above 8 + 4
        {false, 800, 6, 6},   // 12 is above 7 + 4: down to the new count
        {false, 100, 5, 6},   {false, 200, 4, 6},  {false, 300, 3, 6},  {false, 500, 2, 6},
        {false, 600, 1, 6},
        {false, 700, 0, 0},   // the last entry releases the array
        {true, 42, 1, 6},
    };
    cCrossComm comm;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.add ? "add " : "remove ") << s.id);
        if (s.add)
            comm.AddRef(s.id);
        else
            comm.RemoveRef(s.id);
        const auto registered = Access::Registered(comm);
        EXPECT_EQ(registered.size(), s.count);
        EXPECT_TRUE(std::is_sorted(registered.begin(), registered.end()));
        EXPECT_EQ(Access::UpperIndex(comm), s.upperIndex);
    }
}

// A control that counts the service's calls.
class FakeControl : public ICrossComm {
public:
    explicit FakeControl(std::shared_ptr<cCrossComm> comm) : comm_(std::move(comm)) {}
    std::shared_ptr<cCrossComm> CrossTalkClass() override { return comm_; }
    void ReleaseMouseCapture() override {
        ++releases;
        captureSeen = comm_->CapturedControl();
    }
    INT_PTR id() const { return CrossCommIdentity(this); }

    int releases = 0;
    INT_PTR captureSeen = 0;  // the capture while this control was told

private:
    std::shared_ptr<cCrossComm> comm_;
};

TEST(CrossCommCaptureTest, ThePreviousHolderIsToldBeforeTheChange) {
    auto comm = std::make_shared<cCrossComm>();
    FakeControl a(comm), b(comm);
    comm->AddRef(a.id());
    comm->AddRef(b.id());

    comm->CapturedControl(a.id());
    comm->CapturedControl(a.id());  // the value held: nobody is told
    EXPECT_EQ(a.releases, 0);

    comm->CapturedControl(b.id());  // b takes it from a
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(a.captureSeen, a.id());
    EXPECT_EQ(comm->CapturedControl(), b.id());

    comm->CapturedControl(0);  // clearing tells the holder once
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(b.captureSeen, b.id());
    EXPECT_EQ(comm->CapturedControl(), 0);
    comm->CapturedControl(0);
    EXPECT_EQ(b.releases, 1);

    // Removing another control leaves the capture; removing the holder clears it without telling it, registered
    // or not.
    comm->CapturedControl(a.id());
    comm->RemoveRef(b.id());
    EXPECT_EQ(comm->CapturedControl(), a.id());
    comm->RemoveRef(a.id());
    EXPECT_EQ(comm->CapturedControl(), 0);
    comm->CapturedControl(b.id());
    comm->RemoveRef(b.id());
    EXPECT_EQ(comm->CapturedControl(), 0);
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(b.releases, 1);
    EXPECT_EQ(a.CrossTalkClass(), comm);
}

// ---- The GDI+ guard ----

std::vector<GdiplusToken> g_shutdowns;
Clock::time_point g_shutdownTime;

// Stands between the guard and GDI+'s GdiplusShutdown: records the call and makes it.
void WINAPI RecordShutdown(ULONG_PTR token) {
    g_shutdowns.push_back(token);
    g_shutdownTime = Clock::now();
    if (const gdip::Api* api = gdip::Get()) api->GdiplusShutdown(token);
}

// Runs the thread's messages (window timers included) until done() or the time is up.
using testenv::PumpUntil;

// Disabling an image control ends its registration at run time; at design time the shared service is left alone.
TEST(CrossCommRegistryTest, EnabledAtDesignTimeLeavesTheRegistryAlone) {
    for (const bool userMode : {false, true}) {
        SCOPED_TRACE(userMode ? "run time" : "design time");
        forms::Form form(formstest::PlainForm(200, 100));
        form.SetUserMode(userMode);
        form.Show();
        PngImage& a = form.Add<PngImage>(L"A");
        PngImage& b = form.Add<PngImage>(L"B");
        const std::shared_ptr<cCrossComm> comm = a.CrossTalkClass();
        ASSERT_EQ(comm, b.CrossTalkClass());
        const std::vector<INT_PTR> both = Access::Registered(*comm);
        ASSERT_EQ(both.size(), 2u);
        a.SetEnabled(false);
        EXPECT_EQ(Access::Registered(*comm),
                  userMode ? std::vector<INT_PTR>{CrossCommIdentity(&b)} : both);
        a.SetEnabled(true);
        EXPECT_EQ(Access::Registered(*comm), both);
        form.Unload();
    }
}

HWND Window(DWORD style, HWND parentOrOwner, const wchar_t* title = L"") {
    return CreateWindowExW(0, L"Static", title, style, 0, 0, 200, 100, parentOrOwner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

std::vector<HWND> Guards(HWND top) {
    std::vector<HWND> found;
    for (HWND w = nullptr; (w = FindWindowExW(top, w, L"Static", L"GDI+Safe Patch")) != nullptr;) found.push_back(w);
    return found;
}

class CrossCommGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_shutdowns.clear();
        Access::InterceptShutdowns(&RecordShutdown);
        // The program's hidden application window that owns every form; a form with a child window inside.
        app_ = Window(WS_POPUP, nullptr, L"application");
        form_ = Window(WS_POPUP, app_, L"form");
        inner_ = Window(WS_CHILD, form_);
        ASSERT_TRUE(app_ && form_ && inner_);
    }
    void TearDown() override {
        if (IsWindow(app_)) DestroyWindow(app_);
        // Leave no session of this test behind for the next one.
        PumpUntil([] { return false; }, std::chrono::milliseconds(150));
        Access::InterceptShutdowns(nullptr);
    }

    HWND app_ = nullptr, form_ = nullptr, inner_ = nullptr;
};

TEST_F(CrossCommGuardTest, SessionLivesUntilTheTopMostOwnerIsGone) {
    if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ is hidden in this run";
    cCrossComm first;
    first.ManageGDIToken(inner_);  // up the parents to the form, then up the owners to the application window
    const GdiplusToken token = first.gdiToken();
    EXPECT_NE(token, 0u);
    EXPECT_NE(token, kForeignGdiplusSession);

    const auto guards = Guards(app_);
    ASSERT_EQ(guards.size(), 1u);
    const HWND guard = guards[0];
    EXPECT_EQ(GetParent(guard), app_);
    EXPECT_TRUE(GetWindowLongW(guard, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(IsWindowVisible(guard));
    RECT r{1, 1, 1, 1};
    GetWindowRect(guard, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_TRUE(Guards(form_).empty());

    // A second form of the program uses the session and makes no second guard.
    const HWND second = Window(WS_POPUP, app_, L"second form");
    cCrossComm other;
    other.ManageGDIToken(second);
    EXPECT_EQ(other.gdiToken(), kForeignGdiplusSession);
    EXPECT_EQ(Guards(app_).size(), 1u);

    // Forms come and go, and the guard's own messages pass through; GDI+ keeps running.
    DestroyWindow(form_);
    DestroyWindow(second);
    SendMessageW(guard, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"GDI+Safe Patch"));
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(g_shutdowns.empty());

    // The application window goes: 50 ms later the session is shut down, once, with its token.
    const auto destroyed = Clock::now();
    DestroyWindow(app_);
    EXPECT_FALSE(IsWindow(guard));
    ASSERT_TRUE(PumpUntil([] { return !g_shutdowns.empty(); }, std::chrono::seconds(5)));
    EXPECT_GE(g_shutdownTime - destroyed, std::chrono::milliseconds(45));
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_EQ(g_shutdowns, std::vector<GdiplusToken>{token});

    // The next application window starts a session of its own.
    const HWND app = Window(WS_POPUP, nullptr, L"next application");
    cCrossComm next;
    next.ManageGDIToken(app);
    EXPECT_NE(next.gdiToken(), 0u);
    EXPECT_NE(next.gdiToken(), kForeignGdiplusSession);
    EXPECT_EQ(Guards(app).size(), 1u);
    DestroyWindow(app);
    ASSERT_TRUE(PumpUntil([] { return g_shutdowns.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(g_shutdowns[1], next.gdiToken());
}

// The guard window destroyed from inside its own messages, one to three deep: each message's handler (the
// window procedure under the guard's, put there as the window is made) sends the next one, and the innermost
// destroys the application window. While any of those messages is still in progress the session must run on,
// even when a handler runs the message loop for longer than the shutdown delay after the destruction; it ends
// once the outermost message has returned, the delay after that.
namespace nested {

constexpr UINT kStep = WM_APP + 7;  // wParam: how many messages deep this one is
HWND g_app = nullptr;
HWND g_guard = nullptr;
WNDPROC g_static = nullptr;
int g_depth = 0;                     // the messages in the chain
int g_levelsRun = 0;                 // messages of the chain that ran to their end

// Runs the message loop until a shutdown comes or more than twice the shutdown delay has passed.
void PumpPastTheDelay() {
    PumpUntil([] { return !g_shutdowns.empty(); }, std::chrono::milliseconds(120));
}

LRESULT CALLBACK Handler(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kStep) return CallWindowProcW(g_static, hwnd, msg, wParam, lParam);
    const int depth = static_cast<int>(wParam);
    if (depth < g_depth)
        SendMessageW(hwnd, kStep, depth + 1, 0);
    else
        DestroyWindow(g_app);  // and with it the guard, inside this message
    PumpPastTheDelay();
    // Reported at once: a guard that shut down too early may not live to see the end of the test.
    if (!g_shutdowns.empty()) ADD_FAILURE() << "the session ended while message " << depth << " was in progress";
    ++g_levelsRun;
    return 0;
}

// Puts Handler under the guard's procedure: the window is made with it, before the guard takes the window over.
LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (create->lpszName && !IS_INTRESOURCE(create->lpszName) &&
            std::wstring_view(create->lpszName) == L"GDI+Safe Patch") {
            g_guard = reinterpret_cast<HWND>(wParam);
            g_static = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(g_guard, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Handler)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace nested

TEST_F(CrossCommGuardTest, DestroyedInsideItsOwnMessagesTheSessionEndsAfterTheOutermost) {
    if (testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ is hidden in this run";
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(testing::Message() << depth << " message(s) deep");
        g_shutdowns.clear();
        nested::g_levelsRun = 0;
        nested::g_guard = nullptr;
        nested::g_depth = depth;
        nested::g_app = depth == 1 ? app_ : Window(WS_POPUP, nullptr, L"application");
        ASSERT_TRUE(nested::g_app);

        HHOOK hook = SetWindowsHookExW(WH_CBT, &nested::WatchCreation, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(hook);
        cCrossComm comm;
        comm.ManageGDIToken(nested::g_app);
        UnhookWindowsHookEx(hook);
        const GdiplusToken token = comm.gdiToken();
        ASSERT_NE(token, 0u);
        ASSERT_TRUE(nested::g_guard && nested::g_static);
        ASSERT_EQ(Guards(nested::g_app), std::vector<HWND>{nested::g_guard});

        SendMessageW(nested::g_guard, nested::kStep, 1, 0);
        const auto ended = Clock::now();
        EXPECT_FALSE(IsWindow(nested::g_app));
        EXPECT_EQ(nested::g_levelsRun, depth);
        ASSERT_TRUE(PumpUntil([] { return !g_shutdowns.empty(); }, std::chrono::seconds(5)));
        EXPECT_GE(g_shutdownTime - ended, std::chrono::milliseconds(45));
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(g_shutdowns, std::vector<GdiplusToken>{token});
    }
}

TEST_F(CrossCommGuardTest, NoWindowNoSession) {
    cCrossComm comm;
    comm.ManageGDIToken(nullptr);
    EXPECT_EQ(comm.gdiToken(), 0u);
    EXPECT_TRUE(Guards(app_).empty());
}

TEST_F(CrossCommGuardTest, WithoutGdiplusNoGuardAndNoToken) {
    if (!testenv::GdiplusHidden()) GTEST_SKIP() << "GDI+ is present in this run";
    cCrossComm first, second;
    first.ManageGDIToken(inner_);
    second.ManageGDIToken(Window(WS_POPUP, app_, L"second form"));
    EXPECT_EQ(first.gdiToken(), 0u);
    EXPECT_EQ(second.gdiToken(), 0u);
    EXPECT_TRUE(Guards(app_).empty());
    DestroyWindow(app_);
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_TRUE(g_shutdowns.empty());
}

}  // namespace
