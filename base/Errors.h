// The error that an operation raises to its caller instead of trapping it, and the table of every error the
// program raises: its number, its description and the part of the program that raises it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace errors {

// Arithmetic and memory, raised by the engine's checked operations.
constexpr int32_t kOverflow = 6;
constexpr int32_t kOutOfMemory = 7;
constexpr int32_t kSubscriptOutOfRange = 9;
// The cdecl caller's own errors.
constexpr int32_t kDllNotLoaded = static_cast<int32_t>(0x80040000u);
constexpr int32_t kFunctionNotFound = static_cast<int32_t>(0x80040001u);
constexpr int32_t kTooManyParameters = static_cast<int32_t>(0x80040002u);

struct Entry {
    int32_t number;
    const wchar_t* description;  // for kFunctionNotFound the function's name follows
    const wchar_t* source;       // empty: the engine itself
};

inline constexpr Entry kTable[] = {
    {kOverflow, L"Overflow", L""},
    {kOutOfMemory, L"Out of memory", L""},
    {kSubscriptOutOfRange, L"Subscript out of range", L""},
    {kDllNotLoaded, L"DLL not loaded", L"cCDECL"},
    {kFunctionNotFound, L"Failed to locate function: ", L"cCDECL"},
    {kTooManyParameters, L"Too many parameters", L"cCDECL"},
};

// The table's entry for the number; nullptr for a number the program never raises.
constexpr const Entry* Find(int32_t number) {
    for (const Entry& e : kTable)
        if (e.number == number) return &e;
    return nullptr;
}

}  // namespace errors

struct RuntimeError : std::runtime_error {
    RuntimeError(int32_t number, std::wstring description, std::wstring source = L"")
        : std::runtime_error(Message(number, description, source)), number(number),
          description(std::move(description)), source(std::move(source)) {}
    int32_t number;
    std::wstring description;
    std::wstring source;

private:
    // "cCDECL: DLL not loaded (error 0x80040000)", "Overflow (error 6)": the text what() gives, in UTF-8.
    static std::string Message(int32_t number, const std::wstring& description, const std::wstring& source) {
        std::string text = Utf8(source);
        if (!text.empty()) text += ": ";
        text += Utf8(description);
        char code[32];
        const uint32_t n = static_cast<uint32_t>(number);
        std::snprintf(code, sizeof code, n > 0xFFFF ? " (error 0x%08X)" : " (error %u)", n);
        return text + code;
    }
    static std::string Utf8(const std::wstring& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            uint32_t c = static_cast<uint16_t>(text[i]);
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[++i]) - 0xDC00);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
};

namespace errors {

// Raises the table's error; `detail` follows its description (the function's name for kFunctionNotFound).
[[noreturn]] inline void Raise(int32_t number, const std::wstring& detail = L"") {
    const Entry* e = Find(number);
    throw RuntimeError(number, (e ? std::wstring(e->description) : std::wstring()) + detail, e ? e->source : L"");
}
[[noreturn]] inline void RaiseOverflow() { Raise(kOverflow); }

}  // namespace errors
