// The service that all image controls on one container (a form) share: which control tracks the mouse, which
// controls are registered, and the GDI+ session the controls lend to their images.
//
// The first container whose controls can use GDI+ starts the program's one GDI+ session and leaves a guard window
// (class "Static", title "GDI+Safe Patch") under the program's top-most owner window; containers after it find the
// guard and use the running session (gdiToken -1). 50 ms after the top-most owner window, and with it the guard,
// has been destroyed, the guard shuts the session down. The per-container objects never shut GDI+ down.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "base/GdiplusToken.h"

class cCrossComm;

// What every image control offers its container's service.
class ICrossComm {
public:
    // The service of the control's container.
    virtual std::shared_ptr<cCrossComm> CrossTalkClass() = 0;
    // Ends the control's hover tracking and raises its MouseExit.
    virtual void ReleaseMouseCapture() = 0;

protected:
    ~ICrossComm() = default;
};

// A control's identity: the address of its ICrossComm part; 0 is no control.
inline INT_PTR CrossCommIdentity(const ICrossComm* control) { return reinterpret_cast<INT_PTR>(control); }

class cCrossComm {
public:
    cCrossComm() = default;
    cCrossComm(const cCrossComm&) = delete;
    cCrossComm& operator=(const cCrossComm&) = delete;

    // The control that tracks the mouse, 0 for none. Writing another value first tells the previous holder
    // (ReleaseMouseCapture); writing the value held tells nobody.
    INT_PTR CapturedControl() const { return capturedControl_; }
    void CapturedControl(INT_PTR ucPointer);

    // 0: no GDI+ session for this container; kForeignGdiplusSession (-1): the session of another container's
    // guard; otherwise the token of the session that this object started.
    GdiplusToken gdiToken() const { return gdiToken_; }

    // Registers a control (0 and a control already registered are ignored).
    void AddRef(INT_PTR ucPointer);
    // Unregisters a control, and clears the capture without telling anybody when the control held it.
    void RemoveRef(INT_PTR ucPointer);

    // Starts or finds the program's GDI+ session for the container window; called once, by the control that
    // creates the object, when its image reports GDI+ usable.
    void ManageGDIToken(HWND containerHwnd);

private:
    friend struct cCrossCommTestAccess;

    // The control of that identity, or nullptr for 0.
    static ICrossComm* ObjectFromPointer(INT_PTR identity);
    // Where the identity is in the registry (1-based), or, with notFound set, where it would be inserted.
    int32_t FindControlIndex(INT_PTR identity, bool& notFound) const;
    // The function of a module that is already loaded; nullptr when either is missing.
    static FARPROC GetModuleProc(const wchar_t* moduleName, const char* functionName);

    // The guard window's procedure: passes every message on and, once the window has been destroyed and no
    // message of it is in progress, puts the previous procedure back and arms the 50 ms shutdown timer.
    static LRESULT CALLBACK ShutdownStub(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The shutdown timer: kills itself, shuts the guarded session down, releases the extra load reference on
    // GDI+ and then the guard's own state.
    static void CALLBACK ShutdownTimer(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    // Tests: the function that guards set up from now on call in place of GDI+'s GdiplusShutdown (a test's
    // function records the call and passes it on).
    static inline void(WINAPI* shutdownForTests_)(ULONG_PTR token) = nullptr;

    INT_PTR capturedControl_ = 0;
    GdiplusToken gdiToken_ = 0;
    // Identities in ascending order (as signed values) at entries 1 to registeredCount_ of an array whose upper
    // index is registry_.size(); registry_[i - 1] is entry i. The array grows and shrinks in steps.
    std::vector<INT_PTR> registry_;
    int32_t registeredCount_ = 0;
};
