/*
 * Keeps a container's registered control identities in a sorted array that is searched by
 * bisection and that gains and loses spare room in steps. It also hands the mouse capture from one
 * control to the next. For GDI+, the container that starts a session puts a Guard record in a
 * process-wide list and subclasses its guard window with ShutdownStub. Once that window is
 * destroyed and none of its messages is still running, a thread timer is armed. ShutdownTimer
 * finds the guard by timer id, takes it out of the list, calls its shutdown function with the
 * token and drops the extra load reference.
 */
#include "control/cCrossComm.h"

#include <algorithm>
#include <new>

#include "codecs/cGDIPlus.h"

namespace {

constexpr wchar_t kGuardClass[] = L"Static";
constexpr wchar_t kGuardTitle[] = L"GDI+Safe Patch";
constexpr UINT kShutdownDelay = 50;  // ms after the guard window's destruction

using ShutdownCall = void(WINAPI*)(ULONG_PTR token);

// What a guard window keeps until it has shut its session down.
struct Guard {
    HWND window = nullptr;  // until the window is gone
    GdiplusToken token = 0;
    HMODULE gdiplus = nullptr;  // the extra load reference
    ShutdownCall shutdown = nullptr;
    WNDPROC previous = nullptr;
    // Counts nested calls into the window, so the previous procedure is put back only after the
    // outermost message has returned from it.
    int nesting = 0;  // messages of the window in progress
    bool destroyed = false;
    UINT_PTR timer = 0;
};

// Every guard of the process; one at a time, except while a destroyed one waits for its timer.
std::vector<std::unique_ptr<Guard>>& Guards() {
    static std::vector<std::unique_ptr<Guard>> guards;
    return guards;
}

}  // namespace

void cCrossComm::CapturedControl(INT_PTR ucPointer) {
    // Only a different, nonzero holder is told: with 0 held, or the same identity written again,
    // nobody is called.
    if (capturedControl_ != 0 && capturedControl_ != ucPointer) {
        if (ICrossComm* previous = ObjectFromPointer(capturedControl_)) previous->ReleaseMouseCapture();
    }
    capturedControl_ = ucPointer;
}

ICrossComm* cCrossComm::ObjectFromPointer(INT_PTR identity) {
    return identity != 0 ? reinterpret_cast<ICrossComm*>(identity) : nullptr;
}

int32_t cCrossComm::FindControlIndex(INT_PTR identity, bool& notFound) const {
    // Bounds are 1-based entries. Both callers call it only when at least one entry is registered,
    // so mid is at least 1 when the loop ends. Example, entries {10, 20, 30} and identity 25: mid
    // 2 (20 < 25) gives lo 3, mid 3 (30 > 25) gives hi 2. 30 is not below 25, so it returns 3, the
    // place to insert before 30.
    int32_t lo = 1, hi = registeredCount_, mid = 0;
    notFound = false;
    while (hi >= lo) {
        mid = lo + (hi - lo) / 2;
        const INT_PTR entry = registry_[mid - 1];
        if (entry == identity) return mid;
        if (identity < entry)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    notFound = true;
    return registry_[mid - 1] < identity ? mid + 1 : mid;
}

void cCrossComm::AddRef(INT_PTR ucPointer) {
    if (ucPointer == 0) return;
    if (registeredCount_ == 0) {
        // The first registration starts the array with six slots: one used, five spare.
        registry_.assign(6, 0);
        registry_[0] = ucPointer;
        registeredCount_ = 1;
        return;
    }
    bool notFound;
    const int32_t index = FindControlIndex(ucPointer, notFound);
    if (!notFound) return;
    const int32_t count = ++registeredCount_;
    // When full, it grows to the new count plus five spare slots. Example: size 6 and count
    // becoming 7 gives size 12.
    if (static_cast<int32_t>(registry_.size()) < count) registry_.resize(static_cast<size_t>(count) + 5, 0);
    // When index equals the new count the identity goes at the end and nothing moves.
    if (index < count)  // entries index .. count - 1 move one place up
        std::move_backward(registry_.begin() + (index - 1), registry_.begin() + (count - 1),
                           registry_.begin() + count);
    registry_[index - 1] = ucPointer;
}

void cCrossComm::RemoveRef(INT_PTR ucPointer) {
    if (registeredCount_ > 0) {
        bool notFound;
        const int32_t index = FindControlIndex(ucPointer, notFound);
        if (!notFound) {
            const int32_t oldCount = registeredCount_;
            if (oldCount == 1) {
                registeredCount_ = 0;
                registry_.clear();
                registry_.shrink_to_fit();
            } else {
                // The entries after the removed one move one place down, which keeps the order
                // ascending.
                std::move(registry_.begin() + index, registry_.begin() + oldCount, registry_.begin() + (index - 1));
                registry_[oldCount - 1] = 0;
                registeredCount_ = oldCount - 1;
                // Spare room is dropped only when it grows large. Example: size 12 with old count
                // 7 (12 > 11) shrinks to 6, but old count 8 keeps 12.
                if (static_cast<int32_t>(registry_.size()) > oldCount + 4) {
                    registry_.resize(static_cast<size_t>(registeredCount_));
                    registry_.shrink_to_fit();
                }
            }
        }
    }
    // This runs whether or not the identity was registered.
    if (ucPointer == capturedControl_) capturedControl_ = 0;
}

FARPROC cCrossComm::GetModuleProc(const wchar_t* moduleName, const char* functionName) {
    HMODULE module = GetModuleHandleW(moduleName);
    return module ? GetProcAddress(module, functionName) : nullptr;
}

void cCrossComm::ManageGDIToken(HWND containerHwnd) {
    if (!containerHwnd) return;
    // The top-most owner: up the parents to the top-level window, then up its owners.
    HWND top = GetAncestor(containerHwnd, GA_ROOT);
    if (!top) return;
    for (HWND owner; (owner = GetWindow(top, GW_OWNER)) != nullptr;) top = owner;

    // A guard already under the top-most owner means another container's session is running, and
    // this object starts none.
    if (FindWindowExW(top, nullptr, kGuardClass, kGuardTitle)) {
        gdiToken_ = kForeignGdiplusSession;
        return;
    }
    cGDIPlus().StartStopGDIplus(gdiToken_, false);
    if (gdiToken_ == 0) return;

    // From here on a failure leaves the session running without a guard, until the process ends.
    std::unique_ptr<Guard> guard(new (std::nothrow) Guard);
    if (!guard) return;
    HWND window = CreateWindowExW(0, kGuardClass, kGuardTitle, WS_CHILD, 0, 0, 0, 0, top, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) return;
    guard->window = window;
    guard->token = gdiToken_;
    // An extra load reference keeps gdiplus loaded until ShutdownTimer releases it, after the
    // session's shutdown.
    guard->gdiplus = LoadLibraryW(L"gdiplus");
    guard->shutdown = shutdownForTests_ ? shutdownForTests_
                                        : reinterpret_cast<ShutdownCall>(reinterpret_cast<void*>(
                                              GetModuleProc(L"gdiplus", "GdiplusShutdown")));
    // The reference is taken before the move, which empties guard. The heap object stays put when
    // the list reallocates.
    Guard& kept = *guard;
    Guards().push_back(std::move(guard));
    kept.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&cCrossComm::ShutdownStub)));
    if (!kept.previous) {  // not subclassed: nothing will shut the session down
        if (kept.gdiplus) FreeLibrary(kept.gdiplus);
        // The guard pushed just above is the last one in the list.
        Guards().pop_back();
    }
}

LRESULT CALLBACK cCrossComm::ShutdownStub(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& guards = Guards();
    const auto found = std::find_if(guards.begin(), guards.end(),
                                    [hwnd](const std::unique_ptr<Guard>& g) { return g->window == hwnd; });
    // Messages reach a window without a guard here, for instance after its own procedure has been
    // put back.
    if (found == guards.end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    Guard& guard = **found;  // stays in place while the guards list changes: only its own timer removes it

    ++guard.nesting;
    const LRESULT result = CallWindowProcW(guard.previous, hwnd, msg, wParam, lParam);
    --guard.nesting;
    if (msg == WM_DESTROY) guard.destroyed = true;
    // guard.window set to nullptr makes this run once per guard, so a single timer is armed.
    if (guard.nesting == 0 && guard.destroyed && guard.window) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(guard.previous));
        guard.window = nullptr;
        // A timer without a window gets a fresh id, which is how ShutdownTimer finds the guard
        // again.
        guard.timer = SetTimer(nullptr, 0, kShutdownDelay, &cCrossComm::ShutdownTimer);
    }
    return result;
}

void CALLBACK cCrossComm::ShutdownTimer(HWND, UINT, UINT_PTR id, DWORD) {
    auto& guards = Guards();
    const auto found = std::find_if(guards.begin(), guards.end(),
                                    [id](const std::unique_ptr<Guard>& g) { return g->timer == id; });
    // The timer is killed first, so it fires only once even when no guard matches its id.
    KillTimer(nullptr, id);
    if (found == guards.end()) return;
    // The guard leaves the list before the shutdown function and FreeLibrary run.
    std::unique_ptr<Guard> guard = std::move(*found);
    guards.erase(found);
    if (guard->shutdown) guard->shutdown(guard->token);
    if (guard->gdiplus) FreeLibrary(guard->gdiplus);
    // The guard's state goes last.
}
