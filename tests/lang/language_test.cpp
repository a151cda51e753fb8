// The language the program picks from the locale's variables and the setting, and the texts it then
// gives.
#include "platform/system/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using platform::tr;

struct LocaleCase {
    std::map<std::string, std::string> env;
    std::string language;
};

TEST(Language, FollowsTheLocaleVariablesAsGettextReadsThem)
{
    const LocaleCase cases[] = {
        {{}, "en"},
        {{{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {{{"LANG", "ru_UA"}}, "ru"},
        {{{"LANG", "ru"}}, "ru"},
        {{{"LANG", "en_GB.UTF-8"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "en"},            // a language without a catalogue
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, "ru"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, "en"},
        {{{"LC_MESSAGES", "ru_RU.UTF-8"}, {"LC_ALL", "C"}}, "en"},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "ru"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", ""}}, "ru"},    // empty is unset
        // LANGUAGE: a priority list ahead of the locale, the first language spoken wins...
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru"}}, "ru"},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr:ru_RU:en"}}, "ru"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en_GB:ru"}}, "en"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "de"}}, "ru"},   // then the locale's own
        {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", ""}}, "ru"},
        // ... and is not read in the C locale.
        {{{"LANG", "C"}, {"LANGUAGE", "ru"}}, "en"},
        {{{"LANGUAGE", "ru"}}, "en"},
        {{{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "POSIX"}, {"LANGUAGE", "ru"}}, "en"},
    };
    for (const LocaleCase& c : cases) {
        std::string what;
        for (const auto& [name, value] : c.env)
            what += name + "=" + value + " ";
        const std::string language = platform::LocaleLanguage([&](const char* name) -> const char* {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(language, c.language) << what;
    }
}

TEST(Language, TheSettingOverridesTheSystemWhenTheProgramSpeaksIt)
{
    const struct {
        std::string setting, system, language;
    } cases[] = {
        {"", "ru", "ru"}, {"", "en", "en"},          // no setting: the system's
        {"ru", "en", "ru"}, {"en", "ru", "en"},      // the setting wins
        {"de", "ru", "ru"}, {"RU", "en", "en"},      // one the program does not speak counts for nothing
        {"ru_RU", "en", "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::StartupLanguage(c.setting, c.system), c.language) << c.setting << " / " << c.system;
}

TEST(Language, GivesTheCatalogueTextsAndTheRussianOnesAsWritten)
{
    EXPECT_EQ(platform::Languages(), (std::vector<std::string>{"ru", "en"}));
    platform::SetLanguage("en");
    EXPECT_EQ(platform::Language(), "en");
    EXPECT_EQ(tr("Запись"), "Record");
    EXPECT_EQ(tr("В разные файлы"), "Into separate files");
    EXPECT_EQ(tr("Нет нужного\nустройства?"), "Device\nnot listed?");
    EXPECT_EQ(tr("текст не из каталога"), "текст не из каталога");
    platform::SetLanguage("ru");
    EXPECT_EQ(tr("Запись"), "Запись");
    platform::SetLanguage("de"); // not spoken: Russian
    EXPECT_EQ(platform::Language(), "ru");
    EXPECT_EQ(tr("Запись"), "Запись");
}

TEST(Language, PutsTheValuesWhereTheTranslationHasThem)
{
    platform::SetLanguage("ru");
    EXPECT_EQ(tr("%1: потеряно %2 мс звука (заполнено тишиной)", {"Микрофон", "120"}),
              "Микрофон: потеряно 120 мс звука (заполнено тишиной)");
    EXPECT_EQ(tr("%2 и %1, %1%%3 100%", {"a", "b"}), "b и a, a%%3 100%"); // no third value: left as is
    EXPECT_EQ(tr("%1 для %2", {"%2", "x"}), "%2 для x");                   // values are not read again
    platform::SetLanguage("en");
    EXPECT_EQ(tr("Файлы записаны с разной частотой дискретизации (%1 и %2 Гц): их нельзя объединить. "
                 "Исходные файлы сохранены.",
                 {"44100", "48000"}),
              "The files were recorded at different sample rates (44100 and 48000 Hz): they cannot be merged. "
              "The original files are kept.");
    EXPECT_EQ(tr("Метка %1", {"3"}), "Marker 3");
    platform::SetLanguage("ru");
}

} // namespace
