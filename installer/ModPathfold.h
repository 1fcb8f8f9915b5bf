// The system's folder dialog.
#pragma once
#include <windows.h>

#include <string>

namespace ModPathfold {

// Shows the folder dialog (file-system folders only, rooted at the desktop) owned by `owner` with `prompt` as
// its title, and waits for it. Returns the chosen folder's path, or "" when the user cancels or the folder has
// no file-system path. Needs COM initialised on the calling thread.
std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt) noexcept;

// The same dialog, telling a cancel from a chosen folder whose path the shell cannot give whole (Unusable).
enum class Choice { Cancelled, Chosen, Unusable };
Choice ChooseFolder(HWND owner, const std::wstring& prompt, std::wstring& path) noexcept;

}  // namespace ModPathfold
