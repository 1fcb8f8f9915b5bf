/*
 * Tests how a Form is built from a StoredForm, the description of a form and its controls, and how
 * it is written back. Each Form takes a factory that it calls on every Load and not when it is
 * made. The factory either returns a StoredForm built in code, such as Statement, or parses form
 * file text through ParseStoredForm, which fetches named files through a callback. SaveStoredForm
 * turns a loaded form back into a StoredForm, and WriteStoredForm turns that into text, handing
 * attached files to a sink. A failing load must leave no control, window or loaded form behind,
 * and its error must name the file, owner and key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cImage32.h"
#include "forms/ControlFactory.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

// A control kind that counts its instances and reads one key of its own; "Broken" makes its read fail.
class Counted : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Counted";
    std::wstring_view TypeName() const override { return kTypeName; }
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    // Records the container's window and its own width before any key is read, so a test can tell
    // that the window existed and Width was already applied when these keys came in. With Broken
    // true it throws before Level is read.
    void ReadProperties(PropertyBag& bag) override {
        hwndWhileReading = ContainerHwnd();
        widthWhileReading = ScaleWidth();
        if (bag.ReadBool(L"Broken", false)) throw std::runtime_error("the control's settings are broken");
        level = bag.ReadInt32(L"Level", 0);
    }
    void WriteProperties(PropertyBag& bag) override { bag.WriteInt32(L"Level", level, 0); }

    // Goes up in the constructor and down in the destructor, so a test can check that a failed
    // load destroyed each Counted it made.
    static inline int alive = 0;
    int32_t level = 0;
    HWND hwndWhileReading = nullptr;
    // Stays -1 until ReadProperties runs.
    int widthWhileReading = -1;
};

// Sets only key and value; other members such as file keep their defaults.
StoredProperty P(std::wstring key, StoredValue value) {
    StoredProperty p;
    p.key = std::move(key);
    p.value = std::move(value);
    return p;
}

// Encodes an all-white w by h picture with four bytes of 0xFF per pixel, so 170 by 400 gives
// 272000 pixel bytes. Controls that show it take their size from it, as the Image1 checks show.
std::vector<uint8_t> PictureFile(int w, int h) {
    cImage32 image;
    image.InitializeDIB(w, h);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0xFF);
    image.SetDIBbits(pixels);
    std::vector<uint8_t> file;
    image.SaveToStream(file);
    return file;
}

// A statement window like the installer's, small.
StoredForm Statement() {
    // Later tests damage this form by position, so order matters. properties[0] is Caption and [4]
    // the scale mode. The controls are 0 Label1, 1 Shape1, 2 Picture1 (children 0 Image1, 1
    // VScroll1), 3 Next, 4 TimInstall and 5 TxRegOcx. Reordering any list here breaks those cases.
    StoredForm f;
    f.name = L"FrmPot";
    f.fileName = L"FrmPot.form";
    f.properties = {P(L"Caption", std::wstring(L"Quorvel浏览器——安装声明")),
                    P(L"ClientWidth", int64_t{300}),
                    P(L"ClientHeight", int64_t{220}),
                    P(L"BackColor", int64_t{0xFFFFFF}),
                    P(L"scalemode", int64_t{3}),  // keys are matched without regard to case
                    P(L"StartUpPosition", int64_t{2}),
                    P(L"ShowInTaskbar", false),
                    P(L"FontName", std::wstring(L"Tahoma")),
                    P(L"FontSize", 9.0)};
    StoredControl label{L"Label", L"Label1", {P(L"Left", int64_t{20}), P(L"Top", int64_t{16}),
                                              P(L"Caption", std::wstring(L"安装使用Quorvel浏览器会对您的计算机做哪些操作？ \r\n")),
                                              P(L"FontName", std::wstring(L"微软雅黑")), P(L"FontSize", 12.0),
                                              P(L"BackStyle", int64_t{0}), P(L"AutoSize", true)}, {}, 3, {}, {}};
    StoredControl shape{L"Shape", L"Shape1", {P(L"Left", int64_t{11}), P(L"Top", int64_t{51}), P(L"Width", int64_t{202}),
                                              P(L"Height", int64_t{122}), P(L"BorderColor", int64_t{0xC4AE9D})}, {}, 4, {}, {}};
    StoredControl image{L"Image", L"Image1", {P(L"Picture", PictureFile(170, 400)), P(L"MousePointer", int64_t{3})}, {}, 6, {}, {}};
    // Min sits at index 3 and Value at 7, which failing cases replace. With Max 400, 401 is the
    // first value outside the range.
    StoredControl scroll{L"VScrollBar", L"VScroll1", {P(L"Left", int64_t{181}), P(L"Width", int64_t{19}), P(L"Height", int64_t{120}),
                                                      P(L"Min", int64_t{120}), P(L"Max", int64_t{400}), P(L"SmallChange", int64_t{50}),
                                                      P(L"LargeChange", int64_t{300}), P(L"Value", int64_t{120})}, {}, 7, {}, {}};
    // Picture1's ScaleMode at index 6 is the key that one failing case sets to 0.
    StoredControl picture{L"PictureBox", L"Picture1", {P(L"Left", int64_t{12}), P(L"Top", int64_t{52}), P(L"Width", int64_t{200}),
                                                       P(L"Height", int64_t{120}), P(L"BorderStyle", int64_t{0}),
                                                       P(L"BackColor", int64_t{0xFFFFFF}), P(L"ScaleMode", int64_t{3})},
                          {image, scroll}, 5, {}, {}};
    StoredControl counted{L"Counted", L"Next", {P(L"Left", int64_t{200}), P(L"Top", int64_t{180}), P(L"Width", int64_t{90}),
                                                P(L"Height", int64_t{30}), P(L"Level", int64_t{7}), P(L"Tag", std::wstring(L"t"))}, {}, 8, {}, {}};
    StoredControl timer{L"Timer", L"TimInstall", {P(L"Interval", int64_t{700}), P(L"Enabled", false)}, {}, 9, {}, {}};
    StoredControl text{L"TextBox", L"TxRegOcx", {P(L"Visible", false), P(L"MultiLine", true),
                                                 P(L"Text", std::wstring(L"regsvr32/s COMDLG32.OCX\r\n"))}, {}, 10, {}, {}};
    f.controls = {label, shape, picture, counted, timer, text};
    return f;
}

// Called for each top-level window of the thread. It counts, through the int that counter points
// to, those whose class is the form windows' class, and returns TRUE to keep enumerating.
BOOL CALLBACK CountFormWindow(HWND hwnd, LPARAM counter) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (std::wstring(name) == L"QuorvelForm") ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

// Forms of this thread's windows that are still there.
int FormWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountFormWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Registers Counted before each test, so the kind "Counted" in a stored form resolves to it.
class FormBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterControlKind<Counted>(); }
};

TEST_F(FormBuilderTest, AFormIsBuiltFromItsStoredFormWhenItLoads) {
    const StoredForm stored = Statement();
    int reads = 0;
    // The factory counts its calls: none when the Form is made, one per Load.
    Form form([&] {
        ++reads;
        return stored;
    });
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(reads, 1);

    EXPECT_EQ(form.Caption(), L"Quorvel浏览器——安装声明");
    RECT client{};
    // ClientWidth and ClientHeight size the client area, not the outer window.
    GetClientRect(form.hwnd(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 220);
    // The lowercase scalemode key still applies, and 3 gives pixels.
    EXPECT_EQ(form.ScaleMode(), vbPixels);
    // ShowInTaskbar false leaves WS_EX_APPWINDOW out of the extended style.
    EXPECT_FALSE(GetWindowLongW(form.hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(form.Font().name, L"Tahoma");

    std::vector<std::wstring> order;
    for (const auto& c : form.Controls()) order.push_back(c->Name() + L":" + std::wstring(c->TypeName()));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Label1:Label", L"Shape1:Shape", L"Picture1:PictureBox",
                                                 L"Next:Counted", L"TimInstall:Timer", L"TxRegOcx:TextBox"}));

    auto* label = form.Find<Label>(L"Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Font().name, L"微软雅黑");
    EXPECT_FLOAT_EQ(label->Font().size, 12.0f);
    EXPECT_EQ(label->BackStyle(), 0);
    // The label stores no Width; AutoSize with its text makes it wider than 100.
    EXPECT_GT(label->ScaleWidth(), 100);  // sized to its text
    EXPECT_EQ(label->Bounds().left, 20);

    auto* picture = form.Find<PictureBox>(L"Picture1");
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Window(), nullptr);
    EXPECT_EQ(picture->BorderStyle(), 0);
    RECT inner{};
    GetClientRect(picture->Window(), &inner);
    // With BorderStyle 0, the whole stored Width of 200 is client area.
    EXPECT_EQ(inner.right, 200);
    auto* image = picture->Find<Image>(L"Image1");
    auto* scroll = picture->Find<VScrollBar>(L"VScroll1");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(image->Parent(), picture);
    EXPECT_EQ(image->ContainerHwnd(), picture->hwnd());
    // Image1 stores no Height; its 400 comes from the 170 by 400 picture.
    EXPECT_EQ(image->ScaleHeight(), 400);
    EXPECT_EQ(image->MousePointer(), vbIbeam);
    EXPECT_EQ(scroll->Min(), 120);
    EXPECT_EQ(scroll->Max(), 400);
    EXPECT_EQ(scroll->Value(), 120);
    EXPECT_EQ(scroll->LargeChange(), 300);
    EXPECT_EQ(GetParent(scroll->Window()), picture->Window());

    auto* counted = form.Find<Counted>(L"Next");
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(counted->level, 7);
    EXPECT_EQ(counted->Tag(), L"t");
    // Its settings were read with the container's window there and its size given.
    EXPECT_EQ(counted->hwndWhileReading, form.hwnd());
    EXPECT_EQ(counted->widthWhileReading, 90);

    auto* timer = form.Find<Timer>(L"TimInstall");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), 700u);
    EXPECT_FALSE(timer->Enabled());
    auto* text = form.Find<TextBox>(L"TxRegOcx");
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->Visible());
    EXPECT_EQ(text->Text(), L"regsvr32/s COMDLG32.OCX\r\n");
    EXPECT_TRUE(GetWindowLongW(text->Window(), GWL_STYLE) & ES_MULTILINE);

    // Each load reads the stored form again: the state of the last load does not survive an unload.
    scroll->SetValue(300);
    form.Unload();
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(reads, 2);
    // The value is 120 again, not the 300 set before the unload, because the second Load called
    // the factory afresh.
    EXPECT_EQ(form.Find<PictureBox>(L"Picture1")->Find<VScrollBar>(L"VScroll1")->Value(), 120);
}

TEST_F(FormBuilderTest, AFormFileBuildsItsForm) {
    // [form] holds the form's keys. Each [[control]] adds a top-level control, and
    // [[control.control]] adds a child of the control just before it. picture names a file instead
    // of holding bytes.
    const std::string text = R"(
[form]
name = "FrmPot"
caption = "Quorvel浏览器——安装声明"
clientwidth = 260
clientheight = 180
backcolor = 0xFFFFFF
scalemode = 3
startupposition = 2
showintaskbar = false

[[control]]
kind = "Shape"
name = "Shape1"
left = 11
top = 51
width = 202
height = 122
bordercolor = 0xC4AE9D

[[control]]
kind = "PictureBox"
name = "Picture1"
left = 12
top = 52
width = 200
height = 120
borderstyle = 0
scalemode = 3

  [[control.control]]
  kind = "Image"
  name = "Image1"
  picture = { file = "Statement.bmp" }
  mousepointer = 3

  [[control.control]]
  kind = "VScrollBar"
  name = "VScroll1"
  left = 181
  width = 19
  height = 120
  min = 120
  max = 400
  value = 120
)";
    const std::vector<uint8_t> statement = PictureFile(60, 400);
    // Serves the bytes of Statement.bmp only; any other name gets nullopt.
    const StoredFileSource files = [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
        if (name == L"Statement.bmp") return statement;
        return std::nullopt;
    };
    Form form([&] { return ParseStoredForm(text, L"FrmPot.toml", files); });
    // Show loads the form by itself; no Load call comes first.
    form.Show();
    EXPECT_EQ(form.Caption(), L"Quorvel浏览器——安装声明");
    EXPECT_EQ(form.Find<Shape>(L"Shape1")->BorderColor(), 0xC4AE9Du);
    auto* picture = form.Find<PictureBox>(L"Picture1");
    ASSERT_NE(picture, nullptr);
    auto* image = picture->Find<Image>(L"Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ScaleHeight(), 400);
    EXPECT_EQ(image->MousePointer(), vbIbeam);
    EXPECT_EQ(picture->Find<VScrollBar>(L"VScroll1")->Max(), 400);
    // What it shows: the frame around the viewport, the picture inside it (white), the bar at its right.
    Capture shot = CaptureClient(form.hwnd());
    // BorderColor 0xC4AE9D is already in the COLORREF order that RGB builds, so the frame pixel is
    // RGB(0x9D, 0xAE, 0xC4). (11, 51) is the shape's top left, and (212, 172) is 11 + 202 - 1 and
    // 51 + 122 - 1, its bottom right.
    EXPECT_EQ(shot.at(11, 51), RGB(0x9D, 0xAE, 0xC4));
    EXPECT_EQ(shot.at(212, 172), RGB(0x9D, 0xAE, 0xC4));
    // (30, 100) is (18, 48) inside Picture1, where the white picture shows.
    EXPECT_EQ(shot.at(30, 100), RGB(255, 255, 255));
}

TEST_F(FormBuilderTest, SavingGivesBackWhatWasRead) {
    Form form{std::function<StoredForm()>(Statement)};
    ASSERT_TRUE(form.Load());
    // Level changes after the load, so the save must read it from the live control, not from the
    // stored form.
    form.Find<Counted>(L"Next")->level = 9;
    const StoredForm saved = form.SaveStoredForm();
    Form again([&] { return saved; });
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Caption(), form.Caption());
    ASSERT_EQ(again.Controls().size(), form.Controls().size());
    for (size_t i = 0; i < form.Controls().size(); ++i) {
        const Control& a = *form.Controls()[i];
        const Control& b = *again.Controls()[i];
        EXPECT_EQ(a.Name(), b.Name());
        EXPECT_EQ(a.TypeName(), b.TypeName());
        EXPECT_TRUE(EqualRect(&a.Bounds(), &b.Bounds())) << std::string(a.Name().begin(), a.Name().end());
        EXPECT_EQ(a.Visible(), b.Visible());
        EXPECT_EQ(a.Enabled(), b.Enabled());
    }
    EXPECT_EQ(again.Find<Counted>(L"Next")->level, 9);
    EXPECT_EQ(again.Find<Label>(L"Label1")->Caption(), form.Find<Label>(L"Label1")->Caption());
    const auto* scroll = again.Find<PictureBox>(L"Picture1")->Find<VScrollBar>(L"VScroll1");
    EXPECT_EQ(scroll->Max(), 400);
    // 170 can only come from the saved picture bytes, since Image1 stores no Width.
    EXPECT_EQ(again.Find<PictureBox>(L"Picture1")->Find<Image>(L"Image1")->ScaleWidth(), 170);
    // What was saved is a form file that reads back into the same form.
    std::map<std::wstring, std::vector<uint8_t>> files;
    // WriteStoredForm hands each attached file to the sink by name, and the map keeps them so the
    // parse below can fetch them back.
    const std::string written =
        WriteStoredForm(saved, [&](const std::wstring& name, const std::vector<uint8_t>& bytes) { files[name] = bytes; });
    Form fromFile([&] {
        return ParseStoredForm(written, L"FrmPot.toml", [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
            if (auto it = files.find(name); it != files.end()) return it->second;
            return std::nullopt;
        });
    });
    ASSERT_TRUE(fromFile.Load());
    ASSERT_EQ(fromFile.Controls().size(), form.Controls().size());
    EXPECT_EQ(fromFile.Find<Counted>(L"Next")->level, 9);
    EXPECT_EQ(fromFile.Find<PictureBox>(L"Picture1")->Find<Image>(L"Image1")->ScaleHeight(), 400);
    EXPECT_EQ(fromFile.Find<TextBox>(L"TxRegOcx")->Text(), L"regsvr32/s COMDLG32.OCX\r\n");

    // Saving what was saved changes nothing more.
    const StoredForm twice = again.SaveStoredForm();
    // Saving the reloaded form must give the same keys and values, in the same order, for each
    // top-level control; children and form keys are not compared here.
    ASSERT_EQ(twice.controls.size(), saved.controls.size());
    for (size_t i = 0; i < saved.controls.size(); ++i) {
        ASSERT_EQ(twice.controls[i].properties.size(), saved.controls[i].properties.size()) << i;
        for (size_t k = 0; k < saved.controls[i].properties.size(); ++k) {
            EXPECT_EQ(twice.controls[i].properties[k].key, saved.controls[i].properties[k].key);
            EXPECT_EQ(twice.controls[i].properties[k].value, saved.controls[i].properties[k].value);
        }
    }
}

// A designer that opens a form file and saves it unchanged writes the same file: keys keep their spelling, their
// place and the way the file wrote their values; a change rewrites its own line.
TEST_F(FormBuilderTest, AFormFileSavedUnchangedGivesTheSameFile) {
    const std::string text = R"([form]
name = "FrmTip"
caption = "提示"
clientwidth = 300
clientheight = 200
backcolor = 0xFFFFFF
scalemode = 3

[[control]]
kind = "Label"
name = "Label1"
left = 20
top = 16
width = 200
height = 30
caption = "安装"
forecolor = 0x404040

[[control]]
kind = "Image"
name = "Image1"
left = 10
top = 60
width = 40
height = 30
picture = { file = "Tip.bmp" }
)";
    const std::vector<uint8_t> tip = PictureFile(40, 30);
    Form form([&] {
        return ParseStoredForm(text, L"FrmTip.toml", [&](const std::wstring& name) -> std::optional<std::vector<uint8_t>> {
            if (name == L"Tip.bmp") return tip;
            return std::nullopt;
        });
    });
    // Set before Load, so the whole load runs with user mode off, as in a designer.
    form.SetUserMode(false);
    ASSERT_TRUE(form.Load());
    auto save = [&form](std::map<std::wstring, std::vector<uint8_t>>& files) {
        return WriteStoredForm(form.SaveStoredForm(),
                               [&](const std::wstring& name, const std::vector<uint8_t>& bytes) { files[name] = bytes; });
    };
    std::map<std::wstring, std::vector<uint8_t>> files;
    // Unchanged, the output equals the input byte for byte, and Tip.bmp reaches the sink with the
    // bytes it was read from.
    EXPECT_EQ(save(files), text);
    EXPECT_EQ(files, (std::map<std::wstring, std::vector<uint8_t>>{{L"Tip.bmp", tip}}));

    // A change rewrites its own line only; a whole number stays an integer.
    form.Find<Label>(L"Label1")->SetLeft(24);
    form.Find<Label>(L"Label1")->SetForeColor(0x000080);
    std::string changed = text;
    // 9 and 20 are the lengths of the old lines, so each replacement swaps one value in place;
    // forecolor keeps its hex spelling.
    changed.replace(changed.find("left = 20"), 9, "left = 24");
    changed.replace(changed.find("forecolor = 0x404040"), 20, "forecolor = 0x000080");
    files.clear();
    EXPECT_EQ(save(files), changed);
}

// In a designer the form is written back as it was read, apart from what changed: defaults that the file spells
// out stay, and sizes that a control derives (a label that sizes itself to its text) stay out.
TEST_F(FormBuilderTest, ADesignerWritesBackOnlyWhatChanged) {
    // The comment line, the spelled-out fontsize = 9 and Label1's lack of width and height must
    // all survive a write.
    const std::string text = R"(# A tip.
[form]
name = "FrmTip"
clientwidth = 300
clientheight = 200
scalemode = 3
fontsize = 9

[[control]]
kind = "Label"
name = "Label1"
left = 0
top = 16
caption = "安装"
autosize = true

[[control]]
kind = "Label"
name = "Label2"
left = 10
top = 60
width = 100
height = 20
caption = "说明"
)";
    // An empty file source and sink are enough, as this file names no pictures.
    Form form([&] { return ParseStoredForm(text, L"FrmTip.toml", {}); });
    form.SetUserMode(false);
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(WriteStoredForm(form.SaveStoredForm(), {}), text);

    auto& label = *form.Find<Label>(L"Label2");
    label.SetCaption(L"说明书");
    label.SetTop(64);
    form.Find<Label>(L"Label1")->SetLeft(2);
    std::string changed = text;
    // "left = 0" first matches Label1's line, since Label2's reads "left = 10"; each length
    // replaced is that of the old line.
    changed.replace(changed.find("left = 0"), 8, "left = 2");
    changed.replace(changed.find("top = 60"), 8, "top = 64");
    changed.replace(changed.find("caption = \"说明\""), std::string("caption = \"说明\"").size(),
                    "caption = \"说明书\"");
    EXPECT_EQ(WriteStoredForm(form.SaveStoredForm(), {}), changed);
}

// One way to damage Statement, with text that its error must contain.
struct Broken {
    const char* name;
    std::function<void(StoredForm&)> damage;
    std::wstring want;  // part of the message, which also names the form's file
};

TEST_F(FormBuilderTest, ALoadThatFailsLeavesNoFormBehind) {
    const Broken cases[] = {
        {"a control's own error", [](StoredForm& f) { f.controls[3].properties.push_back(P(L"Broken", true)); },
         L"FrmPot.form: line 8: \"Next\" (Counted): the control's settings are broken"},
        {"an unknown kind", [](StoredForm& f) { f.controls[4].kind = L"PngImage2"; }, L"unknown kind \"PngImage2\""},
        {"a text where a number belongs",
         [](StoredForm& f) { f.controls[2].children[1].properties[3].value = std::wstring(L"ten"); },
         L"FrmPot.form: FrmPot.VScroll1, key \"Min\""},
        {"a scale mode that is none", [](StoredForm& f) { f.properties[4].value = int64_t{12}; }, L"ScaleMode 12"},
        {"children of a control that holds none",
         [](StoredForm& f) { f.controls[1].children.push_back(f.controls[0]); }, L"cannot hold controls"},
        {"two controls of one name", [](StoredForm& f) { f.controls[5].name = L"label1"; }, L"a second control"},
        {"a scroll value outside its range",
         [](StoredForm& f) { f.controls[2].children[1].properties[7].value = int64_t{401}; },
         L"FrmPot.form: FrmPot.VScroll1, key \"Value\""},
        {"a picture nothing decodes",
         [](StoredForm& f) { f.controls[2].children[0].properties[0].value = std::vector<uint8_t>(80, 7); },
         L"FrmPot.form: FrmPot.Image1, key \"Picture\""},
        {"a picture box's scale mode that it does not take",
         [](StoredForm& f) { f.controls[2].properties[6].value = int64_t{0}; },
         L"FrmPot.form: FrmPot.Picture1, key \"ScaleMode\""},
        {"the stored form itself", [](StoredForm&) { throw FormFileError(L"FrmPot.form: line 1: unreadable"); },
         L"unreadable"},
        // Wine makes no window with a caption this long; the system's reason is told.
        {"a window the system does not make",
         [](StoredForm& f) { f.properties[0].value = std::wstring(1048576, L'x'); },
         L"FrmPot.form: the system did not make the form's window: "},
    };
    // Counted before the loop, so each case can check that no form window stays behind.
    const int windowsBefore = FormWindows();
    for (const Broken& c : cases) {
        // Each load rebuilds Statement and damages it; the damage itself may throw, as the stored
        // form case does.
        Form form([&] {
            StoredForm f = Statement();
            c.damage(f);
            return f;
        });
        try {
            const bool loaded = form.Load();
            // Reaching this means Load returned instead of throwing; the returned value is printed
            // with the case's name.
            ADD_FAILURE() << c.name << ": loaded " << loaded;
        } catch (const FormFileError& e) {
            EXPECT_NE(e.text().find(c.want), std::wstring::npos) << c.name << ": " << e.what();
            EXPECT_NE(e.text().find(L"FrmPot.form"), std::wstring::npos) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(form.IsLoaded()) << c.name;
        EXPECT_TRUE(form.Controls().empty()) << c.name;
        // It is zero even where the failure comes after Next was made, such as the unknown kind on
        // TimInstall, so every Counted built was destroyed.
        EXPECT_EQ(Counted::alive, 0) << c.name;
        EXPECT_EQ(FormWindows(), windowsBefore) << c.name;
        EXPECT_TRUE(LoadedForms().empty()) << c.name;
        // What did not load cannot be saved: it would lose every control.
        EXPECT_THROW(form.SaveStoredForm(), FormFileError) << c.name;
    }
    // A form that failed can load once the stored form is whole.
    bool broken = true;
    // The factory reads broken on each call, so flipping it between loads changes what the next
    // Load sees.
    Form form([&] {
        StoredForm f = Statement();
        if (broken) f.controls[3].properties.push_back(P(L"Broken", true));
        return f;
    });
    // The Counted error reaches the caller as a std::runtime_error; the same Form then loads all
    // six controls.
    EXPECT_THROW(form.Load(), std::runtime_error);
    broken = false;
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(form.Controls().size(), 6u);
}

TEST_F(FormBuilderTest, ShowingAFormThatCannotLoadShowsNothing) {
    const int windowsBefore = FormWindows();
    // "Nothing" is no registered kind, so the load inside Show throws.
    Form form([] {
        StoredForm f = Statement();
        f.controls[0].kind = L"Nothing";
        return f;
    });
    EXPECT_THROW(form.Show(), FormFileError);
    EXPECT_FALSE(form.IsLoaded());
    EXPECT_EQ(FormWindows(), windowsBefore);
}

// Values that no window, font or control can take refuse the form with the key that holds them.
TEST_F(FormBuilderTest, ValuesNoWindowOrFontCanTakeNameTheirKey) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Replaces the first key that matches without regard to case, or appends a new one; return
    // void(...) leaves the lambda from inside the loop.
    auto set = [](StoredProperties& properties, const std::wstring& key, StoredValue value) {
        for (StoredProperty& p : properties)
            if (_wcsicmp(p.key.c_str(), key.c_str()) == 0) return void(p.value = std::move(value));
        properties.push_back(P(key, std::move(value)));
    };
    struct Case {
        const char* name;
        std::function<void(StoredForm&)> damage;
        std::wstring want;  // owner and key, after the form's file
    };
    // These return references into the form, so set changes Label1's and Shape1's keys in place.
    const auto label = [](StoredForm& f) -> StoredProperties& { return f.controls[0].properties; };
    const auto shape = [](StoredForm& f) -> StoredProperties& { return f.controls[1].properties; };
    const Case cases[] = {
        {"a client width of two billion", [&](StoredForm& f) { set(f.properties, L"ClientWidth", int64_t{2000000000}); },
         L"FrmPot, key \"ClientWidth\""},
        {"a client height below 0", [&](StoredForm& f) { set(f.properties, L"ClientHeight", int64_t{-1}); },
         L"FrmPot, key \"ClientHeight\""},
        {"a form's left at the smallest integer",
         [&](StoredForm& f) {
             set(f.properties, L"StartUpPosition", int64_t{0});
             set(f.properties, L"Left", int64_t{INT32_MIN});
         },
         L"FrmPot, key \"Left\""},
        {"a form's font size that is no number", [&](StoredForm& f) { set(f.properties, L"FontSize", nan); },
         L"FrmPot, key \"FontSize\""},
        {"a form's font size of 0", [&](StoredForm& f) { set(f.properties, L"FontSize", 0.0); },
         L"FrmPot, key \"FontSize\""},
        {"a label's infinite font size", [&](StoredForm& f) { set(label(f), L"FontSize", inf); },
         L"FrmPot.Label1, key \"FontSize\""},
        {"a label's font size past 2^31 pixels", [&](StoredForm& f) { set(label(f), L"FontSize", 1.7e9); },
         L"FrmPot.Label1, key \"FontSize\""},
        {"a label's negative font size", [&](StoredForm& f) { set(label(f), L"FontSize", -3.0); },
         L"FrmPot.Label1, key \"FontSize\""},
        {"a left that is no number", [&](StoredForm& f) { set(label(f), L"Left", nan); }, L"FrmPot.Label1, key \"Left\""},
        {"an infinite top", [&](StoredForm& f) { set(label(f), L"Top", -inf); }, L"FrmPot.Label1, key \"Top\""},
        {"a width of the largest integer", [&](StoredForm& f) { set(shape(f), L"Width", int64_t{INT32_MAX}); },
         L"FrmPot.Shape1, key \"Width\""},
        {"a height that is no number", [&](StoredForm& f) { set(shape(f), L"Height", nan); },
         L"FrmPot.Shape1, key \"Height\""},
        {"a left at the smallest integer", [&](StoredForm& f) { set(shape(f), L"Left", int64_t{INT32_MIN}); },
         L"FrmPot.Shape1, key \"Left\""},
        {"a scroll value outside its range",
         [&](StoredForm& f) { set(f.controls[2].children[1].properties, L"Value", int64_t{401}); },
         L"FrmPot.VScroll1, key \"Value\""},
        {"a scroll step of 0",
         [&](StoredForm& f) { set(f.controls[2].children[1].properties, L"SmallChange", int64_t{0}); },
         L"FrmPot.VScroll1, key \"SmallChange\""},
        {"a picture nothing decodes",
         [&](StoredForm& f) {
             // This case must stay last: the block after the loop reuses it to check that the file
             // name set here is quoted in the error.
             StoredProperty& picture = f.controls[2].children[0].properties[0];
             picture.value = std::vector<uint8_t>(80, 7);
             picture.file = L"Statement.png";
         },
         L"FrmPot.Image1, key \"Picture\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form([&] {
            StoredForm f = Statement();
            c.damage(f);
            return f;
        });
        try {
            form.Load();
            ADD_FAILURE() << "loaded";
        } catch (const FormFileError& e) {
            // Every message starts with the form's file, then owner and key, as in FrmPot.form:
            // FrmPot.Label1, key "Left".
            EXPECT_NE(e.text().find(L"FrmPot.form: " + c.want), std::wstring::npos) << e.what();
        }
        EXPECT_FALSE(form.IsLoaded());
    }
    // The picture's file is named.
    Form form([&] {
        StoredForm f = Statement();
        // std::size(cases) - 1 is the picture case.
        cases[std::size(cases) - 1].damage(f);
        return f;
    });
    try {
        form.Load();
        ADD_FAILURE() << "loaded";
    } catch (const FormFileError& e) {
        EXPECT_NE(e.text().find(L"\"Statement.png\""), std::wstring::npos) << e.what();
    }
}

// The largest values a window and a font take still load.
TEST_F(FormBuilderTest, TheEdgesOfWhatAWindowAndAFontTakeLoad) {
    Form form([] {
        StoredForm f = Statement();
        // 32767 and -32768 are the ends of a signed 16-bit range, which load, while the cases
        // above use values far past them, such as INT32_MAX for a width.
        f.controls[0].properties.push_back(P(L"Width", int64_t{32767}));
        f.controls[0].properties[0].value = int64_t{-32768};  // Left
        f.controls[0].properties[4].value = 2160.0;          // FontSize
        f.controls[1].properties[0].value = int64_t{32767};  // Left
        return f;
    });
    ASSERT_TRUE(form.Load());
    EXPECT_EQ(form.Find<Label>(L"Label1")->Font().size, 2160.0f);
    EXPECT_EQ(form.Find<Shape>(L"Shape1")->Bounds().left, 32767);
    form.Unload();
}

}  // namespace
