// Locations of the system's special folders.
#pragma once
#include <cstdint>
#include <string>

namespace ModSystemPath {

// The file-system path of the special folder `csidl` (CSIDL_DESKTOP 0, CSIDL_PROGRAMS 2, ...) as the system
// gives it (a trailing backslash only on a drive root); "" when the folder cannot be resolved.
std::wstring GetSpecialFolderPath(int16_t csidl) noexcept;

}  // namespace ModSystemPath
