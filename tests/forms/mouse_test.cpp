/*
 * Checks how forms::Form routes mouse and keyboard input to its windowless controls, mostly
 * through posted messages and in one test through real input from SendInput. The MouseTest fixture
 * parks the cursor and shows a 240 x 180 form topmost so real input lands on it. It adds Probes
 * with a preset hit-test answer, and every probe logs into one shared trail so the order across
 * controls can be checked. Post sends one message and runs DoEvents, so its handling is finished
 * before the next expectation. Coordinates in the trail are the control's own pixels: the form
 * point minus the control's left and top.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;
using Events = std::vector<std::string>;

namespace {

class MouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParkCursor();
        form_.Show();
        // Topmost without activation, so real clicks reach this form and no other window.
        SetWindowPos(form_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Probe& Add(const wchar_t* name, int l, int t, int w, int h, int answer = vbHitResultHit) {
        auto& p = form_.Add<Probe>(name);
        p.MovePixels(l, t, w, h);
        p.answer = answer;
        p.trail = &trail_;
        // Clear drops the Resize logged while the probe was added and moved.
        p.Clear();
        return p;
    }
    // keys travels in wParam as MK_ flags; At packs the client point into lParam.
    void Post(UINT msg, int x, int y, WPARAM keys = 0) {
        PostMessageW(form_.hwnd(), msg, keys, At(x, y));
        forms::DoEvents();
    }
    Form form_{PlainForm(240, 180)};
    Events trail_;
};

TEST_F(MouseTest, TheHitTestAsksFromTheTopDownAndTheFirstHitGetsTheMouse) {
    Probe& bottom = Add(L"Bottom", 0, 0, 100, 100, vbHitResultHit);
    Probe& middle = Add(L"Middle", 20, 20, 100, 100, vbHitResultOutside);
    Probe& top = Add(L"Top", 40, 40, 100, 100, vbHitResultTransparent);
    Probe& aside = Add(L"Aside", 150, 0, 50, 50);

    Post(WM_MOUSEMOVE, 50, 60);
    // Top is asked first at (50-40, 60-40) = 10,20 and answers transparent; Middle answers
    // outside; Bottom hits and gets the move.
    EXPECT_EQ(trail_, (Events{"Top Hit 10,20", "Middle Hit 30,40", "Bottom Hit 50,60", "Bottom MouseMove 0 50,60"}));
    // The container passes vbHitResultOutside in.
    for (const Probe* p : {&bottom, &middle, &top}) EXPECT_EQ(p->hitInputs, std::vector<int>{vbHitResultOutside});
    EXPECT_TRUE(aside.events.empty());  // not under the point: not asked

    // Without a hit, the strongest other answer wins (close over transparent).
    trail_.clear();
    bottom.answer = vbHitResultOutside;
    middle.answer = vbHitResultClose;
    Post(WM_MOUSEMOVE, 50, 60);
    // With no hit, Middle's close answer beats Top's transparent one, so Middle gets the move.
    EXPECT_EQ(trail_.back(), "Middle MouseMove 0 30,40");

    // Invisible and disabled controls are not asked; nobody answering leaves the mouse to the form.
    middle.SetVisible(false);
    top.SetEnabled(false);
    trail_.clear();
    Post(WM_MOUSEMOVE, 50, 60);
    // Only Bottom is asked, and since it now answers outside, no control gets a MouseMove.
    EXPECT_EQ(trail_, Events{"Bottom Hit 50,60"});
}

TEST_F(MouseTest, RealClicksReachTheControlUnderThemAndChildWindowsTheirOwn) {
    Probe& back = Add(L"Back", 0, 0, 240, 180);
    auto& box = form_.Add<PictureBox>(L"Box");
    ASSERT_TRUE(box.SetScaleMode(vbPixels));
    ASSERT_TRUE(box.SetBorderStyle(0));
    box.MovePixels(100, 50, 100, 100);
    auto& inner = box.Add<Probe>(L"Inner");
    inner.MovePixels(10, 10, 40, 40);
    inner.trail = &trail_;
    inner.Clear();
    PumpFor(50);
    back.Clear();
    trail_.clear();

    // A click on the picture box's control: the picture box routes it, in the inner control's pixels.
    RealMove(form_.hwnd(), {125, 75});
    RealPress(form_.hwnd(), {125, 75});
    RealRelease(form_.hwnd(), {125, 75});
    // Real input arrives asynchronously, so pump until the Click shows up.
    ASSERT_TRUE(PumpUntil([&] { return inner.Count("Click") == 1; })) << ::testing::PrintToString(trail_);
    EXPECT_EQ(inner.Without("Hit").front(), "MouseMove 0 15,15");
    Events pressed;
    // MouseMove entries are dropped because real pointer motion can add any number of them.
    for (const auto& e : inner.Without("Hit"))
        if (e.rfind("MouseMove", 0) != 0) pressed.push_back(e);
    EXPECT_EQ(pressed, (Events{"MouseDown 1 0 15,15", "MouseUp 1 15,15", "Click"}));
    EXPECT_EQ(back.Count("Mouse"), 0);
    EXPECT_EQ(back.Count("Hit"), 0);

    // A click beside it reaches the form's control.
    RealMove(form_.hwnd(), {30, 30});
    RealPress(form_.hwnd(), {30, 30});
    RealRelease(form_.hwnd(), {30, 30});
    ASSERT_TRUE(PumpUntil([&] { return back.Count("Click") == 1; })) << ::testing::PrintToString(trail_);
    EXPECT_EQ(back.Count("MouseDown 1 0 30,30"), 1);
    EXPECT_EQ(inner.Count("Click"), 1);
    ParkCursor();
}

TEST_F(MouseTest, TheControlThatGetsThePressKeepsTheMouseUntilTheLastButtonIsUp) {
    Probe& a = Add(L"A", 10, 10, 50, 50);
    Probe& b = Add(L"B", 100, 10, 50, 50);
    // A takes the press at local 10,10 and keeps every event, over B and outside the form too,
    // until both buttons are up.
    Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Post(WM_MOUSEMOVE, 120, 30, MK_LBUTTON);   // over B
    Post(WM_RBUTTONDOWN, 120, 30, MK_LBUTTON | MK_RBUTTON);
    Post(WM_LBUTTONUP, 120, 30, MK_RBUTTON);
    Post(WM_MOUSEMOVE, -5, 500, MK_RBUTTON);   // outside the form
    EXPECT_EQ(GetCapture(), form_.hwnd());
    Post(WM_RBUTTONUP, -5, 500, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The button argument is 1 for left and 2 for right; after the left release the move reports
    // button 2 alone.
    EXPECT_EQ(trail_, (Events{"A Hit 10,10", "A MouseDown 1 0 10,10", "A MouseMove 1 110,20", "A MouseDown 2 0 110,20",
                              "A MouseUp 1 110,20", "A MouseMove 2 -15,490", "A MouseUp 2 -15,490"}));
    // Released elsewhere: no Click. Afterwards the mouse goes where it is again.
    trail_.clear();
    Post(WM_MOUSEMOVE, 120, 30);
    // With the mouse released, B is hit again at local 120-100, 30-10 = 20,20.
    EXPECT_EQ(trail_, (Events{"B Hit 20,20", "B MouseMove 0 20,20"}));
    EXPECT_EQ(a.Count("Click") + b.Count("Click"), 0);

    // A press on the form itself holds the mouse too: nothing reaches the controls until it is released.
    trail_.clear();
    // Point 80,100 lies on no control, so the form itself takes the press.
    Post(WM_LBUTTONDOWN, 80, 100, MK_LBUTTON);
    Post(WM_MOUSEMOVE, 20, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 20, 20, 0);
    EXPECT_TRUE(trail_.empty()) << ::testing::PrintToString(trail_);
}

TEST_F(MouseTest, ClicksAndDoubleClicksFollowTheFormsRuntime) {
    Probe& a = Add(L"A", 10, 10, 50, 50);
    Probe& b = Add(L"B", 100, 10, 50, 50);
    Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 20, 20);
    // The double-click message gives DblClick after the earlier Click, then a MouseUp, with no
    // second MouseDown.
    Post(WM_LBUTTONDBLCLK, 21, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 21, 20);
    EXPECT_EQ(a.Without("Hit"),
              (Events{"MouseDown 1 0 10,10", "MouseUp 1 10,10", "Click", "DblClick", "MouseUp 1 11,10"}));

    // Another button clicks too; a double click needs the same control both times.
    a.Clear();
    Post(WM_RBUTTONDOWN, 30, 30, MK_RBUTTON);
    Post(WM_RBUTTONUP, 30, 30);
    EXPECT_EQ(a.Without("Hit"), (Events{"MouseDown 2 0 20,20", "MouseUp 2 20,20", "Click"}));
    Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 20, 20);
    // The second press lands on B, not A, so B sees it as a plain press and click.
    Post(WM_LBUTTONDBLCLK, 110, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 110, 20);
    EXPECT_EQ(b.Without("Hit"), (Events{"MouseDown 1 0 10,10", "MouseUp 1 10,10", "Click"}));

    // Shift keys reach the events.
    a.Clear();
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE changed[256];
    std::copy(std::begin(keys), std::end(keys), changed);
    // Both Shift and Ctrl down make the shift argument 3.
    changed[VK_SHIFT] = 0x80;
    changed[VK_CONTROL] = 0x80;
    SetKeyboardState(changed);
    Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON | MK_SHIFT | MK_CONTROL);
    // Restoring only after Post is enough, since Post has already run DoEvents with the changed
    // state.
    SetKeyboardState(keys);
    Post(WM_LBUTTONUP, 20, 20);
    EXPECT_EQ(a.Without("Hit").front(), "MouseDown 1 3 10,10");
}

TEST_F(MouseTest, KeysGoToTheFocusedControl) {
    Probe& plain = Add(L"Plain", 10, 10, 50, 50);
    Probe& focusable = Add(L"Focusable", 100, 10, 50, 50);
    focusable.focusable = true;
    Post(WM_LBUTTONDOWN, 20, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 20, 20);
    // The click on the non-focusable Plain gave it no focus, so the key reaches no control.
    PostMessageW(form_.hwnd(), WM_KEYDOWN, VK_F5, 0);
    DoEvents();
    EXPECT_EQ(plain.Count("Key"), 0);

    Post(WM_LBUTTONDOWN, 120, 20, MK_LBUTTON);
    Post(WM_LBUTTONUP, 120, 20);
    EXPECT_TRUE(focusable.HasFocus());
    PostMessageW(form_.hwnd(), WM_KEYDOWN, VK_F5, 0);
    // The character comes to KeyPress as its int16 value; VK_F5 is 116.
    PostMessageW(form_.hwnd(), WM_CHAR, L'浏', 0);
    PostMessageW(form_.hwnd(), WM_KEYUP, VK_F5, 0);
    DoEvents();
    EXPECT_EQ(focusable.Without("Hit"), (Events{"MouseDown 1 0 20,10", "MouseUp 1 20,10", "Click", "KeyDown 116",
                                                "KeyPress " + std::to_string(static_cast<int16_t>(L'浏')), "KeyUp 116"}));
    plain.SetFocus();
    EXPECT_FALSE(focusable.HasFocus());
}

TEST_F(MouseTest, TheCursorIsTheControlsPointerOrTheFormsOrTheControlsIcon) {
    Probe& beam = Add(L"Beam", 10, 10, 50, 50);
    Probe& plain = Add(L"Plain", 100, 10, 50, 50);
    Probe& custom = Add(L"Custom", 10, 100, 50, 50);
    ASSERT_TRUE(beam.SetMousePointer(vbIbeam));
    // An unknown pointer value is refused and leaves vbIbeam in place.
    EXPECT_FALSE(beam.SetMousePointer(42));
    EXPECT_EQ(beam.MousePointer(), vbIbeam);
    // CopyCursor gives a handle of its own, distinct from the shared system cursor, for the custom
    // icon.
    HCURSOR hand = CopyCursor(LoadCursorW(nullptr, IDC_HAND));
    ASSERT_TRUE(custom.SetMousePointer(vbCustom));
    custom.SetMouseIcon(CursorPicture(hand));

    Post(WM_MOUSEMOVE, 20, 20);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    Post(WM_MOUSEMOVE, 120, 20);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    Post(WM_MOUSEMOVE, 20, 120);
    EXPECT_EQ(GetCursor(), hand);
    ASSERT_TRUE(form_.SetMousePointer(vbHourglass));
    // Plain's pointer is 0, so the form's hourglass shows; Beam keeps its own I-beam.
    Post(WM_MOUSEMOVE, 120, 20);  // a control with pointer 0 shows the form's
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    Post(WM_MOUSEMOVE, 20, 20);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
    (void)plain;
}

}  // namespace
