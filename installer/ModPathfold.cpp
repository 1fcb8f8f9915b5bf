/*
 * Shows the shell's folder dialog and turns the item list it returns into a path, telling a cancel
 * from an unusable folder.
 */
#include "installer/ModPathfold.h"

#include <shlobj.h>

#include "installer/ModSystemPath.h"

namespace ModPathfold {

Choice ChooseFolder(HWND owner, const std::wstring& prompt, std::wstring& path) noexcept {
    try {
        path.clear();
        BROWSEINFOW info{};
        info.hwndOwner = owner;
        info.lpszTitle = prompt.c_str();
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        const PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
        if (!list) return Choice::Cancelled;
        // TakePathFromItemList frees the list and returns "" for a path it cannot give whole, so
        // "" here means Unusable.
        path = ModSystemPath::TakePathFromItemList(list);
        return path.empty() ? Choice::Unusable : Choice::Chosen;
    } catch (...) {
        path.clear();
        return Choice::Unusable;
    }
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& prompt) noexcept {
    std::wstring path;
    // A cancel and an unusable folder both give "".
    return ChooseFolder(owner, prompt, path) == Choice::Chosen ? path : std::wstring();
}

}  // namespace ModPathfold
