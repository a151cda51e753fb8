#pragma once
// UTF-8 inside the program, UTF-16 at every Windows call.

#include <string>

namespace platform {

std::wstring Utf16(const std::string& utf8);
// A lone surrogate (which a text box can hold) becomes its own three bytes, as UTF-8 would write the
// code point: not valid UTF-8, so that a check of names refuses it where a replacement character
// would change the name.
std::string Utf8(const std::wstring& utf16);
std::string Utf8(const wchar_t* utf16); // null: empty

} // namespace platform
