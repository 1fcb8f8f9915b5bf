// Text between the program's UTF-16 and the byte encodings it meets: the system's ANSI code page, which the ANSI
// system calls take, and UTF-8, in which the program's exceptions carry their messages.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::string ToSystemCodePage(const std::wstring& text);
std::wstring FromSystemCodePage(const std::string& text);

// An exception's UTF-8 message as the text a message box shows: bytes that are not UTF-8 become U+FFFD, so a
// broken message still shows everything around the broken bytes. Empty for a text longer than the system
// converts.
std::wstring FromUtf8Message(std::string_view text);

}  // namespace platform
