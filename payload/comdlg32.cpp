// Stand-in for the common-dialog ActiveX control. Registering it records the file it was registered from under
// HKEY_CURRENT_USER\Software\Quorvel\CommonDialog, value "Registered"; unregistering removes that value.
// Two values there play a machine's troubles for the tests: "RegisterDelay" (milliseconds, at most a minute)
// makes the registration take that long, "RegisterRefused" (not 0) makes it fail.
#include <windows.h>
#include <olectl.h>

namespace {

constexpr wchar_t kKey[] = L"Software\\Quorvel\\CommonDialog";
constexpr wchar_t kValue[] = L"Registered";
constexpr DWORD kLongestDelay = 60000;

HMODULE g_module;
wchar_t g_path[32768];


extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

DWORD Setting(const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    const DWORD delay = Setting(L"RegisterDelay");
    if (delay) Sleep(delay < kLongestDelay ? delay : kLongestDelay);
    if (Setting(L"RegisterRefused")) return SELFREG_E_CLASS;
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
