#include "installer/ModPathfold.h"

#include <shlobj.h>

namespace ModPathfold {

std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt) noexcept {
    try {
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.lpszTitle = prompt.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
        if (!list) return {};
        wchar_t path[MAX_PATH] = {};
        const BOOL converted = SHGetPathFromIDListW(list, path);
        CoTaskMemFree(list);
        return converted ? std::wstring(path) : std::wstring();
    } catch (...) {
        return {};
    }
}

}  // namespace ModPathfold
