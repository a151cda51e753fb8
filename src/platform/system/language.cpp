/*
 * Looks up the program's texts by their Russian wording and works out which language to start in.
 * SetLanguage fills one shared table from the matching catalogue, and both forms of tr read it
 * without a lock, so it has to be filled before other threads show texts. The start-up choice is
 * separate: it only returns a language name, which takes effect once passed to SetLanguage.
 */
#include "language.h"

#include "catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace platform {

namespace {

std::string chosen = "ru";
// Holds views, not copies, so the catalogue texts must outlive the table.
std::unordered_map<std::string_view, std::string_view> translations; // Russian -> chosen

} // namespace

std::vector<std::string> Languages()
{
    std::vector<std::string> languages{"ru"};
    for (const Catalogue& catalogue : Catalogues())
        languages.emplace_back(catalogue.language);
    return languages;
}

void SetLanguage(std::string_view language)
{
    // Resetting first means an unknown language, or "ru" without a catalogue, leaves an empty
    // table, and tr then returns its argument.
    chosen = "ru";
    translations.clear();
    for (const Catalogue& catalogue : Catalogues())
        if (catalogue.language == language) {
            chosen = language;
            for (const CatalogueEntry& entry : catalogue.entries)
                translations.emplace(entry.russian, entry.translation);
        }
}

const std::string& Language()
{
    return chosen;
}

std::string tr(std::string_view russian)
{
    const auto found = translations.find(russian);
    return std::string(found != translations.end() ? found->second : russian);
}

std::string tr(std::string_view russian, std::initializer_list<std::string_view> values)
{
    const std::string text = tr(russian);
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // values.size() serves as "no placeholder here". With values {"a", "b"}, "%2-%1" gives
        // "b-a", "%3" stays as written, and "%12" gives "a2", since one digit is read. Inserted
        // values are not scanned again.
        const size_t n = i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' ? size_t(text[i + 1] - '1')
                                                                                         : values.size();
        if (text[i] == '%' && n < values.size()) {
            result += values.begin()[n];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string SpokenLanguage(std::string_view name)
{
    const std::string language(name.substr(0, name.find_first_of("_-.@")));
    const std::vector<std::string> spoken = Languages();
    return std::ranges::find(spoken, language) != spoken.end() ? language : std::string();
}

std::string LocaleLanguage(const std::function<const char*(const char*)>& env)
{
    auto value = [&](const char* name) {
        const char* v = env(name);
        return std::string(v ? v : "");
    };
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale.empty())
            locale = value(name);
    // Decided before LANGUAGE is read, so a C locale gives English whatever that lists.
    if (locale.empty() || locale == "C" || locale.starts_with("C.") || locale == "POSIX")
        return "en";
    std::string wanted = value("LANGUAGE");
    wanted += (wanted.empty() ? "" : ":") + locale;
    // "de:ru" with locale "ru_RU.UTF-8" tries "de", "ru", then "ru_RU.UTF-8". The last piece ends
    // at size(), and start = size() + 1 stops the loop.
    for (size_t start = 0; start <= wanted.size();) {
        const size_t end = std::min(wanted.find(':', start), wanted.size());
        if (std::string spoken = SpokenLanguage(std::string_view(wanted).substr(start, end - start)); !spoken.empty())
            return spoken;
        start = end + 1;
    }
    return "en";
}

std::string StartupLanguage(std::string_view setting, const std::string& system)
{
    const std::vector<std::string> spoken = Languages();
    return std::ranges::find(spoken, setting) != spoken.end() ? std::string(setting) : system;
}

#ifndef _WIN32
std::string SystemLanguage()
{
    return LocaleLanguage([](const char* name) { return std::getenv(name); });
}
#endif

} // namespace platform
