#pragma once
// The monochrome look: what an attribute byte of the text screen shows where
// there are no colours (a terminal without them, NO_COLOR, --mono), with what
// a monochrome display adapter had: intensity, underline, reverse video and
// blink. The screens and the screen left on exit both take it from here.
#include <cstdint>

namespace dos {

struct MonoStyle {
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    bool blink = false;
    bool hidden = false;  // text in its own background colour shows as a blank
    bool operator==(const MonoStyle&) const = default;
};

MonoStyle MonoStyleOf(uint8_t attribute);

// How one cell shows: its attribute's style, less the underline where the
// cell shows no glyph (a blank, or hidden text), since a screen cleared in a
// marking colour would otherwise be ruled all over.
MonoStyle MonoCellStyle(uint8_t ch, uint8_t attribute);
// True for the characters drawn as nothing: space, 0 and 255.
constexpr bool IsBlankGlyph(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// NO_COLOR (its value, null when unset) asks for no colours when it is set
// and not empty.
bool NoColourAsked(const char* noColour);

}  // namespace dos
