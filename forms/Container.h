// Containers: windows that hold controls (forms and picture boxes).
//
// A container keeps its controls in stacking order (bottom first) and
//  - paints: its back colour, then each visible windowless control in order, composed in one back buffer and
//    copied to the screen in one go (no flicker);
//  - routes the mouse: the hit-test query goes to the windowless controls under the point from the top down,
//    the control that answers gets MouseDown / MouseMove / MouseUp, keeps the mouse while a button is held,
//    and gets Click and DblClick; keys go to the focused control; drops (OLE drag and drop) go to the control
//    under the point whose drop mode is manual, or to the container itself;
//  - measures in its scale mode: controls' positions and sizes are in its units;
//  - raises the Timer controls' ticks and leaves every other WM_TIMER of its window to the system, so controls
//    may run window timers on the container window with ids of their own (SetTimer(ContainerHwnd(), id, ms,
//    callback)); an id that is an object's address, or its negation, never collides with another's.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Win32Handles.h"
#include "forms/Control.h"
#include "forms/Drawing.h"
#include "forms/ScaleMode.h"

namespace forms {

struct StoredControl;

class Container {
public:
    virtual ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // The container's window; nullptr while it is not loaded.
    HWND hwnd() const { return hwnd_; }

    // --- Controls, in stacking order (bottom first).
    const std::vector<std::shared_ptr<Control>>& Controls() const { return controls_; }
    // The control of that name (matched without regard to case); nullptr when there is none.
    Control* Find(std::wstring_view name) const;
    template <class T>
    T* Find(std::wstring_view name) const {
        return dynamic_cast<T*>(Find(name));
    }
    // The control of that name and kind that the form's code relies on; throws FormFileError when the stored
    // form has none.
    template <class T>
    T& Get(std::wstring_view name) const {
        T* control = Find<T>(name);
        if (!control) ThrowMissing(name);
        return *control;
    }
    // Places a new control on top of the stacking order and gives it its initial settings (InitProperties).
    // The container must be loaded (a form loads itself first).
    template <class T>
    T& Add(std::wstring name) {
        auto control = std::make_shared<T>();
        T& ref = *control;
        Add(std::move(control), std::move(name));
        return ref;
    }
    Control& Add(std::shared_ptr<Control> control, std::wstring name);
    // Builds controls of a stored form on this container, in order (children go into the control they belong
    // to): each is made by the factory of its kind (forms/ControlFactory.h), placed, given the container's
    // settings and then its own (ReadProperties). Throws FormFileError (unknown kind, wrong value; any other error
    // of a control's reading or first layout becomes one naming the file, the line and the control); the controls
    // placed so far stay.
    void LoadStoredControls(std::vector<StoredControl>& controls, const std::wstring& fileName);
    // Writes the controls' settings back into stored controls (the container's own settings, then each
    // control's WriteProperties); keepDefaults writes values equal to their defaults too.
    void SaveStoredControls(std::vector<StoredControl>& controls, bool keepDefaults = false);

    // --- Coordinates. Scale modes: forms/ScaleMode.h.
    int ScaleMode() const { return scale_.Mode(); }
    bool SetScaleMode(int mode);
    double ScaleLeft() const { return scale_.Left(); }
    double ScaleTop() const { return scale_.Top(); }
    double ScaleWidth() const { return scale_.Width(); }
    double ScaleHeight() const { return scale_.Height(); }
    // Setting any of the four switches to a user scale; a width or height of 0 is refused.
    bool SetScaleLeft(double value);
    bool SetScaleTop(double value);
    bool SetScaleWidth(double value);
    bool SetScaleHeight(double value);
    // All four at once (the Scale method).
    bool SetUserScale(double left, double top, double width, double height);
    // A length from one scale mode to another (0 to 10; vbUser and the container modes mean this container's
    // units; toMode -1 means this container's scale mode). Throws std::invalid_argument for other modes.
    double ScaleX(double value, int fromMode = vbHimetric, int toMode = -1) const;
    double ScaleY(double value, int fromMode = vbHimetric, int toMode = -1) const;
    const ScaleSpace& Scale() const { return scale_; }

    // --- Looks and pointer.
    OleColor BackColor() const { return backColor_; }
    void SetBackColor(OleColor color);
    // The ambient font: new controls take it.
    const FontSpec& Font() const { return font_; }
    void SetFont(FontSpec font) { font_ = std::move(font); }
    // The cursor over the container and over its controls whose pointer is 0. False for a value that is no
    // pointer.
    int MousePointer() const { return mousePointer_; }
    bool SetMousePointer(int pointer);
    IPicture* MouseIcon() const { return mouseIcon_.get(); }
    void SetMouseIcon(win::ComPtr<IPicture> icon);

    // --- Drops on the container itself, where no control under the point takes them (drop mode manual).
    int OLEDropMode() const { return oleDropMode_; }
    bool SetOLEDropMode(int mode);
    std::function<void(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                       float y, int16_t state)>
        OLEDragOver;
    std::function<void(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                       float y)>
        OLEDragDrop;

    // The ambient user mode: true at run time, false in a form designer.
    virtual bool UserMode() const = 0;
    // The form the container belongs to (itself for a form).
    virtual Form* OwnerForm() = 0;

    // Repaints the whole container at once.
    void Refresh();
    // The control that gets keys; nullptr for none.
    Control* FocusedControl() const;

protected:
    Container();

    // The window procedure of every container window; the creation parameter is the Container.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // Registers a window class for containers (once per name).
    static bool RegisterContainerClass(const wchar_t* className);
    // A message of the container's window; derived containers handle theirs and pass the rest on.
    virtual LRESULT WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window was destroyed by the system (its owner or parent went) rather than through the container.
    virtual void WindowDestroyed() {}
    // Keeps the container alive while a message of its window is handled (a picture box is a control).
    virtual std::shared_ptr<Control> SelfReference() { return nullptr; }
    // Paints what lies under the controls (the back colour is already there).
    virtual void PaintBackground(HDC dc, const RECT& clip) {}

    // A form loads itself here; a container that cannot load does nothing.
    virtual void EnsureLoaded() {}
    // After the window exists: client size, drop target.
    void WindowAttached();
    // Takes every control off the container (top first) and lets go of them.
    void ReleaseControls();
    // Detaches and destroys the container's window without any message reaching the container.
    void DestroyContainerWindow();
    // Show/Hide notifications to the controls after the container's visibility changed; shown is the
    // container's own state (false while unloading).
    void UpdateShown(bool shown);
    // Ends mouse capture and drag state.
    void ResetInput();

private:
    [[noreturn]] static void ThrowMissing(std::wstring_view name);
    friend class Control;
    class DropTarget;

    // Placing controls: on the list with their name, then (after their settings) sited and shown.
    void Place(const std::shared_ptr<Control>& control, std::wstring name);
    void Complete(Control& control);
    void UpdateControlShown(Control& control);
    void LoadStoredControl(StoredControl& stored, const std::wstring& fileName);

    // For the controls.
    void InvalidateControl(const Control& control, const RECT* area);
    void ControlMoved(Control& control, const RECT& oldBounds, bool resized);
    void ControlVisibilityChanged(Control& control);
    void ControlEnabledChanged(Control& control);
    void ControlPropertyChanged(Control& control, std::wstring_view property);
    void ControlSetFocus(Control& control);
    void ControlCursorChanged(Control& control);

    // Painting.
    void Paint();
    void Compose(HDC dc, const RECT& clip);
    HDC BackBuffer(int width, int height);

    // Mouse and keys.
    std::shared_ptr<Control> HitTest(POINT p);
    void MouseDown(int16_t button, POINT p, bool doubleClick);
    void MouseMove(WPARAM keys, POINT p);
    void MouseUp(int16_t button, POINT p);
    void Key(UINT msg, WPARAM wParam);
    HCURSOR CursorFor(const Control* control) const;
    bool SetCursorForPoint();
    void UpdateCursorNow();
    bool Owns(const Control& control) const;

    // The mouse buttons (vbLeftButton...) held in a mouse message's or a drag's key state (MK_LBUTTON...).
    static int16_t ButtonsOf(WPARAM keys);

    // Drops (forms/ContainerDrop.cpp): the drop target on the window and the drag's way to the controls.
    void AttachDropTarget();
    void DetachDropTarget();
    std::shared_ptr<Control> DropTargetAt(POINT p);
    void Drag(IDataObject* data, DWORD keys, POINTL screen, DWORD* effect, int phase);

    HWND hwnd_ = nullptr;
    std::vector<std::shared_ptr<Control>> controls_;
    ScaleSpace scale_;
    OleColor backColor_ = kSysButtonFace;
    FontSpec font_;
    int mousePointer_ = 0;
    win::ComPtr<IPicture> mouseIcon_;
    int oleDropMode_ = vbOLEDropNone;
    bool shownState_ = false;

    // The press in progress: the control that has the mouse (none: the container itself).
    bool pressed_ = false;
    std::shared_ptr<Control> captured_;
    int16_t buttonsDown_ = 0;
    int16_t pressButton_ = 0;
    bool doubleClickPress_ = false;
    std::weak_ptr<Control> lastClicked_;
    std::weak_ptr<Control> mouseOver_;
    std::weak_ptr<Control> focus_;

    // The back buffer: a 32-bit section of at least the client size.
    win::UniqueMemoryDC bufferDC_;
    win::UniqueBitmap buffer_;
    HGDIOBJ bufferPrevious_ = nullptr;
    int bufferWidth_ = 0, bufferHeight_ = 0;

    // Drag and drop.
    win::ComPtr<IDropTarget> dropTarget_;
    bool dropRegistered_ = false;
    std::unique_ptr<platform::DataObject> dragData_;
    std::weak_ptr<Control> dragOver_;
    bool dragOverSelf_ = false;
};

}  // namespace forms
