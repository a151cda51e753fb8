// Device names compare without regard to case in every script, pair by prefix, and are made distinct
// for devices that share a description.

#include "platform/capture/device_names.h"

#include <gtest/gtest.h>

namespace {

struct NamePair {
    const char* a;
    const char* b;
    bool same;
};

TEST(DeviceNames, CompareWithoutRegardToCase)
{
    const NamePair cases[] = {
        {"Микрофон", "МИКРОФОН", true},
        {"Стерео микшер (Realtek High Definition Audio)", "стерео МИКШЕР (realtek high definition audio)", true},
        {"Ёлка", "ёЛКА", true},
        {"Ёлка", "Елка", false},              // ё is a letter of its own
        {"Microphone", "MICROPHONE", true},
        {"Straße", "STRAßE", true},
        {"ΟΔΟΣ", "οδος", true},
        {"ΟΔΟΣ", "οδοσ", true},               // final and medial sigma fold alike
        {"Mic 1", "Mic 2", false},
        {"Mic", "Mic ", false},               // blanks count
        {"", "", true},
        {"Mic\xff", "MIC\xff", true},         // a stray byte stands for itself
        {"Mic\xff", "Mic\xfe", false},
        {"Mic\xff", "Mic\xc3\xbf", false},    // ... and is not the character of the same number (ÿ)
        {"\xd0", "\xd0\x9c", false},          // a cut-off sequence is not the character it begins
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceNameKey(c.a) == DeviceNameKey(c.b), c.same) << c.a << " / " << c.b;
}

TEST(DeviceNames, KeyHasOneEntryPerCharacter)
{
    EXPECT_EQ(DeviceNameKey("Микрофон").size(), 8u);
    EXPECT_EQ(DeviceNameKey("a\xe2\x82\xac\xf0\x9f\x8e\xa4").size(), 3u); // a, €, 🎤
    EXPECT_EQ(DeviceNameKey("\xc0\xaf").size(), 2u);                       // overlong '/': two stray bytes
    EXPECT_EQ(DeviceNameKey("\xed\xa0\x80").size(), 3u);                   // an encoded surrogate: three
}

TEST(DeviceNames, PrefixComparesTheFirstCharactersOfThePrefix)
{
    const NamePair cases[] = {
        {"Микрофон (USB Audio)", "МИКРОФОН", true},
        {"Микрофон (USB Audio)", "микрофон (usb audio)", true},
        {"Микрофон", "Микрофон (USB Audio)", false}, // the name must be at least as long
        {"Line In", "Line In", true},
        {"Line In", "", true},
        {"", "", true},
        {"", "L", false},
        {"NoName device", "NoName", true},
        {"No name device", "NoName", false},
        {"Tone 440 Hz", "Tone 1000 Hz", false},
        // A mixer's name is the description cut to 31 characters; Cyrillic ones take two bytes each,
        // so the prefix counts characters, not bytes.
        {"Встроенный микрофон ноутбука Lenovo", "Встроенный микрофон ноутбука L", true},
        {"Встроенный микрофон ноутбука Lenovo", "ВСТРОЕННЫЙ МИКРОФОН НОУТБУКА l", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceNameStartsWith(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(DeviceNames, DevicesThatShareADescriptionAreNumberedByTheirKeys)
{
    const std::string lenovo = "Встроенный микрофон ноутбука Lenovo";
    struct Case {
        const char* name;
        std::vector<DeviceDescription> devices;
        std::vector<std::string> names;
    } cases[] = {
        {"distinct", {{"b", "Mic"}, {"a", "Line In"}}, {"Mic", "Line In"}},
        {"numbered by key, not by place", {{"usb-2", "USB Mic"}, {"usb-1", "USB Mic"}, {"usb-3", "USB Mic"}},
         {"USB Mic (2)", "USB Mic", "USB Mic (3)"}},
        {"without regard to case", {{"a", "USB Mic"}, {"b", "usb mic"}}, {"USB Mic", "usb mic (2)"}},
        {"a name the numbering would give", {{"c", "USB Mic (2)"}, {"a", "USB Mic"}, {"b", "USB Mic"}},
         {"USB Mic (2) (2)", "USB Mic", "USB Mic (2)"}},
        // Mixer names are 31 characters long: the number goes within them.
        {"the same first 31 characters", {{"a", lenovo}, {"b", lenovo + " X1"}}, {lenovo, "Встроенный микрофон ноутбук (2)"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> names = DistinctDeviceNames(c.devices, 31);
        EXPECT_EQ(names, c.names);
        for (size_t i = 0; i < names.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(DeviceNameKey(platform::CutName(names[i], 31)), DeviceNameKey(platform::CutName(names[j], 31)));
    }
}

} // namespace
