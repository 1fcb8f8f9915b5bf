// Locations of the system's special folders.
#pragma once
#include <windows.h>
#include <shtypes.h>

#include <cstdint>
#include <string>

namespace ModSystemPath {

// The file-system path of the special folder `csidl` (CSIDL_DESKTOP 0, CSIDL_PROGRAMS 2, ...) as the system
// gives it (a trailing backslash only on a drive root); "" when the folder cannot be resolved.
std::wstring GetSpecialFolderPath(int16_t csidl) noexcept;

// The whole file-system path of a shell item list, "" when it has none or when the shell cannot give it whole
// (a path is never cut to a buffer's length); frees the list.
std::wstring TakePathFromItemList(PIDLIST_ABSOLUTE list) noexcept;

}  // namespace ModSystemPath
