#include "case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

// Case mapping of every script comes from the C library's Unicode locale.
locale_t UnicodeLocale()
{
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return l ? l : LC_GLOBAL_LOCALE;
    }();
    return locale;
}

} // namespace

char32_t FoldCase(char32_t c)
{
    return static_cast<char32_t>(towlower_l(towupper_l(static_cast<wint_t>(c), UnicodeLocale()), UnicodeLocale()));
}

} // namespace platform
