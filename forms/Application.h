// The program's user-interface thread: the hidden application window that owns every form, the message loops,
// and the way an exception thrown by an event handler reaches the code that runs the loop.
#pragma once
#include <windows.h>

#include <exception>
#include <vector>

namespace forms {

class Form;

// The hidden window that owns every form, made on first use: the top-most owner of the program's windows, which
// a component finds by climbing from any form with GetParent / GetWindow(GW_OWNER).
HWND ApplicationWindow();
// At program end: destroys the application window, and with it every form it owns, then lets the thread's
// timers run for settleMs milliseconds so that work tied to that destruction finishes.
void CloseApplicationWindow(DWORD settleMs = 100);

// Runs the message loop until WM_QUIT and returns its exit code.
// Rethrows an exception that an event handler let escape (see Guarded).
int RunMessageLoop();
// Handles the messages already waiting, then returns. Rethrows as RunMessageLoop does.
void DoEvents();

// Window procedures and timer callbacks must not let an exception pass into the system: they run their work
// through Guarded, which keeps the exception for the innermost running message loop (RunMessageLoop, DoEvents,
// Form::ShowModal) to rethrow once the message is done. Only the first exception is kept until then.
void KeepException(std::exception_ptr error) noexcept;
// Rethrows and clears the kept exception, if any.
void RethrowKeptException();
template <class F>
void Guarded(F&& work) noexcept {
    try {
        work();
    } catch (...) {
        KeepException(std::current_exception());
    }
}

// The forms that are loaded, in the order they were loaded.
const std::vector<Form*>& LoadedForms();

namespace detail {
void FormLoaded(Form* form);
void FormUnloaded(Form* form);
}  // namespace detail

}  // namespace forms
