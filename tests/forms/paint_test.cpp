#include <gtest/gtest.h>

#include <vector>

#include "engine/cImage32.h"
#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms_test_support.h"

using namespace forms;
using namespace formstest;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override { ParkCursor(); }
};

TEST_F(PaintTest, ControlsArePaintedInStackingOrderOverTheBackColour) {
    Form form(PlainForm(160, 120));
    form.Show();
    auto& a = form.Add<Probe>(L"A");
    a.MovePixels(10, 10, 60, 60);
    a.color = kRed;
    auto& b = form.Add<Probe>(L"B");
    b.MovePixels(40, 40, 60, 60);
    b.color = kGreen;
    auto& c = form.Add<Probe>(L"C");
    c.MovePixels(60, 20, 30, 30);
    c.color = kBlue;

    Capture shot = CaptureClient(form.hwnd());
    EXPECT_EQ(shot.at(5, 5), kWhite);
    EXPECT_EQ(shot.at(20, 20), kRed);
    EXPECT_EQ(shot.at(50, 50), kGreen);   // B over A
    EXPECT_EQ(shot.at(65, 45), kBlue);    // C over A and B
    EXPECT_EQ(shot.at(95, 95), kGreen);
    EXPECT_EQ(shot.at(69, 69), kGreen);
    EXPECT_EQ(shot.at(100, 100), kWhite);  // right and bottom edges are outside

    c.SetVisible(false);
    b.color = kBlue;
    b.Invalidate();
    shot = CaptureClient(form.hwnd());
    EXPECT_EQ(shot.at(65, 45), kBlue);  // now B's
    EXPECT_EQ(shot.at(65, 35), kRed);   // where C was, A shows again
    EXPECT_EQ(shot.at(85, 25), kWhite);

    form.SetBackColor(0x00FF00);  // 0x00BBGGRR: green
    shot = CaptureClient(form.hwnd());
    EXPECT_EQ(shot.at(5, 5), kGreen);
}

TEST_F(PaintTest, ControlsPaintIntoTheBackBufferWithTheirOwnOriginAndClip) {
    Form form(PlainForm(160, 120));
    form.Show();
    auto& a = form.Add<Probe>(L"A");
    a.MovePixels(20, 30, 50, 40);
    auto& distant = form.Add<Probe>(L"Distant");
    distant.MovePixels(100, 0, 20, 20);
    PumpFor(30);
    CaptureClient(form.hwnd());
    ASSERT_FALSE(a.paintDCKinds.empty());
    // Every paint goes to a memory context (the back buffer), never to the window's.
    for (DWORD kind : a.paintDCKinds) EXPECT_EQ(kind, static_cast<DWORD>(OBJ_MEMDC));

    // A damaged part of one control: only it paints, and its clip box is that part in its own coordinates.
    a.Clear();
    distant.Clear();
    a.Invalidate(RECT{5, 6, 15, 16});
    UpdateWindow(form.hwnd());
    ASSERT_EQ(a.clipBoxes.size(), 1u);
    EXPECT_EQ(a.clipBoxes[0].left, 5);
    EXPECT_EQ(a.clipBoxes[0].top, 6);
    EXPECT_EQ(a.clipBoxes[0].right, 15);
    EXPECT_EQ(a.clipBoxes[0].bottom, 16);
    EXPECT_EQ(distant.paints, 0);

    // Damage across a control's edge: the clip is the control's part of it.
    a.Clear();
    RECT damage{0, 0, 30, 35};
    InvalidateRect(form.hwnd(), &damage, FALSE);
    UpdateWindow(form.hwnd());
    ASSERT_EQ(a.clipBoxes.size(), 1u);
    EXPECT_EQ(a.clipBoxes[0].left, 0);
    EXPECT_EQ(a.clipBoxes[0].top, 0);
    EXPECT_EQ(a.clipBoxes[0].right, 10);
    EXPECT_EQ(a.clipBoxes[0].bottom, 5);

    // Refresh paints before it returns.
    a.Clear();
    a.Refresh();
    EXPECT_EQ(a.paints, 1);
}

TEST_F(PaintTest, APictureBoxIsAViewportWithItsOwnControls) {
    Form form(PlainForm(200, 150));
    form.Show();
    auto& under = form.Add<Probe>(L"Under");
    under.MovePixels(0, 0, 200, 150);
    under.color = kRed;
    auto& box = form.Add<PictureBox>(L"Box");
    ASSERT_TRUE(box.SetScaleMode(vbPixels));
    ASSERT_TRUE(box.SetBorderStyle(0));
    box.SetBackColor(0xFFFFFF);
    box.MovePixels(50, 40, 100, 80);
    auto& inner = box.Add<Probe>(L"Inner");
    inner.MovePixels(10, 20, 30, 30);
    inner.color = kBlue;
    inner.Move(-10, 20, 30, 30);  // partly outside the viewport

    Capture shot = CaptureClient(form.hwnd());
    EXPECT_EQ(shot.at(45, 45), kRed);     // the form's control, beside the box
    EXPECT_EQ(shot.at(70, 50), kWhite);   // the box's back colour covers the form's control
    EXPECT_EQ(shot.at(50, 60), kBlue);    // the inner control at its place in the box
    EXPECT_EQ(shot.at(69, 89), kBlue);
    EXPECT_EQ(shot.at(149, 119), kWhite);
    EXPECT_EQ(shot.at(150, 120), kRed);
    for (DWORD kind : inner.paintDCKinds) EXPECT_EQ(kind, static_cast<DWORD>(OBJ_MEMDC));
}

// The rectangle that holds every pixel of a colour other than the background; empty when there is none.
RECT Ink(const Capture& shot, RECT area, COLORREF background) {
    RECT ink{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (shot.at(x, y) != background) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    return ink;
}

std::vector<COLORREF> Pixels(const Capture& shot, RECT area) {
    std::vector<COLORREF> out;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) out.push_back(shot.at(x, y));
    return out;
}

TEST_F(PaintTest, LabelsDrawChineseTextTransparentlyInTheirColourAndAlignment) {
    Form form(PlainForm(300, 120));
    form.Show();
    auto& back = form.Add<Probe>(L"Back");
    back.MovePixels(0, 0, 300, 60);
    back.color = RGB(255, 255, 0);
    const FontSpec yahei{L"微软雅黑", 9.0f};

    auto label = [&](const wchar_t* name, const wchar_t* text, int top) -> Label& {
        auto& l = form.Add<Label>(name);
        l.SetFont(yahei);
        l.SetBackStyle(0);
        l.SetForeColor(0x0000FF);  // red
        l.SetCaption(text);
        l.MovePixels(10, top, 120, 20);
        return l;
    };
    label(L"One", L"安装声明", 5);
    label(L"Two", L"浏览器你", 30);
    Label& right = label(L"Right", L"更换目录", 65);
    ASSERT_TRUE(right.SetAlignment(1));

    Capture shot = CaptureClient(form.hwnd());
    const COLORREF yellow = RGB(255, 255, 0);
    const RECT oneArea{10, 5, 130, 25}, twoArea{10, 30, 130, 50};
    const RECT one = Ink(shot, oneArea, yellow), two = Ink(shot, twoArea, yellow);
    ASSERT_LT(one.left, one.right) << "no glyphs drawn";
    ASSERT_LT(two.left, two.right);
    // Transparent: the control beneath shows between the glyphs; the glyphs are red.
    EXPECT_EQ(shot.at(129, 24), yellow);
    bool red = false;
    for (COLORREF c : Pixels(shot, one)) red |= c == RGB(255, 0, 0);
    EXPECT_TRUE(red);
    // Real glyphs, not one box per character: two different texts give different pictures.
    EXPECT_NE(Pixels(shot, oneArea), Pixels(shot, RECT{10, 30, 130, 50}));
    // Right alignment puts the text against the right edge.
    const RECT r = Ink(shot, RECT{10, 65, 130, 85}, kWhite);
    EXPECT_GE(r.right, 126);
    EXPECT_GT(r.left, 40);
}

TEST_F(PaintTest, AutoSizeFitsTheLabelToItsTextAndUnderlineDrawsALine) {
    Form form(PlainForm(300, 100));
    form.Show();
    auto& l = form.Add<Label>(L"Link");
    l.SetBackStyle(0);
    l.SetForeColor(0x000000);
    l.MovePixels(20, 20, 5, 5);
    l.SetAutoSize(true);
    l.SetCaption(L"更换目录");
    const int width1 = l.ScaleWidth(), height1 = l.ScaleHeight();
    EXPECT_GT(width1, 30);
    EXPECT_GT(height1, 8);
    l.SetCaption(L"更换目录更换目录");
    EXPECT_GT(l.ScaleWidth(), width1 + 20);
    EXPECT_EQ(l.ScaleHeight(), height1);

    FontSpec underlined = l.Font();
    underlined.underline = true;
    l.SetFont(underlined);
    Capture shot = CaptureClient(form.hwnd());
    // An underline is a row of ink across most of the text.
    const RECT b = l.Bounds();
    int longest = 0;
    for (int y = b.top; y < b.bottom; ++y) {
        int run = 0;
        for (int x = b.left; x < b.right; ++x) {
            run = shot.at(x, y) != kWhite ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GT(longest, (b.right - b.left) * 3 / 4);
}

TEST_F(PaintTest, ShapesOutlineAndImagesDrawTheirPicture) {
    Form form(PlainForm(200, 150));
    form.Show();
    auto& under = form.Add<Probe>(L"Under");
    under.MovePixels(0, 0, 200, 150);
    under.color = RGB(0, 0, 0);
    auto& shape = form.Add<Shape>(L"Frame");
    shape.MovePixels(10, 10, 50, 40);
    shape.SetBorderColor(0xC4AE9D);

    // A 20 x 10 picture, as an image file made by the image engine.
    cImage32 source;
    ASSERT_TRUE(source.InitializeDIB(20, 10));
    std::vector<uint8_t> pixels(20 * 10 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 0xFF, pixels[i + 1] = 0x80, pixels[i + 2] = 0x00, pixels[i + 3] = 0xFF;
    ASSERT_TRUE(source.SetDIBbits(pixels));
    std::vector<uint8_t> file;
    ASSERT_TRUE(source.SaveToStream(file));

    auto& image = form.Add<Image>(L"Picture");
    image.MovePixels(100, 60, 5, 5);
    ASSERT_TRUE(image.LoadPicture(file));
    EXPECT_EQ(image.ScaleWidth(), 20);  // an unstretched image takes its picture's size
    EXPECT_EQ(image.ScaleHeight(), 10);
    EXPECT_FALSE(image.LoadPicture({1, 2, 3}));
    EXPECT_EQ(image.Picture(), nullptr);
    ASSERT_TRUE(image.LoadPicture(file));
    image.SetStretch(true);
    image.MovePixels(100, 60, 40, 20);

    Capture shot = CaptureClient(form.hwnd());
    const COLORREF border = RGB(0x9D, 0xAE, 0xC4);
    EXPECT_EQ(shot.at(10, 10), border);
    EXPECT_EQ(shot.at(59, 49), border);
    EXPECT_EQ(shot.at(30, 10), border);
    EXPECT_EQ(shot.at(30, 30), RGB(0, 0, 0));  // inside: what lies beneath
    EXPECT_EQ(shot.at(60, 50), RGB(0, 0, 0));
    // Stretched to the control (the edges blend as the stretch samples them).
    EXPECT_EQ(shot.at(102, 62), RGB(0x00, 0x80, 0xFF));
    EXPECT_EQ(shot.at(137, 77), RGB(0x00, 0x80, 0xFF));
    EXPECT_EQ(shot.at(140, 80), RGB(0, 0, 0));
}

}  // namespace
