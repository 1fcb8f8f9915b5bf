// Plays Windows' answers for a file marked read-only, which Wine (run with every right) replaces and opens for
// writing all the same.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>

#include "support/import_swap.h"

namespace testenv {

// While it lives, a rename that this program's own code asks of SetFileInformationByHandle (FileRenameInfo) onto
// an existing file marked read-only fails with access denied and changes nothing, as on Windows; other renames
// and calls go to the system. `beforeFirstRename` runs once, just before the first rename is looked at (to mark
// the file read-only after the code under test looked at it). One at a time.
class ReadOnlyRenameRefused {
public:
    explicit ReadOnlyRenameRefused(std::function<void()> beforeFirstRename = {});
    ~ReadOnlyRenameRefused() { beforeFirst_ = nullptr; }
    ReadOnlyRenameRefused(const ReadOnlyRenameRefused&) = delete;
    ReadOnlyRenameRefused& operator=(const ReadOnlyRenameRefused&) = delete;

    bool Swapped() const { return swap_.Swapped(); }
    // How many renames were asked for, and how many of them were refused.
    int Renames() const { return renames_; }
    int Refused() const { return refused_; }

private:
    static BOOL WINAPI SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);

    ImportSwap swap_;
    static inline std::function<void()> beforeFirst_;
    static inline std::atomic<int> renames_{0}, refused_{0};
    static inline decltype(&SetFileInformationByHandle) original_ = nullptr;
};

// While it lives, an open that this program's own code asks of CreateFileW for writing (GENERIC_WRITE,
// GENERIC_ALL, FILE_WRITE_DATA or FILE_APPEND_DATA) of an existing file marked read-only fails with access
// denied, as on Windows, which refuses that before it looks at who else has the file open or runs it; other
// opens go to the system. `shellSavesToo`: the shell's own opens as well, through which it saves a shortcut (so
// that saving a shortcut over a read-only one is refused, as on Windows). One at a time, and not beside another
// swap of CreateFileW (testenv::FileHolder).
class ReadOnlyWriteOpenRefused {
public:
    explicit ReadOnlyWriteOpenRefused(bool shellSavesToo = false);
    ~ReadOnlyWriteOpenRefused();
    ReadOnlyWriteOpenRefused(const ReadOnlyWriteOpenRefused&) = delete;
    ReadOnlyWriteOpenRefused& operator=(const ReadOnlyWriteOpenRefused&) = delete;

    bool Swapped() const { return swap_.Swapped(); }
    // Whether the shell's opens are looked at too.
    bool ShellSwapped() const;
    // How many opens were refused.
    int Refused() const { return refused_; }

private:
    static HANDLE WINAPI Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model);

    ImportSwap swap_;
    // The shell's libraries that open the files it saves, kept loaded while their imports are swapped.
    HMODULE shell_ = nullptr, shellCore_ = nullptr;
    std::optional<ImportSwap> shellSwap_, shellCoreSwap_;
    static inline std::atomic<int> refused_{0};
    static inline decltype(&CreateFileW) original_ = nullptr;
};

}  // namespace testenv
