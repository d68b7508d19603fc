/*
 * Translates between single bytes and Unicode code points through one 256-entry table, and offers
 * two ways to put the result out: UTF-8, or a plain character for terminals without Unicode. The
 * reverse table is built from the forward one at compile time, so an edit to a glyph reaches both
 * directions, and a static_assert stops the build if two entries claim one code point. The narrow
 * form does not go through Unicode; it works from the byte itself with two small tables of its
 * own. No function here keeps state between calls.
 */
#include "platform/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dos {
namespace {

// Indexed by the byte itself; the row comments give the first byte of each row of eight. Byte 9Ch
// is the fifth entry of row 98, 0x00A3. Order is everything here: an entry added or dropped in the
// middle would shift the glyph of each byte after it.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct Reverse {
    char32_t codePoint;
    uint8_t byte;
};

// Code points drawn like a byte's glyph, accepted on input.
constexpr std::array<Reverse, 3> kLookAlikes = {{
    {0x03B2, 0xE1},  // Greek beta, for the sharp s
    {0x03BC, 0xE6},  // Greek mu, for the micro sign
    {0x2126, 0xEA},  // ohm sign, for omega
}};

// Sorted by code point for a binary search; byte 0 is left out, so a blank
// stays byte 32.
constexpr auto kReverse = [] {
    // Room for bytes 1 to 255 and the three look-alikes, 258 entries in all. Both loops together
    // must fill it exactly: a slot left over would stay {0, 0} and make code point 0 findable.
    std::array<Reverse, 255 + kLookAlikes.size()> table{};
    std::size_t n = 0;
    for (std::size_t b = 1; b < kGlyphs.size(); ++b) table[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
    for (const Reverse& r : kLookAlikes) table[n++] = r;
    // Look-alikes are appended out of order, and the glyphs do not rise with their bytes either,
    // so the lookup depends on this sort.
    std::sort(table.begin(), table.end(),
              [](const Reverse& a, const Reverse& b) { return a.codePoint < b.codePoint; });
    return table;
}();

// After the sort equal code points are neighbours, so one pass over adjacent pairs finds any
// duplicate. With a duplicate the binary search would return whichever byte the sort put first. A
// look-alike that already is some byte's own glyph stops the build here too.
static_assert(std::adjacent_find(kReverse.begin(), kReverse.end(),
                                 [](const Reverse& a, const Reverse& b) { return a.codePoint == b.codePoint; }) ==
                  kReverse.end(),
              "every glyph belongs to one byte");

// The line-drawing letter for each box-drawing byte from B3h to DAh, by
// the shape alone: the set has single lines only.
constexpr char kBoxLetters[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// The letters are indexed by byte - B3h, so the string must have exactly 40, its closing NUL not
// counted. C4h and CDh, the single and the double horizontal line, give indexes 17 and 26, and
// both hold 'q'.
static_assert(sizeof kBoxLetters - 1 == 0xDA - 0xB3 + 1);

// The other bytes with a line-drawing glyph close to theirs.
constexpr std::array<std::pair<uint8_t, char>, 27> kLineDrawingLetters = {{
    {0x04, '`'},                                                                   // diamond
    {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'},                                         // bullets
    {0x10, '+'}, {0x1A, '+'},                                                      // pointing right
    {0x11, ','}, {0x1B, ','},                                                      // pointing left
    {0x18, '-'}, {0x1E, '-'},                                                      // pointing up
    {0x19, '.'}, {0x1F, '.'},                                                      // pointing down
    {0x9C, '}'},                                                                   // pound sterling
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},                                         // shades
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'}, {0xFE, '0'},  // blocks
    {0xE3, '{'},                                                                   // pi
    {0xF1, 'g'},                                                                   // plus or minus
    {0xF2, 'z'}, {0xF3, 'y'},                                                      // greater, less or equal
    {0xF8, 'f'},                                                                   // degree
}};

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return kGlyphs[byte]; }

// Finds the first entry not below codePoint and then checks that it is an exact match, since
// lower_bound also stops at the next larger one. 0x00DF and its look-alike 0x03B2 both return E1h;
// 0x0020 returns 20h; a code point past the last entry gives the end iterator, which must be
// tested before it is read.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint) {
    const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), codePoint,
                                     [](const Reverse& r, char32_t c) { return r.codePoint < c; });
    if (it == kReverse.end() || it->codePoint != codePoint) return std::nullopt;
    return it->byte;
}

// Tests run from the cheapest to the table scan, and their ranges do not overlap. The flag in the
// result matters as much as the letter: {'q', true} is a horizontal line, {'q', false} the letter
// q. 7Fh is not taken as ASCII, because its glyph is a drawn sign, and it ends as '?'. 00h and FFh
// have blank glyphs, so they become a space.
NarrowGlyph Cp437ToNarrow(uint8_t byte) {
    if (byte == 0 || byte == 0xFF) return {' ', false};
    if (byte >= 0x20 && byte < 0x7F) return {static_cast<char>(byte), false};
    if (byte >= 0xB3 && byte <= 0xDA) return {kBoxLetters[byte - 0xB3], true};
    for (const auto& [b, letter] : kLineDrawingLetters)
        if (b == byte) return {letter, true};
    return {'?', false};
}

// The size of cp picks one to four bytes: the lead byte carries the top bits and each byte after
// it six more. 0xE9 becomes C3 A9, and 0x2502 becomes E2 94 82. The glyphs of the table above all
// lie below 0x10000, so they need at most three bytes; the last branch serves other callers' code
// points.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace dos
