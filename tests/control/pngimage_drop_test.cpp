// Files dropped on the image control: its OLEDragDrop handler hears the full wide-character names (the drop's own
// list carries them through the system code page), in the container's scale units, and what the handler makes of
// the drop reaches the container.
#include <string>
#include <vector>

#include "pngimage_test_support.h"
#include "support/clipboard_helper.h"

using namespace pngtest;

namespace {

// Names with characters that no ANSI code page holds, and names that every code page holds.
const std::vector<std::wstring> kWideNames = {L"C:\\图片\\标志.png", L"C:\\Bilder\\ℵ Ωmega.gif", L"C:\\plain.bmp"};
const std::vector<std::wstring> kPlainNames = {L"C:\\one\\a.ico", L"D:\\two\\b c.cur"};

// What the handler heard.
struct Heard {
    int calls = 0;
    std::vector<std::wstring> names;
    int32_t effect = 0;
    int16_t button = 0, shift = 0;
    float x = 0, y = 0;
};

class DropTest : public FormTest {
protected:
    // A control at 40, 30 whose handler records the drop and answers with a copy.
    PngImage& Target() {
        PngImage& c = Add(L"Target", {40, 30, 140, 110});
        c.OLEDragDrop = [this](platform::DataObject& data, int32_t& effect, int16_t& button, int16_t& shift, float& x,
                               float& y) {
            ++heard_.calls;
            heard_.names = data.Files();
            heard_.effect = effect;
            heard_.button = button;
            heard_.shift = shift;
            heard_.x = x;
            heard_.y = y;
            effect = forms::vbDropEffectCopy;
        };
        return c;
    }
    Heard heard_;
};

TEST_F(DropTest, TheHandlerHearsTheWideNamesOfTheDroppedFiles) {
    const struct {
        const char* name;
        std::vector<std::pair<UINT, HANDLE>> (*clipboard)();
        std::vector<std::wstring> heard;
    } cases[] = {
        {"wide names", [] { return std::vector<std::pair<UINT, HANDLE>>{{CF_HDROP, testenv::FileList(kWideNames, true)}}; },
         kWideNames},
        {"code page names",
         [] { return std::vector<std::pair<UINT, HANDLE>>{{CF_HDROP, testenv::FileList(kPlainNames, false)}}; },
         kPlainNames},
        {"no file list",
         [] {
             static const wchar_t text[] = L"C:\\only\\text.png";
             return std::vector<std::pair<UINT, HANDLE>>{{CF_UNICODETEXT, testenv::GlobalCopy(text, sizeof(text))}};
         },
         {}},
    };
    PngImage& c = Target();
    testenv::ClipboardTurn turn;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(testenv::SetClipboard(k.clipboard()));
        platform::DataObject drop = testenv::ClipboardDrop();
        heard_ = {};
        int32_t effect = forms::vbDropEffectCopy | forms::vbDropEffectMove;
        Access::Drop(c, drop, effect, 1, 2, 10, 20);
        EXPECT_EQ(heard_.calls, 1);
        EXPECT_EQ(heard_.names, k.heard);
        EXPECT_EQ(drop.Files(), k.heard);  // the container goes on with the same list
        EXPECT_EQ(heard_.effect, forms::vbDropEffectCopy | forms::vbDropEffectMove);
        EXPECT_EQ(effect, forms::vbDropEffectCopy);  // the handler's answer reaches the container
        EXPECT_EQ(heard_.button, 1);
        EXPECT_EQ(heard_.shift, 2);
        EXPECT_EQ(heard_.x, 10.0f);
        EXPECT_EQ(heard_.y, 20.0f);
    }
}

TEST_F(DropTest, TheDropListBeforeTheHandlerLostTheCharactersTheCodePageLacks) {
    // The drop comes with the code page's names; only the control's handler puts the wide ones in.
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "the system code page holds every character";
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kWideNames, true)}}));
    platform::DataObject drop = testenv::ClipboardDrop();
    ASSERT_EQ(drop.Files().size(), kWideNames.size());
    EXPECT_NE(drop.Files()[0], kWideNames[0]);
    EXPECT_EQ(drop.Files()[2], kWideNames[2]);

    PngImage& c = Target();
    int32_t effect = forms::vbDropEffectCopy;
    Access::Drop(c, drop, effect, 1, 0, 0, 0);
    EXPECT_EQ(heard_.names, kWideNames);
}

TEST_F(DropTest, CoordinatesComeInTheContainersScaleUnits) {
    PngImage& c = Target();
    testenv::ClipboardTurn turn;
    ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList(kPlainNames, true)}}));
    const struct {
        int mode;
        float x, y;  // for control pixels 10, 20
    } cases[] = {{forms::vbPixels, 10, 20}, {forms::vbTwips, 150, 300}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        ASSERT_TRUE(form_->SetScaleMode(k.mode));
        c.Refresh();  // reads the container's scale mode again
        platform::DataObject drop = testenv::ClipboardDrop();
        int32_t effect = forms::vbDropEffectCopy;
        heard_ = {};
        Access::Drop(c, drop, effect, 2, 1, 10, 20);
        EXPECT_EQ(heard_.calls, 1);
        EXPECT_FLOAT_EQ(heard_.x, k.x);
        EXPECT_FLOAT_EQ(heard_.y, k.y);
        EXPECT_EQ(heard_.names, kPlainNames);
    }
}

}  // namespace
