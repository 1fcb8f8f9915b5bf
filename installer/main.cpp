// The setup program starts by creating its main window and runs the user-interface thread's message loop.
#include <windows.h>
#include <ole2.h>

#include <exception>
#include <string>

#include "forms/Application.h"
#include "installer/FrmInstall.h"
#include "installer/LibrarySearch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    install::RestrictLibrarySearch();
    if (FAILED(OleInitialize(nullptr))) return 1;
    int code = 1;
    try {
        FrmInstall main;
        main.Show();
        code = forms::RunMessageLoop();
    } catch (const std::exception& error) {
        const std::string what = error.what();
        MessageBoxW(nullptr, std::wstring(what.begin(), what.end()).c_str(), L"Quorvel", MB_ICONERROR | MB_OK);
    }
    // The application window goes last; work tied to its end (the GDI+ session) finishes before the program.
    forms::CloseApplicationWindow();
    OleUninitialize();
    return code;
}
