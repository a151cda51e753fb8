#pragma once
// Device names compare as the user reads them: character by character without regard to case, in
// every script (Cyrillic included), so that "Микрофон" and "МИКРОФОН" are the same name. Names are
// UTF-8; a byte that is not part of a valid UTF-8 sequence stands for itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The name with every character folded to one case: two names are the same device name exactly when
// their keys are equal.
std::u32string DeviceNameKey(std::string_view name);

// Whether Name begins with Prefix: its first as many characters as Prefix has are the same name as
// Prefix. A name shorter than Prefix does not.
bool DeviceNameStartsWith(std::string_view name, std::string_view prefix);

namespace platform {
// Longest device name, in characters (UTF-8 code points): a mixer's name, and the part of a capture
// device's name that pairs it with its mixer.
constexpr std::size_t MAXPNAMELEN = 31;

// text up to its first NUL and at most maxChars characters, never splitting a character.
std::string CutName(const std::string& text, std::size_t maxChars);
} // namespace platform

// One device as the system describes it: a key that stays the device's own however the system lists
// its devices (a PulseAudio source's name), and its description.
struct DeviceDescription {
    std::string key;
    std::string description;
};

// The names the capture list and the mixer list show, one per device, in the order given: the
// description, or, when an earlier device already shows it, the description followed by " (2)",
// " (3)", ... Names count as the same when their first maxChars characters are the same name (a
// mixer's name is the description cut to that length, and pairs with a capture device by prefix), so
// a numbered name is cut to make room for its number. Devices are numbered in the order of their keys,
// so each keeps its name whatever order the system lists them in.
std::vector<std::string> DistinctDeviceNames(const std::vector<DeviceDescription>& devices, size_t maxChars);
