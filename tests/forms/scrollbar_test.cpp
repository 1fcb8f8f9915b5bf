/*
 * Drives a vertical scroll bar with synthesized mouse input and checks the Change and Scroll
 * events it raises. The fixture shows a plain form on top of other windows. It places the bar
 * along the right edge of a borderless, pixel-scaled picture box and appends each event, with the
 * Value it reports, to log_. Settings sets the range and steps and then clears the log. Click
 * presses and releases at a height on the bar, and Take hands over the log and empties it. The
 * tests read the bar's geometry from the system to aim at its arrows, track and thumb.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

// A viewport with a scroll bar, as the statement window has one.
class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParkCursor();
        form_.Show();
        // HWND_TOPMOST keeps the form above other windows, so the synthesized clicks reach it;
        // SWP_NOMOVE and SWP_NOSIZE keep its place and size.
        SetWindowPos(form_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        auto& box = form_.Add<PictureBox>(L"Picture1");
        ASSERT_TRUE(box.SetScaleMode(vbPixels));
        ASSERT_TRUE(box.SetBorderStyle(0));
        box.MovePixels(10, 10, 200, 240);
        bar_ = &box.Add<VScrollBar>(L"VScroll1");
        // The bar fills the box's rightmost 19 px (181 + 19 = 200) over the box's full 240 px
        // height.
        bar_->MovePixels(181, 0, 19, 240);
        bar_->Change = [this] { log_.push_back("Change " + std::to_string(bar_->Value())); };
        bar_->Scroll = [this] { log_.push_back("Scroll " + std::to_string(bar_->Value())); };
        PumpFor(30);
    }
    // The log is cleared last, so any event raised while the settings are applied is not seen by
    // the test.
    void Settings(int min, int max, int small, int large, int value) {
        bar_->SetMin(min);
        bar_->SetMax(max);
        ASSERT_TRUE(bar_->SetSmallChange(small));
        ASSERT_TRUE(bar_->SetLargeChange(large));
        ASSERT_TRUE(bar_->SetValue(value));
        log_.clear();
    }
    // With OBJID_CLIENT on the bar's own window, rcScrollBar is in screen coordinates,
    // dxyLineButton is an arrow's height, and xyThumbTop and xyThumbBottom are offsets from the
    // bar's top, so they can be passed to OnBar directly.
    SCROLLBARINFO Geometry() const {
        SCROLLBARINFO info{};
        info.cbSize = sizeof info;
        GetScrollBarInfo(bar_->Window(), OBJID_CLIENT, &info);
        return info;
    }
    // A point of the scroll bar, y measured from its top, on the screen.
    POINT OnBar(int y) const {
        // x 9 lies near the middle of the 19-px-wide bar.
        POINT p{9, y};
        ClientToScreen(bar_->Window(), &p);
        return p;
    }
    void Click(int y) {
        // The pointer first moves to the point with no button, then presses and releases there;
        // the pumping afterwards lets the bar's events reach the log before the test reads it.
        SendGesture({{OnBar(y), 0}, {OnBar(y), MOUSEEVENTF_LEFTDOWN}, {OnBar(y), MOUSEEVENTF_LEFTUP}});
        PumpFor(60);
    }
    std::vector<std::string> Take() { return std::exchange(log_, {}); }

    Form form_{PlainForm(240, 280)};
    VScrollBar* bar_ = nullptr;
    std::vector<std::string> log_;
};

// With the range 449 to 1378 and steps of 200 and 1000, the down arrow gives 449 + 200 = 649. The
// track below the thumb would give 449 + 1000 = 1449, which is held at 1378. The track above it
// would give 1378 − 1000 = 378, which is held at 449. Five down arrows give 649, 849, 1049, 1249,
// and then 1449 held at 1378.
TEST_F(ScrollBarTest, ArrowAndTrackClicksMoveBySmallAndLargeChangeWithinTheRange) {
    Settings(449, 1378, 200, 1000, 449);
    const SCROLLBARINFO g = Geometry();
    const int height = g.rcScrollBar.bottom - g.rcScrollBar.top, arrow = g.dxyLineButton;
    // A click half an arrow's height from either end must fall inside that arrow, which needs an
    // arrow of some height.
    ASSERT_GT(arrow, 5);

    Click(height - arrow / 2);  // the down arrow
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 649"});
    Click(arrow / 2);  // the up arrow
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 449"});
    Click(arrow / 2);  // already at the top: nothing moves, nothing is raised
    EXPECT_TRUE(Take().empty());
    // This point lies 5 px above the down arrow, in the track below the thumb, which sits at the
    // top while Value is the minimum.
    Click(height - arrow - 5);  // the track below the thumb: one large step, held at the end
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 1378"});
    EXPECT_EQ(bar_->Value(), 1378);
    Click(arrow + 5);  // the track above the thumb
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 449"});
    for (int i = 0; i < 5; ++i) Click(height - arrow / 2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Change 649", "Change 849", "Change 1049", "Change 1249", "Change 1378"}));
}

TEST_F(ScrollBarTest, DraggingTheThumbScrollsAndTheReleaseChanges) {
    Settings(449, 1378, 200, 1000, 449);
    const SCROLLBARINFO g = Geometry();
    // The drag starts at the thumb's middle.
    const int thumb = (g.xyThumbTop + g.xyThumbBottom) / 2;
    const int height = g.rcScrollBar.bottom - g.rcScrollBar.top;
    SendGesture({{OnBar(thumb), 0},
                 {OnBar(thumb), MOUSEEVENTF_LEFTDOWN},
                 {OnBar(thumb + 30), 0},
                 {OnBar(thumb + 60), 0},
                 {OnBar(height / 2), 0},
                 {OnBar(height / 2), MOUSEEVENTF_LEFTUP}});
    // Waits until the last entry starts with "Change", the event the release raises; rfind(…, 0)
    // == 0 is a prefix test.
    ASSERT_TRUE(PumpUntil([&] { return !log_.empty() && log_.back().rfind("Change", 0) == 0; }))
        << ::testing::PrintToString(log_);
    const auto log = Take();
    ASSERT_GE(log.size(), 2u);
    // Every entry before the last must be a Scroll, raised while the thumb moved.
    for (size_t i = 0; i + 1 < log.size(); ++i) EXPECT_EQ(log[i].rfind("Scroll ", 0), 0u) << log[i];
    const int value = bar_->Value();
    EXPECT_GT(value, 449);
    EXPECT_LT(value, 1378);
    EXPECT_EQ(log.back(), "Change " + std::to_string(value));
    // The release's Change repeats the value of the last Scroll, so the drag's end is not moved
    // again.
    EXPECT_EQ(log[log.size() - 2], "Scroll " + std::to_string(value));
}

// With Min 100 above Max 0, the down arrow moves toward Max: 100 − 10 = 90. The track below the
// thumb gives 90 − 30 = 60, and the up arrow gives 60 + 10 = 70.
TEST_F(ScrollBarTest, AMinimumAboveTheMaximumRunsTheOtherWay) {
    Settings(100, 0, 10, 30, 100);  // 100 at the top, 0 at the bottom
    const SCROLLBARINFO g = Geometry();
    const int height = g.rcScrollBar.bottom - g.rcScrollBar.top, arrow = g.dxyLineButton;
    Click(height - arrow / 2);
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 90"});
    Click(height - arrow - 5);
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 60"});
    Click(arrow / 2);
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 70"});

    // Values outside the range are refused; moving the ends keeps Value inside and says so.
    EXPECT_FALSE(bar_->SetValue(101));
    EXPECT_FALSE(bar_->SetValue(-1));
    EXPECT_TRUE(bar_->SetValue(50));
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 50"});
    // Setting the value it already has succeeds but raises no Change.
    EXPECT_TRUE(bar_->SetValue(50));
    EXPECT_TRUE(Take().empty());
    // The current 50 lies outside the new range of 40 to 0, so it is moved to 40, which raises
    // Change.
    bar_->SetMin(40);  // now 40 at the top, 0 at the bottom
    EXPECT_EQ(Take(), std::vector<std::string>{"Change 40"});
    // A small change of zero is refused, and the old step of 10 stays.
    EXPECT_FALSE(bar_->SetSmallChange(0));
    EXPECT_EQ(bar_->SmallChange(), 10);
}

}  // namespace
