/*
 * Hosts the form being designed and turns mouse presses on it into a selection. A thread mouse
 * hook, installed on load, swallows mouse input aimed at the client areas of the form's windows,
 * and on a button press it hit-tests the control tree from the front. Selecting subclasses the
 * selected control's container window, so that after its own painting it draws a two-pixel
 * highlight frame around the control. The subclass is removed when the selection moves, when the
 * surface unloads or is destroyed, or when the window is destroyed. Only one surface at a time
 * gets the hook's input, through a file-level pointer that is set on load and cleared on unload.
 */
#include "designer/DesignSurface.h"

#include <commctrl.h>

#include "base/Win32Handles.h"
#include "forms/Application.h"
#include "forms/Container.h"

namespace {

// The surface whose form takes the thread's mouse input; one at a time.
DesignSurface* g_active = nullptr;
// Subclass id that, together with FramePainter, names the frame subclass, so that StopFraming and
// WM_NCDESTROY remove exactly this one.
constexpr UINT_PTR kFrameSubclass = 0x51564453;  // "QVDS"

// Presses and double clicks of any of the three buttons select; moves and releases are swallowed
// without selecting.
bool IsButtonPress(WPARAM msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

// The innermost shown control of the container under the point: windowed controls lie above windowless ones.
std::shared_ptr<forms::Control> ControlIn(const forms::Container& container, POINT screen) {
    if (!container.hwnd()) return nullptr;
    POINT p = screen;
    ScreenToClient(container.hwnd(), &p);
    const auto& controls = container.Controls();
    // Two passes: every windowed child is tried before any windowless one, since windowed children
    // cover windowless ones whatever their order. Within a pass the list is walked from its end,
    // so a later control wins over an earlier one.
    for (const bool windowed : {true, false}) {
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            const auto& c = *it;
            const bool hasWindow = dynamic_cast<const forms::WindowedControl*>(c.get()) != nullptr;
            if (!c->IsShown() || hasWindow != windowed || !PtInRect(&c->Bounds(), p)) continue;
            // A container under the point yields its own innermost hit, or itself when the point
            // is on none of its shown children.
            if (auto* inner = dynamic_cast<forms::Container*>(c.get()))
                if (auto child = ControlIn(*inner, screen)) return child;
            return c;
        }
    }
    return nullptr;
}

}  // namespace

DesignSurface::DesignSurface(std::filesystem::path formFile)
    : forms::Form(std::function<forms::StoredForm()>([this] { return document_.Read(); })),
      document_(std::move(formFile)) {
    // Turned off before any load, so that the controls come up in design mode.
    SetUserMode(false);
}

DesignSurface::~DesignSurface() {
    // The subclass goes first, since its reference data points at this object.
    StopFraming();
    if (hook_) UnhookWindowsHookEx(hook_);
    // Cleared only when this surface is the active one, so that another active surface keeps its
    // input.
    if (g_active == this) g_active = nullptr;
}

void DesignSurface::OnLoad() {
    // The hook covers this thread only (no module handle, the current thread's id) and is
    // installed once. Every load makes this surface the active one.
    if (!hook_) hook_ = SetWindowsHookExW(WH_MOUSE, &DesignSurface::MouseHook, nullptr, GetCurrentThreadId());
    g_active = this;
}

// Undoes OnLoad and drops the selection, which belongs to the unloaded controls. hook_ is reset so
// that a later load installs the hook again.
void DesignSurface::Unloaded() {
    StopFraming();
    selection_.reset();
    if (hook_) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    if (g_active == this) g_active = nullptr;
}

LRESULT DesignSurface::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The close box does not close the designed form: the owner is told through CloseRequested,
    // and returning 0 keeps the default close from running.
    if (msg == WM_CLOSE) {
        forms::RaiseEvent(CloseRequested);
        return 0;
    }
    return forms::Form::WindowMessage(msg, wParam, lParam);
}

bool DesignSurface::Owns(HWND window) const {
    // IsChild accepts descendants at any depth, so windows inside nested containers count too.
    return hwnd() && window && (window == hwnd() || IsChild(hwnd(), window));
}

// Mouse input for the designed form's windows selects and goes no further.
LRESULT CALLBACK DesignSurface::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    DesignSurface* surface = g_active;
    if (code >= 0 && surface && lParam) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        // Only client-area input on this form's windows, while the form is enabled, is taken;
        // title bar and border input and other windows pass on.
        if (info->wHitTestCode == HTCLIENT && surface->Owns(info->hwnd) && IsWindowEnabled(surface->hwnd())) {
            if (IsButtonPress(wParam)) {
                const POINT at = info->pt;
                // A press on no control selects nothing, which clears the selection.
                forms::Guarded([&] { surface->Select(surface->ControlAt(at)); });
            }
            // A nonzero return discards the message, so the designed controls never see it.
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::shared_ptr<forms::Control> DesignSurface::ControlAt(POINT screen) const { return ControlIn(*this, screen); }

RECT DesignSurface::FrameAround(const RECT& bounds) {
    RECT r = bounds;
    // Two pixels outside the bounds: a control at (10,10)-(50,30) gets the frame (8,8)-(52,32).
    InflateRect(&r, 2, 2);
    return r;
}

void DesignSurface::Select(std::shared_ptr<forms::Control> control) {
    // Reselecting the same control does nothing, not even SelectionChanged.
    if (control == selection_) return;
    // The old frame is invalidated while framed_ still names its window. The second
    // InvalidateFrame, after the subclass has moved, paints the new frame.
    InvalidateFrame();
    StopFraming();
    selection_ = std::move(control);
    // A selection whose parent has no window is kept but gets no frame.
    if (selection_ && selection_->Parent() && selection_->Parent()->hwnd()) {
        framed_ = selection_->Parent()->hwnd();
        SetWindowSubclass(framed_, &DesignSurface::FramePainter, kFrameSubclass, reinterpret_cast<DWORD_PTR>(this));
    }
    InvalidateFrame();
    forms::RaiseEvent(SelectionChanged);
}

void DesignSurface::StopFraming() {
    // The window may be gone already, and then there is no subclass left to remove.
    if (framed_ && IsWindow(framed_)) RemoveWindowSubclass(framed_, &DesignSurface::FramePainter, kFrameSubclass);
    framed_ = nullptr;
}

void DesignSurface::InvalidateFrame() const {
    if (!framed_ || !selection_) return;
    const RECT frame = FrameAround(selection_->Bounds());
    // RDW_ALLCHILDREN invalidates the child windows inside that rectangle as well.
    RedrawWindow(framed_, &frame, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The selection's container paints itself, then the frame around the selection.
LRESULT CALLBACK DesignSurface::FramePainter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                             DWORD_PTR data) {
    // On the container's destruction the subclass removes itself and forgets the window, so that
    // StopFraming leaves it alone.
    if (msg == WM_NCDESTROY) {
        auto* surface = reinterpret_cast<DesignSurface*>(data);
        RemoveWindowSubclass(hwnd, &DesignSurface::FramePainter, id);
        if (surface->framed_ == hwnd) surface->framed_ = nullptr;
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    }
    // The container paints first, so the frame lies over its painting.
    const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
    if (msg == WM_PAINT) {
        const auto* surface = reinterpret_cast<const DesignSurface*>(data);
        // The frame is drawn only while the selection still sits in this window.
        if (const auto& selected = surface->selection_; selected && selected->Parent() && selected->Parent()->hwnd() == hwnd) {
            const win::WindowDC dc(hwnd);
            win::UniqueBrush brush(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
            RECT frame = FrameAround(selected->Bounds());
            // Two one-pixel rings, the second one pixel inside the first, make the two-pixel
            // frame.
            for (int i = 0; i < 2; ++i) {
                FrameRect(dc.get(), &frame, brush.get());
                InflateRect(&frame, -1, -1);
            }
        }
    }
    return result;
}

void DesignSurface::Save() {
    const forms::StoredForm form = SaveStoredForm();
    // Write throws before SetChanged, so a failed save leaves the form marked as changed.
    document_.Write(form, ShownSettings());
    SetChanged(false);
}
