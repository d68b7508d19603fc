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

// A glyph for a terminal that cannot show Unicode: a printable ASCII
// character, or a letter of the VT100 line-drawing set (the letters of
// terminfo's acsc, which curses' ACS_ names stand for).
struct NarrowGlyph {
    char ch = '?';
    bool lineDrawing = false;
    bool operator==(const NarrowGlyph&) const = default;
};

// The closest narrow glyph for a byte: ASCII as it is, frames and blocks,
// arrows and a few signs from the line-drawing set (double lines as single
// ones), '?' where the set has nothing close.
NarrowGlyph Cp437ToNarrow(uint8_t byte);

// Appends the UTF-8 form of a code point (which must be a Unicode scalar).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace dos
