// Text helpers that the stored forms share: UTF-8 and UTF-16 both ways, keys compared without regard to case, and
// the system's reasons for messages.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace forms::stored {

// nullopt for bytes that are not UTF-8.
std::optional<std::wstring> FromUtf8(std::string_view text);
// nullopt for a text with an unpaired surrogate.
std::optional<std::string> ToUtf8(std::wstring_view text);
// For messages: an unpaired surrogate becomes U+FFFD.
std::string MessageUtf8(std::wstring_view text);

// Keys and names are matched without regard to case.
bool SameName(std::wstring_view a, std::wstring_view b);
// The name in upper case, as resource names are kept.
std::wstring UpperName(std::wstring_view name);

// A name that a form file may give to a file it refers to: letters, digits, '.', '_' and '-', neither starting nor
// ending with a dot, no device name ("nul.png"), at most 128 characters. Such a name means the same as a file
// name in a folder and as a resource name, and never leaves the folder.
bool IsPlainFileName(std::wstring_view name);

// The system's text for an error code, without its line break ("error N" when the system has none).
std::wstring SystemMessage(DWORD error);

}  // namespace forms::stored
