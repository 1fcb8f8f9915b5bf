// Plays a virus scanner or an indexer beside the code under test: programs that open a file for a moment
// whenever a folder changes.
#pragma once
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/import_swap.h"

namespace testenv {

// While it lives, whenever this program's own code makes a new file directly in `folder` (CreateFileW creating
// or replacing a file), a thread of the holder opens every file in that folder, the new one too where it can, for
// reading, sharing reading and writing but not deletion (as a scanner does), before the call that made the file
// returns. It then runs `whileHolding` (on its own thread; the files stay held until it returns) and keeps the
// files open for `holdMs` more, or until it is destroyed (kForever). Destroy it when the code under test makes
// no more files. One holder at a time.
class FileHolder {
public:
    static constexpr DWORD kForever = INFINITE;

    FileHolder(std::filesystem::path folder, DWORD holdMs, std::function<void()> whileHolding = {});
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Whether the holder sees the files this program makes.
    bool Watching() const { return swap_ && swap_->Swapped(); }
    // How many times it took hold of the folder's files, and how many files it held in all.
    int Holds() const;
    int FilesHeld() const;

private:
    struct Held {
        HANDLE file;
        std::chrono::steady_clock::time_point until;
    };
    static HANDLE WINAPI Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model);
    bool Inside(LPCWSTR name) const;
    void TakeHold();
    void Run();
    std::vector<HANDLE> OpenEveryFile() const;

    const std::filesystem::path folder_;
    const DWORD holdMs_;
    const std::function<void()> whileHolding_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t asked_ = 0, served_ = 0;
    bool stopping_ = false;
    int holds_ = 0, filesHeld_ = 0;
    std::vector<Held> held_;
    std::thread thread_;
    std::optional<ImportSwap> swap_;
};

}  // namespace testenv
