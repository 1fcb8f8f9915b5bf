// Stand-in for the common-dialog ActiveX control. Registering it records the file it was registered from under
// HKEY_CURRENT_USER\Software\Quorvel\CommonDialog, value "Registered"; unregistering removes that value.
#include <windows.h>
#include <olectl.h>

namespace {

constexpr wchar_t kKey[] = L"Software\\Quorvel\\CommonDialog";
constexpr wchar_t kValue[] = L"Registered";

HMODULE g_module;
wchar_t g_path[32768];

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    const DWORD length = GetModuleFileNameW(g_module, g_path, ARRAYSIZE(g_path));
    if (length == 0 || length >= ARRAYSIZE(g_path)) return SELFREG_E_CLASS;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    const LONG result = RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(g_path),
                                       (length + 1) * sizeof(wchar_t));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    HKEY key;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key);
    if (opened == ERROR_FILE_NOT_FOUND) return S_OK;
    if (opened != ERROR_SUCCESS) return SELFREG_E_CLASS;
    const LONG result = RegDeleteValueW(key, kValue);
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
