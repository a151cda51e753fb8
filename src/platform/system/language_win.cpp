/*
 * Turns the Windows user's interface language id into a locale name, such as "ru-RU", and lets
 * SpokenLanguage reduce it, with English whenever either step fails.
 */
#include "language.h"

#include "utf16_win.h"

#include <windows.h>

namespace platform {

std::string WindowsLanguage(unsigned short langId)
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (!::LCIDToLocaleName(MAKELCID(langId, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0))
        return "en";
    const std::string spoken = SpokenLanguage(Utf8(name));
    return spoken.empty() ? "en" : spoken;
}

std::string SystemLanguage()
{
    return WindowsLanguage(::GetUserDefaultUILanguage());
}

} // namespace platform
