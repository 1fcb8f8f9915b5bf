/*
 * Owns the UI thread's global state: the hidden owner window, created lazily and forgotten when
 * the system destroys it; the first exception that an event handler let escape; and the list of
 * loaded forms. RunMessageLoop and DoEvents dispatch messages and then rethrow any kept exception
 * after each one, while CloseApplicationWindow pumps messages for a short while and discards kept
 * exceptions. All state lives in function-local statics.
 */
#include "forms/Application.h"

#include <algorithm>
#include <utility>

namespace forms {

namespace {

constexpr wchar_t kApplicationClass[] = L"QuorvelApplication";

HWND& ApplicationHandle() {
    static HWND hwnd = nullptr;
    return hwnd;
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Clearing the handle here lets the next ApplicationWindow call create a fresh window, even
    // when the window was destroyed by something other than CloseApplicationWindow.
    if (msg == WM_NCDESTROY && ApplicationHandle() == hwnd) ApplicationHandle() = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::exception_ptr& KeptException() {
    static std::exception_ptr error;
    return error;
}

std::vector<Form*>& Forms() {
    static std::vector<Form*> forms;
    return forms;
}

}  // namespace

HWND ApplicationWindow() {
    HWND& hwnd = ApplicationHandle();
    if (hwnd && IsWindow(hwnd)) return hwnd;
    // The class is registered once per process. If registration fails, atom stays 0 and every
    // later call returns nullptr.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ApplicationProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kApplicationClass;
        return RegisterClassExW(&wc);
    }();
    if (!atom) return nullptr;
    // A pop-up that is never shown: owned windows need a top-level owner, and a message-only window cannot own.
    hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    return hwnd;
}

void CloseApplicationWindow(DWORD settleMs) {
    if (HWND hwnd = ApplicationHandle(); hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
    ApplicationHandle() = nullptr;
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT seen here is removed and dropped.
            if (msg.message == WM_QUIT) continue;  // the program is ending already
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        KeptException() = nullptr;  // nobody is left to hand it to
        // Unsigned subtraction keeps elapsed correct across a GetTickCount wraparound. With
        // settleMs 0, only one pass of pending messages is handled.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= settleMs) break;
        // Sleeps until new input arrives or the remaining time runs out, then goes round to
        // dispatch again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, settleMs - elapsed, QS_ALLINPUT);
    }
}

int RunMessageLoop() {
    MSG msg;
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        // GetMessageW returns -1 on failure, which ends the loop with -1 instead of spinning.
        if (got < 0) return -1;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        RethrowKeptException();
    }
}

void DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Reposting the quit message lets the outer RunMessageLoop still see it and end with
            // the same exit code.
            PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that ends the program
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        RethrowKeptException();
    }
}

void KeepException(std::exception_ptr error) noexcept {
    // Only the first exception is kept; later ones are dropped until the first has been rethrown.
    if (!KeptException()) KeptException() = std::move(error);
}

void RethrowKeptException() {
    // The slot is cleared before the throw, so a second call rethrows nothing.
    if (auto error = std::exchange(KeptException(), nullptr)) std::rethrow_exception(error);
}

const std::vector<Form*>& LoadedForms() { return Forms(); }

namespace detail {

void FormLoaded(Form* form) {
    // Adding a form twice is ignored, so the list keeps first-load order without duplicates.
    if (std::find(Forms().begin(), Forms().end(), form) == Forms().end()) Forms().push_back(form);
}

void FormUnloaded(Form* form) { std::erase(Forms(), form); }

}  // namespace detail

}  // namespace forms
