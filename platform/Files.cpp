#include "platform/Files.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>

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

}  // namespace

WriteResult WriteWholeFile(const std::wstring& path, const void* data, size_t size, WriteMode mode) {
    const bool temporary = mode == WriteMode::ThroughTemporary;
    const std::wstring target = temporary ? path + kTemporarySuffix : path;
    {
        win::UniqueFile file(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return Failed(WriteResult::kCreate, target, GetLastError());
        if (!WriteAll(file.get(), data, size) || (temporary && !FlushFileBuffers(file.get()))) {
            const DWORD error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
            file.reset();
            if (temporary) DeleteFileW(target.c_str());
            return Failed(WriteResult::kWrite, target, error);
        }
    }
    if (temporary && !MoveFileExW(target.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(target.c_str());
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
