// Opening, writing and deleting files.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>

namespace platform {

// The whole-file writer (WriteWholeFile) writes a new file of a unique name beside the file, named "<the file's
// name>.<8 hexadecimal digits>.saving", flushes it to the disk and renames it over the file, so that the file holds
// either its old content or the whole new one. The new file is made so that it never opens an existing one, and
// no other program can open it until it has its final name (a virus scanner that opens every new file cannot hold
// it); it is removed again on failure.
inline constexpr wchar_t kTemporarySuffix[] = L".saving";
// How many characters that name adds to the file's name.
inline constexpr size_t kTemporaryNameExtra = 1 + 8 + (std::size(kTemporarySuffix) - 1);

// How long a step that fails because another program holds a file for a moment (IsHeldFileError) is tried again
// before it counts as failed: virus scanners and indexers open a file for a fraction of a second after it changed.
inline constexpr DWORD kHeldFilePatienceMs = 2000;

// Whether `error` is what the system says while another program has a file open: access denied (a replacement
// of an open file), a sharing violation or a lock violation.
bool IsHeldFileError(DWORD error);

// Calls `attempt` until it returns true, fails with an error that IsHeldFileError does not take, or
// kHeldFilePatienceMs have passed, sleeping a little between the tries on the calling thread (so not on a
// window's thread). Returns the last attempt's result, with its thread's last error.
bool RetryWhileHeld(const std::function<bool()>& attempt);

// Deletes the file `path`: true when it is gone (also when it was not there); otherwise the thread's last error is
// the system's reason. `retryWhileHeld`: a deletion that another program prevents for a moment is tried again
// (RetryWhileHeld).
bool RemoveFile(const std::wstring& path, bool retryWhileHeld) noexcept;

// Whether `path` names an existing file (not a folder) marked read-only.
bool IsReadOnlyFile(const std::wstring& path) noexcept;

// How a write ended: `step` is the part that failed, `file` the file written (never the temporary one) and `error`
// the system's error code. kReadOnly: the file is marked read-only; nothing was written (`error` is
// ERROR_ACCESS_DENIED, which is what the system says when it refuses to replace such a file).
struct WriteResult {
    enum Step { kDone, kCreate, kWrite, kReplace, kReadOnly } step = kDone;
    std::wstring file;
    DWORD error = 0;
    explicit operator bool() const { return step == kDone; }
};

// Writes `size` bytes from `data` as the whole content of `path`, through a temporary file beside it (above). A
// replacement that another program prevents for a moment is retried (RetryWhileHeld), so this call can take
// kHeldFilePatienceMs longer than the write itself. A file marked read-only is never replaced (the system refuses
// that with access denied, as it does for a file held open, but waiting does not change the answer): the write
// reports kReadOnly at once, before it makes the temporary file, or as soon as a replacement is refused while the
// file is marked so. On failure the thread's last error is the result's error as well, and no temporary file is
// left.
WriteResult WriteWholeFile(const std::wstring& path, const void* data, size_t size);

// Opens an existing file for reading, or creates (replaces) one for writing keeping an existing file's
// attributes. INVALID_HANDLE_VALUE on failure.
HANDLE OpenFileHandle(const std::wstring& fileName, bool forReading, bool useWide = false);

// The system's words for an error code, in the system's language, without the line break it ends with; "" when
// the system has none.
std::wstring SystemText(DWORD error);

// Clears the file's attributes and deletes it (read-only, hidden and system files too).
bool DeleteFileForced(const std::wstring& fileName, bool useWide = false);

}  // namespace platform
