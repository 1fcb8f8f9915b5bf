// Keeps a test session's desktop alive.
//
// Wine ends the desktop's process when the last program that uses the desktop ends, and the next program that
// makes a window starts a new one and waits only a while for it. Test programs start and end one after another,
// many at once: on a busy machine, and in the emulated 32-bit system, that start can outlast the wait, and the
// program then gets no window at all. tools/session.sh starts this program first; it makes one hidden window,
// says "ready" on its standard output (or why it could not) and waits until the session ends it.
#include <windows.h>

#include <cstdio>

int main() {
    // A hidden top-level window needs the desktop window, so it starts the desktop's process once, now.
    HWND window = nullptr;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !window; ++attempt) {
        window = CreateWindowExW(0, L"STATIC", L"desktop holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!window) error = GetLastError();
    }
    if (!window) {
        std::printf("no window can be made (error %lu)\n", static_cast<unsigned long>(error));
        std::fflush(stdout);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
