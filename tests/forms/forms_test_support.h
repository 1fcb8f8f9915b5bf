// What the forms tests share: a windowless control that records what reaches it, a message pump with a time
// limit, window captures, and real mouse input.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "forms/Application.h"
#include "forms/Control.h"
#include "forms/Form.h"
#include "support/message_pump.h"

namespace formstest {

// Runs the thread's messages as the forms' own loop does (an exception of an event handler comes out here) until
// done() holds or timeoutMs passed; true when done() held (see testenv::PumpUntil).
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 60000) {
    return testenv::PumpUntil(done, std::chrono::milliseconds(timeoutMs), forms::DoEvents);
}

// Runs the thread's messages for a while.
inline void PumpFor(DWORD milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// The client area's pixels as painted (a copy of what the window shows), row by row from the top.
struct Capture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Capture CaptureClient(HWND hwnd) {
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r{};
    GetClientRect(hwnd, &r);
    Capture c;
    c.width = r.right;
    c.height = r.bottom;
    HDC window = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = -c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, section);
    BitBlt(mem, 0, 0, c.width, c.height, window, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint8_t*>(bits);
    c.pixels.resize(static_cast<size_t>(c.width) * c.height);
    for (size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = RGB(p[i * 4 + 2], p[i * 4 + 1], p[i * 4]);
    SelectObject(mem, old);
    DeleteObject(section);
    DeleteDC(mem);
    ReleaseDC(hwnd, window);
    return c;
}

// Real input: the pointer put on a point of the screen, buttons pressed and released where it is.
inline void SendButton(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof in);
}

inline POINT ToScreen(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
}

inline void RealMove(HWND hwnd, POINT client) {
    const POINT s = ToScreen(hwnd, client);
    SetCursorPos(s.x, s.y);
}
inline void RealPress(HWND hwnd, POINT client) {
    RealMove(hwnd, client);
    SendButton(MOUSEEVENTF_LEFTDOWN);
}
inline void RealRelease(HWND hwnd, POINT client) {
    RealMove(hwnd, client);
    SendButton(MOUSEEVENTF_LEFTUP);
}

// A gesture queued as one piece of real input: the pointer moved to each point of the screen in turn, with
// the button flags given for that point (MOUSEEVENTF_LEFTDOWN, ...). The whole gesture is in the input queue
// before any of it is handled, as a control that tracks the mouse in a loop of its own needs.
struct Step {
    POINT screen;
    DWORD buttons;
};
inline void SendGesture(const std::vector<Step>& steps) {
    const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    std::vector<INPUT> inputs;
    for (const Step& s : steps) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        // The smallest absolute value that maps back onto the pixel (the system takes value * size / 65536).
        in.mi.dx = static_cast<LONG>(((static_cast<LONGLONG>(s.screen.x) << 16) + w - 1) / w);
        in.mi.dy = static_cast<LONG>(((static_cast<LONGLONG>(s.screen.y) << 16) + h - 1) / h);
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | s.buttons;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Parks the real cursor in a screen corner, away from the test windows (which are centred).
inline void ParkCursor() {
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 2, 1);
    PumpFor(20);
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// A windowless control that fills itself with a colour and records every notification it gets.
class Probe : public forms::Control {
public:
    static constexpr std::wstring_view kTypeName = L"Probe";
    std::wstring_view TypeName() const override { return kTypeName; }

    COLORREF color = RGB(255, 0, 0);
    int answer = forms::vbHitResultHit;  // what the hit-test query answers
    bool focusable = false;
    std::vector<std::string> events;
    std::vector<std::string>* trail = nullptr;  // a log shared by several probes: "<name> <event>"
    std::vector<int> hitInputs;       // HitResult as it came in
    std::vector<RECT> clipBoxes;      // GetClipBox in each paint
    std::vector<DWORD> paintDCKinds;  // GetObjectType of the paint DC
    int paints = 0;

    void Clear() {
        events.clear();
        hitInputs.clear();
        clipBoxes.clear();
        paintDCKinds.clear();
        paints = 0;
    }
    std::string Last() const { return events.empty() ? std::string() : events.back(); }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> Without(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) != 0) out.push_back(e);
        return out;
    }

protected:
    void Log(std::string event) {
        if (trail) trail->push_back(std::string(Name().begin(), Name().end()) + " " + event);
        events.push_back(std::move(event));
    }
    static std::string Xy(float x, float y) {
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
    void OnHitTest(float x, float y, int& hitResult) override {
        hitInputs.push_back(hitResult);
        Log("Hit " + Xy(x, y));
        hitResult = answer;
    }
    void OnPaint(HDC dc) override {
        ++paints;
        RECT box{};
        GetClipBox(dc, &box);
        clipBoxes.push_back(box);
        paintDCKinds.push_back(GetObjectType(dc));
        HBRUSH brush = CreateSolidBrush(color);
        RECT all{0, 0, ScaleWidth(), ScaleHeight()};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    void OnResize() override { Log("Resize " + std::to_string(ScaleWidth()) + "x" + std::to_string(ScaleHeight())); }
    void OnShow() override { Log("Show"); }
    void OnHide() override { Log("Hide"); }
    void OnMouseDown(int16_t b, int16_t s, float x, float y) override {
        Log("MouseDown " + std::to_string(b) + " " + std::to_string(s) + " " + Xy(x, y));
    }
    void OnMouseMove(int16_t b, int16_t s, float x, float y) override {
        Log("MouseMove " + std::to_string(b) + " " + Xy(x, y));
    }
    void OnMouseUp(int16_t b, int16_t s, float x, float y) override {
        Log("MouseUp " + std::to_string(b) + " " + Xy(x, y));
    }
    void OnClick() override { Log("Click"); }
    void OnDblClick() override { Log("DblClick"); }
    void OnKeyDown(int16_t& key, int16_t shift) override { Log("KeyDown " + std::to_string(key)); }
    void OnKeyPress(int16_t& key) override { Log("KeyPress " + std::to_string(key)); }
    void OnKeyUp(int16_t& key, int16_t shift) override { Log("KeyUp " + std::to_string(key)); }
    bool CanGetFocus() const override { return focusable; }
};

// A plain form made in code: pixels, white, centred, hidden until shown.
inline forms::FormSettings PlainForm(int width = 200, int height = 150, std::wstring caption = L"test") {
    forms::FormSettings s;
    s.clientWidth = width;
    s.clientHeight = height;
    s.caption = std::move(caption);
    s.backColor = 0xFFFFFF;
    return s;
}

}  // namespace formstest
