// The payload the setup program carries: five programs of this build's own target, in simplified Chinese
// resources; the control registers and unregisters through regsvr32, and the helpers are real programs that
// show what they are.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install_support.h"
#include "base/Win32Handles.h"
#include "installer/InstallSteps.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace installtest;

namespace {

// The machine and characteristics of a PE image; machine 0 when the bytes are not one.
struct PeHeader {
    WORD machine = 0;
    WORD characteristics = 0;
};

PeHeader ReadPeHeader(const std::vector<uint8_t>& bytes) {
    PeHeader header;
    IMAGE_DOS_HEADER dos;
    if (bytes.size() < sizeof(dos)) return header;
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return header;
    const size_t at = static_cast<size_t>(dos.e_lfanew);
    DWORD signature;
    IMAGE_FILE_HEADER file;
    if (at > bytes.size() || bytes.size() - at < sizeof(signature) + sizeof(file)) return header;
    std::memcpy(&signature, bytes.data() + at, sizeof(signature));
    std::memcpy(&file, bytes.data() + at + sizeof(signature), sizeof(file));
    if (signature != IMAGE_NT_SIGNATURE) return header;
    return {file.Machine, file.Characteristics};
}

WORD OwnMachine() {
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->FileHeader.Machine;
}

std::wstring SystemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// Runs a program to its end (bounded); its exit code, or -1.
long RunToEnd(const std::wstring& program, const std::wstring& commandLine) {
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

TEST(PayloadTest, FiveProgramsOfThisTargetInSimplifiedChinese) {
    std::vector<install::PayloadFile> payload = {install::kControlFile};
    payload.insert(payload.end(), std::begin(install::kProgramFiles), std::end(install::kProgramFiles));
    for (const auto& file : payload) {
        SCOPED_TRACE(fs::path(file.name).string());
        const auto bytes = ResourceBytes(file.type, file.name);  // language 2052 only
        const PeHeader header = ReadPeHeader(bytes);
        EXPECT_EQ(header.machine, OwnMachine());
        EXPECT_TRUE(header.characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
        EXPECT_EQ((header.characteristics & IMAGE_FILE_DLL) != 0, std::wstring(file.type) == L"OCX");
    }
}

TEST(PayloadTest, ControlRegistersAndUnregistersThroughRegsvr32) {
    ClearRegisteredControl();
    const fs::path control = testenv::TempDir() / L"控件 Ω" / L"COMDLG32.OCX";
    fs::create_directories(control.parent_path());
    ASSERT_TRUE(install::WriteResourceFile(L"OCX", L"COMDLG32", control.wstring()));
    const std::wstring regsvr32 = SystemProgram(L"regsvr32.exe");

    EXPECT_EQ(RunToEnd(regsvr32, L"regsvr32 /s \"" + control.wstring() + L"\""), 0);
    const auto registered = RegisteredControl();
    ASSERT_TRUE(registered.has_value());
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(*registered, control, error)) << fs::path(*registered);

    EXPECT_EQ(RunToEnd(regsvr32, L"regsvr32 /s /u \"" + control.wstring() + L"\""), 0);
    EXPECT_FALSE(RegisteredControl().has_value());
}

// The message box a helper program shows, found among the windows of its process.
struct ProcessWindow {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK TakeProcessDialog(HWND window, LPARAM param) {
    auto* wanted = reinterpret_cast<ProcessWindow*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (processId != wanted->processId || std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    wanted->window = window;
    return FALSE;
}

TEST(PayloadTest, HelperProgramsSayWhatTheyAreAndEnd) {
    const fs::path folder = testenv::TempDir();
    for (const auto& file : install::kProgramFiles) {
        if (std::wstring(file.name) == L"QB3VESK") continue;  // the browser: see the install steps' tests
        SCOPED_TRACE(fs::path(file.name).string());
        const fs::path program = folder / file.file;
        ASSERT_TRUE(install::WriteResourceFile(file.type, file.name, program.wstring()));
        std::wstring line = L"\"" + program.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        CloseHandle(process.hThread);
        // A helper that outlives a failed check is ended, so that it cannot disturb the tests after this one.
        const win::UniqueKernelHandle running(process.hProcess);
        struct EndIfRunning {
            HANDLE process;
            ~EndIfRunning() {
                if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            }
        } const end{process.hProcess};

        // A new program's first window takes long on a slow machine (the emulated 32-bit system under load).
        ProcessWindow box{process.dwProcessId, nullptr};
        WaitFor([&] {
            EnumWindows(TakeProcessDialog, reinterpret_cast<LPARAM>(&box));
            return box.window != nullptr;
        }, std::chrono::minutes(3));
        ASSERT_NE(box.window, nullptr);
        wchar_t title[128] = {};
        GetWindowTextW(box.window, title, 128);
        EXPECT_NE(std::wstring(title).find(L"Quorvel"), std::wstring::npos) << fs::path(title);

        PostMessageW(box.window, WM_COMMAND, IDOK, 0);
        DWORD code = 1;
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
