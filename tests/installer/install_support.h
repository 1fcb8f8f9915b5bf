// Helpers of the install tests: waiting with a bound, reading back what the install steps leave behind, and the
// windows of the programs they start.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/import_swap.h"

namespace installtest {

// Runs this thread's messages until `done` holds or `limit` has passed (testenv::PumpUntil).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);
std::vector<uint8_t> ResourceBytes(const wchar_t* type, const wchar_t* name);

// The target path of a shortcut file, read through IShellLinkW; nullopt when it cannot be read.
std::optional<std::wstring> ShortcutTarget(const std::filesystem::path& link);

// The registration trace of the common-dialog control stand-in: the file it was registered from.
std::optional<std::wstring> RegisteredControl();
void ClearRegisteredControl();
// A setting of the common-dialog stand-in ("RegisterDelay" in milliseconds, "RegisterRefused"; see
// payload/comdlg32.cpp); 0 removes it.
void SetStandInSetting(const wchar_t* name, DWORD value);

// The two shortcut files the install steps make (Start menu programs folder, desktop).
std::vector<std::filesystem::path> ShortcutFiles();
void RemoveShortcuts();
// Both shortcut files made beforehand, as an earlier install left them: pointing at a program made in `folder`.
// Returns that program's path.
std::wstring PlantOldShortcuts(const std::filesystem::path& folder);

// The windows of the browser stand-in whose command line holds `part`.
std::vector<HWND> BrowserWindows();
std::wstring BrowserCommandLine(HWND window);
// Closes a top-level window of another process and waits (bounded) until that process has ended.
bool CloseAndWait(HWND window);

// The files and folders directly inside `folder`, by name.
std::vector<std::wstring> Listing(const std::filesystem::path& folder);

// Plays a machine's trouble (a full disk, a folder that refuses new entries) for the code under test: see
// testenv::ImportSwap.
using testenv::ImportSwap;

}  // namespace installtest
