// Keeps a test session's desktop alive.
//
// Wine ends the desktop's process when the last program that uses the desktop ends, and the next program that
// makes a window starts a new one and waits only a while for it. Test programs start and end one after another,
// many at once: on a busy machine, and in the emulated 32-bit system, that start can outlast the wait, and the
// program then gets no window at all. tools/session.sh starts this program first; it makes one hidden window,
// says "ready" on its standard output (or why it could not) and waits until the session ends it.
//
// A program whose wait for the desktop ran out gets no desktop for the rest of its life (every later window
// fails at once), while the desktop's process it started goes on starting: the session then starts this program
// again, and the new one finds the desktop up.
#include <windows.h>

#include <cstdio>

int main() {
    // A hidden top-level window needs the desktop window, so it starts the desktop's process once, now.
    const HWND window = CreateWindowExW(0, L"STATIC", L"desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        std::printf("no window can be made (error %lu)\n", static_cast<unsigned long>(GetLastError()));
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
