#include "installer/InstallSteps.h"

#include <oleauto.h>
#include <shlobj.h>

#include <vector>

#include "base/Win32Handles.h"
#include "installer/ModPathfold.h"
#include "installer/ModSystemPath.h"

namespace install {

namespace {

// Runs one statement of a procedure that skips failing statements: whatever it throws is dropped.
template <typename F>
void Skip(F&& statement) noexcept {
    try {
        statement();
    } catch (...) {
    }
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Creates `path`, or opens it and cuts it to nothing, and writes `size` bytes from its first byte.
bool WriteWholeFile(const std::wstring& path, const uint8_t* data, size_t size) {
    win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return file && WriteAll(file.get(), data, size);
}

// Owns a VARIANT.
struct Variant : VARIANT {
    Variant() { VariantInit(this); }
    ~Variant() { VariantClear(this); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
};

// Calls the member `name` of `object` by name with at most one text argument: a method (DISPATCH_METHOD) or a
// property assignment (DISPATCH_PROPERTYPUT). `result` may be nullptr.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD kind, const std::wstring* argument,
                   VARIANT* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;

    Variant value;
    DISPPARAMS params{};
    DISPID namedPut = DISPID_PROPERTYPUT;
    if (argument) {
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(argument->data(), static_cast<UINT>(argument->size()));
        if (!value.bstrVal) return E_OUTOFMEMORY;
        params.rgvarg = &value;
        params.cArgs = 1;
    }
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &namedPut;
        params.cNamedArgs = 1;
    }
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, nullptr, nullptr);
}

// Balances a CoInitializeEx that succeeded.
class ComScope {
public:
    ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

// Starts `program` (see StartProgram); the new process, or none.
win::UniqueKernelHandle Launch(const std::wstring& program, const std::wstring& commandLine, int style,
                               const std::wstring& folder) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = style == kMinimizedFocus ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return {};
    CloseHandle(process.hThread);
    return win::UniqueKernelHandle(process.hProcess);
}

// The registration batch's interpreter while it may still be reading the batch.
win::UniqueKernelHandle runningBatch;

// Runs the batch `file` through the system's command interpreter (without its AutoRun commands), minimised,
// in `folder`, without waiting. With /s the interpreter drops only the outer pair of quotes, so the batch's
// path stays quoted whatever it holds.
void StartBatch(const std::wstring& file, const std::wstring& folder) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    runningBatch = Launch(std::wstring(system) + L"\\cmd.exe", L"cmd.exe /d /s /c \"\"" + file + L"\"\"",
                          kMinimizedFocus, folder);
}

// Deletes the batch once its interpreter is done with it: on a slow machine the interpreter may not even have
// opened it yet when the last step comes. Waits at most half a minute.
void DeleteBatch(const std::wstring& file) {
    if (runningBatch) {
        WaitForSingleObject(runningBatch.get(), 30000);
        runningBatch.reset();
    }
    DeleteFileW(file.c_str());
}

void AddLink(int16_t csidl, const std::wstring& fpath) noexcept {
    Skip([&] {
        const std::wstring folder = ModSystemPath::GetSpecialFolderPath(csidl);
        // An unresolved folder would put the shortcut into the current drive's root: make none instead.
        if (folder.empty()) return;
        CreateShortcut(WithTrailingBackslash(folder) + kShortcutFile, fpath);
    });
}

}  // namespace

std::wstring WithTrailingBackslash(std::wstring path) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring ChangedInstallPath(const std::wstring& chosen) {
    const std::wstring path = WithTrailingBackslash(chosen);
    if (path == L"\\") return kDefaultInstallPath;
    return path + kProductFolder;
}

std::wstring ChangeInstallPath(HWND owner) noexcept {
    try {
        return ChangedInstallPath(ModPathfold::BrowseForFolder(owner, kFolderPrompt));
    } catch (...) {
        return kDefaultInstallPath;
    }
}

bool WriteResourceFile(const platform::ResourceId& type, const platform::ResourceId& name,
                       const std::wstring& file, HMODULE module) noexcept {
    try {
        const auto bytes = platform::FindResourceBytes(type, name, module);
        if (!bytes) return false;
        return WriteWholeFile(file, bytes->data(), bytes->size());
    } catch (...) {
        return false;
    }
}

bool WriteTextFile(const std::wstring& file, const std::wstring& text) noexcept {
    try {
        std::string bytes;
        if (!text.empty()) {
            const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                                 nullptr, nullptr);
            if (size <= 0) return false;
            bytes.resize(static_cast<size_t>(size));
            if (WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                                    nullptr, nullptr) != size)
                return false;
        }
        return WriteWholeFile(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (...) {
        return false;
    }
}

bool StartProgram(const std::wstring& program, const std::wstring& commandLine, int style,
                  const std::wstring& folder) noexcept {
    try {
        return static_cast<bool>(Launch(program, commandLine, style, folder));
    } catch (...) {
        return false;
    }
}

bool CreateShortcut(const std::wstring& link, const std::wstring& target) noexcept {
    try {
        ComScope com;
        CLSID shellClass;
        if (FAILED(CLSIDFromProgID(L"WScript.Shell", &shellClass))) return false;
        win::ComPtr<IDispatch> shell;
        if (FAILED(CoCreateInstance(shellClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                    shell.put_void())))
            return false;
        Variant created;
        if (FAILED(CallByName(shell.get(), L"createshortcut", DISPATCH_METHOD, &link, &created))) return false;
        if (created.vt != VT_DISPATCH || !created.pdispVal) return false;
        IDispatch* shortcut = created.pdispVal;
        // Each statement on its own: a failing one is skipped.
        const bool targetSet = SUCCEEDED(CallByName(shortcut, L"targetpath", DISPATCH_PROPERTYPUT, &target, nullptr));
        Variant saved;
        const bool saveDone = SUCCEEDED(CallByName(shortcut, L"save", DISPATCH_METHOD, nullptr, &saved));
        return targetSet && saveDone;
    } catch (...) {
        return false;
    }
}

void AddQLink(const std::wstring& fpath) noexcept { AddLink(CSIDL_PROGRAMS, fpath); }

void AddRLink(const std::wstring& fpath) noexcept { AddLink(CSIDL_DESKTOP, fpath); }

int DoInstallStep(int stepCount, const std::wstring& installPath, const std::wstring& batchText) noexcept {
    std::wstring path;
    Skip([&] { path = WithTrailingBackslash(installPath); });
    switch (stepCount) {
    case 0:
        Skip([&] { CreateDirectoryW(path.c_str(), nullptr); });
        Skip([&] { WriteResourceFile(kControlFile.type, kControlFile.name, path + kControlFile.file); });
        Skip([&] { WriteTextFile(path + kBatchFile, batchText); });
        // Started in the install folder, so that the command there names the control beside it.
        Skip([&] { StartBatch(path + kBatchFile, path); });
        return 100;
    case 1:
        return 70;
    case 2:
        for (const wchar_t* folder : kSubFolders) Skip([&] { CreateDirectoryW((path + folder).c_str(), nullptr); });
        return 50;
    case 3:
        for (const PayloadFile& payload : kProgramFiles)
            Skip([&] { WriteResourceFile(payload.type, payload.name, path + payload.file); });
        return 100;
    case 4:
        Skip([&] { AddQLink(path + kBrowserFile); });
        Skip([&] { AddRLink(path + kBrowserFile); });
        Skip([&] { DeleteBatch(path + kBatchFile); });
        return 24;
    default:
        return 0;
    }
}

std::wstring FinishCommandLine(const std::wstring& installPath) {
    return L"\"" + WithTrailingBackslash(installPath) + kBrowserFile + L"\" " + kHomePage;
}

bool LaunchBrowser(const std::wstring& installPath) noexcept {
    try {
        return StartProgram(WithTrailingBackslash(installPath) + kBrowserFile, FinishCommandLine(installPath),
                            kNormalFocus);
    } catch (...) {
        return false;
    }
}

}  // namespace install
