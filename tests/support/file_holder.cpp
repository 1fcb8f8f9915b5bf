/*
 * Imitates another program that holds newly created files open. While a holder exists, CreateFileW
 * is swapped for Create, so creating a file directly in the folder makes the caller wait until the
 * holder's thread has opened every file there. That thread then runs whileHolding and keeps the
 * handles for holdMs. asked_, served_, held_, the counters and stopping_ are shared under mutex_,
 * and changed_ wakes both sides.
 */
#include "support/file_holder.h"

#include <algorithm>
#include <atomic>
#include <cwchar>

namespace testenv {

namespace {
std::atomic<FileHolder*> current{nullptr};
decltype(&CreateFileW) originalCreate = nullptr;
}  // namespace

FileHolder::FileHolder(std::filesystem::path folder, DWORD holdMs, std::function<void()> whileHolding)
    : folder_(std::move(folder)), holdMs_(holdMs), whileHolding_(std::move(whileHolding)) {
    // The thread starts and current is set before the swap, so the first hooked call already finds
    // a holder; the original is read only after the swap exists.
    thread_ = std::thread([this] { Run(); });
    current = this;
    swap_.emplace("CreateFileW", reinterpret_cast<void*>(&FileHolder::Create));
    originalCreate = reinterpret_cast<decltype(&CreateFileW)>(swap_->Original());
}

FileHolder::~FileHolder() {
    // The swap goes first so no new holds are asked; stopping_ then frees any waiting creator and
    // ends Run, which closes what it still holds.
    swap_.reset();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    current = nullptr;
}

int FileHolder::Holds() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return holds_;
}

int FileHolder::FilesHeld() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return filesHeld_;
}

HANDLE WINAPI FileHolder::Create(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model) {
    // The real call runs first, so the file exists when the holder's thread opens the folder's
    // files.
    const HANDLE file = originalCreate(name, access, share, security, disposition, flags, model);
    const DWORD error = GetLastError();
    FileHolder* holder = current;
    const bool made = disposition == CREATE_NEW || disposition == CREATE_ALWAYS;
    if (file != INVALID_HANDLE_VALUE && made && holder && holder->Inside(name)) holder->TakeHold();
    SetLastError(error);  // CREATE_ALWAYS tells whether the file was there before
    return file;
}

// Only files whose direct parent is the folder count, compared without case; files in subfolders
// do not.
bool FileHolder::Inside(LPCWSTR name) const {
    if (!name) return false;
    const std::wstring parent = std::filesystem::path(name).parent_path().lexically_normal().wstring();
    return _wcsicmp(parent.c_str(), folder_.lexically_normal().wstring().c_str()) == 0;
}

// Each request takes the next ticket, and one pass of Run serves all waiting: tickets 1 and 2 both
// end their wait when served_ becomes 2.
void FileHolder::TakeHold() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++asked_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return served_ >= ticket || stopping_; });
}

std::vector<HANDLE> FileHolder::OpenEveryFile() const {
    std::vector<HANDLE> files;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder_ / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The original function is used so that opening the files starts no hold of its own; the
        // share flags let others still read and write them.
        const HANDLE file = originalCreate((folder_ / found.cFileName).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) files.push_back(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

void FileHolder::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Run wakes for a new request or for stopping, and otherwise when the earliest held handle is
    // due.
    const auto asked = [this] { return stopping_ || asked_ > served_; };
    while (!stopping_) {
        auto until = std::chrono::steady_clock::time_point::max();
        for (const Held& h : held_) until = std::min(until, h.until);
        if (until == std::chrono::steady_clock::time_point::max()) {
            changed_.wait(lock, asked);
        } else {
            changed_.wait_until(lock, until, asked);
        }
        if (stopping_) break;
        if (asked_ > served_) {
            std::vector<HANDLE> files = OpenEveryFile();
            ++holds_;
            filesHeld_ += static_cast<int>(files.size());
            // Creators are freed as soon as the files are open, before whileHolding runs.
            served_ = asked_;
            changed_.notify_all();
            // The lock is released while the callback runs, so other threads can call Holds and
            // FilesHeld meanwhile.
            lock.unlock();
            if (whileHolding_) whileHolding_();
            lock.lock();
            const auto answered = std::chrono::steady_clock::now();
            // The hold time starts after the callback; kForever keeps the handles until the
            // destructor.
            const auto until = holdMs_ == kForever ? std::chrono::steady_clock::time_point::max()
                                                   : answered + std::chrono::milliseconds(holdMs_);
            for (HANDLE file : files) held_.push_back({file, until});
        }
        const auto now = std::chrono::steady_clock::now();
        // Handles whose time has come are closed, and the rest wait for a later pass.
        for (auto it = held_.begin(); it != held_.end();) {
            if (it->until <= now) {
                CloseHandle(it->file);
                it = held_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Held& h : held_) CloseHandle(h.file);
    held_.clear();
}

}  // namespace testenv
