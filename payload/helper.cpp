// The installed helper programs (uninstaller, updater, application download helper): each says what it is.
// QV_HELPER picks the program: 1 uninstaller, 2 updater, 3 application download helper.
#include <windows.h>

namespace {

struct Helper {
    const wchar_t* title;
    const wchar_t* text;
};

constexpr Helper kHelpers[] = {
    {L"卸载Quorvel3Tolmish", L"这是 Quorvel3Tolmish 浏览器的卸载程序。"},
    {L"Quorvel 更新程序", L"这是 Quorvel3Tolmish 浏览器的更新程序。"},
    {L"Quorvel 应用下载助手", L"这是 Quorvel3Tolmish 浏览器的应用下载助手。"},
};

static_assert(QV_HELPER >= 1 && QV_HELPER <= 3, "QV_HELPER picks one of the helper programs");

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const Helper& helper = kHelpers[QV_HELPER - 1];
    MessageBoxW(nullptr, helper.text, helper.title, MB_OK | MB_ICONINFORMATION);
    return 0;
}
