// Driving the built setup program from outside, as a user does: its process, its windows as they show on the
// screen, real clicks at their positions, the folder dialog answered, screenshots saved for review.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "forms/forms_test_support.h"

namespace setuptest {

using formstest::Capture;

// How long a wait for the program's next screen or step may take before the test gives up: generous, for busy
// machines and for the 32-bit build in its emulated system.
inline constexpr std::chrono::seconds kPatience{120};

// The setup program of this build (QuorvelSetup.exe beside the tests' folder).
std::filesystem::path SetupProgram();

// The setup program (`program`: this build's unless given), started in `workingFolder`. The destructor ends it
// when it still runs.
class SetupProcess {
public:
    explicit SetupProcess(const std::filesystem::path& workingFolder, const std::filesystem::path& program = {});
    ~SetupProcess();
    SetupProcess(const SetupProcess&) = delete;
    SetupProcess& operator=(const SetupProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    HANDLE Process() const { return process_; }
    DWORD Id() const { return id_; }
    // A visible top-level window of the program whose caption is `caption` ("" for any caption) and whose class
    // is `className` (nullptr for any class); waits for it (bounded). nullptr when none came.
    HWND WaitForWindow(const std::wstring& caption, const wchar_t* className = nullptr,
                       std::chrono::milliseconds limit = kPatience) const;
    // Waits (bounded) for the program to end; true with its exit code when it did.
    bool WaitForExit(DWORD& exitCode, std::chrono::milliseconds limit = kPatience) const;

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// The client area of a window of any process as it shows on the screen.
Capture CaptureScreen(HWND window);
// Captures every 100 ms until `ready` holds for a capture that also equals the two before it (the screen has
// stopped changing), or `limit` has passed; `ok` says which. Returns the last capture.
Capture WaitForStillScreen(HWND window, const std::function<bool(const Capture&)>& ready, bool& ok,
                           std::chrono::milliseconds limit = kPatience);
// Saves a capture as a PNG file (folders made as needed).
bool SaveShot(const Capture& capture, const std::filesystem::path& file);
// The folder for this build's screenshots: screenshots/<scenario>/ in the build folder.
std::filesystem::path ShotFolder(const std::wstring& scenario);

// The share of the rectangle's pixels in the strong blue of the setup program's buttons and progress fill.
double BlueShare(const Capture& capture, const RECT& area);
// The number of pixels of the rectangle that differ from `other` (same size) by more than `tolerance` in a
// channel.
int DifferentPixels(const Capture& a, const Capture& b, const RECT& area, int tolerance = 8);

// Real input at a point of a window's client area: the pointer moves there, then the left button is pressed and
// released. ClickScreen takes a screen point.
void Click(HWND window, POINT client);
void ClickScreen(POINT screen);
// The pointer moves away from every window (the top-right corner of the screen).
void ParkPointer();
// The centre of a child window (a dialog's button), on the screen.
POINT CentreOnScreen(HWND child);
// The screen point of a top-level window's close box, found through the window's own hit test.
bool CloseBoxPoint(HWND window, POINT& screen);

// The folder dialog of another process: selects `folder` in its tree (the dialog's own message, with the path in
// the dialog's process) and waits until the tree shows that folder selected.
bool SelectFolderInDialog(HANDLE process, HWND dialog, const std::filesystem::path& folder);

}  // namespace setuptest
