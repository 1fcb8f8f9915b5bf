// The setup program starts by creating its main window and runs the user-interface thread's message loop.
#include <windows.h>
#include <ole2.h>

#include "forms/Form.h"
#include "installer/FrmInstall.h"
#include "installer/LibrarySearch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    install::RestrictLibrarySearch();
    if (FAILED(OleInitialize(nullptr))) return 1;
    int code;
    {
        FrmInstall main;
        main.Show();
        code = forms::RunMessageLoop();
    }
    OleUninitialize();
    return code;
}
