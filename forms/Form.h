// A form: a top-level window with a fixed dialog frame, a solid background and a caption, centred on the screen.
#pragma once
#include <windows.h>
#include <string>

namespace forms {

// What a form stores about its window.
struct FormSettings {
    int clientWidth = 0;   // pixels
    int clientHeight = 0;  // pixels
    COLORREF backColor = RGB(255, 255, 255);
    std::wstring caption;
    WORD iconId = 0;  // icon resource of the executable; 0 = none
    bool showInTaskbar = true;
};

class Form {
public:
    explicit Form(FormSettings settings);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Creates the window, still hidden, centred on the screen. True when the window exists.
    bool Load(HWND owner = nullptr);
    // Loads the form when needed and shows it.
    void Show();
    // Destroys the window; the form object stays.
    void Unload();

    HWND hwnd() const { return hwnd_; }
    const FormSettings& settings() const { return settings_; }

protected:
    // Messages the form does not handle itself go to DefWindowProc.
    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Paints the form's content over its background.
    virtual void Paint(HDC dc, const RECT& clip) {}
    // The window is being destroyed.
    virtual void Unloaded() {}

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void OnPaint();

    FormSettings settings_;
    HWND hwnd_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
};

// Runs the message loop of the user-interface thread until the program ends; returns the exit code.
int RunMessageLoop();

}  // namespace forms
