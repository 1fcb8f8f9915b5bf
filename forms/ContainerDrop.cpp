// The container's side of OLE drag and drop: the drop target registered on its window, and the routing of a drag
// to the control under it (or to the container itself).
#include <windows.h>
#include <ole2.h>

#include "base/ComObject.h"
#include "forms/Application.h"
#include "forms/Container.h"
#include "platform/DataObject.h"

namespace forms {

namespace {

// Builds the shift argument from a drag's key state; for example MK_SHIFT | MK_CONTROL gives
// vbShiftMask | vbCtrlMask, and the mouse button bits are ignored here.
int16_t DragShift(DWORD keys) {
    int16_t shift = 0;
    if (keys & MK_SHIFT) shift |= vbShiftMask;
    if (keys & MK_CONTROL) shift |= vbCtrlMask;
    if (keys & MK_ALT) shift |= vbAltMask;
    return shift;
}

}  // namespace

// --- The OLE drop target registered on a container window.

class Container::DropTarget final : public win::ComObject<IDropTarget, IID_IDropTarget> {
public:
    explicit DropTarget(Container* container) : container_(container) {}
    // After Detach every call answers DROPEFFECT_NONE and reaches no container, because the
    // reference-counted object can still be called once the container has let go of it.
    void Detach() { container_ = nullptr; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        return Forward(data, keys, pt, effect, kEnter);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
        return Forward(nullptr, keys, pt, effect, kOver);
    }
    // A leave carries no point, keys or effect; Drag resets its state for this phase before it
    // would read any of them.
    HRESULT STDMETHODCALLTYPE DragLeave() override { return Forward(nullptr, 0, {}, nullptr, kLeave); }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
        return Forward(data, keys, pt, effect, kDrop);
    }

    static constexpr int kEnter = 0, kOver = 1, kLeave = 2, kDrop = 3;

private:
    // Every phase reports S_OK to OLE; the outcome travels only through *effect, which Drag fills
    // in while attached.
    HRESULT Forward(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect, int phase) {
        if (effect && !container_) *effect = DROPEFFECT_NONE;
        if (container_) Guarded([&] { container_->Drag(data, keys, pt, effect, phase); });
        return S_OK;
    }

    Container* container_;
};

// The new object's single reference goes straight into dropTarget_, and dropRegistered_ records
// whether registration worked, so DetachDropTarget revokes only a registration that happened.
void Container::AttachDropTarget() {
    dropTarget_ = win::ComPtr<IDropTarget>();
    *dropTarget_.put() = new DropTarget(this);
    dropRegistered_ = SUCCEEDED(RegisterDragDrop(hwnd_, dropTarget_.get()));
}

// Revoking needs the window still present; detaching the object afterwards makes any later call a
// no-op, and the drag's data object is dropped in every case.
void Container::DetachDropTarget() {
    if (dropTarget_) {
        if (dropRegistered_ && hwnd_) RevokeDragDrop(hwnd_);
        static_cast<DropTarget*>(dropTarget_.get())->Detach();
        dropTarget_.reset();
        dropRegistered_ = false;
    }
    dragData_.reset();
}

// --- Drag and drop.

std::shared_ptr<Control> Container::DropTargetAt(POINT p) {
    // Walks a copy from the top of the stacking order down, so the uppermost windowless,
    // displayed, enabled, manual-drop control whose bounds hold the point wins.
    const auto list = controls_;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Control& c = **it;
        if (Owns(c) && !c.Window() && c.Displayed() && c.enabled_ && c.oleDropMode_ == vbOLEDropManual &&
            PtInRect(&c.bounds_, p))
            return *it;
    }
    return nullptr;
}

void Container::Drag(IDataObject* data, DWORD keys, POINTL screen, DWORD* effect, int phase) {
    using T = DropTarget;
    // DragOver and DragLeave pass no data, so the object made on enter is kept for the whole drag;
    // a drop that brings data rewraps it, and one with neither gets an empty wrapper.
    if (phase == T::kEnter || (phase == T::kDrop && data)) dragData_ = std::make_unique<platform::DataObject>(data);
    if (!dragData_) dragData_ = std::make_unique<platform::DataObject>(nullptr);
    platform::DataObject& dropped = *dragData_;
    const int16_t button = ButtonsOf(keys), shift = DragShift(keys);
    POINT p{screen.x, screen.y};
    if (hwnd_) ScreenToClient(hwnd_, &p);
    const int32_t allowed = effect ? static_cast<int32_t>(*effect) : 0;

    // Controls get pixels relative to their own bounds, e.g. point (50,30) over bounds starting at
    // (40,20) gives (10,10); the container gets its own scale units. Each handler starts from the
    // allowed effects.
    auto sendOver = [&](const std::shared_ptr<Control>& c, bool self, int16_t state) -> int32_t {
        int32_t e = allowed;
        if (c) {
            c->OnOLEDragOver(dropped, e, button, shift, static_cast<float>(p.x - c->bounds_.left),
                             static_cast<float>(p.y - c->bounds_.top), state);
        } else if (self && OLEDragOver) {
            OLEDragOver(dropped, e, button, shift, static_cast<float>(scale_.PixelsToPositionX(p.x)),
                        static_cast<float>(scale_.PixelsToPositionY(p.y)), state);
        }
        return e;
    };
    auto previous = dragOver_.lock();
    const bool previousSelf = dragOverSelf_;

    // The control or container that had the drag hears vbLeave, then all drag state is cleared.
    if (phase == T::kLeave) {
        if (previous && Owns(*previous)) sendOver(previous, false, vbLeave);
        else if (previousSelf) sendOver(nullptr, true, vbLeave);
        dragOver_.reset();
        dragOverSelf_ = false;
        dragData_.reset();
        return;
    }

    std::shared_ptr<Control> target = DropTargetAt(p);
    const bool self = !target && oleDropMode_ == vbOLEDropManual;
    if (phase == T::kDrop) {
        int32_t e = allowed;
        if (target) {
            target->OnOLEDragDrop(dropped, e, button, shift, static_cast<float>(p.x - target->bounds_.left),
                                  static_cast<float>(p.y - target->bounds_.top));
        } else if (self && OLEDragDrop) {
            OLEDragDrop(dropped, e, button, shift, static_cast<float>(scale_.PixelsToPositionX(p.x)),
                        static_cast<float>(scale_.PixelsToPositionY(p.y)));
        }
        // The answer is limited to what the source allowed plus the scroll bit: allowed copy and a
        // handler answering copy and move gives copy.
        if (effect) *effect = (target || self) ? static_cast<DWORD>(e & (allowed | vbDropEffectScroll)) : DROPEFFECT_NONE;
        dragOver_.reset();
        dragOverSelf_ = false;
        dragData_.reset();
        return;
    }

    // Leaving the old target comes before entering the new one, so a handler never sees two
    // targets overlap.
    const bool changed = target != previous || self != previousSelf;
    if (changed) {
        if (previous && Owns(*previous)) sendOver(previous, false, vbLeave);
        else if (previousSelf) sendOver(nullptr, true, vbLeave);
    }
    dragOver_ = target;
    dragOverSelf_ = self;
    int32_t e = vbDropEffectNone;
    // A new target or the first phase is reported as vbEnter, any repeat on the same target as
    // vbOver.
    if (target || self) e = sendOver(target, self, changed || phase == T::kEnter ? vbEnter : vbOver);
    if (effect) *effect = (target || self) ? static_cast<DWORD>(e & (allowed | vbDropEffectScroll)) : DROPEFFECT_NONE;
}

}  // namespace forms
