// The setup program's work behind its screens: the install folder chosen through the change-folder link, the
// install steps run one per timer tick, the two shortcuts and the start of the installed browser.
//
// Every procedure here skips a statement that fails and goes on with the next: nothing is reported, retried or
// undone, and no exception leaves them. Paths are wide-character text throughout, so a folder named outside the
// system's code page works as any other.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/Resources.h"

namespace install {

// The install folder until the user picks another one: the stored caption of the folder label.
inline constexpr wchar_t kDefaultInstallPath[] = L"C:\\Program Files\\Quorvel3Vesk\\";
// The sub-folder appended to the folder the user picks.
inline constexpr wchar_t kProductFolder[] = L"Quorvel3Vesk\\";
// The prompt of the folder dialog.
inline constexpr wchar_t kFolderPrompt[] = L"请选择目录以便于安装";
// The maker's home page, which the installed browser opens when the setup finishes.
inline constexpr wchar_t kHomePage[] = L"https://www.quorvel.example/";

// The payload: each resource (language simplified Chinese) and the file it is written to in the install folder.
struct PayloadFile {
    const wchar_t* type;
    const wchar_t* name;
    const wchar_t* file;
};
inline constexpr PayloadFile kControlFile{L"OCX", L"COMDLG32", L"COMDLG32.OCX"};
inline constexpr PayloadFile kProgramFiles[] = {
    {L"EXE", L"QB3VESK", L"Quorvel3Tolmish.exe"},  // the browser
    {L"EXE", L"UNINSTALL", L"卸载Quorvel3Tolmish.exe"},
    {L"EXE", L"UPD", L"QuorvelUpdateMode.exe"},
    {L"EXE", L"APP", L"QuorvelAppDownloadMode.exe"},
};
inline constexpr wchar_t kBrowserFile[] = L"Quorvel3Tolmish.exe";
// The batch that registers the control, written into the install folder on the first step.
inline constexpr wchar_t kBatchFile[] = L"InstallComdlg32.bat";
// The sub-folders made on the third step, in this order.
inline constexpr const wchar_t* kSubFolders[] = {
    L"Apps\\", L"Skin\\", L"Skin\\User_Defined\\", L"User\\", L"User\\QuickLink\\", L"User\\Temp\\",
    L"User\\Temp\\DownloadApps\\",
};
// The shortcut's file name, in the Start menu's programs folder and on the desktop.
inline constexpr wchar_t kShortcutFile[] = L"Quorvel3Tolmish.lnk";

// Process window styles of the program starts: normal with focus, minimised with focus.
inline constexpr int kNormalFocus = 1;
inline constexpr int kMinimizedFocus = 2;

// --- Folder choice -------------------------------------------------------------------------------------------

// `path` with a backslash appended when it does not end with one ("" gives "\").
std::wstring WithTrailingBackslash(std::wstring path);

// The folder label's new caption after the folder dialog returned `chosen` ("" when cancelled): the chosen folder
// with "Quorvel3Vesk\" below it ("D:\" -> "D:\Quorvel3Vesk\", "D:\Soft" -> "D:\Soft\Quorvel3Vesk\"), or the
// default install folder when the dialog was cancelled.
std::wstring ChangedInstallPath(const std::wstring& chosen);

// The change-folder link's whole action: shows the folder dialog owned by `owner` and returns the caption the
// folder label gets.
std::wstring ChangeInstallPath(HWND owner) noexcept;

// --- Single statements of the install steps ------------------------------------------------------------------

// Writes the bytes of resource `type`/`name` of `module` (nullptr: the program) to `file`: the file is created,
// or replaced and cut to the resource's length, and then holds exactly those bytes. False when any part fails.
bool WriteResourceFile(const platform::ResourceId& type, const platform::ResourceId& name,
                       const std::wstring& file, HMODULE module = nullptr) noexcept;

// Writes `text` to `file` (created, or emptied) in the system's code page, as it stands (no line end added).
bool WriteTextFile(const std::wstring& file, const std::wstring& text) noexcept;

// Starts `program` with the command line `commandLine` in window style `style` (kNormalFocus,
// kMinimizedFocus) and does not wait for it; `folder` is its working folder ("" keeps the program's own).
// `program` "" lets the command line's first item name the program.
bool StartProgram(const std::wstring& program, const std::wstring& commandLine, int style,
                  const std::wstring& folder = {}) noexcept;

// Creates the shortcut `link` (a full path ending in ".lnk") pointing at `target` through the shell's automation
// object "WScript.Shell", called by name: "createshortcut", then "targetpath" and "save" on the shortcut.
// Nothing else of the shortcut is set.
bool CreateShortcut(const std::wstring& link, const std::wstring& target) noexcept;

// The shortcut "Quorvel3Tolmish.lnk" pointing at `fpath` in the Start menu's programs folder (AddQLink) or on the
// desktop (AddRLink). When that folder cannot be resolved no shortcut is made.
void AddQLink(const std::wstring& fpath) noexcept;
void AddRLink(const std::wstring& fpath) noexcept;

// --- Install steps -------------------------------------------------------------------------------------------

// Does the work of install step `stepCount` for the install folder `installPath` (a backslash is appended when
// missing) and returns how many pixels the progress fill grows by:
//   0  creates the install folder (its last level only), writes the control and the batch (text `batchText`,
//      the registration command), and starts the batch minimised with the install folder as its working
//      folder, without waiting for it                                                                -> 100
//   1  nothing: the registration runs meanwhile                                                       -> 70
//   2  creates the seven sub-folders                                                                  -> 50
//   3  writes the browser, the uninstaller, the updater and the application download helper          -> 100
//   4  makes both shortcuts to the installed browser and deletes the batch, once the interpreter that step 0
//      started is done with it (it waits for it at most 30 s)                                       -> 24
//   5 and later: nothing                                                                              -> 0
// The caller sets the hourglass around it, counts the steps and ends them once the fill is full.
int DoInstallStep(int stepCount, const std::wstring& installPath, const std::wstring& batchText) noexcept;

// --- Finish --------------------------------------------------------------------------------------------------

// The command line that starts the installed browser on the home page: the browser's path in quotes, one blank,
// the address.
std::wstring FinishCommandLine(const std::wstring& installPath);

// Starts the installed browser in `installPath` on the home page as a normal window with focus. The caller ends
// the program right after, whether or not the start succeeded.
bool LaunchBrowser(const std::wstring& installPath) noexcept;

}  // namespace install
