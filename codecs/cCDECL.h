// Calls exports of a library loaded at run time that use the C calling convention (the caller removes the
// arguments): up to five integer or address arguments, a 32-bit result.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "base/Arithmetic.h"
#include "base/Errors.h"
#include "base/Win32Handles.h"

class cCDECL {
public:
    // Error numbers raised by CallFunc (source "cCDECL"; their texts are in the error table).
    static constexpr int32_t kDllNotLoaded = errors::kDllNotLoaded;
    static constexpr int32_t kFunctionNotFound = errors::kFunctionNotFound;
    static constexpr int32_t kTooManyParameters = errors::kTooManyParameters;
    static constexpr size_t kMaxParameters = 5;

    cCDECL() = default;
    cCDECL(const cCDECL&) = delete;
    cCDECL& operator=(const cCDECL&) = delete;

    // Loads the library (by its name in the system's code page) and keeps it loaded until DllUnload, the next
    // DllLoad or the caller's end. False (and no library) when it does not load.
    bool DllLoad(const std::wstring& sName);
    // Frees the loaded library; false when none was loaded or FreeLibrary failed.
    bool DllUnload();

    // Calls the export named sFunction with the arguments (integers, enumerations, addresses; fractions round
    // to the nearest integer, halves to even) and returns its 32-bit result. Raises RuntimeError: "DLL not
    // loaded", "Failed to locate function: <name>", "Too many parameters" (looked up first), and an overflow
    // error for an argument outside the signed 32-bit range (nothing is called then).
    template <typename... Parms>
    int32_t CallFunc(const std::wstring& sFunction, Parms... ParmLongs) {
        const std::array<INT_PTR, sizeof...(Parms)> block{ToParm(ParmLongs)...};
        return CallWithBlock(sFunction, std::span<const INT_PTR>(block.data(), block.size()));
    }

    // The thread's last-error value right after the most recent call CallFunc made.
    int32_t LastError() const { return lastError_; }

private:
    friend struct cCDECLTestAccess;

    template <typename T>
    static INT_PTR ToParm(T value) {
        if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<INT_PTR>(value);
        } else if constexpr (std::is_null_pointer_v<T>) {
            return 0;
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<INT_PTR>(RoundToInt32(static_cast<double>(value)));
        } else if constexpr (std::is_enum_v<T>) {
            return ToParm(static_cast<std::underlying_type_t<T>>(value));
        } else {
            static_assert(std::is_integral_v<T>, "cCDECL arguments are integers or addresses");
            const bool fits = std::is_signed_v<T>
                                  ? static_cast<int64_t>(value) >= INT32_MIN && static_cast<int64_t>(value) <= INT32_MAX
                                  : static_cast<uint64_t>(value) <= INT32_MAX;
            if (!fits) errors::RaiseOverflow();
            return static_cast<INT_PTR>(static_cast<int32_t>(value));
        }
    }

    int32_t CallWithBlock(const std::wstring& sFunction, std::span<const INT_PTR> parms);

    win::UniqueLibrary library_;
    bool relookup_ = false;
    std::wstring lastName_;
    FARPROC function_ = nullptr;
    int32_t lastError_ = 0;
    uint32_t lookups_ = 0;  // export look-ups made so far
};
