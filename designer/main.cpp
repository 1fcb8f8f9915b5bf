// The designer: opens the form file named on the command line with its controls in design mode, lets the
// developer choose the pictures of its image controls on their property page, and saves the form file.
#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <string>

#include "base/Win32Handles.h"
#include "control/PngImage.h"
#include "designer/FrmDesigner.h"
#include "forms/Application.h"
#include "forms/ControlFactory.h"
#include "platform/CodePage.h"

namespace {

void ShowError(const std::wstring& text) { MessageBoxW(nullptr, text.c_str(), L"Quorvel Designer", MB_ICONERROR | MB_OK); }

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2) {
        if (argv) LocalFree(argv);
        ShowError(L"Usage: QuorvelDesigner FORM.toml\n\nOpens the form file (the pictures it names lie beside "
                  L"it) to choose the pictures of its image controls.");
        return 2;
    }
    const std::wstring formFile = argv[1];
    LocalFree(argv);
    const win::OleScope ole;
    if (!ole) return 1;
    forms::RegisterControlKind<PngImage>();
    int code = 1;
    try {
        FrmDesigner designer(formFile);
        designer.Show();
        if (designer.IsLoaded()) code = forms::RunMessageLoop();
    } catch (const forms::FormFileError& error) {
        ShowError(error.text());
    } catch (const std::exception& error) {
        ShowError(platform::FromUtf8Message(error.what()));
    }
    forms::CloseApplicationWindow();
    return code;
}
