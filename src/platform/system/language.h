#pragma once
// The language of the program's texts. Every text a user meets is written in Russian in the code and
// goes through tr(), which gives it in the language chosen at start-up: Russian gives the text itself,
// another language its translation from that language's catalogue (po/<language>.po, compiled into
// the program). A text missing from the catalogue stays Russian.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The languages the program speaks: "ru" and one for each catalogue.
std::vector<std::string> Languages();

// Chooses the language for the rest of the run (before any thread that shows texts starts); one the
// program does not speak leaves it Russian.
void SetLanguage(std::string_view language);
const std::string& Language();

// The text in the chosen language. With values: "%1", "%2", ... in the translation are replaced by
// them, so a translation may put them in another order.
std::string tr(std::string_view russian);
std::string tr(std::string_view russian, std::initializer_list<std::string_view> values);

// The language as the system's settings ask for it, among the program's (English where they ask for
// none of them): on Linux the locale's variables (LocaleLanguage), on Windows the user's interface
// language (WindowsLanguage).
std::string SystemLanguage();

// The locale's variables as gettext reads them (`env` gives a variable's value, or null): the locale
// of messages is the first set of LC_ALL, LC_MESSAGES and LANG; unless that is C or POSIX, LANGUAGE
// lists languages by priority ("de:ru") ahead of it. The first the program speaks; else "en".
std::string LocaleLanguage(const std::function<const char*(const char*)>& env);

// A language name of the system ("ru_RU.UTF-8", "ru-RU", "ru") as one of the program's, or "".
std::string SpokenLanguage(std::string_view name);

// The language at start-up: the setting (Settings.ini, Settings, Language) when the program speaks
// it, else the system's.
std::string StartupLanguage(std::string_view setting, const std::string& system);

#ifdef _WIN32
// A Windows language id (GetUserDefaultUILanguage's) as one of the program's languages; else "en".
std::string WindowsLanguage(unsigned short langId);
#endif

} // namespace platform
