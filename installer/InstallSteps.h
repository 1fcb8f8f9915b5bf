// The setup program's work behind its screens: the install folder chosen through the change-folder link, the
// install steps run one per timer tick, the two shortcuts and the start of the installed browser.
//
// The install steps know whether each thing they had to make was made. A folder or a payload file that cannot be
// made stops the install (the caller tells the user and goes back to the folder choice); a registration or a
// shortcut that fails is noted and the install goes on. Nothing is undone. No exception leaves these procedures.
// Paths are wide-character text throughout, so a folder named outside the system's code page works as any other.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Win32Handles.h"
#include "platform/Resources.h"

namespace install {

// The install folder until the user picks another one: the stored caption of the folder label.
inline constexpr wchar_t kDefaultInstallPath[] = L"C:\\Program Files\\Quorvel3Vesk\\";
// The sub-folder appended to the folder the user picks.
inline constexpr wchar_t kProductFolder[] = L"Quorvel3Vesk\\";
// The prompt of the folder dialog.
inline constexpr wchar_t kFolderPrompt[] = L"请选择目录以便于安装";
// The caption of the setup program's message boxes.
inline constexpr wchar_t kMessageCaption[] = L"Quorvel3Tolmish 安装程序";
// Says in a message box (which needs no OLE) that the setup program cannot start because OLE could not be
// initialised on its thread (`error`: what the system returned), with the system's reason and the code.
void SayOleFailed(HRESULT error) noexcept;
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

// Whether every path the install makes below `installPath` (with its trailing backslash) fits what the system's
// calls take without a long-path prefix: each folder at most 247 characters, each file at most 259.
bool InstallPathFits(const std::wstring& installPath);

// The change-folder link's whole action: shows the folder dialog owned by `owner` and returns the caption the
// folder label gets. A chosen folder whose install paths do not fit (InstallPathFits) is refused with a message
// box owned by `owner`, and `current` is returned unchanged.
std::wstring ChangeInstallPath(HWND owner, const std::wstring& current) noexcept;

// --- Single statements of the install steps ------------------------------------------------------------------

// Both writers write the whole new content beside `file` first (a new file of a unique name, see
// platform::WriteWholeFile) and move it over `file` only once it is complete: a write that fails (a full disk, a
// file in use) leaves an earlier file exactly as it was and no partial file behind. A move that another program
// prevents for a moment (a virus scanner that holds a file) is tried again for a while
// (platform::kHeldFilePatienceMs), so the call takes that much longer before it fails. An earlier file marked
// read-only is the setup program's own as well: its mark is cleared just before it is replaced and put back when
// the write fails (the earlier file then keeps its other attributes too; a replaced file has the new file's); one
// whose mark cannot be cleared stays as it is and the write fails at once with the system's reason for that. They
// return false, with the system's reason as the thread's last error, when any part fails: a file that another
// program keeps open or runs from gives a sharing or lock violation.

// Writes the bytes of resource `type`/`name` of `module` (nullptr: the program) to `file`, which then holds
// exactly those bytes.
bool WriteResourceFile(const platform::ResourceId& type, const platform::ResourceId& name,
                       const std::wstring& file, HMODULE module = nullptr) noexcept;

// Writes `text` to `file` in the system's code page, as it stands (no line end added).
bool WriteTextFile(const std::wstring& file, const std::wstring& text) noexcept;

// Starts `program` with the command line `commandLine` in window style `style` (kNormalFocus,
// kMinimizedFocus) and does not wait for it; `folder` is its working folder ("" keeps the program's own).
// `program` "" lets the command line's first item name the program.
bool StartProgram(const std::wstring& program, const std::wstring& commandLine, int style,
                  const std::wstring& folder = {}) noexcept;

// Creates the shortcut `link` (a full path ending in ".lnk") pointing at `target` through the shell's automation
// object "WScript.Shell", called by name: "createshortcut", then "targetpath" and "save" on the shortcut.
// Nothing else of the shortcut is set. Returns the first failure's result (S_OK when the shortcut was saved): for
// a member that raised an exception, the exception's own code, and its description in `reason` when given.
HRESULT CreateShortcut(const std::wstring& link, const std::wstring& target, std::wstring* reason = nullptr) noexcept;

// Something the install had to make and could not.
struct Failure {
    // Batch: the registration batch could not be written, so the control was not registered this time.
    enum class Kind { Folder, File, Batch, Registration, Shortcut };
    // Who holds a file in use, as far as can be told: another program, while the installed browser does not run
    // (no process runs from its file, as the system's process list tells); the running browser itself, for the
    // browser's own file while it runs; for any other file while the browser runs, another program, which may be
    // the browser.
    enum class Holder { Another, Browser, AnotherOrBrowser };
    Kind kind = Kind::File;
    std::wstring path;   // the folder, the file (the batch), the control that was to be registered, the shortcut
    DWORD error = 0;     // the system's error code (0: none, see exitCode); WAIT_TIMEOUT for a registration
                         // that had not ended when the install went on
    DWORD exitCode = 0;  // a registration whose tool ran: the tool's exit code
    std::wstring reason{};  // the system's own words for this failure, where it gave some (a shortcut's exception)
    Holder holder = Holder::Another;  // a file in use (a sharing or lock violation): who holds it
    bool readOnly = false;  // a file marked read-only whose mark could not be cleared (error: the system's
                            // reason for the refused change)
};

// The system's text for an error code, in the system's language, with the code ("拒绝访问。 (5)").
std::wstring SystemReason(DWORD error);
// The line that names a failure and its reason, in Chinese; a registration's exit code in words, with what the
// user can do: the command interpreter's 9009 (the system's registration tool was not found), the registration
// tool's own codes 1 to 5 (5: the control's own registration failed), a code of 0xC0000000 and above (the tool
// ended unexpectedly, the code in hexadecimal); any other code as the number alone.
std::wstring FailureText(const Failure& failure);
// The message box text of a failure that stopped the install, with what to do: for a file in use, close the
// program that holds it (the running browser named as the holder for its own file only, and as a possible one for
// any other file while it runs) and click the install button again; for a read-only file whose mark cannot be
// cleared, choose another folder where the file cannot be changed (a write-protected medium, or access denied:
// no right to change it), otherwise clear its mark and click the install button again, or choose another
// folder; for a full drive, free space on it or choose a folder on another drive; otherwise choose another folder.
// And the text of the things that did not happen, or are not known to have happened, in an install that
// otherwise finished.
std::wstring StoppedMessage(const Failure& failure);
std::wstring MissedMessage(const std::vector<Failure>& missed);

// The shortcut "Quorvel3Tolmish.lnk" pointing at `fpath` in the Start menu's programs folder (AddQLink) or on the
// desktop (AddRLink). An earlier shortcut marked read-only loses the mark just before it is saved over and gets it
// back when the save fails, as the install's other files do. No shortcut is made (and an existing one stays) when
// that folder cannot be resolved, when `fpath` is not an existing file, or when an earlier shortcut's read-only
// mark cannot be cleared (readOnly, with the system's reason); the failure is returned.
std::optional<Failure> AddQLink(const std::wstring& fpath) noexcept;
std::optional<Failure> AddRLink(const std::wstring& fpath) noexcept;

// The registration batch's text with the system's registration tool named by its full path: a line whose command
// is a bare "regsvr32" (or "regsvr32.exe") gets `systemFolder`\regsvr32.exe in quotes instead, so that no
// program of that name in the install folder or on the search path runs in its place. Other text stays.
std::wstring WithSystemTool(const std::wstring& batchText, const std::wstring& systemFolder);

// --- Install steps -------------------------------------------------------------------------------------------

// How long the last step waits for the registration batch before it goes on without it.
inline constexpr ULONGLONG kRegistrationPatience = 30000;

// One install run into one folder: the steps in order, what they could not make, and the registration batch
// while it runs. The caller's thread never waits here for long: a step that makes files, folders or shortcuts (0,
// 2, 3 and 4) does its work on a thread of its own, and the caller asks StepReady and StepDone on each tick.
class Installation {
public:
    Installation() = default;
    // An installation that follows `previous`, an earlier one of this program that stopped: `previous` ends (see
    // the destructor: its batch's removal may be tried again for a while) where the file steps work, at the start
    // of this one's first step, so off the caller's thread when that step works on a thread of its own.
    explicit Installation(std::unique_ptr<Installation> previous) noexcept : previous_(std::move(previous)) {}
    // Waits for a step still at work; then, after a stop, removes a registration batch left behind, tried again
    // for a while (platform::kHeldFilePatienceMs) while another program holds it.
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Whether step `step` may begin now: no step is at work, and the last step (4) waits, a tick at a time, until
    // the registration batch that step 0 started has ended, at most kRegistrationPatience after its start.
    bool StepReady(int step) noexcept;

    // Begins install step `step` (see DoStep). Steps 0, 2, 3 and 4 work on a thread of their own: a file that
    // another program holds for a moment is tried again there, the shell takes its time over the shortcuts
    // there, and a step that stops the install waits there for the registration batch's interpreter to end (at
    // most kRegistrationPatience after its start) and removes the batch, so that a stopped install leaves none
    // behind. The other steps are done on return.
    void BeginStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept;
    // How many pixels the progress fill grows by for the step begun last, once it is done; nullopt while it is
    // still at work after waiting at most `waitMs` for it.
    std::optional<int> StepDone(DWORD waitMs = 0) noexcept;

    // Does the work of install step `step` for the install folder `installPath` (a backslash is appended when
    // missing) and returns how many pixels the progress fill grows by:
    //   0  creates the install folder (its last level only), writes the control and the batch (text `batchText`
    //      with the registration tool's full path), and starts the batch minimised with the install folder as
    //      its working folder, without waiting for it                                                   -> 100
    //   1  nothing: the registration runs meanwhile                                                      -> 70
    //   2  creates the seven sub-folders                                                                 -> 50
    //   3  writes the browser, the uninstaller, the updater and the application download helper         -> 100
    //   4  notes whether the registration succeeded, makes both shortcuts to the installed browser and
    //      deletes the batch                                                                             -> 24
    //   5 and later: nothing                                                                             -> 0
    // A folder or payload file that cannot be made stops the install: Stopped() names it, the step returns 0
    // and later steps do nothing; the registration batch is removed once its interpreter has ended. A batch that
    // cannot be written or started, a failed registration and a shortcut that cannot be made are noted in
    // Missed() and the install goes on. DoStep begins the step and waits until it is done (BeginStep, StepDone).
    int DoStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept;

    // What stopped the install and what was missed, as far as the steps done tell (not while a step is at work).
    const std::optional<Failure>& Stopped() const noexcept { return stopped_; }
    const std::vector<Failure>& Missed() const noexcept { return missed_; }

private:
    static DWORD WINAPI WorkOffThread(void* installation);
    // RunStep, then after a stop the batch's removal (waiting for its interpreter and retrying when `mayWait`).
    int Work(int step, const std::wstring& installPath, const std::wstring& batchText, bool mayWait) noexcept;
    int RunStep(int step, const std::wstring& installPath, const std::wstring& batchText) noexcept;
    void Stop(Failure failure) noexcept;
    void Miss(Failure failure) noexcept;
    bool MakeFolder(const std::wstring& folder) noexcept;
    bool WritePayload(const PayloadFile& payload, const std::wstring& folder) noexcept;
    void StartRegistration(const std::wstring& folder, const std::wstring& batchText) noexcept;
    void EndRegistration(const std::wstring& folder) noexcept;
    // Removes the batch once its interpreter has ended, waiting at most `waitMs` for that (then it is tried all
    // the same); a batch that cannot go stays noted for a later try. `mayRetry`: a batch that another program
    // holds for a moment is tried again for a while.
    void RemoveBatch(DWORD waitMs, bool mayRetry) noexcept;

    std::unique_ptr<Installation> previous_;  // the installation this one follows, until its first step
    std::optional<Failure> stopped_;
    std::vector<Failure> missed_;
    win::UniqueKernelHandle batch_;  // the batch's interpreter while it may still run
    ULONGLONG batchStart_ = 0;
    std::wstring batchFile_;  // the batch written by step 0
    // The step at work on its own thread, what it was given, and how much the progress grows by once it is done.
    win::UniqueKernelHandle worker_;
    int step_ = 0;
    std::wstring installPath_, batchText_;
    int grown_ = 0;
};

// --- Finish --------------------------------------------------------------------------------------------------

// The command line that starts the installed browser on the home page: the browser's path in quotes, one blank,
// the address.
std::wstring FinishCommandLine(const std::wstring& installPath);

// Starts the installed browser in `installPath` on the home page as a normal window with focus. When this program
// runs with administrator rights, the browser is started through the desktop shell, with the rights of the user
// who started the setup program; when that cannot be done (no desktop shell to ask) or this program is not
// elevated, it is started directly. The caller ends the program right after, whether or not the start succeeded.
bool LaunchBrowser(const std::wstring& installPath) noexcept;

// Whether this process runs with administrator rights given by elevation.
bool RunsElevated() noexcept;

// Starts `file` with the arguments `arguments` through the desktop shell's own process (so with the rights of
// the signed-in user's shell, not of this process), as a normal window. False when the shell cannot be reached.
bool StartThroughShell(const std::wstring& file, const std::wstring& arguments) noexcept;

}  // namespace install
