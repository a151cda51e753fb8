/*
 * Decodes UTF-8 names into case-folded characters, and compares, cuts and numbers device names on
 * that basis. Keys and prefix tests share one decoder, so they agree on what a character is, even
 * for invalid bytes. Numbering compares the keys of names already cut to the limit.
 */
#include "device_names.h"

#include "platform/system/case_fold.h"

#include <algorithm>
#include <numeric>

namespace {

// Invalid bytes are mapped to the lone surrogates U+DC80..U+DCFF, which no valid sequence yields.
char32_t InvalidByte(unsigned char byte)
{
    return 0xDC00 + byte;
}

// Decodes the character at the front of Text and removes it from Text.
char32_t NextCharacter(std::string_view& text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    char32_t c = lead;
    char32_t least = 0; // the smallest value that needs this many bytes: smaller ones are overlong
    if ((lead & 0xE0) == 0xC0)
        length = 2, c = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, c = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, c = lead & 0x07, least = 0x10000;
    else if (lead >= 0x80)
        length = 0;

    // Length 0 marks a byte that cannot start a sequence; a sequence cut off by the end of the
    // text is invalid too.
    bool valid = length > 0 && length <= text.size();
    for (size_t i = 1; valid && i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        valid = (next & 0xC0) == 0x80;
        // Each further byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    valid = valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c >= 0xE000);
    // Only the lead byte is consumed, so the bytes after it are decoded afresh: E2 41 gives
    // U+DCE2, then "A".
    if (!valid) {
        text.remove_prefix(1);
        return InvalidByte(lead);
    }
    text.remove_prefix(length);
    return c;
}

} // namespace

std::u32string DeviceNameKey(std::string_view name)
{
    std::u32string key;
    key.reserve(name.size());
    while (!name.empty())
        key.push_back(platform::FoldCase(NextCharacter(name)));
    return key;
}

bool DeviceNameStartsWith(std::string_view name, std::string_view prefix)
{
    while (!prefix.empty()) {
        if (name.empty() || platform::FoldCase(NextCharacter(name)) != platform::FoldCase(NextCharacter(prefix)))
            return false;
    }
    return true;
}

std::string platform::CutName(const std::string& text, std::size_t maxChars)
{
    std::size_t end = 0;
    std::size_t chars = 0;
    // Continuation bytes are not counted, so the cut falls just before the lead byte of character
    // maxChars + 1.
    for (; end < text.size() && text[end] != '\0'; ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (startsCharacter && chars++ == maxChars)
            break;
    }
    return text.substr(0, end);
}

std::vector<std::string> DistinctDeviceNames(const std::vector<DeviceDescription>& devices, size_t maxChars)
{
    std::vector<size_t> order(devices.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Indices are sorted rather than devices, so that each name can be stored at its device's
    // original place.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return devices[a].key < devices[b].key; });

    std::vector<std::u32string> shown; // the keys of the names given so far, cut to maxChars
    // Also claims the name when it is free, so a false result means it now belongs to the caller.
    const auto taken = [&](const std::string& name) {
        const std::u32string key = DeviceNameKey(platform::CutName(name, maxChars));
        const bool found = std::find(shown.begin(), shown.end(), key) != shown.end();
        if (!found)
            shown.push_back(key);
        return found;
    };
    std::vector<std::string> names(devices.size());
    for (size_t i : order) {
        const std::string& description = devices[i].description;
        std::string name = description;
        for (int number = 2; taken(name); ++number) {
            const std::string suffix = " (" + std::to_string(number) + ")";
            // With maxChars 31, " (2)" leaves 27 characters of the description. An unnumbered name
            // is cut only for comparison and returned whole.
            name = platform::CutName(description, maxChars > suffix.size() ? maxChars - suffix.size() : 0) + suffix;
        }
        names[i] = std::move(name);
    }
    return names;
}
