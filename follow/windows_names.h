#pragma once
// Windows only: names travel as UTF-8 through the program and as UTF-16 through the Windows API.

#include <string>
#include <string_view>

namespace orvens::follow::windows {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// A Windows error in the words strerror has for the matching errno ("No such file or
// directory"), so that messages read as on other systems.
std::string ErrorText(unsigned long error);
int ErrnoOf(unsigned long error);

}  // namespace orvens::follow::windows
