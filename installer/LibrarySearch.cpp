#include "installer/LibrarySearch.h"

#include <windows.h>

namespace install {

void RestrictLibrarySearch() noexcept {
    // Windows 7 has the call only with its library-loading update: look it up.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                         GetProcAddress(kernel, "SetDefaultDllDirectories"))
                                   : nullptr;
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Without it, an empty library folder at least drops the current folder from the search.
    SetDllDirectoryW(L"");
}

}  // namespace install
