/*
 * Test helpers that run a setup program as a child process and drive it from outside. They find
 * its visible top-level windows, wait for it to exit, and copy the screen under a window's client
 * area into a Capture. Captures can be waited on until they stop changing, saved as PNG, and
 * measured by colour. Mouse input is synthesised at screen points, and a folder is picked in the
 * program's folder-browse dialog by placing data in its memory. SetupProcess owns the process
 * handle, which the window, exit and dialog helpers need; the capture and click helpers work from
 * window handles alone.
 */
#include "setup_window.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/cImage32.h"

namespace fs = std::filesystem;

namespace setuptest {

namespace {

// The setup program and the screenshot folder are both located relative to this, so they follow
// wherever the test binary runs.
fs::path BuildFolder() {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    return fs::path(exe).parent_path().parent_path();  // build/<target>/tests/x.exe -> build/<target>
}

// In/out block handed to TakeWindow through the LPARAM of EnumWindows; found stays null until a
// window matches.
struct WindowQuery {
    DWORD process;
    const std::wstring* caption;
    const wchar_t* className;
    HWND found;
};

// Returning TRUE lets EnumWindows go on, and FALSE stops it at the first visible window of the
// process whose caption matches (an empty caption matches any) and, when a class is given, whose
// class matches. Text is read into fixed buffers of 256 and 64 characters, so longer captions or
// class names cannot match.
BOOL CALLBACK TakeWindow(HWND window, LPARAM data) {
    auto& query = *reinterpret_cast<WindowQuery*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != query.process || !IsWindowVisible(window)) return TRUE;
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (!query.caption->empty() && *query.caption != text) return TRUE;
    if (query.className) {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) != query.className) return TRUE;
    }
    query.found = window;
    return FALSE;
}

// Absolute input wants coordinates scaled to 0..65536, and this takes the ceiling of x*65536/w.
// For w=1920 and x=1, (65536+1919)/1920 gives 35, not 34. The button flags go in the same event as
// the move, so a press lands at the given point.
void SendMouse(POINT screen, DWORD buttons) {
    const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>(((static_cast<LONGLONG>(screen.x) << 16) + w - 1) / w);
    in.mi.dy = static_cast<LONG>(((static_cast<LONGLONG>(screen.y) << 16) + h - 1) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &in, sizeof in);
}

// Memory in another process, freed with the object.
class RemoteMemory {
public:
    // Commits size bytes in the target process; address_ stays null if that fails, and Write, Read
    // and the destructor all check it. The process handle is not closed here, and copying is
    // deleted so the block is freed once.
    RemoteMemory(HANDLE process, size_t size)
        : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteMemory() {
        if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;
    void* get() const { return address_; }
    // Succeeds only when all size bytes were transferred. The caller keeps offset+size inside the
    // allocated block.
    bool Write(size_t offset, const void* data, size_t size) const {
        SIZE_T done = 0;
        return address_ && WriteProcessMemory(process_, static_cast<char*>(address_) + offset, data, size, &done) &&
               done == size;
    }
    bool Read(size_t offset, void* data, size_t size) const {
        SIZE_T done = 0;
        return address_ && ReadProcessMemory(process_, static_cast<char*>(address_) + offset, data, size, &done) &&
               done == size;
    }

private:
    HANDLE process_;
    void* address_;
};

// The text of the tree item selected in another process's tree view.
std::wstring SelectedTreeText(HANDLE process, HWND tree) {
    // TVM_GETITEMW is handled in the tree's process, so the TVITEMW and its text buffer must live
    // there. One remote block holds the struct at offset 0 and MAX_PATH characters right after it,
    // and pszText carries that remote address. Returns empty when nothing is selected or any step
    // fails.
    const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    RemoteMemory memory(process, sizeof(TVITEMW) + MAX_PATH * sizeof(wchar_t));
    if (!memory.get()) return {};
    TVITEMW query{};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(memory.get()) + sizeof(TVITEMW));
    query.cchTextMax = MAX_PATH;
    if (!memory.Write(0, &query, sizeof query)) return {};
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory.get()))) return {};
    wchar_t text[MAX_PATH + 1] = {};
    // The local buffer is one character longer and zero-filled, so the copied text ends in a null
    // even if it fills all MAX_PATH characters.
    if (!memory.Read(sizeof(TVITEMW), text, MAX_PATH * sizeof(wchar_t))) return {};
    return text;
}

}  // namespace

fs::path SetupProgram() { return BuildFolder() / L"QuorvelSetup.exe"; }

// An empty which falls back to SetupProgram(). workingFolder becomes the child's current
// directory.
SetupProcess::SetupProcess(const fs::path& workingFolder, const fs::path& which) {
    const fs::path program = which.empty() ? SetupProgram() : which;
    std::wstring line = L"\"" + program.wstring() + L"\"";
    // CreateProcessW may write into its command line, so it gets the string's own writable buffer
    // with an explicit null pushed on the end.
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.c_str(), &startup, &info))
        return;
    // Only the process handle is kept. On failure nothing is stored, so the other methods find no
    // process.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
}

// A child still running is ended with exit code 99. Up to 10 s are then allowed for it to go
// before the handle is closed.
SetupProcess::~SetupProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 99);
        WaitForSingleObject(process_, 10000);
    }
    CloseHandle(process_);
}

// Polls every 20 ms and returns null at the deadline or once the process has exited. The search
// runs before the deadline check, so a zero limit still searches once.
HWND SetupProcess::WaitForWindow(const std::wstring& caption, const wchar_t* className,
                                 std::chrono::milliseconds limit) const {
    if (!process_) return nullptr;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        WindowQuery query{id_, &caption, className, nullptr};
        EnumWindows(TakeWindow, reinterpret_cast<LPARAM>(&query));
        if (query.found) return query.found;
        if (std::chrono::steady_clock::now() >= until || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The limit is passed on as a DWORD count of milliseconds. exitCode is written only when the
// process has ended within it.
bool SetupProcess::WaitForExit(DWORD& exitCode, std::chrono::milliseconds limit) const {
    if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
        return false;
    return GetExitCodeProcess(process_, &exitCode) != 0;
}

// Copies what is on screen over the client area, so anything covering the window is captured too.
// On any failure the result has zero size and no pixels.
Capture CaptureScreen(HWND window) {
    Capture c;
    RECT client{};
    if (!GetClientRect(window, &client)) return c;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    c.width = client.right;
    c.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = c.width;
    // A negative height makes the rows top-down, so pixel i sits at row i/width and column
    // i%width.
    info.bmiHeader.biHeight = -c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section && bits) {
        HGDIOBJ previous = SelectObject(memory, section);
        BitBlt(memory, 0, 0, c.width, c.height, screen, origin.x, origin.y, SRCCOPY);
        // GDI may batch drawing, so it is flushed before the section's bits are read.
        GdiFlush();
        const auto* p = static_cast<const uint8_t*>(bits);
        c.pixels.resize(static_cast<size_t>(c.width) * c.height);
        // The section holds bytes in blue, green, red, unused order; RGB() repacks each pixel as a
        // COLORREF.
        for (size_t i = 0; i < c.pixels.size(); ++i) c.pixels[i] = RGB(p[i * 4 + 2], p[i * 4 + 1], p[i * 4]);
        SelectObject(memory, previous);
    } else {
        c.width = c.height = 0;
    }
    if (section) DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return c;
}

namespace {
// Waits (until `until` at most) until the window's thread has gone round its message loop: a sent message is
// answered only between two messages, so the second answer comes after what the first found waiting was handled,
// a paint of what a closed window uncovered among it. A busy machine can delay that paint past any fixed time.
void AwaitLoopTurn(HWND window, std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    // Each SendMessageTimeoutW gets only the time left before until. A passed deadline or a hung
    // window ends the wait silently.
    for (int answers = 0; answers < 2; ++answers) {
        const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        DWORD_PTR result = 0;
        if (left <= 0 || !SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                              static_cast<UINT>(left), &result))
            return;
    }
}
}  // namespace

// Captures about every 100 ms, each after a loop turn, and counts consecutive captures equal to
// the one before. Success needs two such matches in a row (three equal captures) with ready()
// true. For captures A, B, B, B the count goes 0, 1, 2. A zero-width capture resets the count.
Capture WaitForStillScreen(HWND window, const std::function<bool(const Capture&)>& ready, bool& ok,
                           std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    AwaitLoopTurn(window, until);
    Capture previous = CaptureScreen(window);
    int unchanged = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AwaitLoopTurn(window, until);
        Capture now = CaptureScreen(window);
        unchanged = now.width > 0 && now.pixels == previous.pixels ? unchanged + 1 : 0;
        if (unchanged >= 2 && ready(now)) {
            ok = true;
            return now;
        }
        // Checked after the success test, so a still screen found at the deadline still succeeds.
        // On timeout the last capture is returned with ok false.
        if (std::chrono::steady_clock::now() >= until) {
            ok = false;
            return now;
        }
        previous = std::move(now);
    }
}

bool SaveShot(const Capture& capture, const fs::path& file) {
    if (capture.width <= 0 || capture.height <= 0) return false;
    cImage32 image;
    if (!image.InitializeDIB(capture.width, capture.height)) return false;
    std::vector<uint8_t> bytes(capture.pixels.size() * 4);
    // COLORREF is unpacked back to blue, green, red order with alpha 255, so the PNG is fully
    // opaque.
    for (size_t i = 0; i < capture.pixels.size(); ++i) {
        const COLORREF c = capture.pixels[i];
        bytes[i * 4] = GetBValue(c);
        bytes[i * 4 + 1] = GetGValue(c);
        bytes[i * 4 + 2] = GetRValue(c);
        bytes[i * 4 + 3] = 255;
    }
    if (!image.SetDIBbits(bytes, true, true, false, false)) return false;
    std::vector<uint8_t> png;
    if (!image.SaveToStream_PNG(png)) return false;
    std::error_code error;
    // A failure here is not reported by itself; it shows up as a failed open, which the stream
    // state returned below reflects.
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

fs::path ShotFolder(const std::wstring& scenario) { return BuildFolder() / L"screenshots" / scenario; }

// The area is clipped to the capture; an area with no pixels inside gives 0. A pixel counts as
// blue when red < 170, blue > 200 and blue exceeds red by more than 60. For example (100,150,230)
// counts, while (180,180,250) does not because its red is too high.
double BlueShare(const Capture& capture, const RECT& area) {
    int blue = 0, all = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, capture.height); ++y)
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, capture.width); ++x) {
            const COLORREF c = capture.at(x, y);
            ++all;
            if (GetRValue(c) < 170 && GetBValue(c) > 200 && GetBValue(c) - GetRValue(c) > 60) ++blue;
        }
    return all ? static_cast<double>(blue) / all : 0;
}

// Returns -1 when the sizes differ. Otherwise it counts pixels in the clipped area where any
// channel differs by more than tolerance. With tolerance 8, (100,100,100) against (100,109,100)
// counts; against (100,108,100) it does not.
int DifferentPixels(const Capture& a, const Capture& b, const RECT& area, int tolerance) {
    if (a.width != b.width || a.height != b.height) return -1;
    int different = 0;
    for (int y = std::max<LONG>(area.top, 0); y < std::min<LONG>(area.bottom, a.height); ++y)
        for (int x = std::max<LONG>(area.left, 0); x < std::min<LONG>(area.right, a.width); ++x) {
            const COLORREF p = a.at(x, y), q = b.at(x, y);
            if (std::abs(GetRValue(p) - GetRValue(q)) > tolerance || std::abs(GetGValue(p) - GetGValue(q)) > tolerance ||
                std::abs(GetBValue(p) - GetBValue(q)) > tolerance)
                ++different;
        }
    return different;
}

void ClickScreen(POINT screen) {
    SendMouse(screen, 0);
    // The program sees the pointer arrive (its controls track the mouse) before the button goes down.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    SendMouse(screen, MOUSEEVENTF_LEFTDOWN);
    // The button is held for 60 ms before release.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    SendMouse(screen, MOUSEEVENTF_LEFTUP);
}

// client is in the window's client coordinates and is turned into screen coordinates first.
void Click(HWND window, POINT client) {
    ClientToScreen(window, &client);
    ClickScreen(client);
}

// Moves the pointer, with no button, to the top row near the right edge of the primary screen.
void ParkPointer() { SendMouse(POINT{GetSystemMetrics(SM_CXSCREEN) - 2, 1}, 0); }

// Midpoint of the window rectangle in screen coordinates; integer division rounds it down.
POINT CentreOnScreen(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Fails if the window rectangle cannot be read or no point on the scan line hits the close box.
bool CloseBoxPoint(HWND window, POINT& screen) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return false;
    POINT client{0, 0};
    ClientToScreen(window, &client);
    // Along the middle of the caption, from the right edge inwards.
    const int y = (frame.top + client.y) / 2;
    for (int x = frame.right - 1; x > frame.left; --x) {
        const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
        // Scanning leftwards, the first HTCLOSE pixel is the box's right edge.
        if (hit == HTCLOSE) {
            // The middle of the box: walk on to its left edge.
            int left = x;
            while (left > frame.left && SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE)
                --left;
            // If the box spans 1850..1895, this gives x = 1872.
            screen = POINT{(x + left) / 2, y};
            return true;
        }
    }
    return false;
}

// BFFM_SETSELECTIONW with TRUE takes a pointer to a path string that the dialog reads in its own
// process, so the path is written into remote memory first. Returns true only when the tree ends
// with the full folder selected.
bool SelectFolderInDialog(HANDLE process, HWND dialog, const fs::path& folder) {
    const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    if (!tree) return false;
    // The dialog's own message takes a path of at most MAX_PATH characters: it selects the deepest folder that
    // fits, and the tree is walked down from there one level at a time, as a user opens it.
    fs::path start = folder;
    std::vector<std::wstring> below;
    // Moves trailing components into below until the remaining path is shorter than MAX_PATH-12
    // characters, or it has no relative part left. For example, a 300-character path whose last
    // two names make up its final 60 characters starts from the 240-character ancestor, with those
    // two names in below.
    while (start.wstring().size() >= MAX_PATH - 12 && start.has_relative_path()) {
        below.insert(below.begin(), start.filename().wstring());
        start = start.parent_path();
    }
    const std::wstring path = start.wstring();
    RemoteMemory text(process, (path.size() + 1) * sizeof(wchar_t));
    if (!text.Write(0, path.c_str(), (path.size() + 1) * sizeof(wchar_t))) return false;
    const std::wstring name = start.filename().wstring();
    // The tree may still be filling: select again until it shows the folder selected.
    bool selected = false;
    // Up to 200 tries 50 ms apart, about 10 s, until the selected item's text equals the start
    // folder's last name.
    for (int i = 0; i < 200 && !selected; ++i) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(text.get()));
        selected = SelectedTreeText(process, tree) == name;
        if (!selected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const std::wstring& child : below) {
        if (!selected) break;
        // The caret is the folder matched last, which is the parent for this component.
        const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        selected = false;
        // The dialog fills a branch as it opens: look again until the child shows up.
        for (int i = 0; i < 200 && !selected; ++i) {
            // Expanding an item whose children are already listed leaves them in place, so each
            // retry rescans the same branch plus anything newly added.
            SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
            for (auto next = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                                      reinterpret_cast<LPARAM>(item)));
                 next && !selected;
                 next = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                 reinterpret_cast<LPARAM>(next)))) {
                SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(next));
                selected = SelectedTreeText(process, tree) == child;
                // A child that does not match is unselected again by reselecting the parent. That
                // keeps the caret on the parent, so a failed search leaves the tree where it was.
                if (!selected) SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            }
            if (!selected) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return selected;
}

}  // namespace setuptest
