// Hover tracking and the events passed on, with the real mouse: MouseEnter and MouseExit across two overlapping
// controls and onto a child window, the hover poll, disabling and hiding, and the press, release and click.
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "forms/StandardControls.h"
#include "pngimage_test_support.h"

using namespace pngtest;
using Trail = std::vector<std::string>;

namespace {

constexpr wchar_t kTag[] = L"keep me";

class HoverTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        SetWindowPos(form_->hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    PngImage& Watched(const std::wstring& name, RECT at) {
        PngImage& c = Add(name, at, Png(4, 4, [](int, int) { return Bgra{90, 90, 90, 255}; }));
        const std::string n(name.begin(), name.end());
        c.MouseEnter = [this, n] { trail_.push_back(n + " enter"); };
        c.MouseExit = [this, n] { trail_.push_back(n + " exit"); };
        c.SetTag(kTag);  // the form's own Tag, which hovering leaves alone
        return c;
    }
    // Puts the real cursor on a point of the form and waits until the trail has grown to `events` entries.
    bool MoveTo(POINT p, size_t events) {
        formstest::RealMove(form_->hwnd(), p);
        return formstest::PumpUntil([&] { return trail_.size() >= events; }, 2000);
    }
    Trail trail_;
};

TEST_F(HoverTest, EnterAndExitAcrossOverlappingControlsAndOntoAChildWindow) {
    PngImage& a = Watched(L"A", {20, 20, 120, 120});
    PngImage& b = Watched(L"B", {80, 60, 180, 160});  // above A where they overlap
    auto& child = form_->Add<forms::VScrollBar>(L"Scroll");
    child.MovePixels(170, 60, 20, 100);  // a child window over B's right edge
    formstest::PumpFor(30);

    ASSERT_TRUE(MoveTo({40, 40}, 1));
    EXPECT_EQ(trail_, Trail{"A enter"});
    EXPECT_TRUE(a.isMouseOver());
    EXPECT_TRUE(Access::State(a).HoverPolling);  // the hover poll is armed
    EXPECT_EQ(a.Tag(), kTag);

    // Straight onto B where it covers A: A leaves first, then B enters.
    ASSERT_TRUE(MoveTo({100, 100}, 3));
    EXPECT_EQ(trail_, (Trail{"A enter", "A exit", "B enter"}));
    EXPECT_FALSE(a.isMouseOver());
    EXPECT_TRUE(b.isMouseOver());
    EXPECT_FALSE(Access::State(a).HoverPolling);
    EXPECT_EQ(a.Tag(), kTag);
    EXPECT_EQ(b.Tag(), kTag);

    // Moving within B raises nothing more.
    formstest::RealMove(form_->hwnd(), {150, 140});
    formstest::PumpFor(250);
    EXPECT_EQ(trail_.size(), 3u);

    // Onto the child window, still inside B's rectangle: the form hears nothing; the poll finds it outside.
    ASSERT_TRUE(MoveTo({175, 100}, 4));
    EXPECT_EQ(trail_.back(), "B exit");
    EXPECT_FALSE(b.isMouseOver());
    EXPECT_EQ(b.CrossTalkClass()->CapturedControl(), 0);

    // Back into B, then out onto the bare form, where no control is asked: the poll ends it.
    ASSERT_TRUE(MoveTo({150, 150}, 5));
    ASSERT_TRUE(MoveTo({250, 200}, 6));
    EXPECT_EQ(trail_, (Trail{"A enter", "A exit", "B enter", "B exit", "B enter", "B exit"}));
    EXPECT_FALSE(Access::State(b).HoverPolling);
    EXPECT_EQ(b.Tag(), kTag);
}

TEST_F(HoverTest, AMissThatAnotherControlAnswersEndsTheTrackingOfTheFirst) {
    PngImage& a = Watched(L"A", {20, 20, 120, 120});
    PngImage& over = Watched(L"Over", {60, 20, 160, 120});
    over.HitTest(PngImage::HitExactShape);
    // Over's picture is visible only in its left half.
    auto half = Png(10, 10, [](int x, int) { return Bgra{0, 0, 0, static_cast<uint8_t>(x < 5 ? 255 : 0)}; });
    ASSERT_TRUE(over.LoadImage_FromArray(half));
    formstest::RealMove(form_->hwnd(), {150, 50});  // Over's transparent half, with nothing under it
    formstest::PumpFor(150);
    EXPECT_TRUE(trail_.empty());
    EXPECT_EQ(over.CrossTalkClass()->CapturedControl(), 0);
    ASSERT_TRUE(MoveTo({30, 50}, 1));
    EXPECT_EQ(trail_, Trail{"A enter"});
    // Over's transparent half lying on A: Over, asked first, misses and still ends A's tracking; then A, asked
    // next, answers and takes it again.
    ASSERT_TRUE(MoveTo({115, 50}, 3));
    EXPECT_EQ(trail_, (Trail{"A enter", "A exit", "A enter"}));
    EXPECT_TRUE(a.isMouseOver());
    // Over's visible half: A leaves, Over enters.
    ASSERT_TRUE(MoveTo({70, 50}, 5));
    EXPECT_EQ(trail_, (Trail{"A enter", "A exit", "A enter", "A exit", "Over enter"}));
}

TEST_F(HoverTest, DisablingOrHidingEndsTheTrackingWithoutMouseExit) {
    PngImage& a = Watched(L"A", {20, 20, 120, 120});
    PngImage& b = Watched(L"B", {150, 20, 250, 120});
    ASSERT_TRUE(MoveTo({50, 50}, 1));
    a.SetEnabled(false);
    EXPECT_FALSE(a.isMouseOver());
    EXPECT_FALSE(Access::State(a).HoverPolling);
    EXPECT_EQ(a.Tag(), kTag);
    EXPECT_EQ(a.CrossTalkClass()->CapturedControl(), 0);
    ASSERT_TRUE(MoveTo({200, 50}, 2));
    b.SetVisible(false);
    EXPECT_EQ(b.CrossTalkClass()->CapturedControl(), 0);
    formstest::RealMove(form_->hwnd(), {300, 200});
    formstest::PumpFor(250);
    EXPECT_EQ(trail_, (Trail{"A enter", "B enter"}));
    // Enabled again, A tracks again.
    a.SetEnabled(true);
    ASSERT_TRUE(MoveTo({50, 60}, 3));
    EXPECT_EQ(trail_.back(), "A enter");
}

TEST_F(HoverTest, ALeftClickRaisesMouseDownMouseUpThenClickWithButtonOne) {
    PngImage& c = Add(L"C", {40, 40, 140, 100}, Png(4, 4, [](int, int) { return Bgra{1, 2, 3, 255}; }));
    Trail events;
    auto text = [](const char* what, int button, float x, float y) {
        std::ostringstream out;
        out << what << ' ' << button << ' ' << int(x) << ',' << int(y);
        return out.str();
    };
    c.MouseDown = [&](int16_t& button, int16_t&, float& x, float& y) { events.push_back(text("down", button, x, y)); };
    c.MouseUp = [&](int16_t& button, int16_t&, float& x, float& y) { events.push_back(text("up", button, x, y)); };
    c.Click = [&](int16_t button) { events.push_back("click " + std::to_string(button)); };
    formstest::RealPress(form_->hwnd(), {50, 60});
    formstest::RealRelease(form_->hwnd(), {52, 61});
    ASSERT_TRUE(formstest::PumpUntil([&] { return events.size() >= 3; })) << testing::PrintToString(events);
    // Coordinates in the form's scale units (pixels here), relative to the control.
    EXPECT_EQ(events, (Trail{"down 1 10,20", "up 1 12,21", "click 1"}));

    // In twips, the coordinates come converted (15 twips a pixel at 96 pixels an inch).
    ASSERT_TRUE(form_->SetScaleMode(forms::vbTwips));
    c.Refresh();  // reads the container's scale mode again
    events.clear();
    formstest::RealPress(form_->hwnd(), {90, 80});
    formstest::RealRelease(form_->hwnd(), {90, 80});
    ASSERT_TRUE(formstest::PumpUntil([&] { return events.size() >= 3; })) << testing::PrintToString(events);
    EXPECT_EQ(events, (Trail{"down 1 750,600", "up 1 750,600", "click 1"}));
}

// What a key handler makes of the key reaches the container's own processing.
TEST_F(HoverTest, KeyHandlersChangeTheKeyTheContainerGoesOnWith) {
    PngImage& c = Add(L"K", {10, 10, 50, 50});
    c.KeyDown = [](int16_t& keyCode, int16_t& shift) { keyCode = static_cast<int16_t>(keyCode + shift); };
    c.KeyUp = [](int16_t& keyCode, int16_t&) { keyCode = 0; };
    c.KeyPress = [](int16_t& keyAscii) { keyAscii = 'B'; };
    const struct {
        const char* name;
        std::function<int16_t(int16_t)> relay;
        int16_t sent, received;
    } cases[] = {
        {"KeyDown", [&](int16_t k) { Access::KeyDown(c, k, 2); return k; }, VK_RIGHT, VK_RIGHT + 2},
        {"KeyUp", [&](int16_t k) { Access::KeyUp(c, k, 0); return k; }, VK_RETURN, 0},
        {"KeyPress", [&](int16_t k) { Access::KeyPress(c, k); return k; }, 'a', 'B'},
    };
    for (const auto& k : cases) EXPECT_EQ(k.relay(k.sent), k.received) << k.name;
}

// DblClick reports the button of the click before it.
TEST_F(HoverTest, DblClickReportsTheButtonReleasedLast) {
    PngImage& c = Add(L"D", {10, 10, 50, 50});
    std::vector<int16_t> reported;
    c.DblClick = [&](int16_t button) { reported.push_back(button); };
    for (const int16_t button : {int16_t{1}, int16_t{2}, int16_t{4}}) {
        Access::Press(c, button);
        Access::Release(c, button);
        Access::Press(c, button);  // the second press of a double click
        Access::DoubleClick(c);
        Access::Release(c, button);
    }
    EXPECT_EQ(reported, (std::vector<int16_t>{1, 2, 4}));
}

}  // namespace
