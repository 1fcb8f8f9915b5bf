#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParkCursor();
        form_.Show();
        SetWindowPos(form_.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    void RealClick(HWND window, POINT client) {
        ClientToScreen(window, &client);
        SendGesture({{client, 0}, {client, MOUSEEVENTF_LEFTDOWN}, {client, MOUSEEVENTF_LEFTUP}});
    }
    Form form_{PlainForm(300, 200)};
};

TEST_F(ControlsTest, AHiddenMultiLineTextBoxKeepsItsText) {
    auto& box = form_.Add<TextBox>(L"TxRegOcx");
    EXPECT_EQ(box.Text(), L"TxRegOcx");
    box.SetVisible(false);
    box.SetText(L"regsvr32/s COMDLG32.OCX\r\n");
    box.SetMultiLine(true);
    box.SetLocked(true);
    ASSERT_NE(box.Window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(box.Window()));
    const LONG style = GetWindowLongW(box.Window(), GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_READONLY);
    EXPECT_EQ(box.Text(), L"regsvr32/s COMDLG32.OCX\r\n");
    box.SetText(L"第一行\r\n第二行");
    EXPECT_EQ(box.Text(), L"第一行\r\n第二行");
}

TEST_F(ControlsTest, APushButtonClicks) {
    auto& button = form_.Add<CommandButton>(L"Next");
    button.MovePixels(20, 20, 100, 30);
    button.SetCaption(L"下一步");
    int clicks = 0;
    button.Click = [&] { ++clicks; };
    wchar_t text[16] = {};
    GetWindowTextW(button.Window(), text, 16);
    EXPECT_STREQ(text, L"下一步");
    RealClick(button.Window(), {50, 15});
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    button.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(button.Window()));
    RealClick(button.Window(), {50, 15});
    PumpFor(60);
    EXPECT_EQ(clicks, 1);
    ParkCursor();
}

TEST_F(ControlsTest, ALabelClicks) {
    auto& link = form_.Add<Label>(L"LbChangePath");
    link.MovePixels(150, 100, 80, 20);
    link.SetCaption(L"更换目录");
    int clicks = 0;
    link.Click = [&] { ++clicks; };
    RealClick(form_.hwnd(), {170, 110});
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    ParkCursor();
}

TEST_F(ControlsTest, ADropDownListHoldsItemsWithNumbersAndReportsTheChoice) {
    auto& list = form_.Add<ComboBox>(L"cboIcon");
    list.MovePixels(20, 120, 200, 22);
    list.SetFont({L"Arial", 8.25f});
    int clicks = 0;
    list.Click = [&] { ++clicks; };
    ASSERT_TRUE(list.AddItem(L"032x032 {32 bit, True Color Alpha}"));
    ASSERT_TRUE(list.AddItem(L"016x016 {4 bit, 16 colors}", 0));
    ASSERT_TRUE(list.AddItem(L"016x016 {32 bit, True Color Alpha}", 1));
    EXPECT_FALSE(list.AddItem(L"too far", 4));
    ASSERT_TRUE(list.SetItemData(0, 260));
    ASSERT_TRUE(list.SetItemData(1, 288));
    ASSERT_TRUE(list.SetItemData(2, 1056));
    EXPECT_FALSE(list.SetItemData(3, 1));
    EXPECT_EQ(list.ListCount(), 3);
    EXPECT_EQ(list.List(1), L"016x016 {32 bit, True Color Alpha}");
    EXPECT_EQ(list.ItemData(2), 1056);
    EXPECT_EQ(SendMessageW(list.Window(), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(clicks, 0);

    // Choosing an item in code clicks like the user's choice, once per change.
    ASSERT_TRUE(list.SetListIndex(2));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list.Text(), L"032x032 {32 bit, True Color Alpha}");
    EXPECT_EQ(SendMessageW(list.Window(), CB_GETCURSEL, 0, 0), 2);
    ASSERT_TRUE(list.SetListIndex(2));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(list.SetListIndex(3));

    // The user's choice (the list's own notification to its container).
    SendMessageW(list.Window(), CB_SETCURSEL, 0, 0);
    SendMessageW(form_.hwnd(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list.Window()));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(list.ListIndex(), 0);

    list.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(list.Window()));
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(SendMessageW(list.Window(), CB_GETCOUNT, 0, 0), 0);
}

}  // namespace
