#include "platform/terminal/mono.h"

#include <array>

namespace dos {
namespace {

struct Foreground {
    bool bold, underline;
};

// By PC colour. Intensity is bold, as on the monochrome adapter, which also
// underlined blue. The program's two marking colours get the underline too:
// yellow (key letters, tag arrows, notices, the current file) stays bold
// beside white, and light red (window frames, the Status Report's labels)
// gives up bold so that it differs from white as well as from yellow and
// grey.
constexpr std::array<Foreground, 16> kForeground{{
    {false, false},  // 0 black
    {false, true},   // 1 blue
    {false, false},  // 2 green
    {false, false},  // 3 cyan
    {false, false},  // 4 red
    {false, false},  // 5 magenta
    {false, false},  // 6 brown
    {false, false},  // 7 light grey
    {true, false},   // 8 dark grey
    {true, true},    // 9 light blue
    {true, false},   // 10 light green
    {true, false},   // 11 light cyan
    {false, true},   // 12 light red
    {true, false},   // 13 light magenta
    {true, true},    // 14 yellow
    {true, false},   // 15 white
}};

// By background (0-7): black and the blue of the base screen are the dark
// ground; the bars, panes, menus and boxes on the lighter colours are
// reverse video, so that they stand out from it as they do in colour.
constexpr std::array<bool, 8> kReverse{false, false, true, true, true, true, true, true};

constexpr std::array<MonoStyle, 256> MakeTable() {
    std::array<MonoStyle, 256> table{};
    for (int attr = 0; attr < 256; ++attr) {
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        MonoStyle& s = table[static_cast<std::size_t>(attr)];
        s.bold = kForeground[static_cast<std::size_t>(fg)].bold;
        s.underline = kForeground[static_cast<std::size_t>(fg)].underline;
        s.reverse = kReverse[static_cast<std::size_t>(bg)];
        s.blink = (attr & 0x80) != 0;
        s.hidden = fg == bg;
    }
    return table;
}

constexpr std::array<MonoStyle, 256> kMono = MakeTable();

}  // namespace

MonoStyle MonoStyleOf(uint8_t attribute) { return kMono[attribute]; }

MonoStyle MonoCellStyle(uint8_t ch, uint8_t attribute) {
    MonoStyle s = kMono[attribute];
    if (s.hidden || IsBlankGlyph(ch)) s.underline = false;
    return s;
}

bool NoColourAsked(const char* noColour) { return noColour != nullptr && noColour[0] != '\0'; }

}  // namespace dos
