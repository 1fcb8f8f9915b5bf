// The standard controls: labels, timers, picture boxes, plain images, shapes, vertical scroll bars, text boxes,
// push buttons and drop-down lists. Events are std::function members, raised on the user-interface thread.
// Stored keys (ReadProperties / WriteProperties) are the property names given with each control; each class reads
// and writes them beside its other members (forms/StandardControls.cpp, forms/WindowControls.cpp).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Container.h"
#include "forms/Control.h"
#include "forms/Drawing.h"

class cImage32;

namespace forms {

// The stored font keys shared by every control with a font: FontName, FontSize, FontBold, FontItalic,
// FontUnderline, FontStrikethru, FontCharset (defaults: the ambient font).
FontSpec ReadFont(PropertyBag& bag, const FontSpec& ambient);
void WriteFont(PropertyBag& bag, const FontSpec& font, const FontSpec& ambient);

// A windowless text. Transparent unless BackStyle is 1; the text wraps at the control's width unless AutoSize
// sizes the control to the text (one line per line break).
class Label : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Label";
    std::wstring_view TypeName() const override { return kTypeName; }

    // Keys: Caption, the font keys, ForeColor, BackColor, BackStyle, Alignment, AutoSize, MousePointer,
    // MouseIcon, Enabled.
    const std::wstring& Caption() const { return caption_; }
    void SetCaption(std::wstring caption);
    const FontSpec& Font() const { return font_; }
    void SetFont(FontSpec font);
    OleColor ForeColor() const { return foreColor_; }
    void SetForeColor(OleColor color);
    OleColor BackColor() const { return backColor_; }
    void SetBackColor(OleColor color);
    // 0 transparent, 1 opaque.
    int BackStyle() const { return backStyle_; }
    bool SetBackStyle(int style);
    // 0 left, 1 right, 2 centre.
    int Alignment() const { return alignment_; }
    bool SetAlignment(int alignment);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    std::function<void()> Click;
    std::function<void()> DblClick;

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    void OnPaint(HDC dc) override;
    void OnClick() override;
    void OnDblClick() override;
    // AutoSize keeps the label at its text's size: a resize ends there, as reading its form again sizes it.
    void OnResize() override;

private:
    void FitToText();
    UINT TextFormat() const;

    std::wstring caption_;
    FontSpec font_;
    UniqueFont hfont_;
    OleColor foreColor_ = kSysButtonText;
    OleColor backColor_ = kSysButtonFace;
    int backStyle_ = 1;
    int alignment_ = 0;
    bool autoSize_ = false;
};

// A timer on its container's window: Tick (the Timer event) every Interval milliseconds while enabled, at run
// time only. Interval 0 stops it. Keys: Interval, Enabled.
class Timer : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Timer";
    std::wstring_view TypeName() const override { return kTypeName; }
    ~Timer() override;

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t milliseconds);
    void SetEnabled(bool enabled) override;

    std::function<void()> Tick;

    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    void OnHitTest(float x, float y, int& hitResult) override {}  // never hit
    void Sited() override { Arm(); }
    void Unsited() override;
    bool OnContainerTimer(UINT_PTR id) override;

private:
    void Arm();
    UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }

    uint32_t interval_ = 0;
    HWND armedOn_ = nullptr;
};

// A child window that is a container of its own: a viewport with its own controls, back buffer and scale mode.
// Keys: BackColor, ScaleMode, BorderStyle (0 none, 1 a single line), MousePointer, MouseIcon, OLEDropMode.
class PictureBox : public WindowedControl, public Container {
public:
    static constexpr std::wstring_view kTypeName = L"PictureBox";
    std::wstring_view TypeName() const override { return kTypeName; }
    PictureBox();
    ~PictureBox() override;

    int BorderStyle() const { return borderStyle_; }
    bool SetBorderStyle(int style);

    bool UserMode() const override;
    Form* OwnerForm() override;

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

    // Both bases name these. The picture box's window shows its own cursor and takes its own drops, so its
    // pointer, icon and drop mode are the container's; its scale size is the container's, in its scale units.
    using Container::MouseIcon;
    using Container::MousePointer;
    using Container::OLEDropMode;
    using Container::ScaleHeight;
    using Container::ScaleWidth;
    using Container::SetMouseIcon;
    using Container::SetMousePointer;
    using Container::SetOLEDropMode;
    using WindowedControl::Refresh;

protected:
    HWND CreateControlWindow(HWND parent, const RECT& bounds) override;
    void Unsited() override;
    void BoundsChanged() override;
    void WindowDestroyed() override;
    std::shared_ptr<Control> SelfReference() override { return weak_from_this().lock(); }

private:
    int borderStyle_ = 1;
};

// A windowless picture: an image file decoded by the program's image engine, drawn at its own size (the control
// takes that size) or stretched to the control. Keys: Picture (the image file), Stretch, MousePointer,
// MouseIcon, Enabled.
class Image : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Image";
    std::wstring_view TypeName() const override { return kTypeName; }
    Image();
    ~Image() override;

    // Decodes an image file; false (and no picture) when nothing decodes it.
    bool LoadPicture(const std::vector<uint8_t>& file);
    void ClearPicture();
    // The picture; nullptr for none.
    const cImage32* Picture() const;
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);

    std::function<void()> Click;

    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    void OnPaint(HDC dc) override;
    void OnClick() override;
    // Without Stretch the image keeps its picture's size: a resize ends there, as reading its form again sizes it.
    void OnResize() override;

private:
    // Without Stretch, the control takes its picture's size.
    void FitToPicture();

    std::unique_ptr<cImage32> picture_;
    std::vector<uint8_t> file_;
    bool stretch_ = false;
};

// A windowless rectangle outline, transparent to the mouse. Keys: BorderColor, BorderWidth, BorderStyle
// (0 transparent, 1 solid).
class Shape : public Control {
public:
    static constexpr std::wstring_view kTypeName = L"Shape";
    std::wstring_view TypeName() const override { return kTypeName; }

    OleColor BorderColor() const { return borderColor_; }
    void SetBorderColor(OleColor color);
    int BorderWidth() const { return borderWidth_; }
    bool SetBorderWidth(int width);
    int BorderStyle() const { return borderStyle_; }
    bool SetBorderStyle(int style);

    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    void OnPaint(HDC dc) override;
    void OnHitTest(float x, float y, int& hitResult) override {}  // the mouse goes through

private:
    OleColor borderColor_ = kSysWindowText;
    int borderWidth_ = 1;
    int borderStyle_ = 1;
};

// A vertical scroll bar (a SCROLLBAR child window). Min is at the top, Max at the bottom; Min may exceed Max.
// An arrow click moves Value by SmallChange and a click on the track by LargeChange, towards the click and
// within the range; each raises Change when Value moved. Dragging the thumb raises Scroll on every move and
// Change when it is released. Keys: Min, Max, SmallChange, LargeChange, Value.
class VScrollBar : public WindowedControl {
public:
    static constexpr std::wstring_view kTypeName = L"VScrollBar";
    std::wstring_view TypeName() const override { return kTypeName; }

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    int SmallChange() const { return smallChange_; }
    int LargeChange() const { return largeChange_; }
    // Min and Max keep Value within the range (moving it raises Change).
    void SetMin(int value);
    void SetMax(int value);
    // False (nothing changes) outside the range; a new value raises Change.
    bool SetValue(int value);
    // False (nothing changes) below 1.
    bool SetSmallChange(int value);
    bool SetLargeChange(int value);

    std::function<void()> Change;
    std::function<void()> Scroll;

    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    HWND CreateControlWindow(HWND parent, const RECT& bounds) override;
    void WindowCreated() override { UpdateWindowRange(); }
    bool OnWindowNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int Range() const;     // |Max - Min|
    int Position() const;  // Value as a distance from Min
    int ValueAt(int position) const;
    void MoveTo(int position, bool change);
    void KeepValueInRange();
    void UpdateWindowRange();
    void SyncWindowPosition();

    int min_ = 0, max_ = 32767, value_ = 0;
    int smallChange_ = 1, largeChange_ = 1;
    bool dragging_ = false;
    int valueBeforeDrag_ = 0;
};

// A control with a window of its own that shows text in a font of its own (text box, push button, drop-down
// list): new, it takes the ambient font; stored, it keeps the font keys. Subclasses read and write their own keys
// after these.
class FontedWindowControl : public WindowedControl {
public:
    const FontSpec& Font() const { return font_; }
    void SetFont(FontSpec font);

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

private:
    FontSpec font_;
};

// A text box (an EDIT child window). Keys: Text, MultiLine, Locked, the font keys.
class TextBox : public FontedWindowControl {
public:
    static constexpr std::wstring_view kTypeName = L"TextBox";
    std::wstring_view TypeName() const override { return kTypeName; }

    std::wstring Text() const;
    void SetText(std::wstring text);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool multiLine);
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    HWND CreateControlWindow(HWND parent, const RECT& bounds) override;

private:
    std::wstring text_;  // until the window exists
    bool multiLine_ = false;
    bool locked_ = false;
};

// A push button (a BUTTON child window). Keys: Caption, the font keys.
class CommandButton : public FontedWindowControl {
public:
    static constexpr std::wstring_view kTypeName = L"CommandButton";
    std::wstring_view TypeName() const override { return kTypeName; }

    const std::wstring& Caption() const { return caption_; }
    void SetCaption(std::wstring caption);

    std::function<void()> Click;

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;

protected:
    HWND CreateControlWindow(HWND parent, const RECT& bounds) override;
    bool OnWindowNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    std::wstring caption_;
};

// A drop-down list (a COMBOBOX child window of the drop-down-list style). Items carry a number each (ItemData).
// Selecting an item, by the user or through SetListIndex, raises Click. Keys: the font keys.
class ComboBox : public FontedWindowControl {
public:
    static constexpr std::wstring_view kTypeName = L"ComboBox";
    std::wstring_view TypeName() const override { return kTypeName; }

    // Inserts an item at index (-1: at the end); false for an index outside 0 to ListCount.
    bool AddItem(std::wstring text, int index = -1);
    void Clear();
    int ListCount() const { return static_cast<int>(items_.size()); }
    // The text of an item; empty outside the list.
    std::wstring List(int index) const;
    // The number an item carries; 0 outside the list. Setting is refused outside the list.
    int32_t ItemData(int index) const;
    bool SetItemData(int index, int32_t data);
    // The selected item, -1 for none. Setting it selects (or, with -1, clears the selection) and raises Click;
    // false outside -1 to ListCount - 1.
    int ListIndex() const { return listIndex_; }
    bool SetListIndex(int index);
    // The selected item's text.
    std::wstring Text() const { return List(listIndex_); }

    std::function<void()> Click;

protected:
    HWND CreateControlWindow(HWND parent, const RECT& bounds) override;
    void WindowCreated() override;
    int WindowHeight(int boundsHeight) const override;
    bool OnWindowNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct Item {
        std::wstring text;
        int32_t data = 0;
    };
    std::vector<Item> items_;
    int listIndex_ = -1;
};

}  // namespace forms
