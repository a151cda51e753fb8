/*
 * Converts text between UTF-8 and UTF-16, leaving one direction to Windows and encoding the other
 * by hand, one code point at a time.
 */
#include "utf16_win.h"

#include <windows.h>

namespace platform {

std::wstring Utf16(const std::string& utf8)
{
    // MultiByteToWideChar fails on a length of 0.
    if (utf8.empty())
        return {};
    // This call only measures; given an explicit length it counts no terminator, so n is the exact
    // text size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(size_t(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), n);
    return text;
}

std::string Utf8(const std::wstring& utf16)
{
    std::string text;
    text.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A surrogate pair is joined and ++i skips its second half: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(utf16[++i]) - 0xDC00);
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For example, 0x20AC becomes E2 82 AC.
            text += char(0xE0 | c >> 12);
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | c >> 18);
            text += char(0x80 | (c >> 12 & 0x3F));
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::string Utf8(const wchar_t* utf16)
{
    return utf16 ? Utf8(std::wstring(utf16)) : std::string();
}

} // namespace platform
