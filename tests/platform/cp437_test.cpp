/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions, the UTF-8
 * encoding of single code points, and the fallback glyphs for terminals without Unicode. A
 * hand-written list of anchor pairs catches a wrong table entry, and a pass over bytes 1 to 255
 * checks that each has a glyph of its own and converts back to itself. Byte 0 is the exception: it
 * looks like a blank, and a blank converts to byte 32. The fallback cases go from glyph to byte to
 * narrow glyph, so they rely on the reverse conversion being right.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace dos {
namespace {

struct Anchor {
    uint8_t byte;
    char32_t glyph;
};

// Glyphs written as characters here, so the table in the code is checked
// against an independent spelling.
constexpr Anchor kAnchors[] = {
    {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'},      {0x03, U'♥'}, {0x04, U'♦'}, {0x07, U'•'},  {0x08, U'◘'},
    {0x0A, U'◙'}, {0x0D, U'♪'}, {0x0F, U'☼'},      {0x10, U'►'}, {0x11, U'◄'}, {0x13, U'‼'},  {0x14, U'¶'},
    {0x15, U'§'}, {0x18, U'↑'}, {0x19, U'↓'},      {0x1A, U'→'}, {0x1B, U'←'}, {0x1C, U'∟'},  {0x1D, U'↔'},
    {0x1E, U'▲'}, {0x1F, U'▼'}, {0x20, U' '},      {0x30, U'0'}, {0x41, U'A'}, {0x5C, U'\\'}, {0x7E, U'~'},
    {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x81, U'ü'},      {0x9B, U'¢'}, {0x9E, U'₧'}, {0x9F, U'ƒ'},  {0xA8, U'¿'},
    {0xA9, U'⌐'}, {0xB0, U'░'}, {0xB1, U'▒'},      {0xB2, U'▓'}, {0xB3, U'│'}, {0xB4, U'┤'},  {0xB5, U'╡'},
    {0xBA, U'║'}, {0xBB, U'╗'}, {0xBC, U'╝'},      {0xBF, U'┐'}, {0xC0, U'└'}, {0xC1, U'┴'},  {0xC2, U'┬'},
    {0xC3, U'├'}, {0xC4, U'─'}, {0xC5, U'┼'},      {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'},  {0xCE, U'╬'},
    {0xD8, U'╪'}, {0xD9, U'┘'}, {0xDA, U'┌'},      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDD, U'▌'},  {0xDE, U'▐'},
    {0xDF, U'▀'}, {0xE0, U'α'}, {0xE1, U'ß'},      {0xE3, U'π'}, {0xE4, U'Σ'}, {0xEA, U'Ω'},  {0xEC, U'∞'},
    {0xF0, U'≡'}, {0xF1, U'±'}, {0xF8, U'°'},      {0xF9, U'∙'}, {0xFA, U'·'}, {0xFB, U'√'},  {0xFC, U'ⁿ'},
    {0xFD, U'²'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
};

TEST(Cp437, AnchorGlyphsBothWays) {
    for (const Anchor& a : kAnchors) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(a.byte));
        EXPECT_EQ(Cp437ToUnicode(a.byte), a.glyph);
        // Bytes 0x00 and 0x20 share the blank, and the way back can give only one of them, 0x20.
        if (a.byte != 0x00) {
            EXPECT_EQ(UnicodeToCp437(a.glyph), a.byte);
        }
    }
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyphAndRoundTrips) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(b));
        SCOPED_TRACE(testing::Message() << "byte " << b);
        EXPECT_GE(glyph, U' ');
        // The range stops before 0xA0 because byte 0xFF is the no-break space U+00A0, which counts
        // as a glyph here.
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "a control code is no glyph";
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
        EXPECT_EQ(UnicodeToCp437(glyph), b);
    }
    EXPECT_EQ(UnicodeToCp437(U' '), 32) << "a typed blank is byte 32, not byte 0";
}

TEST(Cp437, LookAlikesAndCharactersWithoutAByte) {
    // This mapping is one-way: byte 0xE1 decodes to ß, yet β is accepted for it as well.
    EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);
    EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
    EXPECT_EQ(UnicodeToCp437(U'µ'), 0xE6);
    EXPECT_EQ(UnicodeToCp437(U'Ω'), 0xEA);
    // Control codes have no byte even where the byte of the same number has a glyph: byte 0x1B
    // shows ←, but U+001B converts to nothing.
    for (char32_t none : {U'\0', U'\x1B', U'\x7F', U'\x85', U'€', U'ā', U'Ж', U'✓', U'\U0001F600', U'\uFFFD'}) {
        EXPECT_EQ(UnicodeToCp437(none), std::nullopt) << "U+" << std::hex << uint32_t(none);
    }
}

TEST(Cp437, Utf8EncodingOfEachLength) {
    struct Case {
        char32_t cp;
        std::string utf8;
    };
    // The cases cover one to four bytes. U+07FF is the last code point that fits in two: its top
    // five bits give 0xDF and its low six give 0xBF.
    const Case cases[] = {
        {U'A', "A"},
        {U'Ç', "\xC3\x87"},
        {U'\u07FF', "\xDF\xBF"},
        {U'┘', "\xE2\x94\x98"},
        {U'\uFFFD', "\xEF\xBF\xBD"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        std::string out = "x";
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + c.utf8) << "U+" << std::hex << uint32_t(c.cp);
    }
}

// Without Unicode: each glyph as the closest of ASCII and the VT100
// line-drawing set (by its acsc letter), '?' where neither has one.
TEST(Cp437, NarrowGlyphsForTerminalsWithoutUnicode) {
    struct Case {
        char32_t glyph;  // through UnicodeToCp437, so the byte is spelt by its look
        char ch;
        // Tells how to read ch: '~' is a tilde when this is false, but the middle dot of the
        // line-drawing set when it is true.
        bool lineDrawing;
    };
    // Single, double and mixed frames collapse into one style: ┌, ╔ and ╒ all become l.
    const Case cases[] = {
        {U'A', 'A', false}, {U'~', '~', false}, {U' ', ' ', false}, {U'\u00A0', ' ', false}, {U'╔', 'l', true},
        {U'╗', 'k', true},  {U'╚', 'm', true},  {U'╝', 'j', true},  {U'═', 'q', true},       {U'║', 'x', true},
        {U'┌', 'l', true},  {U'┘', 'j', true},  {U'─', 'q', true},  {U'│', 'x', true},       {U'╠', 't', true},
        {U'╡', 'u', true},  {U'╤', 'w', true},  {U'╨', 'v', true},  {U'╬', 'n', true},       {U'┼', 'n', true},
        {U'╒', 'l', true},  {U'╜', 'j', true},  {U'→', '+', true},  {U'►', '+', true},       {U'←', ',', true},
        {U'↑', '-', true},  {U'▼', '.', true},  {U'▒', 'a', true},  {U'█', '0', true},       {U'▀', '0', true},
        {U'■', '0', true},  {U'°', 'f', true},  {U'±', 'g', true},  {U'≤', 'y', true},       {U'≥', 'z', true},
        {U'π', '{', true},  {U'£', '}', true},  {U'·', '~', true},  {U'♦', '`', true},       {U'é', '?', false},
        {U'Ç', '?', false}, {U'α', '?', false}, {U'⌂', '?', false}, {U'☺', '?', false},      {U'↕', '?', false},
        {U'≡', '?', false},
    };
    for (const Case& c : cases) {
        const auto byte = UnicodeToCp437(c.glyph);
        // The byte is dereferenced next, which is undefined for an empty optional, so the test
        // stops here if there is none.
        ASSERT_TRUE(byte.has_value()) << "U+" << std::hex << uint32_t(c.glyph);
        EXPECT_EQ(Cp437ToNarrow(*byte), (NarrowGlyph{c.ch, c.lineDrawing})) << "U+" << std::hex << uint32_t(c.glyph);
    }
    // UnicodeToCp437 turns a blank into 32, so byte 0 has to be passed in directly.
    EXPECT_EQ(Cp437ToNarrow(0), (NarrowGlyph{' ', false}));
    const std::string letters = "`afgjklmnopqrstuvwxyz{|}~,+.-0hi";  // the set's letters
    for (int b = 0; b < 256; ++b) {
        const NarrowGlyph g = Cp437ToNarrow(static_cast<uint8_t>(b));
        SCOPED_TRACE(b);
        EXPECT_TRUE(g.ch >= ' ' && g.ch < 0x7F) << "printable ASCII";
        if (g.lineDrawing) {
            EXPECT_NE(letters.find(g.ch), std::string::npos) << g.ch;
        }
        // Every frame and block byte has a line-drawing glyph.
        EXPECT_TRUE(g.lineDrawing || b < 0xB0 || b > 0xDF);
    }
}

}  // namespace
}  // namespace dos
