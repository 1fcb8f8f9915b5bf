// The standard controls with windows of their own: PictureBox, VScrollBar, TextBox, CommandButton, ComboBox, each
// with the reading and writing of its stored keys.
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "forms/Form.h"
#include "forms/StandardControls.h"
#include "forms/StoredForm.h"

namespace forms {

namespace {

// The window class of picture boxes, which RegisterContainerClass must register before
// CreateControlWindow makes a window of it.
constexpr wchar_t kPictureBoxClass[] = L"QuorvelPictureBox";
// Scroll bar values are 16-bit, as in the forms the program comes from.
constexpr int kScrollMin = -32768, kScrollMax = 32767;

// Every child gets WS_CHILD and WS_CLIPSIBLINGS on top of the given style, and the rectangle
// becomes a position and a size: {10, 20, 110, 70} gives a 100 by 50 window at (10, 20). param
// reaches the window as its creation parameter.
HWND MakeChild(const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, HWND parent,
               const RECT& r, void* param = nullptr) {
    return CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), param);
}

}  // namespace

// --- PictureBox.

PictureBox::PictureBox() { SetScaleMode(vbTwips); }

// Child controls are released before the container window goes, which is the same order that
// Unsited and WindowDestroyed keep.
PictureBox::~PictureBox() {
    ReleaseControls();
    DestroyContainerWindow();
}

// Only 0 (no border) and 1 (WS_BORDER) are accepted. The value is stored even when there is no
// window, so CreateControlWindow uses it later. With a window, the style bit is flipped and
// SWP_FRAMECHANGED makes the system work out the frame again.
bool PictureBox::SetBorderStyle(int style) {
    if (style != 0 && style != 1) return false;
    borderStyle_ = style;
    if (HWND h = Window()) {
        LONG_PTR s = GetWindowLongPtrW(h, GWL_STYLE);
        s = style ? (s | WS_BORDER) : (s & ~static_cast<LONG_PTR>(WS_BORDER));
        SetWindowLongPtrW(h, GWL_STYLE, s);
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    return true;
}

// A picture box without a parent counts as being in user mode and has no owner form; with a
// parent, both answers come from the parent chain.
bool PictureBox::UserMode() const { return Parent() ? Parent()->UserMode() : true; }

Form* PictureBox::OwnerForm() { return Parent() ? Parent()->OwnerForm() : nullptr; }

void PictureBox::InitProperties() { SetFont(AmbientFont()); }

// A ScaleMode that is not a container mode, or that is vbUser, is passed to bag.Refuse with a
// reason before it is set.
void PictureBox::ReadProperties(PropertyBag& bag) {
    SetFont(ReadFont(bag, AmbientFont()));
    SetBackColor(bag.ReadColor(L"BackColor", kSysButtonFace));
    const int mode = bag.ReadInt16(L"ScaleMode", vbTwips);
    if (!IsContainerScaleMode(mode) || mode == vbUser)
        bag.Refuse(L"ScaleMode", L"scale mode " + std::to_wstring(mode) + L" is not supported here");
    SetScaleMode(mode);
    SetBorderStyle(bag.ReadInt16(L"BorderStyle", 1));
    SetMousePointer(bag.ReadInt16(L"MousePointer", vbDefault));
    SetMouseIcon(bag.ReadPicture(L"MouseIcon"));
    SetOLEDropMode(bag.ReadInt16(L"OLEDropMode", vbOLEDropNone));
}

// Each key is written with the same default that ReadProperties reads it with.
void PictureBox::WriteProperties(PropertyBag& bag) {
    WriteFont(bag, Font(), AmbientFont());
    bag.WriteColor(L"BackColor", BackColor(), kSysButtonFace);
    bag.WriteInt16(L"ScaleMode", static_cast<int16_t>(ScaleMode()), vbTwips);
    bag.WriteInt16(L"BorderStyle", static_cast<int16_t>(borderStyle_), 1);
    bag.WriteInt16(L"MousePointer", static_cast<int16_t>(MousePointer()), vbDefault);
    bag.WritePicture(L"MouseIcon", MouseIcon());
    bag.WriteInt16(L"OLEDropMode", static_cast<int16_t>(OLEDropMode()), vbOLEDropNone);
}

// The creation parameter is the address of the Container part of this object, which under multiple
// inheritance need not equal this. WindowAttached runs only once the window exists.
HWND PictureBox::CreateControlWindow(HWND parent, const RECT& bounds) {
    if (!RegisterContainerClass(kPictureBoxClass)) return nullptr;
    HWND h = MakeChild(kPictureBoxClass, L"", WS_CLIPCHILDREN | (borderStyle_ ? WS_BORDER : 0), 0, parent, bounds,
                       static_cast<Container*>(this));
    if (h) WindowAttached();
    return h;
}

void PictureBox::Unsited() {
    ReleaseControls();
    DestroyContainerWindow();
    WindowedControl::Unsited();
}

void PictureBox::BoundsChanged() { WindowedControl::BoundsChanged(); }

void PictureBox::WindowDestroyed() {
    ReleaseControls();
    DestroyContainerWindow();
}

// --- VScrollBar.

void VScrollBar::ReadProperties(PropertyBag& bag) {
    // The stored values as they are, without the events that setting them raises.
    min_ = bag.ReadInt32(L"Min", 0, -32768, 32767);
    // Value's bounds depend on Min and Max, so those two are read first. Max may lie below Min,
    // which is why Value's range is taken with min and max.
    max_ = bag.ReadInt32(L"Max", 32767, -32768, 32767);
    smallChange_ = bag.ReadInt32(L"SmallChange", 1, 1, 32767);
    largeChange_ = bag.ReadInt32(L"LargeChange", 1, 1, 32767);
    value_ = bag.ReadInt32(L"Value", 0, std::min(min_, max_), std::max(min_, max_));
}

void VScrollBar::WriteProperties(PropertyBag& bag) {
    bag.WriteInt32(L"Min", min_, 0);
    bag.WriteInt32(L"Max", max_, 32767);
    bag.WriteInt32(L"SmallChange", smallChange_, 1);
    bag.WriteInt32(L"LargeChange", largeChange_, 1);
    bag.WriteInt32(L"Value", value_, 0);
}

// Range and Position are distances, so they also hold for a reversed bar: Min 10, Max 0 and Value
// 7 give Range 10 and Position 3.
int VScrollBar::Range() const { return std::abs(max_ - min_); }
int VScrollBar::Position() const { return std::abs(value_ - min_); }
// Turns a position back into a value, counting down from Min when Max lies below it; with Min 10
// and Max 0, ValueAt(3) is 7.
int VScrollBar::ValueAt(int position) const { return max_ >= min_ ? min_ + position : min_ - position; }

// A bound outside the 16-bit range is ignored without notice. A bound that is accepted pulls Value
// into the new range.
void VScrollBar::SetMin(int value) {
    if (value < kScrollMin || value > kScrollMax) return;
    min_ = value;
    KeepValueInRange();
}

void VScrollBar::SetMax(int value) {
    if (value < kScrollMin || value > kScrollMax) return;
    max_ = value;
    KeepValueInRange();
}

// Value is clamped to the new bounds and the window gets its new range. MoveTo then stores the
// clamped value and raises Change when the clamp moved it.
void VScrollBar::KeepValueInRange() {
    const int value = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    UpdateWindowRange();
    MoveTo(std::abs(value - min_), true);
}

// A value outside the range is refused. MoveTo raises Change only when the value differs from the
// current one.
bool VScrollBar::SetValue(int value) {
    if (value < std::min(min_, max_) || value > std::max(min_, max_)) return false;
    MoveTo(std::abs(value - min_), true);
    return true;
}

// Both step sizes must lie within 1 to 32767; a refused value keeps the old one.
bool VScrollBar::SetSmallChange(int value) {
    if (value < 1 || value > kScrollMax) return false;
    smallChange_ = value;
    return true;
}

bool VScrollBar::SetLargeChange(int value) {
    if (value < 1 || value > kScrollMax) return false;
    largeChange_ = value;
    return true;
}

// Every value change except thumb tracking comes through here. The position is clamped to
// 0..Range, turned into a value and shown in the window. Change is raised when change is set and
// the value actually differs.
void VScrollBar::MoveTo(int position, bool change) {
    if (position < 0) position = 0;
    if (position > Range()) position = Range();
    const int value = ValueAt(position);
    const bool moved = value != value_;
    value_ = value;
    SyncWindowPosition();
    if (moved && change) RaiseEvent(Change);
}

HWND VScrollBar::CreateControlWindow(HWND parent, const RECT& bounds) {
    return MakeChild(L"SCROLLBAR", L"", SBS_VERT, 0, parent, bounds);
}

// The window always works in positions 0..Range rather than in Min..Max, so a reversed bar needs
// no special case in the window. Without a window, nothing is sent.
void VScrollBar::UpdateWindowRange() {
    if (!Window()) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = Range();
    si.nPage = 0;
    si.nPos = Position();
    SetScrollInfo(Window(), SB_CTL, &si, TRUE);
}

// Only the thumb position is sent; the range stays as UpdateWindowRange left it.
void VScrollBar::SyncWindowPosition() {
    if (!Window()) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    si.nPos = Position();
    SetScrollInfo(Window(), SB_CTL, &si, TRUE);
}

// Every WM_VSCROLL is reported as handled, with result 0, whatever its code.
bool VScrollBar::OnWindowNotification(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    if (msg != WM_VSCROLL) return false;
    result = 0;
    const int position = Position();
    // Reads the thumb's position from the window, in the window's 0..Range positions.
    auto trackPosition = [this] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(Window(), SB_CTL, &si);
        return si.nTrackPos;
    };
    switch (LOWORD(wParam)) {
    case SB_LINEDOWN: MoveTo(position + smallChange_, true); break;
    case SB_LINEUP: MoveTo(position - smallChange_, true); break;
    case SB_PAGEDOWN: MoveTo(position + largeChange_, true); break;
    case SB_PAGEUP: MoveTo(position - largeChange_, true); break;
    case SB_TOP: MoveTo(0, true); break;
    case SB_BOTTOM: MoveTo(Range(), true); break;
    // During a drag, value_ follows the thumb and Scroll is raised, but Change is not.
    // valueBeforeDrag_ keeps the value from the drag's first message so that Change can be judged
    // once, at the end.
    case SB_THUMBTRACK: {
        if (!dragging_) {
            dragging_ = true;
            valueBeforeDrag_ = value_;
        }
        int p = trackPosition();
        p = p < 0 ? 0 : p > Range() ? Range() : p;
        const int value = ValueAt(p);
        if (value != value_) {
            value_ = value;
            RaiseEvent(Scroll);
        }
        break;
    }
    case SB_THUMBPOSITION: {
        // Change is judged against the value from before the drag, so a drag that ends where it
        // started raises none, even though Scroll was raised along the way.
        const int before = dragging_ ? valueBeforeDrag_ : value_;
        dragging_ = false;
        int p = trackPosition();
        p = p < 0 ? 0 : p > Range() ? Range() : p;
        value_ = ValueAt(p);
        SyncWindowPosition();
        if (value_ != before) RaiseEvent(Change);
        break;
    }
    // After an SB_THUMBPOSITION, dragging_ is already false, so this does nothing.
    case SB_ENDSCROLL:
        if (dragging_) {  // released without a final position: keep where the thumb was taken
            dragging_ = false;
            SyncWindowPosition();
            if (value_ != valueBeforeDrag_) RaiseEvent(Change);
        }
        break;
    default: break;
    }
    return true;
}

// --- The controls with a font of their own.

void FontedWindowControl::InitProperties() { SetFont(AmbientFont()); }

// The ambient font is the default both when reading and when writing.
void FontedWindowControl::ReadProperties(PropertyBag& bag) { SetFont(ReadFont(bag, AmbientFont())); }

void FontedWindowControl::WriteProperties(PropertyBag& bag) { WriteFont(bag, font_, AmbientFont()); }

void FontedWindowControl::SetFont(FontSpec font) {
    font_ = std::move(font);
    ApplyFont(font_);
}

// --- TextBox.

void TextBox::InitProperties() {
    // A new text box shows its own name as its text.
    FontedWindowControl::InitProperties();
    SetText(Name());
}

// Text is set before MultiLine, so when a MultiLine change recreates the window, the text just
// read goes into the new window.
void TextBox::ReadProperties(PropertyBag& bag) {
    FontedWindowControl::ReadProperties(bag);
    SetText(bag.ReadText(L"Text", L""));
    SetMultiLine(bag.ReadBool(L"MultiLine", false));
    SetLocked(bag.ReadBool(L"Locked", false));
}

void TextBox::WriteProperties(PropertyBag& bag) {
    FontedWindowControl::WriteProperties(bag);
    bag.WriteText(L"Text", Text(), L"");
    bag.WriteBool(L"MultiLine", multiLine_, false);
    bag.WriteBool(L"Locked", locked_, false);
}

// With a window, the live text is read, because edits happen there; text_ holds only the text from
// before the window or from the last SetText. The buffer has room for the terminator and is cut to
// the count copied, so an empty box gives an empty string.
std::wstring TextBox::Text() const {
    HWND h = Window();
    if (!h) return text_;
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    return text;
}

void TextBox::SetText(std::wstring text) {
    text_ = std::move(text);
    if (HWND h = Window()) SetWindowTextW(h, text_.c_str());
}

// An unchanged value returns at once, so the window is not recreated. Otherwise the window's
// current text is saved into text_ first, and CreateControlWindow puts it into the new window.
void TextBox::SetMultiLine(bool multiLine) {
    if (multiLine_ == multiLine) return;
    text_ = Text();
    multiLine_ = multiLine;
    RecreateWindow();  // a window keeps the style it was made with
}

// A live window is changed with EM_SETREADONLY; later windows get ES_READONLY from
// CreateControlWindow.
void TextBox::SetLocked(bool locked) {
    locked_ = locked;
    if (HWND h = Window()) SendMessageW(h, EM_SETREADONLY, locked, 0);
}

// ES_AUTOHSCROLL is always set. A multi-line box adds vertical scrolling and takes Enter as a new
// line.
HWND TextBox::CreateControlWindow(HWND parent, const RECT& bounds) {
    DWORD style = ES_AUTOHSCROLL | WS_TABSTOP;
    if (multiLine_) style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (locked_) style |= ES_READONLY;
    HWND h = MakeChild(L"EDIT", L"", style, WS_EX_CLIENTEDGE, parent, bounds);
    if (h) SetWindowTextW(h, text_.c_str());
    return h;
}

// --- CommandButton.

void CommandButton::InitProperties() {
    // A new button's caption starts as the control's name.
    FontedWindowControl::InitProperties();
    SetCaption(Name());
}

void CommandButton::ReadProperties(PropertyBag& bag) {
    FontedWindowControl::ReadProperties(bag);
    SetCaption(bag.ReadText(L"Caption", L""));
}

void CommandButton::WriteProperties(PropertyBag& bag) {
    FontedWindowControl::WriteProperties(bag);
    bag.WriteText(L"Caption", caption_, L"");
}

void CommandButton::SetCaption(std::wstring caption) {
    caption_ = std::move(caption);
    if (HWND h = Window()) SetWindowTextW(h, caption_.c_str());
}

// The caption goes in when the window is made; after that, SetCaption updates the live window.
HWND CommandButton::CreateControlWindow(HWND parent, const RECT& bounds) {
    return MakeChild(L"BUTTON", caption_, BS_PUSHBUTTON | WS_TABSTOP, 0, parent, bounds);
}

bool CommandButton::OnWindowNotification(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    // Only BN_CLICKED is handled here; any other command returns false.
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
    result = 0;
    RaiseEvent(Click);
    return true;
}

// --- ComboBox.

bool ComboBox::AddItem(std::wstring text, int index) {
    // -1 appends. Valid indexes run from 0 to ListCount, so an index equal to ListCount also
    // appends.
    if (index == -1) index = ListCount();
    if (index < 0 || index > ListCount()) return false;
    // The window gets the string before text is moved into items_, while text still holds it.
    if (HWND h = Window()) SendMessageW(h, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    items_.insert(items_.begin() + index, Item{std::move(text), 0});
    // An insertion at or before the selection shifts the selection along, so the same item stays
    // selected: with item 1 selected, inserting at 0 or at 1 makes it 2. No selection (-1) stays
    // -1.
    if (listIndex_ >= index) ++listIndex_;
    if (HWND h = Window()) SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(listIndex_), 0);
    return true;
}

void ComboBox::Clear() {
    items_.clear();
    listIndex_ = -1;
    if (HWND h = Window()) SendMessageW(h, CB_RESETCONTENT, 0, 0);
}

// An index out of range gives an empty string here and 0 from ItemData, rather than failing.
std::wstring ComboBox::List(int index) const {
    return index >= 0 && index < ListCount() ? items_[static_cast<size_t>(index)].text : std::wstring();
}

int32_t ComboBox::ItemData(int index) const {
    return index >= 0 && index < ListCount() ? items_[static_cast<size_t>(index)].data : 0;
}

bool ComboBox::SetItemData(int index, int32_t data) {
    if (index < 0 || index >= ListCount()) return false;
    items_[static_cast<size_t>(index)].data = data;
    return true;
}

// -1 clears the selection. The window is told even when the index is unchanged, but Click is
// raised only on a change; AddItem, Clear and WindowCreated raise none.
bool ComboBox::SetListIndex(int index) {
    if (index < -1 || index >= ListCount()) return false;
    if (HWND h = Window()) SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index == listIndex_) return true;
    listIndex_ = index;
    RaiseEvent(Click);
    return true;
}

HWND ComboBox::CreateControlWindow(HWND parent, const RECT& bounds) {
    return MakeChild(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, parent, bounds);
}

// Items added before the window existed are copied in, in order, and then the stored selection is
// set again; -1 leaves no item selected.
void ComboBox::WindowCreated() {
    for (const Item& item : items_)
        SendMessageW(Window(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    SendMessageW(Window(), CB_SETCURSEL, static_cast<WPARAM>(listIndex_), 0);
}

// For example, a bounds height of 25 gives a window height of 225.
int ComboBox::WindowHeight(int boundsHeight) const {
    // The window's height includes its dropped list: room for eight items.
    return boundsHeight * 9;
}

bool ComboBox::OnWindowNotification(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    if (msg != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return false;
    result = 0;
    // CB_GETCURSEL gives -1 when nothing is selected. An index that items_ does not hold is
    // ignored, and Click is raised only when the selection moved.
    const int index = static_cast<int>(SendMessageW(Window(), CB_GETCURSEL, 0, 0));
    if (index != listIndex_ && index >= -1 && index < ListCount()) {
        listIndex_ = index;
        RaiseEvent(Click);
    }
    return true;
}

}  // namespace forms
