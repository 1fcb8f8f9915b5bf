#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <vector>

#include <tlhelp32.h>

#include "base/Win32Handles.h"
#include "platform/CodePage.h"

namespace platform {

namespace {

// Writes every byte; false with the thread's last error set (never to 0) otherwise.
bool WriteAll(HANDLE file, const void* data, size_t size) {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written == 0 || written > chunk) {
            if (GetLastError() == 0) SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        at += written;
        size -= written;
    }
    return true;
}

WriteResult Failed(WriteResult::Step step, const std::wstring& file, DWORD error) {
    SetLastError(error);
    return {step, file, error};
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The pause between two tries of a step that another program prevents.
constexpr DWORD kRetryPauseMs = 50;
// How many names the temporary file may try before the write gives up (each one taken by an existing file).
constexpr int kTemporaryNameTries = 64;

// A name for the temporary file of `path` that no file is likely to have: 8 hexadecimal digits mixed from the
// clock, the process, the thread and a counter. Unique names come from creating the file: this only makes a
// collision rare.
std::wstring TemporaryName(const std::wstring& path) {
    static std::atomic<uint32_t> counter{0};
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    uint64_t mixed = static_cast<uint64_t>(now.QuadPart) ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^
                     (static_cast<uint64_t>(GetCurrentThreadId()) << 16) ^
                     (static_cast<uint64_t>(counter.fetch_add(1)) * 0x9E3779B97F4A7C15u);
    mixed ^= mixed >> 30;
    mixed *= 0xBF58476D1CE4E5B9u;
    mixed ^= mixed >> 27;
    mixed *= 0x94D049BB133111EBu;
    mixed ^= mixed >> 31;
    wchar_t digits[9] = {};
    swprintf(digits, std::size(digits), L"%08lX", static_cast<unsigned long>(mixed & 0xFFFFFFFFu));
    return path + L"." + digits + kTemporarySuffix;
}

// Creates the temporary file of `path` under a new name (`name`), never opening an existing file. It is opened
// for writing and for deletion (so that it can be renamed and removed through this handle) and shared with
// nobody: while it has no final name, no other program can open it, and none can keep it from being renamed or
// removed.
win::UniqueFile CreateTemporary(const std::wstring& path, std::wstring& name) {
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        name = TemporaryName(path);
        win::UniqueFile file(CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            SetLastError(error);
            return {};
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return {};
}

// Renames the open file `file` to `path`, replacing a file of that name.
bool RenameOver(HANDLE file, const std::wstring& path) {
    constexpr size_t kNameAt = offsetof(FILE_RENAME_INFO, FileName);
    if (path.size() > (MAXDWORD - kNameAt) / sizeof(wchar_t) - 1) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const size_t nameBytes = path.size() * sizeof(wchar_t);
    // The name follows the structure, with its closing NUL; the vector's memory is aligned for any structure.
    std::vector<uint64_t> buffer((kNameAt + nameBytes + sizeof(wchar_t) + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    auto* info = new (buffer.data()) FILE_RENAME_INFO{};
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(buffer.data()) + kNameAt, path.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size() * sizeof(uint64_t)));
}

// Removes the temporary file `name` open as `file` (closing the handle): through the handle, which nobody else
// shares; should the system refuse that, by its name once closed, retried while another program holds it.
void Discard(win::UniqueFile& file, const std::wstring& name) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked = SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
    file.reset();
    if (!marked) RemoveFile(name, true);
}

}  // namespace

bool InUse(DWORD error) noexcept { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

namespace {

// What opening the existing `path` with `access` and `share` says: 0 when it opens. Nothing is changed, and the
// file is closed again at once.
DWORD OpenError(const std::wstring& path, DWORD access, DWORD share) {
    const win::UniqueFile probe(
        CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return probe ? 0 : GetLastError();
}

// `path` as the system names a process's image: full, with long names where the file exists.
std::wstring FullLongPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.assign(length, L'\0');
    }
    std::wstring longer(full.size() + 1, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD length = GetLongPathNameW(full.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
        if (length == 0) return full;
        if (length < longer.size()) {
            longer.resize(length);
            return longer;
        }
        longer.assign(length, L'\0');
    }
    return full;
}

// The image path of the process `id`; "" when it cannot be asked for.
std::wstring ImagePath(DWORD id) {
    const win::UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return {};
    std::wstring image(MAX_PATH, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        DWORD length = static_cast<DWORD>(image.size());
        if (QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
            image.resize(length);
            return image;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || image.size() >= 32768) return {};
        image.assign(image.size() * 4, L'\0');
    }
    return {};
}

}  // namespace

bool RunsAsProgram(const std::wstring& path) noexcept {
    try {
        const std::wstring program = FullLongPath(path);
        const win::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return false;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        const DWORD self = GetCurrentProcessId();
        for (BOOL found = Process32FirstW(snapshot.get(), &entry); found;
             found = Process32NextW(snapshot.get(), &entry)) {
            if (entry.th32ProcessID == 0 || entry.th32ProcessID == self) continue;
            const std::wstring image = ImagePath(entry.th32ProcessID);
            if (!image.empty() && CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), program.c_str(),
                                                       static_cast<int>(program.size()), TRUE) == CSTR_EQUAL)
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

DWORD HeldByAnotherProgram(const std::wstring& path) noexcept {
    try {
        // Any other program's open handle refuses an open that shares nothing, whatever the file's mark.
        if (const DWORD open = OpenError(path, GENERIC_READ, 0); InUse(open)) return open;
        if (RunsAsProgram(path)) return ERROR_SHARING_VIOLATION;
        // A loaded library refuses a write-open; a marked file refuses it before that is looked at.
        if (!IsReadOnlyFile(path)) {
            constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            if (const DWORD write = OpenError(path, GENERIC_WRITE, kShareAll); InUse(write)) return write;
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

bool IsHeldFileError(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool RetryWhileHeld(const std::function<bool()>& attempt) {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (attempt()) return true;
        const DWORD error = GetLastError();
        if (!IsHeldFileError(error) || GetTickCount64() - start >= kHeldFilePatienceMs) {
            SetLastError(error);
            return false;
        }
        Sleep(kRetryPauseMs);
    }
}

bool IsReadOnlyFile(const std::wstring& path) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

bool RemoveFile(const std::wstring& path, bool retryWhileHeld) noexcept {
    const auto remove = [&path] { return DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; };
    try {
        return retryWhileHeld ? RetryWhileHeld(remove) : remove();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

WriteResult WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
    // The system refuses to replace a read-only file (Wine replaces it all the same): said before anything is made.
    if (IsReadOnlyFile(path)) return Failed(WriteResult::kReadOnly, path, ERROR_ACCESS_DENIED);
    std::wstring name;
    win::UniqueFile file = CreateTemporary(path, name);
    if (!file) return Failed(WriteResult::kCreate, path, GetLastError());
    if (!WriteAll(file.get(), data, size) || !FlushFileBuffers(file.get())) {
        const DWORD error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        Discard(file, name);
        return Failed(WriteResult::kWrite, path, error);
    }
    // The file may have been marked read-only since it was looked at: the refusal that follows ends the tries,
    // as its own error, at once.
    bool readOnly = false;
    const auto rename = [&] {
        if (RenameOver(file.get(), path)) return true;
        const DWORD error = GetLastError();
        readOnly = error == ERROR_ACCESS_DENIED && IsReadOnlyFile(path);
        SetLastError(readOnly ? ERROR_FILE_READ_ONLY : error);
        return false;
    };
    // A folder of that name is no file held for a moment: waiting does not change the answer.
    const bool renamed = IsFolder(path) ? rename() : RetryWhileHeld(rename);
    if (!renamed) {
        DWORD error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
        if (readOnly) {
            Discard(file, name);
            return Failed(WriteResult::kReadOnly, path, ERROR_ACCESS_DENIED);
        }
        // The true reason, while the file is as this write found it: the system often says only access denied
        // for the replacement of a file that another program holds.
        if (IsHeldFileError(error) && !InUse(error)) {
            if (const DWORD held = HeldByAnotherProgram(path)) error = held;
        }
        Discard(file, name);
        return Failed(WriteResult::kReplace, path, error);
    }
    return {};
}

namespace {

bool UseWideCalls(bool useWide) { return useWide || IsWindowUnicode(GetDesktopWindow()); }

}  // namespace

HANDLE OpenFileHandle(const std::wstring& fileName, bool forReading, bool useWide) {
    const bool wide = UseWideCalls(useWide);
    const std::string ansi = wide ? std::string() : platform::ToSystemCodePage(fileName);

    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    if (!forReading) {
        attributes = wide ? GetFileAttributesW(fileName.c_str()) : GetFileAttributesA(ansi.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = CREATE_ALWAYS;
    }
    return wide ? CreateFileW(fileName.c_str(), access, share, nullptr, disposition, attributes, nullptr)
                : CreateFileA(ansi.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

bool DeleteFileForced(const std::wstring& fileName, bool useWide) {
    if (UseWideCalls(useWide)) {
        return SetFileAttributesW(fileName.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(fileName.c_str());
    }
    const std::string ansi = platform::ToSystemCodePage(fileName);
    return SetFileAttributesA(ansi.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileA(ansi.c_str());
}

std::wstring SystemText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring words = length && text ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    while (!words.empty() && std::iswspace(words.back())) words.pop_back();
    return words;
}

}  // namespace platform
