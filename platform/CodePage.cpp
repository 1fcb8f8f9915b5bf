/*
 * Converts text by calling the system converter twice, once to measure the result and once to fill
 * it. Any failure yields an empty result, as do empty input and input longer than INT_MAX, so
 * callers cannot tell a failed conversion from an empty text. The three public functions only
 * choose the code page: the ANSI one or UTF-8.
 */
#include "platform/CodePage.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// Both ways through the system's converter; empty for a text the converter refuses or whose length it cannot
// take.
std::wstring Widen(UINT codePage, std::string_view text) {
    // The converter takes int lengths. Passing the length explicitly means the input needs no NUL
    // and the output gets none.
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    // A count different from the measured one gives an empty result, never a partial text.
    if (MultiByteToWideChar(codePage, 0, text.data(), size, out.data(), n) != n) return {};
    return out;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), size, out.data(), n, nullptr, nullptr) != n) return {};
    return out;
}

}  // namespace

std::string ToSystemCodePage(const std::wstring& text) { return Narrow(CP_ACP, text); }

std::wstring FromSystemCodePage(const std::string& text) { return Widen(CP_ACP, text); }

std::wstring FromUtf8Message(std::string_view text) { return Widen(CP_UTF8, text); }

}  // namespace platform
