/*
 * Swaps this program's imports of SetFileInformationByHandle and CreateFileW for functions that
 * refuse renames onto, and write opens of, existing read-only files and hand every other call to
 * the saved system function. The swapped-in functions are static, so the callback, the counters
 * and the saved functions are static members, which each constructor resets.
 */
#include "support/read_only_rename.h"

#include <cstddef>
#include <string>
#include <utility>

namespace testenv {

ReadOnlyRenameRefused::ReadOnlyRenameRefused(std::function<void()> beforeFirstRename)
    : swap_("SetFileInformationByHandle", reinterpret_cast<void*>(&SetInformation)) {
    // Statics outlive an object, so a new one clears what the last one left.
    beforeFirst_ = std::move(beforeFirstRename);
    renames_ = refused_ = 0;
    original_ = reinterpret_cast<decltype(&SetFileInformationByHandle)>(swap_.Original());
}

BOOL WINAPI ReadOnlyRenameRefused::SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                                  DWORD size) {
    // FileName's offset is the size of the record's fixed part; a smaller buffer holds no name to
    // look at.
    constexpr size_t kNameAt = offsetof(FILE_RENAME_INFO, FileName);
    if (kind == FileRenameInfo && info && size >= kNameAt) {
        ++renames_;
        // exchange clears the callback before calling it, so it runs once even if it renames
        // something itself.
        if (beforeFirst_) std::exchange(beforeFirst_, nullptr)();
        const auto* rename = static_cast<const FILE_RENAME_INFO*>(info);
        // FileNameLength is in bytes and must fit after the fixed part; it alone sets where the
        // name ends, e.g. 20 bytes give 10 characters.
        if (rename->FileNameLength <= size - kNameAt) {
            const std::wstring target(rename->FileName, rename->FileNameLength / sizeof(wchar_t));
            const DWORD attributes = GetFileAttributesW(target.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                (attributes & FILE_ATTRIBUTE_READONLY)) {
                ++refused_;
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
        }
    }
    return original_(file, kind, info, size);
}

ReadOnlyWriteOpenRefused::ReadOnlyWriteOpenRefused(bool shellSavesToo)
    : swap_("CreateFileW", reinterpret_cast<void*>(&Create)) {
    refused_ = 0;
    original_ = reinterpret_cast<decltype(&CreateFileW)>(swap_.Original());
    if (!shellSavesToo) return;
    shell_ = LoadLibraryW(L"shell32.dll");
    shellCore_ = LoadLibraryW(L"shcore.dll");
    if (shell_) shellSwap_.emplace("CreateFileW", reinterpret_cast<void*>(&Create), "kernel32.dll", shell_);
    if (shellCore_)
        shellCoreSwap_.emplace("CreateFileW", reinterpret_cast<void*>(&Create), "kernel32.dll", shellCore_);
}

// The swaps are undone before their libraries are freed, while the tables they patch are still
// loaded.
ReadOnlyWriteOpenRefused::~ReadOnlyWriteOpenRefused() {
    shellSwap_.reset();
    shellCoreSwap_.reset();
    if (shell_) FreeLibrary(shell_);
    if (shellCore_) FreeLibrary(shellCore_);
}

bool ReadOnlyWriteOpenRefused::ShellSwapped() const {
    return (shellSwap_ && shellSwap_->Swapped()) || (shellCoreSwap_ && shellCoreSwap_->Swapped());
}

HANDLE WINAPI ReadOnlyWriteOpenRefused::Create(LPCWSTR name, DWORD access, DWORD share,
                                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                               HANDLE model) {
    constexpr DWORD kWriting = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
    if (name && (access & kWriting)) {
        const DWORD attributes = GetFileAttributesW(name);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            (attributes & FILE_ATTRIBUTE_READONLY) && disposition != CREATE_NEW) {
            ++refused_;
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    return original_(name, access, share, security, disposition, flags, model);
}

}  // namespace testenv
