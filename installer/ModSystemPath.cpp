#include "installer/ModSystemPath.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <vector>

namespace ModSystemPath {

namespace {

// The longest path the system's wide calls take (with the long-path prefix).
constexpr size_t kLongestPath = 32767;

// Whether `path` ends with the name of the list's last item in its folder. A shell that keeps paths in buffers
// of MAX_PATH characters (Wine's does, whatever buffer it is given) cuts a longer path without a word: its last
// part then no longer names the folder.
bool EndsWithItsOwnName(PCIDLIST_ABSOLUTE list, const std::wstring& path) {
    IShellFolder* parent = nullptr;
    PCUITEMID_CHILD last = nullptr;
    if (FAILED(SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&parent), &last)) || !parent)
        return false;
    STRRET text{};
    wchar_t* name = nullptr;
    const bool named = SUCCEEDED(parent->GetDisplayNameOf(last, SHGDN_INFOLDER | SHGDN_FORPARSING, &text)) &&
                       SUCCEEDED(StrRetToStrW(&text, last, &name)) && name;
    parent->Release();
    bool same = false;
    if (named) {
        const size_t length = std::wcslen(name);
        same = length > 0 && path.size() > length && path[path.size() - length - 1] == L'\\' &&
               path.compare(path.size() - length, length, name) == 0;
    }
    CoTaskMemFree(name);
    return same;
}

}  // namespace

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
    // The path at whatever length it has: a buffer of MAX_PATH would cut a long one. A path that fills this
    // buffer may have been cut as well: none is returned then.
    std::wstring path;
    try {
        std::vector<wchar_t> buffer(kLongestPath + 1, L'\0');
        if (SHGetPathFromIDListEx(list, buffer.data(), static_cast<DWORD>(buffer.size()), GPFIDL_DEFAULT)) {
            const size_t length = std::wcslen(buffer.data());
            if (length < kLongestPath) path.assign(buffer.data(), length);
            if (path.size() >= MAX_PATH - 1 && !EndsWithItsOwnName(list, path)) path.clear();
        }
    } catch (...) {
        path.clear();
    }
    CoTaskMemFree(list);
    return path;
}

}  // namespace ModSystemPath
