#pragma once
// The browser names keys by KeyboardEvent.code, after their place on a US keyboard; the program's
// key state is indexed by PC set-1 scan codes, with the E0-prefixed (extended) keys at 0x80 + their
// code, the same as on the desktop.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The set-1 code of the key, or 0 for a key that has none (or a name the table does not know).
std::uint8_t Set1ScanCodeOfKey(std::string_view code);

// The key's name by its set-1 code (the first of its names), or empty for a code the table lacks.
std::string_view KeyOfSet1ScanCode(std::uint8_t set1);

// Every key name the table knows, separated by spaces: the page tells by it, without asking the
// program, which keys are the program's.
std::string KnownKeyCodes();

} // namespace platform
