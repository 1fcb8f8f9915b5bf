/*
 * Loads a library by name and calls its C-convention exports through a pointer type chosen by
 * argument count. CallWithBlock caches the last export found together with its name. DllLoad sets
 * relookup_, so after a reload the export is searched again even when the name is unchanged.
 */
#include "codecs/cCDECL.h"

#include "platform/CodePage.h"

namespace {

// The export called with the C convention: the caller pushes the arguments last first and removes them.
using Fn0 = INT_PTR(__cdecl*)();
using Fn1 = INT_PTR(__cdecl*)(INT_PTR);
using Fn2 = INT_PTR(__cdecl*)(INT_PTR, INT_PTR);
using Fn3 = INT_PTR(__cdecl*)(INT_PTR, INT_PTR, INT_PTR);
using Fn4 = INT_PTR(__cdecl*)(INT_PTR, INT_PTR, INT_PTR, INT_PTR);
using Fn5 = INT_PTR(__cdecl*)(INT_PTR, INT_PTR, INT_PTR, INT_PTR, INT_PTR);

template <typename F>
F As(FARPROC f) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(f));
}

}  // namespace

bool cCDECL::DllLoad(const std::wstring& sName) {
    library_.reset(LoadLibraryA(platform::ToSystemCodePage(sName).c_str()));
    if (!library_) return false;
    relookup_ = true;
    return true;
}

bool cCDECL::DllUnload() {
    if (!library_) return false;
    // release hands the handle over to FreeLibrary, so library_ holds nothing afterwards, whether
    // or not the free succeeds.
    return FreeLibrary(library_.release()) != 0;
}

int32_t cCDECL::CallWithBlock(const std::wstring& sFunction, std::span<const INT_PTR> parms) {
    if (!library_) errors::Raise(errors::kDllNotLoaded);
    if (relookup_ || sFunction != lastName_) {
        ++lookups_;
        FARPROC f = GetProcAddress(library_.get(), platform::ToSystemCodePage(sFunction).c_str());
        if (!f) errors::Raise(errors::kFunctionNotFound, sFunction);
        function_ = f;
        relookup_ = false;
        lastName_ = sFunction;
    }
    if (parms.size() > kMaxParameters) errors::Raise(errors::kTooManyParameters);

    const INT_PTR* p = parms.data();
    INT_PTR result = 0;
    // Cleared first so that LastError gives 0 when the export sets no error code, rather than a
    // value left from an earlier call.
    SetLastError(0);
    switch (parms.size()) {
    case 0: result = As<Fn0>(function_)(); break;
    case 1: result = As<Fn1>(function_)(p[0]); break;
    case 2: result = As<Fn2>(function_)(p[0], p[1]); break;
    case 3: result = As<Fn3>(function_)(p[0], p[1], p[2]); break;
    case 4: result = As<Fn4>(function_)(p[0], p[1], p[2], p[3]); break;
    // Only a block of exactly five arguments reaches this case, since larger blocks raised above.
    default: result = As<Fn5>(function_)(p[0], p[1], p[2], p[3], p[4]); break;
    }
    lastError_ = static_cast<int32_t>(GetLastError());
    // The export's result is 32 bits wide; on 64-bit Windows the upper half of the register is undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uintptr_t>(result)));
}
