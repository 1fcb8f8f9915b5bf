// Opening, writing and deleting files.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {

enum class WriteMode {
    // Creates the file, or cuts it to nothing, and writes into it.
    InPlace,
    // Writes the file's name + kTemporarySuffix, flushes it to the disk and renames it over the file, so that the
    // file holds either its old content or the whole new one; the temporary file is removed again on failure.
    ThroughTemporary,
};

// What WriteMode::ThroughTemporary appends to the file's name for the file it writes first.
inline constexpr wchar_t kTemporarySuffix[] = L".saving";

// How a write ended: `step` is the part that failed, `file` the file it failed on (the temporary file for
// kCreate and kWrite in WriteMode::ThroughTemporary) and `error` the system's error code.
struct WriteResult {
    enum Step { kDone, kCreate, kWrite, kReplace } step = kDone;
    std::wstring file;
    DWORD error = 0;
    explicit operator bool() const { return step == kDone; }
};

// Writes `size` bytes from `data` as the whole content of `path`. On failure the thread's last error is the
// result's error as well.
WriteResult WriteWholeFile(const std::wstring& path, const void* data, size_t size, WriteMode mode);

// Opens an existing file for reading, or creates (replaces) one for writing keeping an existing file's
// attributes. INVALID_HANDLE_VALUE on failure.
HANDLE OpenFileHandle(const std::wstring& fileName, bool forReading, bool useWide = false);

// The system's words for an error code, in the system's language, without the line break it ends with; "" when
// the system has none.
std::wstring SystemText(DWORD error);

// Clears the file's attributes and deletes it (read-only, hidden and system files too).
bool DeleteFileForced(const std::wstring& fileName, bool useWide = false);

}  // namespace platform
