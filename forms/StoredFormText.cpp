/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls, compares and
 * upper-cases names, checks file names that a form may refer to, and turns system error codes into
 * words. Both conversions first measure with a null buffer, then fill a buffer of exactly that
 * length, and any difference between the two counts gives nullopt.
 */
#include "forms/StoredFormText.h"

#include <windows.h>

#include <climits>
#include <string>

#include "platform/Files.h"

namespace forms::stored {

std::optional<std::wstring> FromUtf8(std::string_view text) {
    if (text.empty()) return std::wstring();
    // The conversion call takes an int length, so a longer input fails here instead of being cut
    // short.
    if (text.size() > INT_MAX) return std::nullopt;
    const int n = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, out.data(), length) != length)
        return std::nullopt;
    return out;
}

namespace {

std::optional<std::string> Utf8(std::wstring_view text, DWORD flags) {
    if (text.empty()) return std::string();
    // Each UTF-16 unit becomes at most three UTF-8 bytes, so an input of at most INT_MAX / 3 units
    // has a byte count that fits in an int.
    if (text.size() > INT_MAX / 3) return std::nullopt;
    const int n = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, flags, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text.data(), n, out.data(), length, nullptr, nullptr) != length)
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> ToUtf8(std::wstring_view text) { return Utf8(text, WC_ERR_INVALID_CHARS); }

std::string MessageUtf8(std::wstring_view text) { return Utf8(text, 0).value_or(std::string()); }

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    // Two empty names are equal without a call; otherwise CompareStringOrdinal compares code units
    // and, with TRUE, ignores case.
    if (a.empty()) return true;
    if (a.size() > INT_MAX) return false;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring UpperName(std::wstring_view name) {
    std::wstring out(name);
    // CharUpperBuffW upper-cases the copy in place, and an empty name skips the call.
    if (!out.empty() && out.size() <= MAXDWORD) CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

bool IsPlainFileName(std::wstring_view name) {
    if (name.empty() || name.size() > 128 || name.front() == L'.' || name.back() == L'.') return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'.' || c == L'_' || c == L'-';
        if (!ok) return false;
    }
    // Device names open the device whatever the extension ("nul.png").
    const std::wstring base = UpperName(name.substr(0, name.find(L'.')));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL"})
        if (base == device) return false;
    if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'0' &&
        base[3] <= L'9')
        return false;
    return true;
}

std::wstring SystemMessage(DWORD error) {
    const std::wstring words = platform::SystemText(error);
    // A code for which the system has no text comes back as, for example, "error 1234".
    return words.empty() ? L"error " + std::to_wstring(error) : words;
}

}  // namespace forms::stored
