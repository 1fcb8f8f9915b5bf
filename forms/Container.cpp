/*
 * Implements a container window that hosts controls: windowless ones it draws, hit-tests and feeds
 * mouse and key input to itself, and windowed ones whose child notifications it forwards. A
 * Container is tied to its window through GWLP_USERDATA, set at WM_NCCREATE and cleared on
 * destruction. Each message runs through Guarded so exceptions reach the message loop. Controls
 * are held as shared pointers in list order, with later entries drawn above earlier ones; a
 * control belongs to a container only while its parent_ points there. Loops over controls work on
 * a copy and re-check Owns, because event handlers may add or remove controls mid-loop.
 */
#include "forms/Container.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "base/ScopeExit.h"
#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/StoredForm.h"
#include "platform/DataObject.h"

namespace forms {

namespace {

bool SameName(std::wstring_view a, std::wstring_view b) {
    // The final TRUE makes the comparison ordinal and case-insensitive.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

int16_t ShiftState() {
    int16_t shift = 0;
    // GetKeyState sets the high bit, making the value negative, while the key is down.
    if (GetKeyState(VK_SHIFT) < 0) shift |= vbShiftMask;
    if (GetKeyState(VK_CONTROL) < 0) shift |= vbCtrlMask;
    if (GetKeyState(VK_MENU) < 0) shift |= vbAltMask;
    return shift;
}

// The signed macros keep negative coordinates, which arrive while the container holds the capture
// and the mouse is left of or above it.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// --- The container.

Container::Container() = default;

Container::~Container() {
    // A derived container has already taken its controls off and destroyed its window; this is the last guard.
    ReleaseControls();
    DestroyContainerWindow();
}

Control* Container::Find(std::wstring_view name) const {
    // When several controls share a name, the first one added wins. The result is nullptr when
    // none match.
    for (const auto& c : controls_)
        if (SameName(c->Name(), name)) return c.get();
    return nullptr;
}

void Container::ThrowMissing(std::wstring_view name) {
    throw FormFileError(L"the control " + std::wstring(name) + L" is missing or of another kind");
}

Control& Container::Add(std::shared_ptr<Control> control, std::wstring name) {
    if (!control) throw std::invalid_argument("no control to add");
    // The window must exist before placing, because Complete invalidates and shows the control
    // against it.
    EnsureLoaded();
    if (!hwnd_) throw std::logic_error("the container is not loaded");
    // Place runs before InitProperties so the control already sees its parent and name. Place
    // throws before touching the list if the control sits on another container.
    Place(control, std::move(name));
    try {
        control->InitProperties();
        Complete(*control);
    } catch (...) {
        // A control that failed to start is taken off again.
        std::erase(controls_, control);
        control->shown_ = false;
        control->Unsited();
        control->parent_ = nullptr;
        throw;
    }
    return *control;
}

void Container::Place(const std::shared_ptr<Control>& control, std::wstring name) {
    if (control->parent_) throw std::logic_error("the control is already on a container");
    control->parent_ = this;
    control->name_ = std::move(name);
    controls_.push_back(control);
}

void Container::Complete(Control& control) {
    // The order is siting first, then the first resize, then the repaint of its area, and finally
    // the shown state, which may fire OnShow.
    control.Sited();
    control.OnResize();
    InvalidateControl(control, nullptr);
    UpdateControlShown(control);
}

bool Container::SetScaleMode(int mode) { return scale_.SetMode(mode); }
bool Container::SetScaleLeft(double value) { return scale_.SetLeft(value); }
bool Container::SetScaleTop(double value) { return scale_.SetTop(value); }
bool Container::SetScaleWidth(double value) { return scale_.SetWidth(value); }
bool Container::SetScaleHeight(double value) { return scale_.SetHeight(value); }
bool Container::SetUserScale(double left, double top, double width, double height) {
    return scale_.SetUserScale(left, top, width, height);
}

double Container::ScaleX(double value, int fromMode, int toMode) const {
    // A negative toMode means the container's current scale mode.
    return scale_.ScaleX(value, fromMode, toMode < 0 ? scale_.Mode() : toMode);
}

double Container::ScaleY(double value, int fromMode, int toMode) const {
    return scale_.ScaleY(value, fromMode, toMode < 0 ? scale_.Mode() : toMode);
}

void Container::SetBackColor(OleColor color) {
    backColor_ = color;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

bool Container::SetMousePointer(int pointer) {
    // An unknown pointer leaves the current one unchanged.
    if (!IsMousePointer(pointer)) return false;
    mousePointer_ = pointer;
    UpdateCursorNow();
    return true;
}

void Container::SetMouseIcon(win::ComPtr<IPicture> icon) {
    mouseIcon_ = std::move(icon);
    UpdateCursorNow();
}

bool Container::SetOLEDropMode(int mode) {
    // Only the none and manual drop modes are accepted.
    if (mode != vbOLEDropNone && mode != vbOLEDropManual) return false;
    oleDropMode_ = mode;
    return true;
}

void Container::Refresh() {
    if (hwnd_) RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

Control* Container::FocusedControl() const {
    auto c = focus_.lock();
    // The weak reference yields nullptr once the control has died or moved to another container.
    return c && Owns(*c) ? c.get() : nullptr;
}

bool Container::Owns(const Control& control) const { return control.parent_ == this; }

// --- Window.

bool Container::RegisterContainerClass(const wchar_t* className) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class already registered under this name is reused as it is.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_DBLCLKS is what makes the system send the WM_*DBLCLK messages handled below.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Container::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = nullptr;  // the container sets the cursor itself
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0;
}

LRESULT CALLBACK Container::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Container* container;
    if (msg == WM_NCCREATE) {
        // CreateWindowExW must pass the Container as its creation parameter; hwnd_ is set here so
        // handlers during creation can use it.
        container = static_cast<Container*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        container->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(container));
    } else {
        container = reinterpret_cast<Container*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Messages sent before WM_NCCREATE, or after the link is cleared, get default handling.
    if (!container) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        // Destroyed by the system (with its owner or parent): the container lets go of the window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        container->hwnd_ = nullptr;
        Guarded([&] { container->WindowDestroyed(); });
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    const auto keep = container->SelfReference();
    LRESULT result = 0;
    bool done = false;
    Guarded([&] {
        result = container->WindowMessage(msg, wParam, lParam);
        done = true;
    });
    // When the handler threw, done stays false and the message returns 0, leaving the exception
    // for the message loop.
    return done ? result : 0;
}

void Container::WindowAttached() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    // Brings the scale's client size in line with a window that existed before any WM_SIZE reached
    // the container.
    scale_.SetClientSize(client.right, client.bottom);
    AttachDropTarget();
}

void Container::DestroyContainerWindow() {
    DetachDropTarget();
    if (HWND h = std::exchange(hwnd_, nullptr)) {
        // Unlinking first makes the WM_NCDESTROY that DestroyWindow sends fall through to
        // DefWindowProcW, without calling WindowDestroyed.
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        if (IsWindow(h)) DestroyWindow(h);
    }
    // The DC's original bitmap is selected back in so the section is no longer selected when
    // buffer_ frees it.
    if (bufferDC_ && bufferPrevious_) SelectObject(bufferDC_.get(), bufferPrevious_);
    bufferPrevious_ = nullptr;
    buffer_.reset();
    bufferDC_.reset();
    bufferWidth_ = bufferHeight_ = 0;
}

void Container::ReleaseControls() {
    ResetInput();
    focus_.reset();
    mouseOver_.reset();
    lastClicked_.reset();
    dragOver_.reset();
    // Moving the list out first means controls_ is already empty while Unsited callbacks run.
    // Controls are released from last to first.
    auto list = std::move(controls_);
    controls_.clear();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Control& c = **it;
        c.shown_ = false;
        c.Unsited();
        c.parent_ = nullptr;
    }
    // Controls nobody else keeps alive end here.
}

void Container::UpdateShown(bool shown) {
    shownState_ = shown;
    const auto list = controls_;
    for (const auto& c : list)
        if (Owns(*c)) UpdateControlShown(*c);
}

void Container::UpdateControlShown(Control& control) {
    // A control is shown only while the container is shown and the control itself is displayed;
    // OnShow and OnHide fire only on a change.
    const bool shown = shownState_ && control.Displayed();
    if (control.shown_ != shown) {
        control.shown_ = shown;
        if (shown)
            control.OnShow();
        else
            control.OnHide();
    }
    // Nested containers are updated even when this control's state is unchanged, so their children
    // follow the parent's state.
    if (auto* inner = dynamic_cast<Container*>(&control)) inner->UpdateShown(control.shown_);
}

void Container::ResetInput() {
    const bool hadCapture = pressed_;
    pressed_ = false;
    captured_.reset();
    buttonsDown_ = 0;
    pressButton_ = 0;
    doubleClickPress_ = false;
    // Capture is released only when this container took it and still holds it.
    if (hadCapture && hwnd_ && GetCapture() == hwnd_) ReleaseCapture();
}

LRESULT Container::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // painted with the content
    case WM_PAINT:
        Paint();
        return 0;
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(hwnd_, &client);
        // WM_PRINTCLIENT wants the whole client area, so it is composed into the back buffer and
        // copied to the given DC.
        if (HDC mem = BackBuffer(client.right, client.bottom)) {
            Compose(mem, client);
            BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        }
        return 0;
    }
    case WM_SIZE:
        scale_.SetClientSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOUSEMOVE:
        MouseMove(wParam, PointOf(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        // Only the left button's double-click is reported as one; right and middle double-clicks
        // arrive as plain presses.
        MouseDown(vbLeftButton, PointOf(lParam), false);
        return 0;
    case WM_LBUTTONDBLCLK:
        MouseDown(vbLeftButton, PointOf(lParam), true);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        MouseDown(vbRightButton, PointOf(lParam), false);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(vbMiddleButton, PointOf(lParam), false);
        return 0;
    case WM_LBUTTONUP:
        MouseUp(vbLeftButton, PointOf(lParam));
        return 0;
    case WM_RBUTTONUP:
        MouseUp(vbRightButton, PointOf(lParam));
        return 0;
    case WM_MBUTTONUP:
        MouseUp(vbMiddleButton, PointOf(lParam));
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture to another window drops the press state without calling ReleaseCapture,
        // which would no longer be ours to release.
        if (reinterpret_cast<HWND>(lParam) != hwnd_) {
            pressed_ = false;
            captured_.reset();
            buttonsDown_ = 0;
            pressButton_ = 0;
            doubleClickPress_ = false;
        }
        return 0;
    case WM_SETCURSOR:
        // Only the container's own client area is handled here; other hit areas and child windows
        // get the default cursor handling.
        if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT && SetCursorForPoint()) return TRUE;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        Key(msg, wParam);
        return 0;
    case WM_TIMER:
        // A zero lParam marks a timer without a callback. The first owned control that claims the
        // id ends the handling.
        if (lParam == 0) {
            const auto list = controls_;
            for (const auto& c : list)
                if (Owns(*c) && c->OnContainerTimer(wParam)) return 0;
        }
        break;  // someone else's timer: the system's handling
    case WM_DESTROY:
        // Drag-drop is revoked here while the handle is still valid.
        if (dropRegistered_) {
            RevokeDragDrop(hwnd_);
            dropRegistered_ = false;
        }
        break;
    case WM_COMMAND:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
        // lParam is the sending child window, routed to the owned control whose window it is.
        if (lParam) {
            const auto list = controls_;
            for (const auto& c : list) {
                LRESULT result = 0;
                if (Owns(*c) && c->Window() == reinterpret_cast<HWND>(lParam) &&
                    c->OnWindowNotification(msg, wParam, lParam, result))
                    return result;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// --- Painting.

HDC Container::BackBuffer(int width, int height) {
    // Returning nullptr makes callers draw straight to the target DC.
    if (width <= 0 || height <= 0) return nullptr;
    if (bufferDC_ && width <= bufferWidth_ && height <= bufferHeight_) return bufferDC_.get();
    if (!bufferDC_) {
        win::WindowDC screen;
        bufferDC_.reset(CreateCompatibleDC(screen.get()));
        if (!bufferDC_) return nullptr;
    }
    // The buffer only grows, each side separately. For example, with 800x200 held, a request for
    // 300x600 gives 800x600.
    const int w = std::max(width, bufferWidth_), h = std::max(height, bufferHeight_);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap section(CreateDIBSection(bufferDC_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section) return nullptr;
    HGDIOBJ previous = SelectObject(bufferDC_.get(), section.get());
    // Only the bitmap the fresh DC started with is saved, so it can be restored before teardown.
    if (!bufferPrevious_) bufferPrevious_ = previous;
    buffer_ = std::move(section);  // the old section is no longer selected
    bufferWidth_ = w;
    bufferHeight_ = h;
    return bufferDC_.get();
}

void Container::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    // EndPaint runs on every path, including the early return for an empty update area.
    const ScopeExit end([&] { EndPaint(hwnd_, &ps); });
    const RECT clip = ps.rcPaint;
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (HDC mem = BackBuffer(client.right, client.bottom)) {
        Compose(mem, clip);
        // Only the update rectangle is composed and copied, at the same position in the buffer and
        // on screen.
        BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, mem, clip.left, clip.top,
               SRCCOPY);
    } else {
        Compose(dc, clip);
    }
}

void Container::Compose(HDC dc, const RECT& clip) {
    // Each composition starts by filling the clip with the back colour, then the background, then
    // windowless controls in list order.
    win::UniqueBrush back(CreateSolidBrush(TranslateColor(backColor_)));
    FillRect(dc, &clip, back.get());
    PaintBackground(dc, clip);
    const auto list = controls_;
    for (const auto& c : list) {
        // Windowed controls paint themselves, and hidden ones are skipped.
        if (!Owns(*c) || c->Window() || !c->Displayed()) continue;
        RECT area;
        if (!IntersectRect(&area, &c->bounds_, &clip)) continue;
        const int saved = SaveDC(dc);
        win::UniqueRegion region(CreateRectRgnIndirect(&area));
        SelectClipRgn(dc, region.get());
        // Each control is clipped to its visible part and draws in its own coordinates, with 0,0
        // at its top-left. RestoreDC undoes both for the next control.
        SetViewportOrgEx(dc, c->bounds_.left, c->bounds_.top, nullptr);
        // A throwing OnPaint does not stop the other controls from painting.
        Guarded([&] { c->OnPaint(dc); });
        RestoreDC(dc, saved);
    }
}

void Container::InvalidateControl(const Control& control, const RECT* area) {
    if (HWND own = control.Window()) {
        InvalidateRect(own, area, FALSE);
        return;
    }
    if (!hwnd_ || !Owns(control)) return;
    RECT r = control.bounds_;
    if (area) {
        RECT part = *area;
        // area is in control coordinates. For example, with bounds at 10,20, the area 0,0,5,5
        // becomes 10,20,15,25, which is then clipped to the bounds.
        OffsetRect(&part, control.bounds_.left, control.bounds_.top);
        if (!IntersectRect(&r, &part, &control.bounds_)) return;
    }
    InvalidateRect(hwnd_, &r, FALSE);
}

// --- What controls tell their container.

void Container::ControlMoved(Control& control, const RECT& oldBounds, bool resized) {
    if (control.Window()) {
        control.BoundsChanged();
    } else if (hwnd_ && control.Displayed()) {
        // Both the vacated and the new rectangle are invalidated, so no trace of the old position
        // remains.
        InvalidateRect(hwnd_, &oldBounds, FALSE);
        InvalidateRect(hwnd_, &control.bounds_, FALSE);
    }
    if (resized) control.OnResize();
}

void Container::ControlVisibilityChanged(Control& control) {
    // The bounds are repainted for both showing and hiding; UpdateControlShown then fires the
    // matching event.
    if (!control.Window() && hwnd_) InvalidateRect(hwnd_, &control.bounds_, FALSE);
    UpdateControlShown(control);
}

void Container::ControlEnabledChanged(Control& control) {
    if (!control.Window()) InvalidateControl(control, nullptr);
}

void Container::ControlPropertyChanged(Control& control, std::wstring_view property) {
    if (Form* form = OwnerForm()) form->NotePropertyChanged(control, property);
}

void Container::ControlSetFocus(Control& control) {
    if (!Owns(control)) return;
    focus_ = control.weak_from_this();
    if (HWND own = control.Window())
        ::SetFocus(own);
    else if (hwnd_ && GetFocus() != hwnd_)
        ::SetFocus(hwnd_);
}

void Container::ControlCursorChanged(Control&) { UpdateCursorNow(); }

// --- Mouse.

int16_t Container::ButtonsOf(WPARAM keys) {
    int16_t buttons = 0;
    if (keys & MK_LBUTTON) buttons |= vbLeftButton;
    if (keys & MK_RBUTTON) buttons |= vbRightButton;
    if (keys & MK_MBUTTON) buttons |= vbMiddleButton;
    return buttons;
}

std::shared_ptr<Control> Container::HitTest(POINT p) {
    const auto list = controls_;
    std::shared_ptr<Control> best;
    int bestResult = vbHitResultOutside;
    // Controls are searched from last to first, which is topmost first. A full hit returns at
    // once; otherwise the highest partial result wins, with the topmost kept on ties.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Control& c = **it;
        if (!Owns(c) || c.Window() || !c.Displayed() || !c.enabled_ || !PtInRect(&c.bounds_, p)) continue;
        int result = vbHitResultOutside;
        c.OnHitTest(static_cast<float>(p.x - c.bounds_.left), static_cast<float>(p.y - c.bounds_.top), result);
        if (result >= vbHitResultHit) return *it;
        if (result > bestResult) {
            bestResult = result;
            best = *it;
        }
    }
    return best;
}

void Container::MouseDown(int16_t button, POINT p, bool doubleClick) {
    std::shared_ptr<Control> target;
    const bool firstButton = !pressed_;
    // The first button of a press hit-tests and takes the capture; further buttons during the same
    // press go to the captured control.
    if (firstButton) {
        target = HitTest(p);
        pressed_ = true;
        captured_ = target;
        pressButton_ = button;
        doubleClickPress_ = false;
        if (hwnd_) SetCapture(hwnd_);
        // A double-click counts only on the control that took the last click.
        if (target != lastClicked_.lock()) lastClicked_.reset();
        // A control that takes the focus takes it from a child window too; otherwise a child keeps it.
        HWND focus = GetFocus();
        if (target && target->CanGetFocus()) {
            focus_ = target;
            if (hwnd_ && focus != hwnd_) ::SetFocus(hwnd_);
        } else if (hwnd_ && focus != hwnd_ && !IsChild(hwnd_, focus)) {
            ::SetFocus(hwnd_);
        }
    } else {
        target = captured_;
    }
    // Buttons are recorded even without a target, so their releases still match the press.
    buttonsDown_ |= button;
    if (!target || !Owns(*target) || !target->enabled_) return;
    const float x = static_cast<float>(p.x - target->bounds_.left), y = static_cast<float>(p.y - target->bounds_.top);
    // A double-click replaces OnMouseDown with OnDblClick. doubleClickPress_ then keeps the
    // release from firing OnClick as well.
    if (doubleClick && firstButton && lastClicked_.lock() == target) {
        doubleClickPress_ = true;
        lastClicked_.reset();
        target->OnDblClick();
    } else {
        target->OnMouseDown(button, ShiftState(), x, y);
    }
}

void Container::MouseMove(WPARAM keys, POINT p) {
    // During a press the captured control gets moves even outside its bounds, and mouseOver_ is
    // left unchanged.
    std::shared_ptr<Control> target = pressed_ ? captured_ : HitTest(p);
    if (!pressed_) mouseOver_ = target;
    SetCursor(CursorFor(target.get()));  // the mouse is over the container, or it has the capture
    if (!target || !Owns(*target) || !target->enabled_) return;
    target->OnMouseMove(pressed_ ? buttonsDown_ : ButtonsOf(keys), ShiftState(),
                        static_cast<float>(p.x - target->bounds_.left), static_cast<float>(p.y - target->bounds_.top));
}

void Container::MouseUp(int16_t button, POINT p) {
    // A release whose press this container did not see is ignored.
    if (!pressed_ || !(buttonsDown_ & button)) return;  // the press began elsewhere
    buttonsDown_ = static_cast<int16_t>(buttonsDown_ & ~button);
    const std::shared_ptr<Control> target = captured_;
    const bool endsPress = button == pressButton_;
    const bool wasDoubleClick = doubleClickPress_;
    // The last button up ends the press and releases the capture before OnMouseUp runs.
    if (buttonsDown_ == 0) ResetInput();
    if (!target || !Owns(*target) || !target->enabled_) return;
    target->OnMouseUp(button, ShiftState(), static_cast<float>(p.x - target->bounds_.left),
                      static_cast<float>(p.y - target->bounds_.top));
    // A click needs the button that began the press, no double-click, and the pointer still on a
    // displayed, enabled control after OnMouseUp, which may have changed these.
    if (endsPress && !wasDoubleClick && Owns(*target) && target->Displayed() && target->enabled_ &&
        PtInRect(&target->bounds_, p)) {
        lastClicked_ = target;
        target->OnClick();
    }
}

HCURSOR Container::CursorFor(const Control* control) const {
    int pointer = control ? control->mousePointer_ : vbDefault;
    IPicture* icon = control ? control->mouseIcon_.get() : nullptr;
    // A control set to vbDefault uses the container's pointer and icon.
    if (pointer == vbDefault) {
        pointer = mousePointer_;
        icon = mouseIcon_.get();
    }
    // A custom pointer with no usable picture falls through to SystemCursor.
    if (pointer == vbCustom)
        if (HCURSOR custom = PictureCursor(icon)) return custom;
    return SystemCursor(pointer);
}

bool Container::SetCursorForPoint() {
    if (!hwnd_) return false;
    POINT p;
    if (!GetCursorPos(&p)) return false;
    ScreenToClient(hwnd_, &p);
    std::shared_ptr<Control> target;
    if (pressed_) {
        target = captured_;
    } else if (auto over = mouseOver_.lock(); over && Owns(*over) && over->Displayed() && PtInRect(&over->bounds_, p)) {
        target = over;
    }
    SetCursor(CursorFor(target.get()));
    return true;
}

void Container::UpdateCursorNow() {
    if (!hwnd_) return;
    POINT p;
    if (!GetCursorPos(&p)) return;
    // The cursor changes only when the pointer is over this window or the window holds the
    // capture, so other windows keep their cursor.
    if (GetCapture() == hwnd_ || WindowFromPoint(p) == hwnd_) SetCursorForPoint();
}

// --- Keys.

void Container::Key(UINT msg, WPARAM wParam) {
    auto target = focus_.lock();
    // Keys reach only the focused control, and only while it is owned, displayed and enabled.
    if (!target || !Owns(*target) || !target->Displayed() || !target->enabled_) return;
    // The key code or character is wParam cut to 16 bits.
    int16_t code = static_cast<int16_t>(wParam);
    switch (msg) {
    case WM_KEYDOWN: target->OnKeyDown(code, ShiftState()); break;
    case WM_KEYUP: target->OnKeyUp(code, ShiftState()); break;
    case WM_CHAR: target->OnKeyPress(code); break;
    default: break;
    }
}

}  // namespace forms
