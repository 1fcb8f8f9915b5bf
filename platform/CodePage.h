// Text between the program's UTF-16 and the system's ANSI code page, which the ANSI system calls take.
#pragma once
#include <string>

namespace platform {

std::string ToSystemCodePage(const std::wstring& text);
std::wstring FromSystemCodePage(const std::string& text);

}  // namespace platform
