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

// Whether `error` says that another program has a file open: a sharing or lock violation.
bool InUse(DWORD error) noexcept;

// Whether a running process was started from the program file `path`, as the system's process list and each
// process's image path tell (compared by full path, case-insensitively). A process whose image path cannot be
// asked for (one of the system's protected processes) is not counted.
bool RunsAsProgram(const std::wstring& path) noexcept;

// Whether another program holds the existing file `path`: the sharing or lock violation that writing or replacing
// it then meets, 0 when no program holds it (or there is no such file). Held means: another program has the file
// open (an open sharing nothing is refused), or a running process was started from it (RunsAsProgram: the system
// keeps no open handle to a running program's file, and refuses every change of it all the same). The answer does
// not depend on the file's read-only mark (on Windows a write-open of a marked file is refused with access denied
// before sharing is looked at, so no write-open tells it). Only for a file that is not marked read-only, a library
// that a running program has loaded counts too: it is told by a write-open, which changes nothing. The file is not
// changed, and no handle to it stays open.
DWORD HeldByAnotherProgram(const std::wstring& path) noexcept;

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
// the system's error code. kReadOnly: the file is marked read-only; nothing was written (`error` is the system's
// reason for the refusal: ERROR_ACCESS_DENIED from WriteWholeFile, which is what the system says when it refuses to
// replace such a file; a caller that tried to clear the mark gives the reason that change was refused).
struct WriteResult {
    enum Step { kDone, kCreate, kWrite, kReplace, kReadOnly } step = kDone;
    std::wstring file;
    DWORD error = 0;
    explicit operator bool() const { return step == kDone; }
};

// Writes `size` bytes from `data` as the whole content of `path`, through a temporary file beside it (above). A
// replacement that another program prevents for a moment is retried (RetryWhileHeld), so this call can take
// kHeldFilePatienceMs longer than the write itself. A replacement that still fails with an error IsHeldFileError takes
// is looked at once more at that moment, with the file as the write left it: when another program holds the file
// (HeldByAnotherProgram), the error is that sharing or lock violation (the system often says only access denied for the
// replacement), otherwise the system's own. A file marked read-only is never replaced (the system refuses that with
// access denied, as it does for a file held open, but waiting does not change the answer): the write reports kReadOnly
// at once, before it makes the temporary file, or as soon as a replacement is refused while the file is marked so. On
// failure the thread's last error is the result's error as well, and no temporary file is left.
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
