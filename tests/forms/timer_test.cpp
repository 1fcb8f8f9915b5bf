/*
 * Drives the forms library's Timer control and raw Win32 window timers through the message pump. A
 * Timer ticks only in user mode, only while enabled, and only with a nonzero interval.
 * TimedControl sets two SetTimer timers on its container's window and routes each callback back to
 * itself through a static map keyed by timer id, so controls sharing one window stay apart. The
 * tests check that a modal form entered from inside a timer callback keeps every other timer
 * running, is owned by the main form and disables it, and that a handler's exception escapes the
 * pump.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

// A windowless control that runs two window timers of its own on its container's window, with its address and
// the negated address as ids, each reaching the control through a table from id to control.
class TimedControl : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Timed";
    std::wstring_view TypeName() const override { return kTypeName; }
    ~TimedControl() override { Stop(); }

    UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }
    // Negating the address gives a second id that differs from Id for ordinary addresses, e.g.
    // 0x1000 becomes 0xFFFFFFFFFFFFF000 on 64-bit.
    UINT_PTR NegatedId() const { return static_cast<UINT_PTR>(-reinterpret_cast<INT_PTR>(this)); }

    void Start(UINT ms, UINT negatedMs) {
        window_ = ContainerHwnd();
        // Entries go into the table before SetTimer, so the control can be found from the first
        // callback.
        Table()[Id()] = this;
        Table()[NegatedId()] = this;
        // Because a TIMERPROC is given, dispatching WM_TIMER calls Proc instead of the window
        // procedure. Timer ids are scoped to one window.
        SetTimer(window_, Id(), ms, &Proc);
        SetTimer(window_, NegatedId(), negatedMs, &Proc);
    }
    void Stop() {
        // A null window_ means never started or already stopped, so the destructor's Stop after an
        // explicit Stop does nothing.
        if (!window_) return;
        KillTimer(window_, Id());
        KillTimer(window_, NegatedId());
        Table().erase(Id());
        Table().erase(NegatedId());
        window_ = nullptr;
    }
    int Fired(UINT_PTR id) const { return static_cast<int>(std::count(ids.begin(), ids.end(), id)); }

    std::vector<UINT_PTR> ids;
    std::vector<HWND> windows;
    std::function<void(UINT_PTR)> onTimer;

private:
    static std::map<UINT_PTR, TimedControl*>& Table() {
        // A function-local static shared by every TimedControl. Proc gets no user pointer, so the
        // id is its only way back to the control.
        static std::map<UINT_PTR, TimedControl*> table;
        return table;
    }
    static void CALLBACK Proc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
        const auto it = Table().find(id);
        // A WM_TIMER still queued for an id that Stop erased is ignored here.
        if (it == Table().end()) return;
        TimedControl& self = *it->second;
        // The KeepAlive result is held across the handler, which may run a nested modal loop.
        auto keep = self.KeepAlive();
        self.ids.push_back(id);
        self.windows.push_back(hwnd);
        forms::Guarded([&] { RaiseEvent(self.onTimer, id); });
    }

    HWND window_ = nullptr;
};

TEST(TimerTest, ATimerTicksWhileEnabledWithAnInterval) {
    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    auto& timer = form.Add<Timer>(L"Tim");
    int ticks = 0;
    timer.Tick = [&] { ++ticks; };
    PumpFor(60);
    EXPECT_EQ(ticks, 0);  // interval 0: stopped
    timer.SetInterval(15);
    // PumpUntil returns false if the condition is not met before its timeout.
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));

    // Disabling stops ticks while the interval stays 15. Re-enabling resumes them without setting
    // it again.
    timer.SetEnabled(false);
    int at = ticks;
    PumpFor(80);
    EXPECT_EQ(ticks, at);
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return ticks > at; }));
    timer.SetInterval(0);
    at = ticks;
    PumpFor(80);
    EXPECT_EQ(ticks, at);

    // At design time timers do not run.
    Form designer(PlainForm());
    // The designer form is left out of user mode before Load.
    designer.SetUserMode(false);
    ASSERT_TRUE(designer.Load());
    auto& idle = designer.Add<Timer>(L"Tim");
    int idleTicks = 0;
    idle.Tick = [&] { ++idleTicks; };
    idle.SetInterval(10);
    PumpFor(80);
    EXPECT_EQ(idleTicks, 0);
}

TEST(TimerTest, ControlsWindowTimersOnTheContainerWindowReachThemByTheirIds) {
    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    auto& timer = form.Add<Timer>(L"Tim");
    int ticks = 0;
    timer.Tick = [&] { ++ticks; };
    timer.SetInterval(15);
    auto& a = form.Add<TimedControl>(L"A");
    auto& b = form.Add<TimedControl>(L"B");
    auto& box = form.Add<PictureBox>(L"Box");
    auto& c = box.Add<TimedControl>(L"C");
    // a and c share a 10 ms interval, and b's intervals are swapped relative to a's, so only the
    // ids can tell the callbacks apart.
    a.Start(10, 25);
    b.Start(20, 10);
    c.Start(10, 10);
    ASSERT_TRUE(PumpUntil([&] {
        for (TimedControl* t : {&a, &b, &c})
            if (t->Fired(t->Id()) < 3 || t->Fired(t->NegatedId()) < 3) return false;
        return ticks >= 3;
    }));
    for (TimedControl* t : {&a, &b, &c}) {
        for (UINT_PTR id : t->ids) EXPECT_TRUE(id == t->Id() || id == t->NegatedId());
        for (HWND w : t->windows) EXPECT_EQ(w, t->ContainerHwnd());
    }
    // c sits inside the PictureBox, so its timers live on the box's window, not the form's.
    EXPECT_EQ(c.ContainerHwnd(), box.hwnd());
    for (TimedControl* t : {&a, &b, &c}) t->Stop();
}

TEST(TimerTest, AModalFormShownFromATimerCallbackLetsEveryOtherTimerRunBehindIt) {
    Form main(PlainForm(200, 150, L"main"));
    main.Show();
    auto& timer = main.Add<Timer>(L"TimInstall");
    int ticks = 0;
    timer.Tick = [&] { ++ticks; };
    timer.SetInterval(15);
    auto& fader = main.Add<TimedControl>(L"Fader");
    auto& other = main.Add<TimedControl>(L"Other");

    Form dialog(PlainForm(120, 80, L"声明"));
    struct Seen {
        int ticksAtOpen = -1, ticksAtClose = -1, othersAtOpen = -1, othersAtClose = -1;
        bool mainDisabled = false, returned = false;
        HWND owner = nullptr;
    } seen;
    fader.onTimer = [&](UINT_PTR id) {
        if (id != fader.Id()) return;
        // Killing the timer inside the callback keeps the dialog's nested loop from firing it
        // again.
        KillTimer(fader.ContainerHwnd(), id);  // a one-shot, like a fade's last step
        seen.ticksAtOpen = ticks;
        seen.othersAtOpen = other.Fired(other.NegatedId());
        // ShowModal blocks in its own loop, and the main Timer and other's negated timer keep
        // counting there.
        dialog.ShowModal(&main);
        seen.returned = true;
    };
    dialog.Load();
    auto& closer = dialog.Add<Timer>(L"Closer");
    closer.Tick = [&] {
        // Closes only after at least five more main ticks and five more firings of other's 10 ms
        // timer than when the dialog opened.
        if (ticks < seen.ticksAtOpen + 5 || other.Fired(other.NegatedId()) < seen.othersAtOpen + 5) return;
        seen.mainDisabled = !IsWindowEnabled(main.hwnd());
        seen.owner = GetWindow(dialog.hwnd(), GW_OWNER);
        seen.ticksAtClose = ticks;
        seen.othersAtClose = other.Fired(other.NegatedId());
        // Unloading ends the modal loop, so ShowModal returns and returned is set.
        dialog.Unload();
    };
    closer.SetInterval(10);
    // Only other's 10 ms negated timer is counted. fader's 30 ms Id timer opens the dialog.
    other.Start(1000, 10);
    fader.Start(30, 1000);

    ASSERT_TRUE(PumpUntil([&] { return seen.returned; }, 5000));
    EXPECT_GE(seen.ticksAtClose, seen.ticksAtOpen + 5);
    EXPECT_GE(seen.othersAtClose, seen.othersAtOpen + 5);
    EXPECT_TRUE(seen.mainDisabled);
    EXPECT_EQ(seen.owner, main.hwnd());
    EXPECT_FALSE(dialog.IsLoaded());
    EXPECT_TRUE(IsWindowEnabled(main.hwnd()));

    // The close box ends a modal form the same way.
    bool closed = false, disabledWhileOpen = false;
    fader.onTimer = [&](UINT_PTR id) {
        if (id != fader.Id()) return;
        KillTimer(fader.ContainerHwnd(), id);
        // The dialog was unloaded above, so it is loaded again before adding Clicker.
        dialog.Load();
        auto& clicker = dialog.Add<Timer>(L"Clicker");
        clicker.Tick = [&] {
            disabledWhileOpen = !IsWindowEnabled(main.hwnd());
            // A posted WM_CLOSE goes through the same path as the close box.
            PostMessageW(dialog.hwnd(), WM_CLOSE, 0, 0);
        };
        clicker.SetInterval(20);
        dialog.ShowModal(&main);
        closed = !dialog.IsLoaded();
    };
    // fader's Id timer was killed in the earlier callback. Stop and Start register both ids again
    // with new intervals.
    fader.Stop();
    fader.Start(10, 1000);
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    EXPECT_TRUE(disabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(main.hwnd()));
    fader.Stop();
    other.Stop();
}

TEST(TimerTest, AnExceptionFromAnEventHandlerReachesTheMessageLoop) {
    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    auto& timer = form.Add<Timer>(L"Tim");
    int ticks = 0;
    timer.Tick = [&] {
        ++ticks;
        throw std::runtime_error("handler failed");
    };
    timer.SetInterval(10);
    // The exception thrown by Tick propagates out of PumpUntil.
    EXPECT_THROW(PumpUntil([&] { return ticks > 0; }), std::runtime_error);
    // Disabling first keeps a later tick from throwing during DoEvents.
    timer.SetEnabled(false);
    DoEvents();  // nothing is kept for later
}

}  // namespace
