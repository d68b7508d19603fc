// The screen pictures: fonts read from both PC Screen Font versions, cells
// drawn as VGA text mode draws them, the monochrome look taken from the
// terminal's table, and PNG files that decode to the image.
#include "tools/screen_picture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/terminal/mono.h"
#include "platform/text/cp437.h"
#include "tests/support/temp_dir.h"

namespace pictures {
namespace {

// A font whose glyphs show where they are drawn: the box-drawing line has
// its right column set, the letter and the triangle do not.
struct Glyph {
    // Psf1 writes this as two bytes, so a value above 0xFFFF would be cut there.
    char32_t cp;
    std::vector<uint8_t> rows;  // from the top; the rest are empty
};

// The index here is the glyph number in both fonts, and Psf1 relies on 'A' being number 1. Bit 7
// of a row is its leftmost pixel, so 0x81 inks columns 0 and 7. 'B' must stay out, as tests expect
// it to be missing.
const std::vector<Glyph> kGlyphs = {
    {0x0020, {}},
    {0x0041, {0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81}},  // 'A': two bars
    {0x2500, {0, 0, 0, 0, 0, 0, 0, 0xFF}},                                   // the byte 0xC4
    {0x25B6, {0xC0}},  // the triangle the PC's pointer 0x10 looks like
};

// 256 glyphs of 16 bytes, 4096 in all, the same for both versions; those past the end of kGlyphs
// are blank.
std::string GlyphBytes() {
    std::string out;
    for (size_t g = 0; g < 256; ++g) {
        std::vector<uint8_t> rows = g < kGlyphs.size() ? kGlyphs[g].rows : std::vector<uint8_t>{};
        rows.resize(16, 0);
        out.append(rows.begin(), rows.end());
    }
    return out;
}

// A four-byte header (two of magic, the mode with its Unicode table bit, the glyph height 16), the
// bitmaps, then for each glyph its code points as 16-bit values, low byte first: 0x2500 goes out
// as 00 25.
std::string Psf1() {
    std::string out = std::string("\x36\x04\x02\x10", 4) + GlyphBytes();
    for (size_t g = 0; g < 256; ++g) {
        if (g < kGlyphs.size())
            out += {static_cast<char>(kGlyphs[g].cp & 0xFF), static_cast<char>(kGlyphs[g].cp >> 8)};
        // The length is given because the last byte is a NUL, which a plain literal would drop.
        if (g == 1) out += std::string("\xFE\xFF\x42\x00", 4);  // a sequence: B alone has no glyph
        // Blank glyphs need their terminator too, since the table is matched to the glyphs by
        // counting these.
        out += "\xFF\xFF";
    }
    return out;
}

void Le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Psf2() {
    std::string out("\x72\xb5\x4a\x86", 4);
    // After the magic: version, header size (4 + 7 * 4 = 32), the flag for a Unicode table, glyph
    // count, bytes a glyph, height and width.
    for (const uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) Le32(out, v);
    out += GlyphBytes();
    for (size_t g = 0; g < 256; ++g) {
        if (g < kGlyphs.size()) {
            std::string utf8;
            dos::AppendUtf8(utf8, kGlyphs[g].cp);
            out += utf8;
        }
        // 0xFF never occurs in UTF-8, so it can end each glyph's entry.
        out += '\xFF';
    }
    return out;
}

class PictureTest : public ::testing::Test {
protected:
    // Returns a value, so it cannot use ASSERT; a failed load is reported and an empty Font lets
    // the test go on. Each call overwrites the same file.
    Font Load(const std::string& bytes) {
        dir.WriteFile("font.psf", bytes);
        std::string error;
        std::optional<Font> font = LoadFont((dir.Path() / "font.psf").string(), &error);
        EXPECT_TRUE(font) << error;
        return font.value_or(Font{});
    }
    testing_support::TempDir dir;
};

// The palette index of a pixel of a cell (column, row from 1; x, y inside it).
uint8_t Pixel(const Image& image, int column, int row, int x, int y) {
    // Cells are 16 rows high here, which fits only the 16-row fonts built above. Cell (4, 1) with
    // x = 2 is image column 3 * 9 + 2 = 29.
    return image.At((column - 1) * kCellWidth + x, (row - 1) * 16 + y);
}

TEST_F(PictureTest, BothFontVersionsGiveTheSameGlyphs) {
    const std::vector<Font> v1{Load(Psf1())}, v2{Load(Psf2())};
    ASSERT_EQ(v1[0].height, 16);
    for (const Glyph& g : kGlyphs) {
        const uint8_t* a = FindGlyph(v1, g.cp);
        const uint8_t* b = FindGlyph(v2, g.cp);
        // Must stop the test on a null, since 16 bytes are read through both pointers next.
        ASSERT_TRUE(a && b) << std::hex << static_cast<uint32_t>(g.cp);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 16), std::vector<uint8_t>(b, b + 16))
            << std::hex << static_cast<uint32_t>(g.cp);
    }
    // Compares addresses, so it must be the very same glyph; the loop has already shown that
    // U+25B6 is found, so two nulls cannot pass.
    EXPECT_EQ(FindGlyph(v1, 0x25BA), FindGlyph(v1, 0x25B6)) << "the pointer by its look-alike";
    EXPECT_EQ(FindGlyph(v1, 'B'), nullptr);

    dir.WriteFile("not.psf", "hello, world, this is not a font at all");
    std::string error;
    EXPECT_FALSE(LoadFont((dir.Path() / "not.psf").string(), &error));
    EXPECT_NE(error.find("not a PC Screen Font"), std::string::npos) << error;
    EXPECT_FALSE(LoadFont((dir.Path() / "absent.psf").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(PictureTest, ColourCellsAsVgaTextModeDrawsThem) {
    const std::vector<Font> fonts{Load(Psf1())};
    testing_support::ScreenCells screen;
    // Ink is the low four bits and ground the next three: 0x17 is 7 on 1. Every cell needs a
    // character the small font has, or Render fails.
    for (dos::Cell& c : screen.cells) c = {' ', 0x17};
    screen.At(1, 1) = {0xC4, 0x1E};  // a frame line on blue
    screen.At(2, 1) = {'A', 0x1E};
    // 0x9E is 0x1E with bit 7 set, so ink 14 on ground 1 are still expected.
    screen.At(3, 1) = {'A', 0x9E};  // blinking
    screen.At(4, 1) = {0x10, 0x4F};
    std::string error;
    const std::optional<Image> image = Render(screen, fonts, Look::Colour, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, 720);
    EXPECT_EQ(image->height, 400);
    ASSERT_EQ(image->palette.size(), 16u);
    EXPECT_EQ(image->palette[6].g, 0x55) << "brown, not dark yellow";
    EXPECT_EQ(Pixel(*image, 1, 1, 0, 7), 14);
    EXPECT_EQ(Pixel(*image, 1, 1, 8, 7), 14) << "line drawing joins across the ninth column";
    EXPECT_EQ(Pixel(*image, 1, 1, 8, 6), 1);
    EXPECT_EQ(Pixel(*image, 2, 1, 7, 0), 14);
    EXPECT_EQ(Pixel(*image, 2, 1, 8, 0), 1) << "a letter's ninth column is ground";
    EXPECT_EQ(Pixel(*image, 3, 1, 0, 0), 14) << "blinking text drawn steady";
    EXPECT_EQ(Pixel(*image, 3, 1, 1, 0), 1) << "on the ground of the low three bits";
    // The triangle's only row, 0xC0, inks columns 0 and 1, so x = 1 is ink 15 and x = 2 is ground
    // 4.
    EXPECT_EQ(Pixel(*image, 4, 1, 1, 0), 15);
    EXPECT_EQ(Pixel(*image, 4, 1, 2, 0), 4);
    EXPECT_EQ(Pixel(*image, 80, 25, 0, 0), 1);

    // One cell without a glyph, even the last, makes the whole picture fail.
    screen.At(80, 25) = {'B', 0x17};
    EXPECT_FALSE(Render(screen, fonts, Look::Colour, &error));
    EXPECT_EQ(error, "row 25, column 80: no glyph for U+0042 in the fonts");
}

// Every attribute drawn in the monochrome look shows what the terminal's
// table gives it: lit or black ink, a lit ground for reverse video, bold
// as bright ink (or a heavier glyph on a lit ground), the underline, and no
// glyph for hidden text.
TEST_F(PictureTest, MonochromeCellsShowTheTerminalsTable) {
    const std::vector<Font> fonts{Load(Psf1())};
    for (const uint8_t ch : {uint8_t{'A'}, uint8_t{' '}}) {
        testing_support::ScreenCells screen;
        for (int attr = 0; attr < 256; ++attr)
            screen.cells[static_cast<size_t>(attr)] = {ch, static_cast<uint8_t>(attr)};
        std::string error;
        const std::optional<Image> image = Render(screen, fonts, Look::Mono, &error);
        ASSERT_TRUE(image) << error;
        ASSERT_EQ(image->palette.size(), 3u);
        for (int attr = 0; attr < 256; ++attr) {
            SCOPED_TRACE(std::to_string(attr) + (ch == ' ' ? " blank" : " letter"));
            // The inverse of filling the cells in order: attribute 255 is at column 16, row 4.
            const int column = attr % 80 + 1, row = attr / 80 + 1;
            const dos::MonoStyle s = dos::MonoCellStyle(ch, static_cast<uint8_t>(attr));
            // Palette entries are 0 black, 1 lit and 2 bright. Reverse is tested first, so bold
            // reversed text keeps black ink.
            const uint8_t ink = s.reverse ? 0 : s.bold ? 2 : 1, ground = s.reverse ? 1 : 0;
            const bool letter = ch == 'A' && !s.hidden;
            EXPECT_EQ(Pixel(*image, column, row, 0, 0), letter ? ink : ground);
            // Column 1 is clear in 'A' (0x81), so ink here can only come from the heavier glyph,
            // column 0 spread one to the right.
            EXPECT_EQ(Pixel(*image, column, row, 1, 0), letter && s.reverse && s.bold ? ink : ground);
            // 'A' ends at row 9, so ink in row 14 can only be the underline.
            EXPECT_EQ(Pixel(*image, column, row, 4, 14), s.underline ? ink : ground);
            EXPECT_EQ(Pixel(*image, column, row, 4, 15), ground);
        }
    }
}

uint32_t Be32(const std::string& s, size_t at) {
    uint32_t v = 0;
    // Without the cast a byte of 0x80 or more would be sign-extended and overwrite the higher
    // bytes.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

TEST(Png, DecodesToTheImageWithNoChunkBeyondTheFour) {
    Image image;
    image.width = 5;
    image.height = 3;
    image.palette = {{0, 0, 0}, {1, 2, 3}, {250, 251, 252}};
    // The odd width leaves half a byte over in each row, which tests the packing.
    image.pixels = {0, 1, 2, 1, 0, 2, 2, 2, 2, 2, 1, 0, 0, 0, 1};
    const std::string png = EncodePng(image);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::vector<std::string> types;
    std::string header, palette, data;
    // A chunk is its length, type, data and CRC, 12 bytes besides the data: IHDR with 13 starts at
    // 8, so the next is at 33.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Be32(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        // Type and data together, because the CRC covers both but not the length.
        const std::string body = png.substr(at + 4, 4 + length);
        EXPECT_EQ(Be32(png, at + 8 + length),
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())))
            << body.substr(0, 4);
        types.push_back(body.substr(0, 4));
        if (types.back() == "IHDR") header = body.substr(4);
        if (types.back() == "PLTE") palette = body.substr(4);
        if (types.back() == "IDAT") data += body.substr(4);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
    ASSERT_EQ(header.size(), 13u);
    EXPECT_EQ(Be32(header, 0), 5u);
    EXPECT_EQ(Be32(header, 4), 3u);
    EXPECT_EQ(header.substr(8), std::string("\x04\x03\x00\x00\x00", 5)) << "4-bit palette, not interlaced";
    EXPECT_EQ(palette, std::string("\x00\x00\x00\x01\x02\x03\xfa\xfb\xfc", 9));
    // Each row is a filter byte and three bytes for five 4-bit pixels.
    std::string raw(3 * 4, '\0');
    // Goes in as the room in raw and comes back as the bytes written, so a short stream shows in
    // the check after it.
    uLongf size = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                         static_cast<uLong>(data.size())),
              Z_OK);
    ASSERT_EQ(size, raw.size());
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(raw[static_cast<size_t>(y * 4)], 0) << "filter none";
        for (int x = 0; x < 5; ++x) {
            // Two pixels a byte, the left one in the high half: x = 3, y = 1 is the low half of
            // byte 6.
            const auto byte = static_cast<unsigned char>(raw[static_cast<size_t>(y * 4 + 1 + x / 2)]);
            EXPECT_EQ(x % 2 == 0 ? byte >> 4 : byte & 0x0F, image.At(x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(EncodePng(image), png) << "the same bytes every time";
}

}  // namespace
}  // namespace pictures
