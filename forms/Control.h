// Controls: the base of every control a container holds, windowless or with a window of its own.
//
// A windowless control is a rectangle on its container, painted onto the container's back buffer in stacking
// order. Write one by deriving from Control, naming the kind in TypeName and overriding the notifications it
// needs (OnPaint, OnHitTest, OnMouseDown, ...); events it raises are std::function members:
//
//     class Swatch : public forms::Control {
//     public:
//         static constexpr std::wstring_view kTypeName = L"Swatch";  // the kind stored forms name
//         std::wstring_view TypeName() const override { return kTypeName; }
//         std::function<void()> Click;
//     protected:
//         void OnPaint(HDC dc) override { /* draw from (0, 0) to (ScaleWidth(), ScaleHeight()) */ }
//         void OnClick() override { forms::RaiseEvent(Click); }
//     };
//     auto& swatch = form.Add<Swatch>(L"Swatch1");       // in code, or for stored forms:
//     forms::RegisterControlKind<Swatch>();
//
// A control's own window timers go on its container's window with ids of its own (SetTimer(ContainerHwnd(),
// id, ms, callback)); a callback finds its control through a table, takes KeepAlive() and runs its work
// through forms::Guarded. A windowed control derives from WindowedControl and makes its window in
// CreateControlWindow; the system routes the mouse to that window.
#pragma once
#include <windows.h>
#include <ocidl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/Win32Handles.h"
#include "forms/Drawing.h"

namespace platform {
class DataObject;
}

namespace forms {

class Container;
class Form;
class PropertyBag;

// Mouse buttons and shift keys as events pass them (bit sets).
enum MouseButtonConstants : int16_t { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum ShiftConstants : int16_t { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
// Answers to the hit-test query, weakest first.
enum HitResultConstants : int {
    vbHitResultOutside = 0,
    vbHitResultTransparent = 1,
    vbHitResultClose = 2,
    vbHitResultHit = 3,
};
// Drop modes, drag-over states and drop effects.
enum OLEDropConstants : int16_t { vbOLEDropNone = 0, vbOLEDropManual = 1 };
enum DragOverConstants : int16_t { vbEnter = 0, vbLeave = 1, vbOver = 2 };
enum OLEDropEffectConstants : int32_t {
    vbDropEffectNone = 0,
    vbDropEffectCopy = 1,
    vbDropEffectMove = 2,
    vbDropEffectScroll = INT32_MIN,
};

// Raises an event (a std::function member): calls a copy of the handler, so that the handler may replace or
// clear the member while it runs.
template <class Event, class... Args>
void RaiseEvent(const Event& event, Args&&... args) {
    if (!event) return;
    Event handler = event;
    handler(std::forward<Args>(args)...);
}

class Control : public std::enable_shared_from_this<Control> {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The kind of control, as a stored form and a container's enumeration name it ("Label", "PngImage").
    virtual std::wstring_view TypeName() const = 0;
    // The name that the container knows the control by.
    const std::wstring& Name() const { return name_; }

    // --- Settings the container keeps for every control.

    // Position and size in the container's scale units. Changing the size raises OnResize before it returns;
    // a place or size that no window takes (OutsideWindowRange: a negative size among them) is refused, and so is
    // a size the control does not take (TakesSize).
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetLeft(double value);
    void SetTop(double value);
    void SetWidth(double value);
    void SetHeight(double value);
    void Move(double left, double top, double width, double height);
    // The same in the container's client pixels. Bounds is the rectangle the control occupies (edges rounded).
    const RECT& Bounds() const { return bounds_; }
    void MovePixels(double left, double top, double width, double height);
    void ResizePixels(double width, double height) { MovePixels(left_, top_, width, height); }
    // The control's inner size in pixels (its own scale).
    int ScaleWidth() const { return bounds_.right - bounds_.left; }
    int ScaleHeight() const { return bounds_.bottom - bounds_.top; }

    // Visible takes effect at run time: in a form designer every control is shown.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // A disabled control gets no mouse or key events. Controls with an Enabled property of their own override
    // SetEnabled and call this one.
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    const std::wstring& Tag() const { return tag_; }
    void SetTag(std::wstring tag) { tag_ = std::move(tag); }
    // The cursor while the mouse is over the control (see forms/Drawing.h); 0 shows the container's pointer.
    // False (nothing changes) for a value that is no pointer.
    int MousePointer() const { return mousePointer_; }
    bool SetMousePointer(int pointer);
    // The cursor of pointer 99: a picture object holding an icon or a cursor.
    IPicture* MouseIcon() const { return mouseIcon_.get(); }
    void SetMouseIcon(win::ComPtr<IPicture> icon);
    // 1 (manual): the control receives OnOLEDragOver / OnOLEDragDrop. False for values other than 0 and 1.
    int OLEDropMode() const { return oleDropMode_; }
    bool SetOLEDropMode(int mode);

    // --- Services of the container.

    // The container (a form or a picture box); none once its form is unloaded.
    Container* Parent() const { return parent_; }
    // The container's window, the owner of the control's window timers; nullptr when there is none.
    HWND ContainerHwnd() const;
    // The container's scale mode; vbContainerPosition (9) when the control has no container.
    int ContainerScaleMode() const;
    // The ambient user mode of the control's form: true at run time, false in a form designer.
    bool UserMode() const;
    // Tells the form that the control's property of that name changed (a designer marks the form changed).
    void PropertyChanged(std::wstring_view property);
    // Repaints the control (or a part of it, in control pixels) when the container next paints; Refresh paints
    // at once.
    void Invalidate();
    void Invalidate(const RECT& area);
    void Refresh();
    // Between OnShow and OnHide: the control is displayed (visible, or on a form in a designer) on a shown
    // container.
    bool IsShown() const { return shown_; }
    // Keys go to the control that has the focus on its container.
    void SetFocus();
    bool HasFocus() const;
    // A reference that keeps the control alive while its own code runs on after an event handler may have
    // unloaded its form (timer callbacks take one first).
    std::shared_ptr<Control> KeepAlive() { return shared_from_this(); }

    // --- Stored settings. The container's own settings (position, size, Visible, Enabled, Tag) are read before
    // ReadProperties and written by the container; a control reads and writes the rest.

    // A control newly placed on a container (not read from a stored form).
    virtual void InitProperties() {}
    // A control of a stored form: its stored settings. May throw (forms::FormFileError; other errors reach the
    // caller as one naming the file and the control): the form then fails to load as a whole.
    virtual void ReadProperties(PropertyBag& bag) {}
    virtual void WriteProperties(PropertyBag& bag) {}

protected:
    Control() = default;

    // --- Notifications from the container. Coordinates are control pixels.

    // The hit-test query: asked for a point inside the control's rectangle, topmost control first; hitResult
    // comes in as vbHitResultOutside. The first control answering vbHitResultHit gets the mouse; when none
    // does, the first with the highest other answer. The default answers vbHitResultHit.
    virtual void OnHitTest(float x, float y, int& hitResult);
    // Paints the control. The device context's origin is the control's top-left corner and its clip is the
    // control's rectangle within the damaged area (GetClipBox gives control coordinates).
    virtual void OnPaint(HDC dc) {}
    virtual void OnResize() {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    // Mouse events. The control that gets a button press keeps getting the mouse until every button is up.
    // button is the button pressed or released (for moves: the buttons held).
    virtual void OnMouseDown(int16_t button, int16_t shift, float x, float y) {}
    virtual void OnMouseMove(int16_t button, int16_t shift, float x, float y) {}
    virtual void OnMouseUp(int16_t button, int16_t shift, float x, float y) {}
    // After OnMouseUp of the button that began the press, when it is released over the control.
    virtual void OnClick() {}
    // In place of the second OnMouseDown of a left double click on the same control (no OnClick follows its
    // OnMouseUp).
    virtual void OnDblClick() {}
    // Keys, for the focused control. keyAscii is the UTF-16 code unit of the character. A handler may change
    // the arguments.
    virtual void OnKeyDown(int16_t& keyCode, int16_t shift) {}
    virtual void OnKeyPress(int16_t& keyAscii) {}
    virtual void OnKeyUp(int16_t& keyCode, int16_t shift) {}
    // Drag and drop (drop mode manual). effect comes in as the effects the source allows (vbDropEffect...)
    // and goes out as the one the control accepts; state is vbEnter, vbOver or vbLeave.
    virtual void OnOLEDragOver(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                               float y, int16_t state) {}
    virtual void OnOLEDragDrop(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                               float y) {}
    // Whether a press gives the control the focus.
    virtual bool CanGetFocus() const { return false; }
    // Whether the control takes this inner size in pixels (a stored form's size is judged by the control's
    // reading instead).
    virtual bool TakesSize(int width, int height) const { return true; }

    // --- For controls with windows and for the standard controls.

    // The control's own window; nullptr for a windowless control.
    virtual HWND Window() const { return nullptr; }
    // The control was placed on a loaded container (after its settings were given) / is taken off it.
    virtual void Sited() {}
    virtual void Unsited() {}
    // The position, the visibility or the enabled state changed (windowed controls follow with their windows).
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    // A message that the control's window sent its container (WM_COMMAND, WM_VSCROLL, WM_CTLCOLOR...): true
    // when handled, with the result.
    virtual bool OnWindowNotification(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) { return false; }
    // A WM_TIMER of the container window without a callback: true when the timer id is the control's.
    virtual bool OnContainerTimer(UINT_PTR id) { return false; }
    // The container's ambient font (the form's font).
    FontSpec AmbientFont() const;
    // The control is drawn: it is visible, or its form is in a designer.
    bool Displayed() const { return visible_ || !UserMode(); }

private:
    friend class Container;
    void UpdateBounds(double left, double top, double width, double height);
    // A position or size in pixels as the control's edges take it.
    static LONG PixelEdge(double value);

    Container* parent_ = nullptr;
    std::wstring name_;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // container pixels
    RECT bounds_{};
    bool visible_ = true;
    bool enabled_ = true;
    bool shown_ = false;
    std::wstring tag_;
    int mousePointer_ = 0;
    win::ComPtr<IPicture> mouseIcon_;
    int oleDropMode_ = vbOLEDropNone;
};

// A control that is a child window of its container (scroll bar, button, list, text box, picture box).
class WindowedControl : public Control {
public:
    ~WindowedControl() override;
    HWND Window() const override { return hwnd_; }

protected:
    // Makes the control's window, a hidden child of parent at bounds (container pixels).
    virtual HWND CreateControlWindow(HWND parent, const RECT& bounds) = 0;
    // The window exists: give it the settings kept so far.
    virtual void WindowCreated() {}
    // The height the window is given for a height in the control's bounds (a drop-down list adds its list).
    virtual int WindowHeight(int boundsHeight) const { return boundsHeight; }
    // Sets the window's font and keeps the font alive as long as the window uses it.
    void ApplyFont(const FontSpec& font);
    // Makes the window again (for a setting that a window keeps from its creation).
    void RecreateWindow();

    void Sited() override;
    void Unsited() override;
    void BoundsChanged() override;
    void VisibleChanged() override;
    void EnabledChanged() override;

private:
    void DestroyControlWindow();

    HWND hwnd_ = nullptr;
    UniqueFont font_;
};

}  // namespace forms
