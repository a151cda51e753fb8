#pragma once
// UTF-8 inside the program, UTF-16 at every Windows call.

#include <string>

namespace platform {

std::wstring Utf16(const std::string& utf8);
std::string Utf8(const std::wstring& utf16);
std::string Utf8(const wchar_t* utf16); // null: empty

} // namespace platform
