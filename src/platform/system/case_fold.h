#pragma once
// Case folding of single characters for comparisons that ignore case in every script (Cyrillic
// included), whatever locale the program runs in.

namespace platform {

// The character through upper case and back, so that letters with two lower-case forms (σ and ς)
// meet too. Characters without case come back unchanged.
char32_t FoldCase(char32_t c);

} // namespace platform
