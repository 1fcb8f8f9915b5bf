// The tests' one message pump: runs the thread's messages until a condition holds, with a time limit.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>

namespace testenv {

// Takes and dispatches every message waiting in the thread's queue, as a plain message loop does.
inline void DispatchWaitingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Runs the thread's messages through `pump` until done() holds or `limit` passed; true when done() held. Between
// rounds it waits for the next message, a few milliseconds at the most, so that conditions that are no messages
// (a file, another process) are asked often. The limit only turns a hang into a failure: a wait ends as soon as
// its condition holds, and timers and repaints that take milliseconds here take seconds in the emulated 32-bit
// system on a busy machine.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      const std::function<void()>& pump = DispatchWaitingMessages) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

}  // namespace testenv
