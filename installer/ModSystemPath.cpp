#include "installer/ModSystemPath.h"

#include <windows.h>
#include <shlobj.h>

namespace ModSystemPath {

std::wstring GetSpecialFolderPath(int16_t csidl) noexcept {
    try {
        PIDLIST_ABSOLUTE list = nullptr;
        if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return {};
        return TakePathFromItemList(list);
    } catch (...) {
        return {};
    }
}

std::wstring TakePathFromItemList(PIDLIST_ABSOLUTE list) noexcept {
    if (!list) return {};
    wchar_t path[MAX_PATH] = {};
    const BOOL converted = SHGetPathFromIDListW(list, path);
    CoTaskMemFree(list);
    return converted ? std::wstring(path) : std::wstring();
}

}  // namespace ModSystemPath
