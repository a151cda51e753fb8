#pragma once
// Device names compare as the user reads them: character by character without regard to case, in
// every script (Cyrillic included), so that "Микрофон" and "МИКРОФОН" are the same name. Names are
// UTF-8; a byte that is not part of a valid UTF-8 sequence stands for itself.

#include <string>
#include <string_view>

// The name with every character folded to one case: two names are the same device name exactly when
// their keys are equal.
std::u32string DeviceNameKey(std::string_view name);

// Whether Name begins with Prefix: its first as many characters as Prefix has are the same name as
// Prefix. A name shorter than Prefix does not.
bool DeviceNameStartsWith(std::string_view name, std::string_view prefix);
