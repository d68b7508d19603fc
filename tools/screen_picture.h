#pragma once
// Pictures of text screens: a screen dump drawn cell by cell with a console
// bitmap font, as a VGA adapter shows text mode (9 × 16 cells, 720 × 400
// pixels), in colour or in the monochrome look, and written as PNG with
// fixed settings so that the same screen gives the same bytes every time.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/golden_screen.h"

namespace pictures {

inline constexpr int kCellWidth = 9;

// A PC Screen Font (version 1 or 2, gzipped or not) with a Unicode table,
// 8 pixels wide.
struct Font {
    int height = 0;
    std::vector<uint8_t> rows;                           // height bytes per glyph, top row first, bit 7 leftmost
    std::vector<std::pair<char32_t, uint32_t>> glyphOf;  // code point -> glyph, sorted
};

// The font in the file; nothing, with the reason in *error, when it is not one.
std::optional<Font> LoadFont(const std::string& path, std::string* error);

// The rows of the glyph for a code point in the first font that has it (or
// has its look-alike); null when none has.
const uint8_t* FindGlyph(const std::vector<Font>& fonts, char32_t codePoint);

enum class Look { Colour, Mono };

struct Rgb {
    uint8_t r, g, b;
};

// An image of palette indexes.
struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> palette;
    std::vector<uint8_t> pixels;  // row by row
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The standard 16 colours of the VGA text mode.
extern const std::array<Rgb, 16> kVgaPalette;
// The monochrome look's black, normal and intense.
extern const std::array<Rgb, 3> kMonoPalette;

// The screen drawn with the fonts (tried in order, all of one height);
// nothing, with the reason in *error, when a cell's glyph is in none.
// Blinking cells are drawn steady, as in their visible phase.
std::optional<Image> Render(const testing_support::ScreenCells& screen, const std::vector<Font>& fonts, Look look,
                            std::string* error);

// The image as PNG: 4-bit palette, no filter, zlib at its highest level,
// no chunk but IHDR, PLTE, IDAT and IEND.
std::string EncodePng(const Image& image);

}  // namespace pictures
