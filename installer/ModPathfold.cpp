#include "installer/ModPathfold.h"

#include <shlobj.h>

#include "installer/ModSystemPath.h"

namespace ModPathfold {

std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt) noexcept {
    try {
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.lpszTitle = prompt.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        return ModSystemPath::TakePathFromItemList(SHBrowseForFolderW(&info));
    } catch (...) {
        return {};
    }
}

}  // namespace ModPathfold
