// The setup program: its main window's initialisation starts the welcome sequence, then the window shows and the
// user-interface thread's message loop runs until the window is closed (or the finish button ends the program).
#include <windows.h>

#include <exception>
#include <string>

#include "base/Win32Handles.h"
#include "control/PngImage.h"
#include "forms/Application.h"
#include "forms/StoredForm.h"
#include "installer/FrmInstall.h"
#include "installer/InstallSteps.h"
#include "platform/CodePage.h"
#include "platform/LibrarySearch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything loads a library: only the system folder is searched.
    platform::LimitLibrarySearchToSystemFolder();
    const win::OleScope ole;
    if (!ole) {
        // Nothing can be shown without it: the user hears why, instead of nothing at all.
        install::SayOleFailed(ole.result());
        return 1;
    }
    int code = 1;
    try {
        PngImage::Register();
        FrmInstall main;
        main.Initialize();
        main.Show();
        code = forms::RunMessageLoop();
    } catch (const forms::FormFileError& error) {
        MessageBoxW(nullptr, error.text().c_str(), L"Quorvel", MB_ICONERROR | MB_OK);
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, platform::FromUtf8Message(error.what()).c_str(), L"Quorvel", MB_ICONERROR | MB_OK);
    }
    // The application window goes last; work tied to its end (the GDI+ session) finishes before the program.
    forms::CloseApplicationWindow();
    return code;
}
