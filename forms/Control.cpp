/*
 * Control keeps its place and size as doubles in container pixels and as a rounded RECT. The
 * public position and size accessors convert through the parent's Scale when a parent is set, and
 * take values as pixels when none is. Every move ends in MovePixels, which checks the range and
 * TakesSize, stores the new bounds, and then tells either the parent (ControlMoved) or the control
 * itself (OnResize). The visibility, enabled and cursor setters pass their changes on to the
 * container. WindowedControl follows the same state with a child window, which Sited creates and
 * Unsited or the destructor destroys.
 */
#include "forms/Control.h"

#include <cmath>

#include "base/Arithmetic.h"
#include "forms/Container.h"
#include "forms/Form.h"

namespace forms {

Control::~Control() = default;

// Positions go through PixelsToPosition while sizes go through FromPixels, so only positions are
// converted as points on the parent's scale.
double Control::Left() const { return parent_ ? parent_->Scale().PixelsToPositionX(left_) : left_; }
double Control::Top() const { return parent_ ? parent_->Scale().PixelsToPositionY(top_) : top_; }
// Sizes stay positive on a scale that runs backwards.
double Control::Width() const { return parent_ ? std::abs(parent_->Scale().FromPixelsX(width_)) : width_; }
double Control::Height() const { return parent_ ? std::abs(parent_->Scale().FromPixelsY(height_)) : height_; }

void Control::SetLeft(double value) {
    MovePixels(parent_ ? parent_->Scale().PositionToPixelsX(value) : value, top_, width_, height_);
}

void Control::SetTop(double value) {
    MovePixels(left_, parent_ ? parent_->Scale().PositionToPixelsY(value) : value, width_, height_);
}

void Control::SetWidth(double value) {
    // A negative value is refused before conversion; the converted size is then made positive with
    // abs.
    if (value < 0) return;
    MovePixels(left_, top_, parent_ ? std::abs(parent_->Scale().ToPixelsX(value)) : value, height_);
}

void Control::SetHeight(double value) {
    if (value < 0) return;
    MovePixels(left_, top_, width_, parent_ ? std::abs(parent_->Scale().ToPixelsY(value)) : value);
}

void Control::Move(double left, double top, double width, double height) {
    // Negative sizes are refused here, before the parent's scale could flip their sign.
    if (width < 0 || height < 0) return;
    if (!parent_) return MovePixels(left, top, width, height);
    const ScaleSpace& s = parent_->Scale();
    MovePixels(s.PositionToPixelsX(left), s.PositionToPixelsY(top), std::abs(s.ToPixelsX(width)),
               std::abs(s.ToPixelsY(height)));
}

void Control::MovePixels(double left, double top, double width, double height) {
    // Only a place and size that a window takes (so no negative size), as a stored form can hold them.
    if (OutsideWindowRange(left, true) || OutsideWindowRange(top, true) || OutsideWindowRange(width, false) ||
        OutsideWindowRange(height, false))
        return;
    const LONG w = PixelEdge(width), h = PixelEdge(height);
    // TakesSize is asked only when the rounded size would change, and it gets those rounded
    // pixels; a pure move never consults it.
    if ((w != ScaleWidth() || h != ScaleHeight()) && !TakesSize(w, h)) return;
    const RECT old = bounds_;
    UpdateBounds(left, top, width, height);
    // bounds_ already holds the new rectangle here, so ScaleWidth and ScaleHeight give the new
    // size to compare with the old one.
    const bool resized = old.right - old.left != ScaleWidth() || old.bottom - old.top != ScaleHeight();
    // The fractional values stay stored even when the rounded rectangle is the same, but nothing
    // is notified then. For example, a left of 10.2 changed to 10.4 rounds to 10 both times.
    if (EqualRect(&old, &bounds_)) return;
    if (parent_) {
        parent_->ControlMoved(*this, old, resized);
    } else if (resized) {
        OnResize();
    }
}

void Control::UpdateBounds(double left, double top, double width, double height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Pixel edges: the position rounded, then the size rounded, so that a control keeps its size wherever it
    // stands.
    const LONG l = PixelEdge(left), t = PixelEdge(top);
    // For example, a left of 10.5 with a width of 21.5 gives l = 10 and a right edge of 10 + 22 =
    // 32, rounding half to even.
    bounds_ = {l, t, l + PixelEdge(width), t + PixelEdge(height)};
}

LONG Control::PixelEdge(double value) {
    // The value is clamped to plus or minus 1e9 before the cast, so the result stays within LONG.
    return static_cast<LONG>(RoundHalfEven(value < -1e9 ? -1e9 : value > 1e9 ? 1e9 : value));
}

void Control::SetVisible(bool visible) {
    // Setting the current value raises nothing.
    if (visible_ == visible) return;
    visible_ = visible;
    VisibleChanged();
    if (parent_) parent_->ControlVisibilityChanged(*this);
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    EnabledChanged();
    if (parent_) parent_->ControlEnabledChanged(*this);
}

// Only 0 to 15 and 99 are accepted; anything else leaves the pointer as it was.
bool Control::SetMousePointer(int pointer) {
    if (!IsMousePointer(pointer)) return false;
    mousePointer_ = pointer;
    if (parent_) parent_->ControlCursorChanged(*this);
    return true;
}

// Unlike SetMousePointer, any picture (or none) is taken, and the container is told every time.
void Control::SetMouseIcon(win::ComPtr<IPicture> icon) {
    mouseIcon_ = std::move(icon);
    if (parent_) parent_->ControlCursorChanged(*this);
}

bool Control::SetOLEDropMode(int mode) {
    if (mode != vbOLEDropNone && mode != vbOLEDropManual) return false;
    oleDropMode_ = mode;
    return true;
}

HWND Control::ContainerHwnd() const { return parent_ ? parent_->hwnd() : nullptr; }

int Control::ContainerScaleMode() const { return parent_ ? parent_->ScaleMode() : vbContainerPosition; }

bool Control::UserMode() const { return parent_ ? parent_->UserMode() : true; }

void Control::PropertyChanged(std::wstring_view property) {
    if (parent_) parent_->ControlPropertyChanged(*this, property);
}

void Control::Invalidate() {
    if (parent_) parent_->InvalidateControl(*this, nullptr);
}

void Control::Invalidate(const RECT& area) {
    if (parent_) parent_->InvalidateControl(*this, &area);
}

// A windowed control redraws its own window and its children at once. A windowless one invalidates
// its area on the container, and the container's window is then updated at once.
void Control::Refresh() {
    if (HWND own = Window()) {
        RedrawWindow(own, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        return;
    }
    Invalidate();
    if (HWND container = ContainerHwnd()) UpdateWindow(container);
}

void Control::SetFocus() {
    if (parent_) parent_->ControlSetFocus(*this);
}

// Without a parent the control never has the focus.
bool Control::HasFocus() const { return parent_ && parent_->FocusedControl() == this; }

void Control::OnHitTest(float, float, int& hitResult) { hitResult = vbHitResultHit; }

FontSpec Control::AmbientFont() const { return parent_ ? parent_->Font() : FontSpec{}; }

// --- Windowed controls.

WindowedControl::~WindowedControl() { DestroyControlWindow(); }

void WindowedControl::DestroyControlWindow() {
    // hwnd_ is cleared before DestroyWindow, so it is already nullptr while the destroy messages
    // run. IsWindow skips a handle that is already gone.
    if (HWND h = std::exchange(hwnd_, nullptr); h && IsWindow(h)) DestroyWindow(h);
}

// This does nothing while a window exists or when the container has no window. The window's height
// comes from WindowHeight, not from the bounds alone.
void WindowedControl::Sited() {
    if (hwnd_ || !ContainerHwnd()) return;
    RECT r = Bounds();
    r.bottom = r.top + WindowHeight(r.bottom - r.top);
    hwnd_ = CreateControlWindow(ContainerHwnd(), r);
    if (!hwnd_) return;
    // A font kept from before (for example across RecreateWindow) is applied without a redraw,
    // before WindowCreated runs.
    if (font_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    WindowCreated();
    EnableWindow(hwnd_, Enabled());
    // The window starts hidden and is shown without activation only when the control is displayed.
    if (Displayed()) ShowWindow(hwnd_, SW_SHOWNA);
}

void WindowedControl::Unsited() { DestroyControlWindow(); }

// Only an existing window is made again. The new one gets the kept font, the enabled state and the
// visibility through Sited.
void WindowedControl::RecreateWindow() {
    if (!hwnd_) return;
    DestroyControlWindow();
    Sited();
}

void WindowedControl::BoundsChanged() {
    if (!hwnd_) return;
    const RECT& r = Bounds();
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, WindowHeight(r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowedControl::VisibleChanged() {
    if (hwnd_) ShowWindow(hwnd_, Displayed() ? SW_SHOWNA : SW_HIDE);
}

void WindowedControl::EnabledChanged() {
    if (hwnd_) EnableWindow(hwnd_, Enabled());
}

void WindowedControl::ApplyFont(const FontSpec& font) {
    UniqueFont made = font.Create();
    // When the font cannot be made, the window keeps the font it had.
    if (!made) return;
    if (hwnd_) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(made.get()), TRUE);
    font_ = std::move(made);  // the previous font is released only after the window stopped using it
}

}  // namespace forms
