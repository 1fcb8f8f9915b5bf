// The error that an operation raises to its caller instead of trapping it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

struct RuntimeError : std::runtime_error {
    RuntimeError(int32_t number, std::wstring description, std::wstring source = L"")
        : std::runtime_error("runtime error"), number(number), description(std::move(description)),
          source(std::move(source)) {}
    int32_t number;
    std::wstring description;
    std::wstring source;
};

// Error numbers of the arithmetic the engine checks.
namespace errors {
constexpr int32_t kOverflow = 6;
constexpr int32_t kOutOfMemory = 7;
constexpr int32_t kSubscriptOutOfRange = 9;

[[noreturn]] inline void RaiseOverflow() { throw RuntimeError(kOverflow, L"Overflow"); }
}  // namespace errors
