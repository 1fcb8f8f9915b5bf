/*
 * Drives forms::Form through the Win32 window it creates: each test builds a form from PlainForm
 * settings, loads or shows it, then checks the real window with calls such as GetWindowLongW,
 * GetWindowRect and WM_GETICON. The tests cover ownership by the hidden application window, frame
 * styles and placement, icon handles across replace and reload, and the order of load, close and
 * destruction callbacks seen through RecordingForm. They also cover Show and Hide reaching
 * controls, unit conversion of control positions, design time against run time, and control
 * enumeration. Closing depends on queued messages, so those tests pump with PumpUntil or
 * ShowModal.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

// An icon file with one 32 x 32 image of 32 bits (one colour, opaque).
std::vector<uint8_t> IconFile(uint32_t bgra) {
    // Builds a little-endian icon file: a 6-byte directory, one 16-byte entry, a 40-byte bitmap
    // header, 32-bit colour rows, then a 1-bit mask.
    const int w = 32, h = 32;
    std::vector<uint8_t> f;
    // u16 pushes the low byte first and u32 the low half first, so every field is little-endian.
    auto u16 = [&](uint16_t v) { f.push_back(v & 0xFF), f.push_back(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // Bytes of the image: header 40 + colour 32*32*4 = 4096 + mask 32 rows of 4 bytes = 128, which
    // makes 4264.
    const uint32_t image = 40 + w * h * 4 + h * 4;
    u16(0), u16(1), u16(1);                            // directory: an icon, one entry
    // Width, height, colour count 0 and a reserved zero.
    f.push_back(w), f.push_back(h), f.push_back(0), f.push_back(0);
    // Planes 1, 32 bits per pixel, the image size, and its offset 22, which is right after the
    // directory and the one entry.
    u16(1), u16(32), u32(image), u32(6 + 16);          // entry
    // The header's height is twice the image's because an icon bitmap stacks the colour rows over
    // the mask; after that come planes, bit count, no compression, colour-bits size, and four zero
    // fields.
    u32(40), u32(w), u32(h * 2), u16(1), u16(32), u32(0), u32(w * h * 4), u32(0), u32(0), u32(0), u32(0);
    for (int i = 0; i < w * h; ++i) u32(bgra);
    // Zero mask bits leave every pixel opaque; each mask row is 32 bits, 4 bytes.
    f.resize(f.size() + h * 4, 0);                     // the mask: all opaque
    return f;
}

// GetIconInfo fails on a destroyed icon, so this serves as a liveness check; it hands back bitmaps
// the caller must delete, hence the DeleteObject calls.
bool IconAlive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return true;
}

// WM_GETICON returns the handle the window holds for ICON_BIG or ICON_SMALL, null when it has
// none.
HICON WindowIcon(HWND hwnd, WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, which, 0));
}

// The application window must be hidden, unowned and parentless, and it must own each loaded form.
TEST(FormTest, TheApplicationWindowOwnsEveryForm) {
    HWND app = ApplicationWindow();
    ASSERT_NE(app, nullptr);
    EXPECT_FALSE(IsWindowVisible(app));
    EXPECT_EQ(GetWindow(app, GW_OWNER), nullptr);
    EXPECT_EQ(GetParent(app), nullptr);

    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(GetWindow(form.hwnd(), GW_OWNER), app);

    // What a component does to find the top-most owner: parents first, then owners.
    Form inner(PlainForm());
    ASSERT_TRUE(inner.Load());
    auto& box = inner.Add<PictureBox>(L"Box");
    HWND top = box.Window();
    ASSERT_NE(top, nullptr);
    // Climbing parents from a nested control's window stops at the form, and climbing owners from
    // there must reach the application window.
    for (HWND up; (up = GetParent(top)) != nullptr;) top = up;
    for (HWND up; (up = GetWindow(top, GW_OWNER)) != nullptr;) top = up;
    EXPECT_EQ(top, app);
}

// Manual start-up places the outer frame at left and top, while the client area keeps the
// requested 300 x 120.
TEST(FormTest, FrameTaskbarAndPlacement) {
    FormSettings s = PlainForm(300, 120, L"框架");
    s.showInTaskbar = false;
    s.startUpPosition = vbStartUpManual;
    s.left = 40;
    s.top = 30;
    Form form(s);
    ASSERT_TRUE(form.Load());
    const LONG style = GetWindowLongW(form.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    // A fixed dialog-style frame: caption and system menu, but no minimize, maximize or sizing
    // border.
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    const LONG ex = GetWindowLongW(form.hwnd(), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_DLGMODALFRAME);
    // showInTaskbar false must drop WS_EX_APPWINDOW; the default form below keeps it.
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    RECT frame{}, client{};
    GetWindowRect(form.hwnd(), &frame);
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 30);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 120);
    wchar_t caption[32] = {};
    GetWindowTextW(form.hwnd(), caption, 32);
    EXPECT_STREQ(caption, L"框架");
    form.SetCaption(L"新标题");
    GetWindowTextW(form.hwnd(), caption, 32);
    EXPECT_STREQ(caption, L"新标题");

    Form listed(PlainForm());
    ASSERT_TRUE(listed.Load());
    EXPECT_TRUE(GetWindowLongW(listed.hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

// A form centred on its owner that would stand partly off the screen is kept on the work area.
TEST(FormTest, AFormCentredOnAnOwnerNearTheScreensEdgeStaysOnTheWorkArea) {
    FormSettings s = PlainForm(120, 40, L"owner");
    s.startUpPosition = vbStartUpManual;
    Form owner(s);
    owner.Show();
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // Records its frame in OnLoad, after placement, and posts WM_CLOSE so that ShowModal's loop
    // ends on its own.
    struct Centred : Form {
        using Form::Form;
        RECT placed{};
        void OnLoad() override {
            GetWindowRect(hwnd(), &placed);
            PostMessageW(hwnd(), WM_CLOSE, 0, 0);
        }
    };
    // The owner sits at the work area's top-left and then near its bottom-right, where a 300 x 200
    // dialog centred on it would reach past the work area.
    for (const POINT at : {POINT{work.left, work.top}, POINT{work.right - 130, work.bottom - 60}}) {
        SetWindowPos(owner.hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        FormSettings d = PlainForm(300, 200, L"centred");
        d.startUpPosition = vbStartUpOwner;
        Centred dialog(d);
        dialog.ShowModal(&owner);
        EXPECT_GE(dialog.placed.left, work.left) << at.x;
        EXPECT_GE(dialog.placed.top, work.top) << at.x;
        EXPECT_LE(dialog.placed.right, work.right) << at.x;
        EXPECT_LE(dialog.placed.bottom, work.bottom) << at.x;
    }
    // Where it fits, it stands in the middle of its owner.
    SetWindowPos(owner.hwnd(), nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT o{};
    GetWindowRect(owner.hwnd(), &o);
    FormSettings d = PlainForm(200, 100, L"centred");
    d.startUpPosition = vbStartUpOwner;
    Centred dialog(d);
    dialog.ShowModal(&owner);
    // A tolerance of 1 absorbs the integer halving of odd widths.
    EXPECT_NEAR((dialog.placed.left + dialog.placed.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((dialog.placed.top + dialog.placed.bottom) / 2, (o.top + o.bottom) / 2, 1);
}

TEST(FormTest, IconsAreOwnedAndReleasedWhenReplacedOrUnloaded) {
    FormSettings s = PlainForm();
    s.iconBytes = IconFile(0xFF2040C0);
    Form form(s);
    ASSERT_TRUE(form.Load());
    // One icon file gives the window both a big and a small icon handle.
    const HICON big1 = WindowIcon(form.hwnd(), ICON_BIG), small1 = WindowIcon(form.hwnd(), ICON_SMALL);
    ASSERT_NE(big1, nullptr);
    ASSERT_NE(small1, nullptr);
    EXPECT_TRUE(IconAlive(big1));

    // Replacing the icon releases the previous one.
    form.SetIcon(IconFile(0xFF00FF00));
    const HICON big2 = WindowIcon(form.hwnd(), ICON_BIG);
    ASSERT_NE(big2, nullptr);
    EXPECT_TRUE(IconAlive(big2));
    // After SetIcon both old handles must be destroyed, the small one included.
    EXPECT_FALSE(IconAlive(big1));
    EXPECT_FALSE(IconAlive(small1));

    // Unloading releases them; loading again makes new ones, once.
    form.Unload();
    EXPECT_FALSE(IconAlive(big2));
    // Each of three load and unload cycles must make fresh handles and free them again.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(form.Load());
        const HICON big = WindowIcon(form.hwnd(), ICON_BIG);
        ASSERT_NE(big, nullptr);
        EXPECT_TRUE(IconAlive(big));
        form.Unload();
        EXPECT_FALSE(IconAlive(big)) << "load " << i;
    }

    // A damaged icon file gives no icon and no failure.
    std::vector<uint8_t> damaged = IconFile(0xFF000000);
    // Cutting the file to 30 bytes keeps the directory and entry but cuts the bitmap header; Load
    // must still succeed, with no icon.
    damaged.resize(30);
    form.SetIcon(damaged);
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(WindowIcon(form.hwnd(), ICON_BIG), nullptr);
}

// A form that records what reaches its own code.
class RecordingForm : public Form {
public:
    // The log is held by reference and must outlive the form.
    RecordingForm(std::vector<std::string>& log) : Form(PlainForm()), log_(log) {}
    // This body runs before Form's destructor, so "destroyed" is the last entry the destruction
    // test accepts.
    ~RecordingForm() override { log_.push_back("destroyed"); }

protected:
    // Each load adds a fresh Probe, so probe always points at the control of the latest load.
    void OnLoad() override {
        log_.push_back("OnLoad");
        probe = &Add<Probe>(L"Probe");
        probe->MovePixels(0, 0, 20, 20);
    }
    void Unloaded() override { log_.push_back("Unloaded"); }
    // Records close and destroy messages, then forwards them so Form's own handling still runs.
    LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_DESTROY) log_.push_back("WM_DESTROY");
        if (msg == WM_CLOSE) log_.push_back("WM_CLOSE");
        return Form::WindowMessage(msg, wParam, lParam);
    }

public:
    Probe* probe = nullptr;

private:
    std::vector<std::string>& log_;
};

// A shown form is destroyed outright, with no close or unload first.
TEST(FormTest, AFormDestroyedWhileOpenEndsWithoutCallingIntoItself) {
    std::vector<std::string> log;
    auto form = std::make_unique<RecordingForm>(log);
    form->Show();
    const HWND hwnd = form->hwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    // Kept as weak_ptr so it does not keep the probe alive; expired() then shows whether the
    // control was freed.
    std::weak_ptr<Control> probe = form->probe->KeepAlive();
    form.reset();
    // Nothing reached the form's own code once its destruction began; the window and the controls are gone.
    EXPECT_EQ(log, (std::vector<std::string>{"OnLoad", "destroyed"}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(probe.expired());
    EXPECT_TRUE(LoadedForms().empty());
}

TEST(FormTest, TheCloseBoxUnloadsAndTheFormCanLoadAgain) {
    std::vector<std::string> log;
    RecordingForm form(log);
    form.Show();
    Probe* first = form.probe;
    // This shared_ptr keeps the first probe alive after unload, so its events can still be read.
    std::shared_ptr<Control> kept = first->KeepAlive();
    PostMessageW(form.hwnd(), WM_CLOSE, 0, 0);
    // WM_CLOSE is only posted, so the queue must be pumped before the form unloads.
    ASSERT_TRUE(PumpUntil([&] { return !form.IsLoaded(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"OnLoad", "WM_CLOSE", "Unloaded"}));
    // The control saw its Hide and is off the form; only the reference kept here holds it.
    EXPECT_EQ(first->events.back(), "Hide");
    EXPECT_EQ(first->Parent(), nullptr);
    EXPECT_EQ(first->ContainerHwnd(), nullptr);
    EXPECT_TRUE(form.Controls().empty());

    log.clear();
    form.Show();
    EXPECT_TRUE(form.IsLoaded());
    // Loading again runs OnLoad again, which adds a new probe in place of the old one.
    EXPECT_NE(form.probe, first);
    EXPECT_EQ(form.Controls().size(), 1u);
    EXPECT_EQ(log, std::vector<std::string>{"OnLoad"});
}

TEST(FormTest, ControlsSeeShowAndHideWithTheirForm) {
    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    auto& shown = form.Add<Probe>(L"Shown");
    auto& hidden = form.Add<Probe>(L"Hidden");
    hidden.SetVisible(false);
    auto& box = form.Add<PictureBox>(L"Box");
    auto& inner = box.Add<Probe>(L"Inner");
    // Adding and moving a probe logs Resize, so Without filters those entries out.
    EXPECT_TRUE(shown.Without("Resize").empty());  // a loaded form that is not shown shows nothing

    form.Show();
    EXPECT_EQ(shown.Without("Resize"), std::vector<std::string>{"Show"});
    EXPECT_TRUE(hidden.Without("Resize").empty());
    EXPECT_EQ(inner.Without("Resize"), std::vector<std::string>{"Show"});
    EXPECT_TRUE(shown.IsShown());

    hidden.SetVisible(true);
    EXPECT_EQ(hidden.Without("Resize"), std::vector<std::string>{"Show"});
    // Hiding the box hides its inner control, although the inner control's own Visible stays true.
    box.SetVisible(false);
    EXPECT_EQ(inner.Last(), "Hide");
    box.SetVisible(true);
    EXPECT_EQ(inner.Last(), "Show");

    form.Hide();
    EXPECT_EQ(shown.Last(), "Hide");
    EXPECT_EQ(inner.Last(), "Hide");
    EXPECT_FALSE(shown.IsShown());
}

TEST(FormTest, PositionsAreInTheContainersUnitsAndResizeIsRaisedAtOnce) {
    Form form(PlainForm(400, 300));
    ASSERT_TRUE(form.Load());
    // Twips at 15 per pixel here: Move(150, 300, 1500, 750) becomes 10, 20, 100, 50 pixels.
    ASSERT_TRUE(form.SetScaleMode(vbTwips));
    auto& probe = form.Add<Probe>(L"P");
    probe.Clear();
    probe.Move(150, 300, 1500, 750);
    EXPECT_EQ(probe.events, std::vector<std::string>{"Resize 100x50"});
    EXPECT_EQ(probe.Bounds().left, 10);
    EXPECT_EQ(probe.Bounds().top, 20);
    EXPECT_DOUBLE_EQ(probe.Width(), 1500);
    // 600 twips / 15 = 40 pixels.
    probe.SetLeft(600);  // moving alone raises nothing
    EXPECT_EQ(probe.events.size(), 1u);
    EXPECT_EQ(probe.Bounds().left, 40);
    probe.SetWidth(-15);  // refused
    EXPECT_EQ(probe.ScaleWidth(), 100);
    // Refused too: a place or size no window takes (pixel 32768 and -32769), which no stored form could hold.
    probe.SetWidth(32768 * 15.0);
    EXPECT_EQ(probe.ScaleWidth(), 100);
    probe.Move(-32769 * 15.0, 300, 1500, 750);
    EXPECT_EQ(probe.Bounds().left, 40);
    probe.SetTop(32768 * 15.0);
    EXPECT_EQ(probe.Bounds().top, 20);
    // 15 twips is one pixel of height, hence "Resize 100x1".
    probe.SetHeight(15);
    EXPECT_EQ(probe.Last(), "Resize 100x1");

    // Four units across 400 pixels and three across 300 make 100 pixels per unit: left 40 px reads
    // 0.4, top 1.5 becomes 150 px, and 1440 twips (96 px) reads 0.96.
    ASSERT_TRUE(form.SetUserScale(0, 0, 4, 3));  // 100 pixels per unit
    EXPECT_DOUBLE_EQ(probe.Left(), 0.4);
    probe.SetTop(1.5);
    EXPECT_EQ(probe.Bounds().top, 150);
    EXPECT_DOUBLE_EQ(form.ScaleX(1, vbUser, vbPixels), 100);
    EXPECT_DOUBLE_EQ(form.ScaleY(1440, vbTwips), 0.96);

    // A scale whose y runs upwards: positions follow it, sizes stay sizes.
    ASSERT_TRUE(form.SetUserScale(0, 3, 4, -3));
    probe.Move(1, 3, 1, 0.5);
    EXPECT_EQ(probe.Bounds().left, 100);
    EXPECT_EQ(probe.Bounds().top, 0);
    EXPECT_EQ(probe.ScaleHeight(), 50);
    EXPECT_DOUBLE_EQ(probe.Height(), 0.5);
    EXPECT_DOUBLE_EQ(probe.Top(), 3);
}

TEST(FormTest, PropertyChangesAndTheUserModeReachTheForm) {
    Form designer(PlainForm());
    // Set before Load; the nested Inner probe inherits the mode too.
    designer.SetUserMode(false);
    ASSERT_TRUE(designer.Load());
    auto& probe = designer.Add<Probe>(L"P");
    auto& box = designer.Add<PictureBox>(L"Box");
    auto& inner = box.Add<Probe>(L"Inner");
    EXPECT_FALSE(probe.UserMode());
    EXPECT_FALSE(inner.UserMode());
    std::vector<std::wstring> changes;
    // Each control, nested ones included, reports through this callback, and Changed() turns true.
    designer.ControlPropertyChanged = [&](Control& c, std::wstring_view p) {
        changes.push_back(c.Name() + L"." + std::wstring(p));
    };
    EXPECT_FALSE(designer.Changed());
    probe.PropertyChanged(L"Opacity");
    inner.PropertyChanged(L"Mirror");
    EXPECT_TRUE(designer.Changed());
    EXPECT_EQ(changes, (std::vector<std::wstring>{L"P.Opacity", L"Inner.Mirror"}));

    Form running(PlainForm());
    ASSERT_TRUE(running.Load());
    EXPECT_TRUE(running.Add<Probe>(L"P").UserMode());
}

// Visible takes effect at run time: in a designer hidden controls are drawn and shown like the others.
TEST(FormTest, ADesignerShowsHiddenControls) {
    // At run time a hidden probe is neither shown nor painted; at design time it is both.
    for (const bool userMode : {true, false}) {
        SCOPED_TRACE(userMode ? "run time" : "design time");
        Form form(PlainForm(200, 120));
        form.SetUserMode(userMode);
        form.Show();
        auto& probe = form.Add<Probe>(L"Hidden");
        probe.MovePixels(10, 10, 40, 40);
        probe.SetVisible(false);
        auto& button = form.Add<CommandButton>(L"Button");
        button.MovePixels(100, 10, 60, 24);
        button.SetVisible(false);
        PumpFor(30);
        EXPECT_FALSE(probe.Visible());
        EXPECT_EQ(probe.IsShown(), !userMode);
        EXPECT_EQ(IsWindowVisible(button.Window()) != FALSE, !userMode);
        // Pixel 30,30 lies inside the probe's 10..50 square, so it is red only when the probe
        // painted.
        EXPECT_EQ(CaptureClient(form.hwnd()).at(30, 30) == RGB(255, 0, 0), !userMode);
    }
}

TEST(FormTest, EnumeratingTheContainersControls) {
    Form form(PlainForm());
    ASSERT_TRUE(form.Load());
    form.Add<Label>(L"First");
    form.Add<Probe>(L"Second");
    form.Add<Probe>(L"Third");
    std::vector<std::wstring> seen;
    // Controls come back in the order they were added.
    for (const auto& c : form.Controls()) seen.push_back(std::wstring(c->TypeName()) + L":" + c->Name());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"Label:First", L"Probe:Second", L"Probe:Third"}));
    // Find ignores case: "third" finds Third.
    EXPECT_EQ(form.Find(L"third"), form.Controls()[2].get());
    // A name that matches but has the wrong type gives null.
    EXPECT_EQ(form.Find<Label>(L"Second"), nullptr);
    Control& c = *form.Controls()[1];
    EXPECT_EQ(c.ContainerHwnd(), form.hwnd());
    EXPECT_EQ(c.ContainerScaleMode(), vbPixels);
}

}  // namespace
