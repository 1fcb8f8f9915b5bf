// A zlib whose exports use the standard calling convention (the called function removes its arguments), as
// zlib's own WINAPI build has: crc32, uncompress, compress and compress2, undecorated, handed on to MinGW's
// zlib1.dll. The tests meet the zlib locator's probe and the direct calls of the standard convention with it.
#include <windows.h>

namespace {

HMODULE Zlib() {
    static const HMODULE zlib = LoadLibraryA("zlib1.dll");
    return zlib;
}

template <typename F>
F Export(const char* name) {
    return Zlib() ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Zlib(), name))) : nullptr;
}

constexpr int kStreamError = -2;

}  // namespace

extern "C" {

__declspec(dllexport) unsigned long WINAPI crc32(unsigned long crc, const unsigned char* buf, unsigned len) {
    const auto f = Export<unsigned long (*)(unsigned long, const unsigned char*, unsigned)>("crc32");
    return f ? f(crc, buf, len) : 0;
}

__declspec(dllexport) int WINAPI uncompress(unsigned char* dest, unsigned long* destLen,
                                            const unsigned char* source, unsigned long sourceLen) {
    const auto f = Export<int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long)>("uncompress");
    return f ? f(dest, destLen, source, sourceLen) : kStreamError;
}

__declspec(dllexport) int WINAPI compress(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                          unsigned long sourceLen) {
    const auto f = Export<int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long)>("compress");
    return f ? f(dest, destLen, source, sourceLen) : kStreamError;
}

__declspec(dllexport) int WINAPI compress2(unsigned char* dest, unsigned long* destLen, const unsigned char* source,
                                           unsigned long sourceLen, int level) {
    const auto f =
        Export<int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long, int)>("compress2");
    return f ? f(dest, destLen, source, sourceLen, level) : kStreamError;
}

}  // extern "C"
