#include "forms/Form.h"

#include "base/Win32Handles.h"

namespace forms {

namespace {

constexpr wchar_t kFormClass[] = L"QuorvelForm";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

ATOM RegisterFormClass(WNDPROC proc) {
    static const ATOM atom = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kFormClass;
        return RegisterClassExW(&wc);
    }();
    return atom;
}

HICON LoadIconSized(WORD id, int metricX, int metricY) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                         GetSystemMetrics(metricX), GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
}

}  // namespace

Form::Form(FormSettings settings) : settings_(std::move(settings)) {}

Form::~Form() {
    Unload();
    if (bigIcon_) DestroyIcon(bigIcon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
}

bool Form::Load(HWND owner) {
    if (hwnd_) return true;
    if (!RegisterFormClass(&Form::WindowProc)) return false;

    DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    if (settings_.showInTaskbar) exStyle |= WS_EX_APPWINDOW;
    RECT frame{0, 0, settings_.clientWidth, settings_.clientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;

    CreateWindowExW(exStyle, kFormClass, settings_.caption.c_str(), kStyle, left, top, width, height, owner,
                    nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) return false;

    if (settings_.iconId) {
        bigIcon_ = LoadIconSized(settings_.iconId, SM_CXICON, SM_CYICON);
        smallIcon_ = LoadIconSized(settings_.iconId, SM_CXSMICON, SM_CYSMICON);
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    }
    return true;
}

void Form::Show() {
    if (!Load()) return;
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void Form::Unload() {
    if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // the background is painted with the content, without flicker
    case WM_PAINT:
        OnPaint();
        return 0;
    default:
        return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

void Form::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    const RECT& clip = ps.rcPaint;
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    if (w > 0 && h > 0) {
        // Compose the damaged area off screen, then copy it in one go.
        win::UniqueMemoryDC memory(CreateCompatibleDC(dc));
        win::UniqueBitmap buffer(CreateCompatibleBitmap(dc, w, h));
        if (memory && buffer) {
            win::SelectScope select(memory.get(), buffer.get());
            SetViewportOrgEx(memory.get(), -clip.left, -clip.top, nullptr);
            win::UniqueBrush back(CreateSolidBrush(settings_.backColor));
            FillRect(memory.get(), &clip, back.get());
            Paint(memory.get(), clip);
            BitBlt(dc, clip.left, clip.top, w, h, memory.get(), clip.left, clip.top, SRCCOPY);
        }
    }
    EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK Form::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Form* form;
    if (msg == WM_NCCREATE) {
        form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    } else {
        form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!form) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
        form->Unloaded();
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return form->HandleMessage(msg, wParam, lParam);
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace forms
