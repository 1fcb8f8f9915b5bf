// Stand-in for the browser: a window that shows the command line it was started with.
#include <windows.h>

namespace {

// Registered by wWinMain and used again to create the window; if registering it fails, the program
// returns 1 before any window exists.
constexpr wchar_t kWindowClass[] = L"Quorvel3TolmishWindow";
constexpr int kHeadingId = 1;
constexpr int kCommandLineId = 2;  // the static child whose text is the command line

void LayOut(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    MoveWindow(GetDlgItem(window, kHeadingId), 12, 12, client.right - 24, 20, TRUE);
    MoveWindow(GetDlgItem(window, kCommandLineId), 12, 40, client.right - 24, client.bottom - 52, TRUE);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const HINSTANCE instance = reinterpret_cast<CREATESTRUCTW*>(lParam)->hInstance;
        // A stock font is never deleted, so both children may keep it for as long as they live.
        const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        const HWND heading = CreateWindowExW(0, L"STATIC", L"Quorvel3Tolmish 浏览器已启动，命令行：",
                                             WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 0, 0, window,
                                             reinterpret_cast<HMENU>(kHeadingId), instance, nullptr);
        // GetCommandLineW gives the whole command line as the process received it, program path
        // included.
        const HWND line = CreateWindowExW(0, L"STATIC", GetCommandLineW(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                          0, 0, 0, 0, window, reinterpret_cast<HMENU>(kCommandLineId), instance,
                                          nullptr);
        // Returning -1 from WM_CREATE makes CreateWindowExW fail, so wWinMain returns 1.
        if (!heading || !line) return -1;
        // FALSE skips the redraw here; LayOut then moves both children with repainting.
        SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        LayOut(window);
        return 0;
    }
    // Every resize stretches both children to the new client area.
    case WM_SIZE:
        LayOut(window);
        return 0;
    // Closing the window posts WM_QUIT with 0, which ends the message loop and becomes the exit
    // code.
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return 1;
    const HWND window = CreateWindowExW(0, kWindowClass, L"Quorvel3Tolmish", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                        CW_USEDEFAULT, 640, 200, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    // The loop stops on WM_QUIT (0) as well as on failure (-1).
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // After WM_QUIT this is the 0 passed to PostQuitMessage.
    return static_cast<int>(message.wParam);
}
