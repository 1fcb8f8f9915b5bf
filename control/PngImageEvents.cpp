// The image control over time and under the mouse: the container's shared service, the hit-test query and the
// hover poll (MouseEnter / MouseExit), fades (FadeTerminated), and the mouse, key and drop events passed on.
//
// Both timers are window timers of the container window: the hover poll has the control's identity as its id,
// a fade step the negated identity. Their callbacks find the control through a table of the controls that made
// callback entries; a control leaves the table when it ends, and a timer whose control is gone is killed.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "base/Arithmetic.h"
#include "control/PngImage.h"
#include "forms/Application.h"
#include "forms/Container.h"

namespace {

constexpr UINT kHoverPollMs = 100;
constexpr int32_t kMinimumFadeInterval = 10;

enum CallbackEntry : int { kHoverEntry = 0, kFadeEntry = 1 };

}  // namespace

// The controls that timer callbacks reach, by identity.
static std::unordered_map<INT_PTR, PngImage*>& CallbackTable() {
    static std::unordered_map<INT_PTR, PngImage*> table;
    return table;
}

// --- The container's shared service.

std::shared_ptr<cCrossComm> PngImage::CrossTalkClass() { return state_.CrossComm; }

void PngImage::pvAttachCrossTalk() {
    auto& s = state_;
    std::shared_ptr<cCrossComm> comm;
    if (forms::Container* parent = Parent()) {
        // The container's first image control holds the service (possibly this one, which has none yet).
        for (const auto& control : parent->Controls()) {
            if (control->TypeName() != kTypeName) continue;
            if (auto* first = dynamic_cast<PngImage*>(control.get())) comm = first->CrossTalkClass();
            break;
        }
    }
    if (!comm) {
        comm = std::make_shared<cCrossComm>();
        if (s.SourceImage->isGDIplusEnabled()) comm->ManageGDIToken(ContainerHwnd());
    }
    s.CrossComm = comm;
    const GdiplusToken token = comm->gdiToken();
    s.SourceImage->gdiToken(token);
    if (s.RenderCache) s.RenderCache->gdiToken(token);
    if (s.ShadowImage) s.ShadowImage->gdiToken(token);
    comm->AddRef(Identity());
    if (!RunTime()) return;
    if (!s.HoverCallback) s.HoverCallback = pvCreateCallbackStub(kHoverEntry);
    s.ContainerWindow = ContainerHwnd();
}

// --- Timer callback entries.

TIMERPROC PngImage::pvCreateCallbackStub(int thunkNo) {
    // An entry number other than the two cannot occur: the table needs no code made at run time, so making an
    // entry cannot fail.
    CallbackTable()[Identity()] = this;
    state_.CallbackBlock = true;
    return thunkNo == kHoverEntry ? &PngImage::HoverTimerEntry : &PngImage::FadeTimerEntry;
}

void PngImage::pvFreeCallbackStubs() {
    auto& s = state_;
    if (s.ContainerWindow && IsWindow(s.ContainerWindow)) {
        if (s.HoverCallback) KillTimer(s.ContainerWindow, HoverTimerId());
        if (s.FadeCallback) KillTimer(s.ContainerWindow, FadeTimerId());
    }
    if (s.CallbackBlock) {
        const auto found = CallbackTable().find(Identity());
        if (found != CallbackTable().end() && found->second == this) CallbackTable().erase(found);
    }
    s.CallbackBlock = false;
    s.HoverCallback = nullptr;
    s.FadeCallback = nullptr;
}

void PngImage::RunTimerEntry(INT_PTR identity, TIMERPROC Fields::*callback, TimerProc proc, HWND hwnd, UINT msg,
                             UINT_PTR id, DWORD time) {
    const auto found = CallbackTable().find(identity);
    if (found == CallbackTable().end() || !(found->second->state_.*callback)) {
        KillTimer(hwnd, id);
        return;
    }
    PngImage* control = found->second;
    forms::Guarded([&] {
        const auto alive = control->KeepAlive();
        (control->*proc)(hwnd, msg, id, time);
    });
}

void CALLBACK PngImage::HoverTimerEntry(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    RunTimerEntry(static_cast<INT_PTR>(id), &Fields::HoverCallback, &PngImage::pvHoverTimerProc, hwnd, msg, id, time);
}

void CALLBACK PngImage::FadeTimerEntry(HWND hwnd, UINT msg, UINT_PTR id, DWORD time) {
    RunTimerEntry(static_cast<INT_PTR>(UINT_PTR{0} - id), &Fields::FadeCallback, &PngImage::pvFadeTimerProc, hwnd, msg,
                  id, time);
}

HWND PngImage::TimerWindow() const {
    // At design time the control does not note its container window; its fades run there all the same.
    return state_.ContainerWindow ? state_.ContainerWindow : ContainerHwnd();
}

// --- Hover tracking.

void PngImage::OnHitTest(float x, float y, int& hitResult) {
    auto& s = state_;
    const int32_t ix = RoundToInt32(x), iy = RoundToInt32(y);
    if (HitAreaContains(ix, iy)) hitResult = forms::vbHitResultHit;
    if (!RunTime() || !s.CrossComm) return;
    const std::shared_ptr<cCrossComm> comm = s.CrossComm;

    if (comm->CapturedControl() == Identity()) {
        if (hitResult != forms::vbHitResultOutside) return;
        // The cursor left: the service's release call raises MouseExit, once (the poll is off by then).
        KillTimer(s.ContainerWindow, HoverTimerId());
        s.HoverPolling = false;
        comm->CapturedControl(0);
        return;
    }
    if (comm->CapturedControl() != 0) comm->CapturedControl(0);  // the other control raises its MouseExit
    if (hitResult != forms::vbHitResultHit) return;

    POINT cursor{}, origin{0, 0};
    GetCursorPos(&cursor);
    ClientToScreen(s.ContainerWindow, &origin);
    s.ControlOrigin = {cursor.x - origin.x - ix, cursor.y - origin.y - iy};
    comm->CapturedControl(Identity());
    forms::RaiseEvent(MouseEnter);
    SetTimer(s.ContainerWindow, HoverTimerId(), kHoverPollMs, s.HoverCallback);
    s.HoverPolling = true;
}

void PngImage::pvHoverTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    auto& s = state_;
    KillTimer(hwnd, id);
    if (!s.CrossComm || s.CrossComm->CapturedControl() != Identity()) {
        s.HoverPolling = false;
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    bool inside = false;
    // Over another window (a child window of the container included) the cursor is outside.
    if (s.ContainerWindow && WindowFromPoint(cursor) == s.ContainerWindow) {
        POINT origin{0, 0};
        ClientToScreen(s.ContainerWindow, &origin);
        inside = HitAreaContains(cursor.x - origin.x - s.ControlOrigin.x, cursor.y - origin.y - s.ControlOrigin.y);
    }
    if (inside)
        SetTimer(hwnd, id, kHoverPollMs, s.HoverCallback);
    else
        s.CrossComm->CapturedControl(0);  // the release call stops the poll and raises MouseExit
}

void PngImage::ReleaseMouseCapture() {
    StopHoverPoll();
    forms::RaiseEvent(MouseExit);
}

void PngImage::StopHoverPoll() {
    if (!state_.HoverPolling) return;
    KillTimer(state_.ContainerWindow, HoverTimerId());
    state_.HoverPolling = false;
}

bool PngImage::isMouseOver() const {
    return Enabled() && state_.CrossComm && state_.CrossComm->CapturedControl() == Identity();
}

// --- Fades.

void PngImage::StopFade() {
    if (state_.FadeStep == 0) return;
    KillTimer(TimerWindow(), FadeTimerId());
    state_.FadeStep = 0;
}

void PngImage::FadeInOut(int32_t FinalOpacity, int32_t FadeStepPercent, int32_t FadeDelayInterval) {
    auto& s = state_;
    StopFade();  // a running fade ends without an event
    FinalOpacity = std::clamp(FinalOpacity, 0, 100);
    if (FadeStepPercent == 0 || FinalOpacity == s.Opacity) return;
    int32_t step = FadeStepPercent == INT32_MIN ? INT32_MAX : std::abs(FadeStepPercent);
    if (FinalOpacity < s.Opacity) step = -step;
    if (!s.FadeCallback) s.FadeCallback = pvCreateCallbackStub(kFadeEntry);
    s.FadeStep = step;
    s.FadeTarget = FinalOpacity;
    s.FadeInterval = std::max(FadeDelayInterval, kMinimumFadeInterval);
    pvFadeTimerProc(TimerWindow(), WM_TIMER, FadeTimerId(), 0);
}

void PngImage::pvFadeTimerProc(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    auto& s = state_;
    KillTimer(hwnd, id);
    if (s.FadeStep == 0) return;  // a step already due when the fade was stopped
    const int64_t next = static_cast<int64_t>(s.Opacity) + s.FadeStep;
    const bool ends = s.FadeStep >= 0 ? next >= s.FadeTarget : next <= s.FadeTarget;
    if (ends) {
        // The fade is over before the event: its handler may start a new one.
        s.FadeStep = 0;
        SetOpacityValue(s.FadeTarget);
        forms::RaiseEvent(FadeTerminated, s.Opacity);
        return;
    }
    SetOpacityValue(next);
    // Unless a handler of the opacity change stopped the fade (hiding the control, for instance).
    if (hwnd && s.FadeStep != 0) SetTimer(hwnd, id, static_cast<UINT>(s.FadeInterval), s.FadeCallback);
}

// --- Showing and hiding, leaving the container.

void PngImage::OnShow() {
    if (Enabled() && state_.CrossComm) state_.CrossComm->AddRef(Identity());
    if (state_.DrawnWidth == 0) pvRelayout();
}

void PngImage::OnHide() {
    StopFade();
    StopHoverPoll();
    if (Enabled() && state_.CrossComm) state_.CrossComm->RemoveRef(Identity());
}

void PngImage::Unsited() {
    StopFade();
    StopHoverPoll();
    if (state_.ContainerWindow && IsWindow(state_.ContainerWindow)) {
        KillTimer(state_.ContainerWindow, HoverTimerId());
        KillTimer(state_.ContainerWindow, FadeTimerId());
    }
    state_.ContainerWindow = nullptr;
}

// --- Events passed on.

float PngImage::ToContainerX(float x) const {
    const forms::Container* parent = Parent();
    return parent ? static_cast<float>(parent->ScaleX(x, forms::vbPixels, state_.ContainerScaleMode)) : x;
}

float PngImage::ToContainerY(float y) const {
    const forms::Container* parent = Parent();
    return parent ? static_cast<float>(parent->ScaleY(y, forms::vbPixels, state_.ContainerScaleMode)) : y;
}

void PngImage::OnMouseDown(int16_t button, int16_t shift, float x, float y) {
    state_.ButtonMemory = static_cast<int16_t>(state_.ButtonMemory | button);
    float cx = ToContainerX(x), cy = ToContainerY(y);
    forms::RaiseEvent(MouseDown, button, shift, cx, cy);
}

void PngImage::OnMouseMove(int16_t button, int16_t shift, float x, float y) {
    float cx = ToContainerX(x), cy = ToContainerY(y);
    forms::RaiseEvent(MouseMove, button, shift, cx, cy);
}

void PngImage::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
    auto& memory = state_.ButtonMemory;
    memory = static_cast<int16_t>(memory & 0x0F);
    if ((memory & button) == button) memory = static_cast<int16_t>(memory | button * 16);
    float cx = ToContainerX(x), cy = ToContainerY(y);
    forms::RaiseEvent(MouseUp, button, shift, cx, cy);
}

void PngImage::OnClick() { forms::RaiseEvent(Click, static_cast<int16_t>(state_.ButtonMemory / 16)); }

void PngImage::OnDblClick() { forms::RaiseEvent(DblClick, static_cast<int16_t>(state_.ButtonMemory / 16)); }

void PngImage::OnKeyDown(int16_t& keyCode, int16_t shift) { forms::RaiseEvent(KeyDown, keyCode, shift); }

void PngImage::OnKeyPress(int16_t& keyAscii) { forms::RaiseEvent(KeyPress, keyAscii); }

void PngImage::OnKeyUp(int16_t& keyCode, int16_t shift) { forms::RaiseEvent(KeyUp, keyCode, shift); }

void PngImage::OnOLEDragOver(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                             float y, int16_t state) {
    float cx = ToContainerX(x), cy = ToContainerY(y);
    forms::RaiseEvent(OLEDragOver, data, effect, button, shift, cx, cy, state);
}

void PngImage::OnOLEDragDrop(platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                             float y) {
    state_.SourceImage->GetDroppedFileNames(data);  // wide-character names in place of the code page's
    float cx = ToContainerX(x), cy = ToContainerY(y);
    forms::RaiseEvent(OLEDragDrop, data, effect, button, shift, cx, cy);
}
