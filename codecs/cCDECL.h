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

class cCDECL {
public:
    // Error numbers raised by CallFunc (source "cCDECL").
    static constexpr int32_t kDllNotLoaded = static_cast<int32_t>(0x80040000u);
    static constexpr int32_t kFunctionNotFound = static_cast<int32_t>(0x80040001u);
    static constexpr int32_t kTooManyParameters = static_cast<int32_t>(0x80040002u);
    static constexpr size_t kMaxParameters = 5;

    cCDECL() = default;
    cCDECL(const cCDECL&) = delete;
    cCDECL& operator=(const cCDECL&) = delete;

    // Loads the library (by its name in the system's code page) and keeps its handle; a library loaded before
    // is not freed. False (and no library) when it does not load.
    bool DllLoad(const std::wstring& sName);
    // Frees the loaded library; false when none was loaded or FreeLibrary failed.
    bool DllUnload();

    // Calls the export named sFunction with the arguments (integers, enumerations, addresses; fractions round
    // to the nearest integer, halves to even) and returns its 32-bit result. Raises RuntimeError: "DLL not
    // loaded", "Failed to locate function: <name>", "Too many parameters" (looked up first).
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
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<INT_PTR>(RoundToInt32(static_cast<double>(value)));
        } else {
            static_assert(std::is_integral_v<T> || std::is_enum_v<T> || std::is_null_pointer_v<T>,
                          "cCDECL arguments are integers or addresses");
            if constexpr (std::is_null_pointer_v<T>)
                return 0;
            else
                return static_cast<INT_PTR>(value);
        }
    }

    int32_t CallWithBlock(const std::wstring& sFunction, std::span<const INT_PTR> parms);

    HMODULE library_ = nullptr;
    bool relookup_ = false;
    std::wstring lastName_;
    FARPROC function_ = nullptr;
    int32_t lastError_ = 0;
    uint32_t lookups_ = 0;  // export look-ups made so far
};
