/*
 * Helpers for installer tests that inspect and reset what an install leaves behind: shortcut files
 * in the Programs menu and on the desktop and the targets they resolve to, a value under one
 * per-user registry key, top-level windows of one class with their command-line control, and
 * folder listings. Tests can also plant shortcuts to a placeholder file, read bytes from files and
 * from the module's resources, and close a window while waiting for its process to end. Most
 * helpers return empty results or do nothing on failure rather than throwing.
 */
#include "install_support.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/Win32Handles.h"
#include "installer/InstallSteps.h"
#include "installer/ModSystemPath.h"
#include "platform/Resources.h"
#include "support/message_pump.h"

namespace installtest {

namespace {
constexpr wchar_t kTraceKey[] = L"Software\\Quorvel\\CommonDialog";
constexpr wchar_t kTraceValue[] = L"Registered";
constexpr wchar_t kBrowserClass[] = L"Quorvel3TolmishWindow";
constexpr int kCommandLineId = 2;
}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testenv::PumpUntil(done, limit);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> ResourceBytes(const wchar_t* type, const wchar_t* name) {
    // Only the Simplified Chinese language variant is looked up; a missing resource or a failed
    // lock gives an empty vector.
    const HRSRC found = FindResourceExW(nullptr, type, name, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
    if (!found) return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return bytes ? std::vector<uint8_t>(bytes, bytes + SizeofResource(nullptr, found)) : std::vector<uint8_t>();
}

std::optional<std::wstring> ShortcutTarget(const std::filesystem::path& link) {
    win::ComPtr<IShellLinkW> shortcut;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                shortcut.put_void())))
        return std::nullopt;
    win::ComPtr<IPersistFile> file;
    if (FAILED(shortcut->QueryInterface(IID_IPersistFile, file.put_void()))) return std::nullopt;
    if (FAILED(file->Load(link.c_str(), STGM_READ))) return std::nullopt;
    // The target's item list, which the shell follows; Wine's GetPath answers from a copy of the path in the
    // system's code page, which has lost every character outside it.
    wchar_t target[MAX_PATH] = {};
    PIDLIST_ABSOLUTE list = nullptr;
    if (SUCCEEDED(shortcut->GetIDList(&list)) && list) {
        const BOOL converted = SHGetPathFromIDListW(list, target);
        // The caller owns the list from GetIDList, so it is freed here whether or not the
        // conversion succeeded.
        CoTaskMemFree(list);
        if (converted) return std::wstring(target);
    }
    // A target that did not exist when the shortcut was made has no item list, only its path.
    if (shortcut->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK) return std::nullopt;
    return std::wstring(target);
}

std::optional<std::wstring> RegisteredControl() {
    wchar_t value[4096];
    // Size is in bytes. A value too long for the buffer fails with ERROR_MORE_DATA and yields
    // nullopt, and RRF_RT_REG_SZ rejects any other value type.
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kTraceKey, kTraceValue, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

void ClearRegisteredControl() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kTraceValue);
    RegCloseKey(key);
}

void SetStandInSetting(const wchar_t* name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // Zero deletes the value instead of storing it, so an absent value and zero read the same.
    if (value)
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    else
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

std::vector<std::filesystem::path> ShortcutFiles() {
    std::vector<std::filesystem::path> files;
    for (int16_t csidl : {int16_t{CSIDL_PROGRAMS}, int16_t{CSIDL_DESKTOP}})
        files.push_back(std::filesystem::path(ModSystemPath::GetSpecialFolderPath(csidl)) / install::kShortcutFile);
    return files;
}

void RemoveShortcuts() {
    std::error_code ignored;
    // The error_code overload keeps a missing shortcut from throwing.
    for (const auto& file : ShortcutFiles()) std::filesystem::remove(file, ignored);
}

std::wstring PlantOldShortcuts(const std::filesystem::path& folder) {
    const std::filesystem::path old = folder / install::kBrowserFile;
    std::filesystem::create_directories(folder);
    // The folder is created first so the stream can open, and the file then exists as a real
    // target when both shortcuts are made to it.
    std::ofstream(old) << "old";
    for (const auto& link : ShortcutFiles()) install::CreateShortcut(link.wstring(), old.wstring());
    return old.wstring();
}

std::vector<HWND> BrowserWindows() {
    std::vector<HWND> windows;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, kBrowserClass, nullptr))) windows.push_back(window);
    return windows;
}

std::wstring BrowserCommandLine(HWND window) {
    const HWND line = GetDlgItem(window, kCommandLineId);
    if (!line) return {};
    // One extra slot holds the terminator. The resize then trims to the characters actually
    // copied, which also covers text that shrank between the two calls.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(line)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(line, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool CloseAndWait(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The handle is opened before WM_CLOSE is posted, so the wait still refers to the process even
    // if it exits at once. The message is posted even when opening fails, and the function then
    // reports false.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (!process) return false;
    const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::vector<std::wstring> Listing(const std::filesystem::path& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    // A missing or unreadable folder sets the error and leaves the listing empty. Sorting makes
    // the result independent of enumeration order.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace installtest
