// What the designer's tests share: real clicks and typing, work that runs while a modal loop (a dialog) holds the
// thread, the system's open dialog, and picture files written into a test folder.
#pragma once
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/forms_test_support.h"
#include "support/image_fixtures.h"

namespace designertest {

using formstest::PumpFor;

// Runs the thread's messages until done() holds; false after a long time (the tests also run emulated, several
// times slower).
inline bool WaitUntil(const std::function<bool()>& done) { return formstest::PumpUntil(done, 60000); }

// A real click of the left button at a point of a window's client area.
inline void ClickAt(HWND hwnd, POINT client) {
    const POINT s = formstest::ToScreen(hwnd, client);
    formstest::SendGesture({{s, 0}, {s, MOUSEEVENTF_LEFTDOWN}, {s, MOUSEEVENTF_LEFTUP}});
}
// A real click in the middle of a window (a button).
inline void ClickWindow(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    ClickAt(hwnd, {r.right / 2, r.bottom / 2});
}

// Real typing: the characters, then Enter, to the window that has the keyboard focus.
inline void TypeLine(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (const wchar_t c : text) {
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = c;
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    }
    for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = VK_RETURN;
        in.ki.dwFlags = up;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Steps that run one after another from a thread timer, so that they also run while a modal loop (a dialog box,
// a modal form) holds the thread. A step returns true when it is done; until then it is asked again.
class Script {
public:
    Script() {
        current_ = this;
        timer_ = SetTimer(nullptr, 0, 20, &Script::Tick);
    }
    ~Script() {
        KillTimer(nullptr, timer_);
        if (current_ == this) current_ = nullptr;
    }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& Then(std::function<bool()> step) {
        steps_.push_back(std::move(step));
        return *this;
    }
    // A step that is done at once.
    Script& Do(std::function<void()> step) {
        return Then([step = std::move(step)] {
            step();
            return true;
        });
    }
    bool Done() const { return next_ >= steps_.size(); }
    size_t StepsDone() const { return next_; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        Script* s = current_;
        if (!s || s->running_ || s->Done()) return;
        s->running_ = true;
        if (s->steps_[s->next_]()) ++s->next_;
        s->running_ = false;
    }

    static inline Script* current_ = nullptr;
    UINT_PTR timer_ = 0;
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    bool running_ = false;
};

// The thread's shown dialog box (class #32770) with that title; nullptr when there is none.
inline HWND FindDialog(const wchar_t* title) {
    struct Search {
        const wchar_t* title;
        HWND found;
    } search{title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t cls[32] = {}, text[128] = {};
            GetClassNameW(hwnd, cls, 32);
            GetWindowTextW(hwnd, text, 128);
            if (std::wstring(cls) == L"#32770" && std::wstring(text) == s->title && IsWindowVisible(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of a dialog box's static controls (a message box's message), one after another.
inline std::wstring DialogText(HWND dialog) {
    std::wstring text;
    for (HWND child = FindWindowExW(dialog, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(dialog, child, L"Static", nullptr)) {
        wchar_t part[1024] = {};
        GetWindowTextW(child, part, 1024);
        text += part;
    }
    return text;
}

// Adds the steps that wait for the dialog box with that title, keep its text and close it with OK.
inline Script& ReadAndClose(Script& script, const wchar_t* title, std::wstring& text) {
    return script.Then([title] { return FindDialog(title) != nullptr; }).Do([title, &text] {
        const HWND box = FindDialog(title);
        text = DialogText(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
}

// What the open dialog offers as file types: each item's text and the pattern it stands for.
struct FileType {
    std::wstring description;
    std::wstring pattern;
    bool operator==(const FileType&) const = default;
};
inline std::vector<FileType> OpenDialogFileTypes(HWND dialog, int* selected = nullptr) {
    constexpr int kFileTypeCombo = 0x470;  // cmb1
    const HWND combo = GetDlgItem(dialog, kFileTypeCombo);
    std::vector<FileType> types;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        FileType t;
        t.description.resize(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)));
        std::vector<wchar_t> text(t.description.size() + 1);
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        t.description = text.data();
        // The dialog keeps each type's pattern text with its item.
        const auto data = SendMessageW(combo, CB_GETITEMDATA, i, 0);
        if (data != CB_ERR && data != 0) t.pattern = reinterpret_cast<const wchar_t*>(data);
        types.push_back(std::move(t));
    }
    if (selected) *selected = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    return types;
}

// Types a full path into the open dialog's file name box, as a developer does, and confirms it.
inline void ChooseInOpenDialog(HWND dialog, const std::wstring& path) {
    constexpr int kFileNameCombo = 0x47C, kFileNameEdit = 0x480;  // cmb13, edt1
    HWND box = GetDlgItem(dialog, kFileNameCombo);
    if (HWND edit = box ? FindWindowExW(box, nullptr, L"Edit", nullptr) : nullptr) box = edit;
    if (!box) box = GetDlgItem(dialog, kFileNameEdit);
    SetForegroundWindow(dialog);
    SetFocus(box);
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    TypeLine(path);
}

inline void WriteFile(const std::filesystem::path& path, const fixtures::Bytes& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

inline fixtures::Bytes ReadFile(const std::filesystem::path& path) {
    fixtures::Bytes bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return bytes;
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    CloseHandle(h);
    return bytes;
}

// A picture of one colour.
inline std::vector<fixtures::Bgra> Solid(int width, int height, fixtures::Bgra color) {
    return std::vector<fixtures::Bgra>(static_cast<size_t>(width) * height, color);
}

}  // namespace designertest
