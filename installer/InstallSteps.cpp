#include "installer/InstallSteps.h"

#include <exdisp.h>
#include <oleauto.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string_view>
#include <vector>

#include "base/Win32Handles.h"
#include "installer/ModPathfold.h"
#include "installer/ModSystemPath.h"
#include "platform/Files.h"

namespace install {

namespace {

// The error of a failed COM call as a system error code where it is one.
DWORD ErrorOf(HRESULT hr) {
    return HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemFolder() {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(system, length);
}

// The failure an automation object raised as an exception (DISP_E_EXCEPTION): its own code where it gave one,
// and its description in `reason`. The exception's texts are freed.
HRESULT FromException(EXCEPINFO& exception, std::wstring& reason) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    if (exception.bstrDescription)
        reason.assign(exception.bstrDescription, SysStringLen(exception.bstrDescription));
    while (!reason.empty() && std::iswspace(reason.back())) reason.pop_back();
    for (BSTR text : {exception.bstrSource, exception.bstrDescription, exception.bstrHelpFile}) SysFreeString(text);
    exception.bstrSource = exception.bstrDescription = exception.bstrHelpFile = nullptr;
    return FAILED(exception.scode) ? exception.scode : DISP_E_EXCEPTION;
}

// Calls the member `name` of `object` by name with at most one text argument: a method (DISPATCH_METHOD) or a
// property assignment (DISPATCH_PROPERTYPUT). `result` may be nullptr. A member that raises an exception returns
// the exception's code, with its description in `reason`.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD kind, const std::wstring* argument,
                   VARIANT* result, std::wstring& reason) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;

    win::Variant value;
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
    EXCEPINFO exception{};
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &params, result, &exception, nullptr);
    return hr == DISP_E_EXCEPTION ? FromException(exception, reason) : hr;
}

// CreateShortcut; `reason` gets the words of a member that raised an exception.
HRESULT MakeShortcut(const std::wstring& link, const std::wstring& target, std::wstring& reason) {
    win::ComScope com;
    CLSID shellClass;
    HRESULT hr = CLSIDFromProgID(L"WScript.Shell", &shellClass);
    if (FAILED(hr)) return hr;
    win::ComPtr<IDispatch> shell;
    hr = CoCreateInstance(shellClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                          shell.put_void());
    if (FAILED(hr)) return hr;
    win::Variant created;
    hr = CallByName(shell.get(), L"createshortcut", DISPATCH_METHOD, &link, &created, reason);
    if (FAILED(hr)) return hr;
    if (created.vt != VT_DISPATCH || !created.pdispVal) return E_UNEXPECTED;
    IDispatch* shortcut = created.pdispVal;
    // A shortcut without its target is not saved.
    hr = CallByName(shortcut, L"targetpath", DISPATCH_PROPERTYPUT, &target, nullptr, reason);
    if (FAILED(hr)) return hr;
    win::Variant saved;
    return CallByName(shortcut, L"save", DISPATCH_METHOD, nullptr, &saved, reason);
}

// Starts `program` (see StartProgram); the new process, or none (the thread's last error says why).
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

// The longest folder and the longest file the install makes below its folder.
size_t LongestBelow(bool folders) {
    size_t longest = 0;
    if (folders) {
        for (const wchar_t* sub : kSubFolders) longest = std::max(longest, std::wcslen(sub) - 1);  // no backslash
    } else {
        for (const PayloadFile& payload : kProgramFiles) longest = std::max(longest, std::wcslen(payload.file));
        for (const wchar_t* file : {kControlFile.file, kBatchFile}) longest = std::max(longest, std::wcslen(file));
        // Each file is written beside its final name first, under a longer name.
        longest += platform::kTemporaryNameExtra;
    }
    return longest;
}

// The attributes that SetFileAttributesW sets; it leaves the others as they are.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY;

// Gives `file` the settable ones of `attributes` (none: FILE_ATTRIBUTE_NORMAL).
bool SetAttributes(const std::wstring& file, DWORD attributes) {
    attributes &= kSettableAttributes;
    return SetFileAttributesW(file.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != FALSE;
}

// The system does not replace a file marked read-only: an earlier file of this program's (copied from a disc, or
// marked by the user, a shortcut among them) loses that mark just before it is replaced, and gets it back, with the
// other attributes it has then, when the replacement fails (a replaced file has the new file's attributes).
// ClearMark clears the mark of an existing `file` and says whether it had one in `marked`: 0, or the system's
// reason when the mark stays (a write-protected medium, a folder without rights). PutMarkBack puts it back.
DWORD ClearMark(const std::wstring& file, bool& marked) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    marked = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
             (attributes & FILE_ATTRIBUTE_READONLY);
    if (!marked || SetAttributes(file, attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return 0;
    marked = false;
    return GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
}

void PutMarkBack(const std::wstring& file) {
    if (const DWORD now = GetFileAttributesW(file.c_str()); now != INVALID_FILE_ATTRIBUTES)
        SetAttributes(file, now | FILE_ATTRIBUTE_READONLY);
}

// Makes the shortcut "Quorvel3Tolmish.lnk" to `fpath` in the special folder `csidl`.
std::optional<Failure> AddLink(int16_t csidl, const std::wstring& fpath) noexcept {
    try {
        const std::wstring folder = ModSystemPath::GetSpecialFolderPath(csidl);
        const std::wstring link = WithTrailingBackslash(folder) + kShortcutFile;
        // An unresolved folder would put the shortcut into the current drive's root: make none instead.
        if (folder.empty()) return Failure{Failure::Kind::Shortcut, kShortcutFile, ERROR_PATH_NOT_FOUND};
        // A shortcut to nothing would replace a working one: make none.
        if (!IsFile(fpath)) return Failure{Failure::Kind::Shortcut, link, ERROR_FILE_NOT_FOUND};
        // An earlier shortcut marked read-only is this program's own, as its other files are.
        bool marked = false;
        if (const DWORD refused = ClearMark(link, marked)) {
            Failure failure{Failure::Kind::Shortcut, link, refused};
            failure.readOnly = true;
            return failure;
        }
        std::wstring reason;
        const HRESULT hr = CreateShortcut(link, fpath, &reason);
        if (FAILED(hr)) {
            if (marked) PutMarkBack(link);
            return Failure{Failure::Kind::Shortcut, link, ErrorOf(hr), 0, reason};
        }
        return std::nullopt;
    } catch (...) {
        return Failure{Failure::Kind::Shortcut, kShortcutFile, ERROR_NOT_ENOUGH_MEMORY};
    }
}

// Writes `size` bytes as the whole content of `file`: beside it first, then moved over it once complete, so that
// a write that fails (a full disk, a file in use) leaves an earlier file exactly as it was and no partial file.
// An earlier file marked read-only loses the mark just before (ClearMark) and gets it back when the write fails; a
// mark that cannot be cleared stays, nothing is written, and the result says that the file is read-only, with the
// system's reason for the refused change.
platform::WriteResult WriteBeside(const std::wstring& file, const void* data, size_t size) {
    bool marked = false;
    if (const DWORD refused = ClearMark(file, marked)) {
        SetLastError(refused);
        return {platform::WriteResult::kReadOnly, file, refused};
    }
    const platform::WriteResult written = platform::WriteWholeFile(file, data, size);
    if (!written && marked) {
        PutMarkBack(file);
        SetLastError(written.error);
    }
    return written;
}

platform::WriteResult NotWritten(const std::wstring& file, DWORD error) {
    SetLastError(error);
    return {platform::WriteResult::kCreate, file, error};
}

// WriteResourceFile and WriteTextFile, with how the write ended.
platform::WriteResult WriteResource(const platform::ResourceId& type, const platform::ResourceId& name,
                                    const std::wstring& file, HMODULE module) {
    const auto bytes = platform::FindResourceBytes(type, name, module);
    if (!bytes) return NotWritten(file, GetLastError() ? GetLastError() : ERROR_RESOURCE_DATA_NOT_FOUND);
    return WriteBeside(file, bytes->data(), bytes->size());
}

platform::WriteResult WriteText(const std::wstring& file, const std::wstring& text) {
    std::string bytes;
    if (!text.empty()) {
        const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
        if (size <= 0) return NotWritten(file, GetLastError() ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION);
        bytes.resize(static_cast<size_t>(size));
        if (WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                                nullptr) != size)
            return NotWritten(file, GetLastError() ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION);
    }
    return WriteBeside(file, bytes.data(), bytes.size());
}

// A failed write as a failure that stops the install: a file marked read-only as such, and for a file in use, who
// holds it. While a process runs from the installed browser's file in `folder` (the system's process list), the
// browser runs: its own file is held by it, and any other file may be; while none does, another program holds it.
Failure WriteFailure(const platform::WriteResult& result, const std::wstring& folder) {
    Failure failure{Failure::Kind::File, result.file, result.error ? result.error : ERROR_WRITE_FAULT};
    failure.readOnly = result.step == platform::WriteResult::kReadOnly;
    const std::wstring browser = folder + kBrowserFile;
    if (platform::InUse(failure.error) && platform::RunsAsProgram(browser)) {
        const bool own = CompareStringOrdinal(result.file.c_str(), -1, browser.c_str(), -1, TRUE) == CSTR_EQUAL;
        failure.holder = own ? Failure::Holder::Browser : Failure::Holder::AnotherOrBrowser;
    }
    return failure;
}

// How much of the registration's patience is left, counted from the batch's start.
DWORD PatienceLeft(ULONGLONG start) {
    const ULONGLONG spent = GetTickCount64() - start;
    return spent >= kRegistrationPatience ? 0 : static_cast<DWORD>(kRegistrationPatience - spent);
}

// What the batch's exit code means, in words, with what the user can do: the command interpreter's "not found",
// the registration tool's own codes 1 to 5, and an exception that ended the tool. An exit code is no system error
// code: any other code is given as the number alone.
std::wstring RegistrationReason(DWORD exitCode) {
    // The command interpreter's own code for a command it did not find: the tool never ran.
    if (exitCode == 9009)
        return L"找不到系统的注册程序 regsvr32.exe（命令解释程序返回 9009）。请确认系统目录中有 regsvr32.exe，"
               L"然后重新运行安装程序。";
    // A process that an exception ended exits with the exception's code (0xC0000005: an access violation).
    if (exitCode >= 0xC0000000u) {
        wchar_t hex[16] = {};
        swprintf(hex, std::size(hex), L"0x%08lX", static_cast<unsigned long>(exitCode));
        return std::wstring(L"注册程序意外终止（异常代码 ") + hex + L"）。请重新运行安装程序。";
    }
    const std::wstring code = L"（注册程序返回 " + std::to_wstring(exitCode) + L"）";
    switch (exitCode) {
    // The registration tool's own codes (not the system's error codes of the same numbers).
    case 1:
    case 2:
        return L"注册程序未能开始注册" + code + L"。请重新运行安装程序。";
    case 3:
        return L"注册程序未能加载组件：文件缺失或已损坏，或缺少它需要的系统文件" + code + L"。请重新运行安装程序。";
    case 4:
        return L"组件中没有注册入口，它不是可以注册的组件或已损坏" + code + L"。请重新运行安装程序。";
    case 5:  // the control's own registration entry ran and reported a failure
        return L"组件自身的注册过程失败" + code +
               L"。请重新运行安装程序；若仍失败，请暂时关闭可能阻止写入注册表的安全软件后再试。";
    default:
        return L"注册程序返回 " + std::to_wstring(exitCode);
    }
}

// What the user can do after a failure that stopped the install.
const wchar_t* StoppedAdvice(const Failure& failure) {
    // A file that another program holds: another folder is not the remedy, closing the program is.
    if (platform::InUse(failure.error)) {
        switch (failure.holder) {
        case Failure::Holder::Browser:
            return L"该文件正被运行中的 Quorvel3Tolmish 使用。请关闭该程序，然后再次点击“开始安装”。";
        case Failure::Holder::AnotherOrBrowser:
            return L"该文件正被其他程序使用，可能是运行中的 Quorvel3Tolmish。请关闭该程序，然后再次点击“开始安装”。";
        case Failure::Holder::Another:
            break;
        }
        return L"该文件正被其他程序使用。请关闭该程序，然后再次点击“开始安装”。";
    }
    // An earlier file whose read-only mark this program could not clear. Where the medium cannot be changed (write
    // protection) or the user has no right to change the file, neither can the user clear it: another folder is
    // the remedy.
    if (failure.readOnly) {
        if (failure.error == ERROR_WRITE_PROTECT)
            return L"该文件为只读文件，其所在的磁盘受写保护，无法取消其只读属性。请选择其他安装目录，"
                   L"然后再次点击“开始安装”。";
        if (failure.error == ERROR_ACCESS_DENIED)
            return L"该文件为只读文件，当前用户没有更改该文件的权限，无法取消其只读属性。请选择其他安装目录，"
                   L"然后再次点击“开始安装”。";
        return L"该文件为只读文件，无法替换。请在该文件的属性中取消“只读”，然后再次点击“开始安装”；"
               L"或选择其他安装目录。";
    }
    if (failure.error == ERROR_DISK_FULL || failure.error == ERROR_HANDLE_DISK_FULL)
        return L"安装目录所在的磁盘已满。请释放该磁盘上的空间，或选择其他磁盘上的安装目录，然后再次点击“开始安装”。";
    return L"请选择其他安装目录后重试。";
}

}  // namespace

void SayOleFailed(HRESULT error) noexcept {
    try {
        wchar_t code[16] = {};
        swprintf(code, std::size(code), L"0x%08lX", static_cast<unsigned long>(error));
        std::wstring reason = platform::SystemText(static_cast<DWORD>(error));
        if (reason.empty()) reason = L"未知错误";
        const std::wstring text = L"安装程序无法启动：系统未能初始化 OLE。\n\n" + reason + L" (" + code + L")";
        MessageBoxW(nullptr, text.c_str(), kMessageCaption, MB_ICONERROR | MB_OK);
    } catch (...) {
        MessageBoxW(nullptr, L"安装程序无法启动：系统未能初始化 OLE。", kMessageCaption, MB_ICONERROR | MB_OK);
    }
}

std::wstring WithTrailingBackslash(std::wstring path) {
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring ChangedInstallPath(const std::wstring& chosen) {
    const std::wstring path = WithTrailingBackslash(chosen);
    if (path == L"\\") return kDefaultInstallPath;
    return path + kProductFolder;
}

bool InstallPathFits(const std::wstring& installPath) {
    // CreateDirectoryW leaves room for a short file name: MAX_PATH - 12 with its closing NUL.
    constexpr size_t kLongestFolder = MAX_PATH - 12 - 1;
    constexpr size_t kLongestFile = MAX_PATH - 1;
    const std::wstring path = WithTrailingBackslash(installPath);
    return path.size() - 1 <= kLongestFolder && path.size() + LongestBelow(true) <= kLongestFolder &&
           path.size() + LongestBelow(false) <= kLongestFile;
}

std::wstring ChangeInstallPath(HWND owner, const std::wstring& current) noexcept {
    try {
        std::wstring folder;
        const ModPathfold::Choice choice = ModPathfold::ChooseFolder(owner, kFolderPrompt, folder);
        const std::wstring chosen = ChangedInstallPath(folder);
        if (choice != ModPathfold::Choice::Unusable && InstallPathFits(chosen)) return chosen;
        // A path too long for the install, or one the system cannot even name whole: the folder stays.
        const std::wstring message = choice == ModPathfold::Choice::Unusable
                                         ? std::wstring(L"所选目录的路径太长，无法在其中安装。\n\n请选择路径较短的目录。")
                                         : L"所选目录的路径太长，无法在其中安装：\n\n" + chosen +
                                               L"\n\n请选择路径较短的目录。";
        MessageBoxW(owner, message.c_str(), kMessageCaption, MB_ICONWARNING | MB_OK);
        return current;
    } catch (...) {
        return current;
    }
}

bool WriteResourceFile(const platform::ResourceId& type, const platform::ResourceId& name,
                       const std::wstring& file, HMODULE module) noexcept {
    try {
        const platform::WriteResult written = WriteResource(type, name, file, module);
        if (!written) SetLastError(written.error);
        return static_cast<bool>(written);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool WriteTextFile(const std::wstring& file, const std::wstring& text) noexcept {
    try {
        const platform::WriteResult written = WriteText(file, text);
        if (!written) SetLastError(written.error);
        return static_cast<bool>(written);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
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

HRESULT CreateShortcut(const std::wstring& link, const std::wstring& target, std::wstring* reason) noexcept {
    try {
        std::wstring words;
        const HRESULT hr = MakeShortcut(link, target, words);
        if (reason) *reason = FAILED(hr) ? std::move(words) : std::wstring();
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

std::optional<Failure> AddQLink(const std::wstring& fpath) noexcept { return AddLink(CSIDL_PROGRAMS, fpath); }

std::optional<Failure> AddRLink(const std::wstring& fpath) noexcept { return AddLink(CSIDL_DESKTOP, fpath); }

std::wstring SystemReason(DWORD error) {
    std::wstring reason = platform::SystemText(error);
    if (reason.empty()) reason = L"未知错误";
    return reason + L" (" + std::to_wstring(error) + L")";
}

std::wstring FailureText(const Failure& failure) {
    // A registration given up on had not ended: whether it succeeds is not known yet.
    if (failure.kind == Failure::Kind::Registration && failure.error == WAIT_TIMEOUT)
        return L"未能确认组件 " + failure.path + L" 已注册：注册程序在 " +
               std::to_wstring(kRegistrationPatience / 1000) + L" 秒内没有结束，可能仍在运行并稍后完成。";
    std::wstring reason;
    if (!failure.error) {
        reason = RegistrationReason(failure.exitCode);
    } else if (failure.reason.empty()) {
        reason = SystemReason(failure.error);
    } else {
        // The system's own words for this failure first, then the code's text where it adds something.
        reason = failure.reason;
        if (const std::wstring words = platform::SystemText(failure.error); !words.empty() && words != failure.reason)
            reason += L"：" + words;
        reason += L" (" + std::to_wstring(failure.error) + L")";
    }
    switch (failure.kind) {
    case Failure::Kind::Folder:
        return L"无法创建目录：\n" + failure.path + L"\n" + reason;
    case Failure::Kind::File:
        return L"无法写入文件：\n" + failure.path + L"\n" + reason;
    case Failure::Kind::Batch:
        // What failed is the batch; what that leaves undone is the control's registration.
        return L"无法写入注册批处理文件：\n" + failure.path + L"\n" + reason + L"\n因此本次未能注册组件 " +
               kControlFile.file + L"。";
    case Failure::Kind::Registration:
        return L"未能注册组件 " + failure.path + L"：" + reason;
    case Failure::Kind::Shortcut:
        // An earlier shortcut whose read-only mark could not be cleared stays as it was.
        if (failure.readOnly)
            return L"未能创建快捷方式 " + failure.path + L"：已有的快捷方式为只读文件，无法取消其只读属性：" + reason;
        return L"未能创建快捷方式 " + failure.path + L"：" + reason;
    }
    return reason;
}

std::wstring StoppedMessage(const Failure& failure) {
    return L"安装未能完成。\n\n" + FailureText(failure) + L"\n\n" + StoppedAdvice(failure);
}

std::wstring MissedMessage(const std::vector<Failure>& missed) {
    // A registration not confirmed in time may still complete: the heading holds for it as for a failure.
    std::wstring message = L"Quorvel3Tolmish 已安装，但以下项目未能完成或未能确认完成：\n";
    for (const Failure& failure : missed) message += L"\n" + FailureText(failure);
    return message;
}

std::wstring WithSystemTool(const std::wstring& batchText, const std::wstring& systemFolder) {
    static constexpr std::wstring_view kNames[] = {L"regsvr32.exe", L"regsvr32"};
    std::wstring result;
    size_t start = 0;
    while (start < batchText.size()) {
        size_t end = batchText.find(L'\n', start);
        end = end == std::wstring::npos ? batchText.size() : end + 1;
        std::wstring line = batchText.substr(start, end - start);
        const size_t first = line.find_first_not_of(L" \t");
        for (std::wstring_view name : kNames) {
            if (first == std::wstring::npos || line.size() - first < name.size()) continue;
            if (CompareStringOrdinal(line.c_str() + first, static_cast<int>(name.size()), name.data(),
                                     static_cast<int>(name.size()), TRUE) != CSTR_EQUAL)
                continue;
            const size_t after = first + name.size();
            if (after < line.size() && !std::wcschr(L" \t/\r\n", line[after])) continue;
            line.replace(first, name.size(), L"\"" + WithTrailingBackslash(systemFolder) + L"regsvr32.exe\"");
            break;
        }
        result += line;
        start = end;
    }
    return result;
}

void Installation::Stop(Failure failure) noexcept { stopped_ = std::move(failure); }

void Installation::Miss(Failure failure) noexcept {
    try {
        missed_.push_back(std::move(failure));
    } catch (...) {
    }
}

bool Installation::MakeFolder(const std::wstring& folder) noexcept {
    std::wstring path = folder;
    if (path.size() > 1 && path.back() == L'\\') path.pop_back();
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    // The reason is the creation's: the look at what stands there sets an error of its own.
    const DWORD error = GetLastError();
    if (IsFolder(path)) return true;
    Stop(Failure{Failure::Kind::Folder, path, error ? error : ERROR_CANNOT_MAKE});
    return false;
}

bool Installation::WritePayload(const PayloadFile& payload, const std::wstring& folder) noexcept {
    try {
        const std::wstring file = folder + payload.file;
        const platform::WriteResult written = WriteResource(payload.type, payload.name, file, nullptr);
        if (written) return true;
        Stop(WriteFailure(written, folder));
    } catch (...) {
        Stop(Failure{Failure::Kind::File, {}, ERROR_NOT_ENOUGH_MEMORY});
    }
    return false;
}

void Installation::StartRegistration(const std::wstring& folder, const std::wstring& batchText) noexcept {
    const std::wstring control = folder + kControlFile.file;
    const std::wstring batch = folder + kBatchFile;
    const std::wstring system = SystemFolder();
    if (system.empty()) return Miss(Failure{Failure::Kind::Registration, control, ERROR_PATH_NOT_FOUND});
    if (const platform::WriteResult written = WriteText(batch, WithSystemTool(batchText, system)); !written)
        return Miss(Failure{Failure::Kind::Batch, batch, written.error});
    batchFile_ = batch;
    // The system's interpreter (without its AutoRun commands) in the install folder, so that the command there
    // names the control beside it. With /s the interpreter drops only the outer pair of quotes, so the batch's
    // path stays quoted whatever it holds.
    batch_ = Launch(system + L"\\cmd.exe", L"cmd.exe /d /s /c \"\"" + batch + L"\"\"", kMinimizedFocus, folder);
    batchStart_ = GetTickCount64();
    if (!batch_) Miss(Failure{Failure::Kind::Registration, control, GetLastError()});
}

bool Installation::StepReady(int step) noexcept {
    if (worker_ && WaitForSingleObject(worker_.get(), 0) == WAIT_TIMEOUT) return false;
    if (step != 4 || !batch_ || stopped_) return true;
    return WaitForSingleObject(batch_.get(), 0) != WAIT_TIMEOUT ||
           GetTickCount64() - batchStart_ >= kRegistrationPatience;
}

void Installation::EndRegistration(const std::wstring& folder) noexcept {
    if (!batch_) return;  // not started: already noted
    const std::wstring control = folder + kControlFile.file;
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(batch_.get(), 0) == WAIT_TIMEOUT) {
        Miss(Failure{Failure::Kind::Registration, control, WAIT_TIMEOUT});
    } else if (!GetExitCodeProcess(batch_.get(), &exitCode)) {
        Miss(Failure{Failure::Kind::Registration, control, GetLastError()});
    } else if (exitCode != 0) {
        Miss(Failure{Failure::Kind::Registration, control, 0, exitCode});
    }
    batch_.reset();
}

void Installation::RemoveBatch(DWORD waitMs, bool mayRetry) noexcept {
    if (batchFile_.empty()) return;
    if (batch_) WaitForSingleObject(batch_.get(), waitMs);
    if (platform::RemoveFile(batchFile_, mayRetry)) batchFile_.clear();
}

Installation::~Installation() {
    if (worker_) WaitForSingleObject(worker_.get(), INFINITE);
    // A stopped install whose batch could not go yet (its interpreter still ran, or another program held it): it
    // may have ended or let go since. One that another program holds for a moment is waited for, as at the stop.
    if (stopped_) RemoveBatch(0, true);
}

DWORD WINAPI Installation::WorkOffThread(void* installation) {
    auto* self = static_cast<Installation*>(installation);
    self->grown_ = self->Work(self->step_, self->installPath_, self->batchText_, true);
    return 0;
}

void Installation::BeginStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept {
    // A step begun before the last one was asked for: the steps stay in order.
    if (worker_) StepDone(INFINITE);
    grown_ = 0;
    if (step >= 0 && step <= 4 && step != 1 && !stopped_) {
        try {
            step_ = step;
            installPath_ = installPath;
            batchText_ = batchText;
            worker_.reset(CreateThread(nullptr, 0, &Installation::WorkOffThread, this, 0, nullptr));
        } catch (...) {
        }
        if (worker_) return;
    }
    // The other steps, or no thread to be had: here and now, without waiting for anything.
    grown_ = Work(step, installPath, batchText, false);
}

std::optional<int> Installation::StepDone(DWORD waitMs) noexcept {
    if (worker_) {
        if (WaitForSingleObject(worker_.get(), waitMs) == WAIT_TIMEOUT) return std::nullopt;
        worker_.reset();
    }
    return grown_;
}

int Installation::DoStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept {
    BeginStep(step, installPath, batchText);
    return StepDone(INFINITE).value_or(0);
}

int Installation::Work(int step, const std::wstring& installPath, const std::wstring& batchText,
                       bool mayWait) noexcept {
    // The installation this one follows ends here, where the file steps work.
    previous_.reset();
    const int grown = RunStep(step, installPath, batchText);
    // A stopped install leaves no registration batch behind: it goes once its interpreter has ended.
    if (stopped_) RemoveBatch(mayWait ? PatienceLeft(batchStart_) : 0, mayWait);
    return grown;
}

int Installation::RunStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept {
    if (stopped_) return 0;
    std::wstring path;
    try {
        path = WithTrailingBackslash(installPath);
    } catch (...) {
        Stop(Failure{Failure::Kind::Folder, installPath, ERROR_NOT_ENOUGH_MEMORY});
        return 0;
    }
    switch (step) {
    case 0:
        if (!MakeFolder(path) || !WritePayload(kControlFile, path)) return 0;
        StartRegistration(path, batchText);
        return 100;
    case 1:
        return 70;
    case 2:
        for (const wchar_t* folder : kSubFolders)
            if (!MakeFolder(path + folder)) return 0;
        return 50;
    case 3:
        for (const PayloadFile& payload : kProgramFiles)
            if (!WritePayload(payload, path)) return 0;
        return 100;
    case 4:
        EndRegistration(path);
        for (const auto& link : {AddQLink(path + kBrowserFile), AddRLink(path + kBrowserFile)})
            if (link) Miss(*link);
        // The interpreter has ended (or was given up on): the batch may go, also once a program that holds it
        // for a moment lets go. A batch still open after that stays behind.
        platform::RemoveFile(path + kBatchFile, true);
        batchFile_.clear();
        return 24;
    default:
        return 0;
    }
}

std::wstring FinishCommandLine(const std::wstring& installPath) {
    return L"\"" + WithTrailingBackslash(installPath) + kBrowserFile + L"\" " + kHomePage;
}

bool RunsElevated() noexcept {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const win::UniqueKernelHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) &&
           elevation.TokenIsElevated != 0;
}

bool StartThroughShell(const std::wstring& file, const std::wstring& arguments) noexcept {
    try {
        // The desktop's folder view, found through the shell's window list, lends its own process (running with
        // the user's rights) to start the program.
        win::ComScope com;
        win::ComPtr<IShellWindows> windows;
        if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                    windows.put_void())))
            return false;
        win::Variant location, root;
        location.vt = VT_I4;
        location.lVal = CSIDL_DESKTOP;
        long window = 0;
        win::ComPtr<IDispatch> desktop;
        if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                                  reinterpret_cast<IDispatch**>(desktop.put_void())) != S_OK ||
            !desktop)
            return false;
        win::ComPtr<IServiceProvider> services;
        win::ComPtr<IShellBrowser> browser;
        win::ComPtr<IShellView> view;
        win::ComPtr<IDispatch> background;
        win::ComPtr<IShellFolderViewDual> folderView;
        win::ComPtr<IDispatch> application;
        win::ComPtr<IShellDispatch2> shell;
        if (FAILED(desktop->QueryInterface(IID_IServiceProvider, services.put_void())) ||
            FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void())) ||
            FAILED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.put_void()))) || !view ||
            FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void())) ||
            FAILED(background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.put_void())) ||
            FAILED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.put_void()))) ||
            !application || FAILED(application->QueryInterface(__uuidof(IShellDispatch2), shell.put_void())))
            return false;
        const BSTR program = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
        if (!program) return false;
        win::Variant args, folder, verb, show;
        args.vt = VT_BSTR;
        args.bstrVal = SysAllocStringLen(arguments.data(), static_cast<UINT>(arguments.size()));
        show.vt = VT_I4;
        show.lVal = SW_SHOWNORMAL;
        const HRESULT hr = args.bstrVal ? shell->ShellExecute(program, args, folder, verb, show) : E_OUTOFMEMORY;
        SysFreeString(program);
        return SUCCEEDED(hr);
    } catch (...) {
        return false;
    }
}

bool LaunchBrowser(const std::wstring& installPath) noexcept {
    try {
        const std::wstring browser = WithTrailingBackslash(installPath) + kBrowserFile;
        // Only an existing browser is handed to the shell: the shell reports a missing one in a box of its own.
        if (RunsElevated() && IsFile(browser) && StartThroughShell(browser, kHomePage))
            return true;
        return StartProgram(browser, FinishCommandLine(installPath), kNormalFocus);
    } catch (...) {
        return false;
    }
}

}  // namespace install
