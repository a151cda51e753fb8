#include "case_fold.h"

#include <windows.h>

namespace platform {

namespace {

// The system's linguistic case mapping of one UTF-16 character (the invariant locale, so that the
// user's language does not change it); a character outside the basic plane stays as it is.
char32_t Map(char32_t c, DWORD flag)
{
    if (c > 0xFFFF || (c >= 0xD800 && c < 0xE000))
        return c;
    const wchar_t in = wchar_t(c);
    wchar_t out = in;
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, flag, &in, 1, &out, 1, nullptr, nullptr, 0) != 1)
        return c;
    return char32_t(out);
}

} // namespace

char32_t FoldCase(char32_t c)
{
    return Map(Map(c, LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING), LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING);
}

} // namespace platform
