// The language the program speaks for the Windows user's interface language.
#include "platform/system/language.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowsLanguage, RussianForARussianInterfaceEnglishOtherwise)
{
    const struct {
        unsigned short langId;
        const char* language;
    } cases[] = {
        {0x0419, "ru"}, // Russian (Russia)
        {0x0819, "ru"}, // Russian (Moldova)
        {0x0409, "en"}, // English (United States)
        {0x0809, "en"}, // English (United Kingdom)
        {0x0407, "en"}, // German: no catalogue
        {0x0422, "en"}, // Ukrainian
        {0x0411, "en"}, // Japanese
        {0x0000, "en"}, // no language
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WindowsLanguage(c.langId), c.language) << std::hex << c.langId;
}

} // namespace
