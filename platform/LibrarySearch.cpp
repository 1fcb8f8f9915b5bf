#include "platform/LibrarySearch.h"

#include <windows.h>

namespace platform {

bool LimitLibrarySearchToSystemFolder() noexcept {
    // Windows 7 has the call only with its library-loading update: look it up.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                         GetProcAddress(kernel, "SetDefaultDllDirectories"))
                                   : nullptr;
    const bool limited = setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // An empty library folder drops the current folder from the search in any case.
    SetDllDirectoryW(L"");
    return limited;
}

}  // namespace platform
