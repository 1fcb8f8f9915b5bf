/*
 * Standard controls are driven on a real form shown on screen, with synthetic mouse input and
 * direct messages. The fixture gives each test a fresh 300 by 200 form, made topmost without
 * activation, so that clicks injected at screen positions land on it. The tests cover four things:
 * a hidden text box keeping its text through style changes, buttons and labels raising Click from
 * real clicks, a drop-down list's insertion order, item data, bounds and once-per-change Click,
 * and a designer resize saved and reopened. The last test builds its form from stored text instead
 * of using the fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"
#include "forms_test_support.h"
#include "support/image_fixtures.h"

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
    // The client point becomes a screen point, then a move, a left press and a left release are
    // sent there, so the click passes through the system's hit testing rather than going straight
    // to the window.
    void RealClick(HWND window, POINT client) {
        ClientToScreen(window, &client);
        SendGesture({{client, 0}, {client, MOUSEEVENTF_LEFTDOWN}, {client, MOUSEEVENTF_LEFTUP}});
    }
    Form form_{PlainForm(300, 200)};
};

// The text, visibility, multi-line and locked settings are changed after creation. Each change
// must keep the text, including the trailing CRLF and the non-ASCII lines, and the style bits must
// reach the window.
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
    // The point (50, 15) lies inside the 100 by 30 button. PumpUntil waits for the handler instead
    // of assuming the click is handled at once.
    RealClick(button.Window(), {50, 15});
    ASSERT_TRUE(PumpUntil([&] { return clicks == 1; }));
    button.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(button.Window()));
    // A click on the disabled button, after 60 of pumping, must leave the count at 1.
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
    // The click goes to the form's window at (170, 110), inside the label's 150..230 by 100..120
    // rectangle, so the form has to route it to the label.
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
    // An index inserts before that position. The order goes [032] then [016 4-bit, 032] then [016
    // 4-bit, 016 32-bit, 032], so index 4 is past the count of 3 and fails.
    ASSERT_TRUE(list.AddItem(L"032x032 {32 bit, True Color Alpha}"));
    ASSERT_TRUE(list.AddItem(L"016x016 {4 bit, 16 colors}", 0));
    ASSERT_TRUE(list.AddItem(L"016x016 {32 bit, True Color Alpha}", 1));
    EXPECT_FALSE(list.AddItem(L"too far", 4));
    ASSERT_TRUE(list.SetItemData(0, 260));
    ASSERT_TRUE(list.SetItemData(1, 288));
    ASSERT_TRUE(list.SetItemData(2, 1056));
    // Item data for index 3 fails, because only indices 0 to 2 exist.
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
    // Choosing the index that is already chosen must not raise Click again.
    ASSERT_TRUE(list.SetListIndex(2));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(list.SetListIndex(3));

    // The user's choice (the list's own notification to its container).
    SendMessageW(list.Window(), CB_SETCURSEL, 0, 0);
    // The container gets CBN_SELCHANGE in the high word, with the list's handle as lParam, as the
    // list itself would send it; the form must pass it on to the list's Click.
    SendMessageW(form_.hwnd(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list.Window()));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(list.ListIndex(), 0);

    list.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(list.Window()));
    // Clearing while disabled empties the list, the window too, and resets the index to -1.
    list.Clear();
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(SendMessageW(list.Window(), CB_GETCOUNT, 0, 0), 0);
}

// An image without Stretch and a label with AutoSize keep their own size: a resize in a designer (the form at
// design time) moves them but leaves them at that size, which is the size the saved form opens them at.
TEST(ControlSizeTest, AResizeThatTheControlDoesNotKeepEndsAtTheSizeItKeeps) {
    // The 600 red pixels fill a 30 by 20 image, which gives the 30 checked as the image's own
    // width.
    const fixtures::Bytes picture = fixtures::PngRgba(30, 20, std::vector<fixtures::Bgra>(600, {0, 0, 255, 255}));
    const std::string text = "[form]\nname = \"Sized\"\nscalemode = 3\nclientwidth = 300\nclientheight = 200\n\n"
                             "[[control]]\nkind = \"Image\"\nname = \"Pic\"\nleft = 10\ntop = 10\n"
                             "picture = { file = \"Sized.Pic.png\" }\n\n"
                             "[[control]]\nkind = \"Label\"\nname = \"Text\"\nleft = 10\ntop = 100\n"
                             "caption = \"Some words\"\nautosize = true\n";
    auto files = [&](const std::wstring&) { return std::optional(picture); };
    Form form([&] { return ParseStoredForm(text, L"Sized.toml", files); });
    form.SetUserMode(false);
    ASSERT_TRUE(form.Load());
    std::vector<Control*> controls = {form.Find<Image>(L"Pic"), form.Find<Label>(L"Text")};
    std::vector<RECT> own;
    for (Control* c : controls) own.push_back(c->Bounds());
    ASSERT_EQ(own[0].right - own[0].left, 30);
    for (size_t i = 0; i < controls.size(); ++i) {
        // The resize asks for 150 by 60 at left 40 and top 50 or 150. Only the position may take.
        controls[i]->Move(40, 50 + 100 * static_cast<double>(i), 150, 60);
        const RECT b = controls[i]->Bounds();
        EXPECT_EQ(b.left, 40);
        EXPECT_EQ(b.top, 50 + 100 * static_cast<LONG>(i));
        EXPECT_EQ(b.right - b.left, own[i].right - own[i].left);
        EXPECT_EQ(b.bottom - b.top, own[i].bottom - own[i].top);
    }
    // Saved and opened again: where and as large as the designer shows them.
    std::map<std::wstring, std::vector<uint8_t>> written;
    // Side files written during the save are kept by name; savedFiles hands them back to the
    // parser and gives nullopt for any other name.
    const std::string saved =
        WriteStoredForm(form.SaveStoredForm(),
                        [&](const std::wstring& name, const std::vector<uint8_t>& bytes) { written[name] = bytes; });
    auto savedFiles = [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
        if (auto it = written.find(name); it != written.end()) return it->second;
        return std::nullopt;
    };
    Form again([&] { return ParseStoredForm(saved, L"Sized.toml", savedFiles); });
    again.SetUserMode(false);
    ASSERT_TRUE(again.Load());
    // The reopened controls are found by name and must have exactly the bounds the designer left.
    for (const Control* c : controls) {
        const Control* back = again.Find(c->Name());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(EqualRect(&back->Bounds(), &c->Bounds())) << std::string(c->Name().begin(), c->Name().end());
    }
    again.Unload();
    form.Unload();
}

}  // namespace
