#pragma once
// Code page 437, the PC's character set, against Unicode: every byte has a
// glyph (the control range included, as the screen shows it), and typed
// Unicode characters find their byte again.
#include <cstdint>
#include <optional>
#include <string>

namespace dos {

// The glyph the screen shows for a byte; 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is the code point, or nothing when no byte has it.
// A few look-alike code points (Greek beta for the sharp s, micro for mu,
// the ohm sign for omega) find their byte too.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point (which must be a Unicode scalar).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace dos
