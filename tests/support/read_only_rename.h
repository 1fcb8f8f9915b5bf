// Plays Windows' answer to a replacement of a read-only file, which Wine replaces all the same.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>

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

}  // namespace testenv
