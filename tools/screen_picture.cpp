/*
 * Turns console fonts and a text screen into the bytes of a PNG file. LoadFont parses a font into
 * glyph rows and a sorted code point table, Render finds each cell's rows through that table and
 * paints them as palette indexes, and EncodePng packs and compresses the indexes. Each step hands
 * its result on by value and shares no mutable state with the others. LoadFont and Render give
 * nothing on failure and put the reason in the caller's error string.
 */
#include "tools/screen_picture.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/terminal/mono.h"
#include "platform/text/cp437.h"

namespace pictures {

// ColourLook uses attribute bits as indexes here, so the order matters: bit 0 adds blue, bit 1
// green, bit 2 red, and bit 3 adds 0x55 to each channel. Entry 6 departs from this with half the
// green, which makes it brown.
const std::array<Rgb, 16> kVgaPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// MonoLook names these entries by number: 0 black, 1 normal, 2 intense.
const std::array<Rgb, 3> kMonoPalette{{{0x00, 0x00, 0x00}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}}};

namespace {

std::optional<std::string> ReadGzipped(const std::string& path) {
    // gzread passes a file that is not gzipped through as it is.
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return std::nullopt;
    std::string out;
    char buffer[1 << 14];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    // gzread gives 0 at the end and a negative number on an error, so a read that breaks off
    // midway yields nothing rather than a partial file.
    const bool ok = n == 0;
    gzclose(in);
    if (!ok) return std::nullopt;
    return out;
}

// Reads four bytes, lowest first, by starting from the last: 10 00 00 00 gives 16. The caller must
// make sure that at + 4 bytes exist.
uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    return v;
}

void Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
}

// Decodes one UTF-8 sequence of a version 2 table; 0 for a malformed one.
char32_t NextUtf8(const std::string& s, size_t& i, size_t end) {
    // The lead byte is consumed even when it is malformed, so the caller's loop moves on with
    // every call.
    const auto lead = static_cast<unsigned char>(s[i++]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > end) return 0;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. E2 94 80 starts with 2, becomes 0x94 and ends as 0x2500.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

// Glyphs the console fonts keep under a neighbouring code point: the PC's
// pointers under the triangles.
char32_t LookAlike(char32_t cp) {
    // The result 0 means no look-alike, and FindGlyph skips it.
    switch (cp) {
        case 0x25BA: return 0x25B6;
        case 0x25C4: return 0x25C0;
        default: return 0;
    }
}

const uint8_t* GlyphIn(const Font& font, char32_t cp) {
    // Glyph 0 makes this the smallest pair for the code point, so the search lands on its entry
    // whatever glyph it has. The table must be sorted.
    const auto it = std::lower_bound(font.glyphOf.begin(), font.glyphOf.end(), std::pair<char32_t, uint32_t>{cp, 0});
    if (it == font.glyphOf.end() || it->first != cp) return nullptr;
    // With 16 rows to a glyph, glyph 3 starts at byte 48. The pointer is good only while the font
    // lives and its rows stay unchanged.
    return font.rows.data() + static_cast<size_t>(it->second) * static_cast<size_t>(font.height);
}

// The colours of one cell as palette indexes, with what is drawn of it.
struct CellLook {
    uint8_t ink, ground;
    bool glyph = true, underline = false;
    bool heavy = false;  // each stroke drawn again one pixel to the right
};

CellLook ColourLook(const dos::Cell& cell) {
    // Bit 7, the blink bit, is left out of the ground: 0x9E gives ink 14 on ground 1.
    return {static_cast<uint8_t>(cell.attr & 0x0F), static_cast<uint8_t>((cell.attr >> 4) & 0x07)};
}

CellLook MonoLook(const dos::Cell& cell) {
    const dos::MonoStyle s = dos::MonoCellStyle(cell.ch, cell.attr);
    // Intensity brightens lit ink; in reverse video the ink is black, and
    // intensity makes the glyph bold instead, as a terminal's bold font
    // does, so that a blank in a bold style shows as any other blank.
    CellLook look = s.reverse ? CellLook{0, 1} : CellLook{static_cast<uint8_t>(s.bold ? 2 : 1), 0};
    look.heavy = s.reverse && s.bold;
    // Hiding drops only the glyph's strokes; the cell's ground is still painted.
    look.glyph = !s.hidden;
    look.underline = s.underline;
    return look;
}

// PNG numbers go highest byte first: 720 becomes 00 00 02 D0.
void PutU32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers type and data together, while the length written before them counts the
    // data alone.
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutU32(out, static_cast<uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::optional<Font> LoadFont(const std::string& path, std::string* error) {
    const std::optional<std::string> data = ReadGzipped(path);
    if (!data) {
        Fail(error, "cannot read " + path);
        return std::nullopt;
    }
    const std::string& d = *data;
    Font font;
    size_t glyphs = 0, start = 0;
    bool v2 = false;
    if (d.size() >= 4 && d.compare(0, 2, "\x36\x04") == 0) {
        // Bit 0 of the mode selects 512 glyphs over 256, and bit 1 says that a Unicode table
        // follows. The table is required because glyphs are looked up by code point only.
        const auto mode = static_cast<unsigned char>(d[2]);
        font.height = static_cast<unsigned char>(d[3]);
        glyphs = (mode & 1) != 0 ? 512 : 256;
        start = 4;
        if ((mode & 2) == 0) {
            Fail(error, path + ": no Unicode table");
            return std::nullopt;
        }
    } else if (d.size() >= 32 && d.compare(0, 4, "\x72\xb5\x4a\x86") == 0) {
        v2 = true;
        // The glyphs start where the header says it ends, so a longer header is accepted.
        start = Le32(d, 8);
        if ((Le32(d, 12) & 1) == 0) {
            Fail(error, path + ": no Unicode table");
            return std::nullopt;
        }
        glyphs = Le32(d, 16);
        font.height = static_cast<int>(Le32(d, 24));
        // The bytes per glyph must equal the height, since GlyphIn and Render count on one byte
        // per row.
        if (Le32(d, 28) != 8 || Le32(d, 20) != static_cast<uint32_t>(font.height)) {
            Fail(error, path + ": not 8 pixels wide");
            return std::nullopt;
        }
    } else {
        Fail(error, path + ": not a PC Screen Font");
        return std::nullopt;
    }
    // For example, 256 glyphs of 16 rows take 4096 bytes, so a version 1 file needs at least 4100.
    const size_t bytes = glyphs * static_cast<size_t>(font.height);
    if (font.height == 0 || d.size() < start + bytes) {
        Fail(error, path + ": cut short");
        return std::nullopt;
    }
    font.rows.assign(d.begin() + static_cast<std::ptrdiff_t>(start),
                     d.begin() + static_cast<std::ptrdiff_t>(start + bytes));
    // The table: each glyph's code points, then sequences (skipped), then its end mark.
    size_t i = start + bytes;
    // A table that ends early is no error; the remaining glyphs just get no code points.
    for (uint32_t glyph = 0; glyph < glyphs && i < d.size(); ++glyph) {
        bool sequence = false;
        while (i < d.size()) {
            if (v2) {
                const auto c = static_cast<unsigned char>(d[i]);
                // 0xFF and 0xFE never occur in UTF-8, so they can be tested before decoding.
                if (c == 0xFF) {
                    ++i;
                    break;
                }
                if (c == 0xFE) {
                    sequence = true;
                    ++i;
                    continue;
                }
                const char32_t cp = NextUtf8(d, i, d.size());
                if (!sequence && cp != 0) font.glyphOf.emplace_back(cp, glyph);
            } else {
                // A lone last byte cannot form a code; moving to the end stops both loops.
                if (i + 1 >= d.size()) {
                    i = d.size();
                    break;
                }
                const auto cp = static_cast<char32_t>(static_cast<unsigned char>(d[i]) |
                                                      static_cast<unsigned char>(d[i + 1]) << 8);
                i += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE)
                    sequence = true;
                else if (!sequence)
                    font.glyphOf.emplace_back(cp, glyph);
            }
        }
    }
    // The first glyph listed for a code point wins.
    std::stable_sort(font.glyphOf.begin(), font.glyphOf.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort kept equal code points in glyph order, and unique keeps the first of each
    // run: if glyphs 5 and 9 both list 0x41, glyph 5 stays.
    font.glyphOf.erase(std::unique(font.glyphOf.begin(), font.glyphOf.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       font.glyphOf.end());
    return font;
}

const uint8_t* FindGlyph(const std::vector<Font>& fonts, char32_t cp) {
    // An exact match in any font comes before a look-alike in the first one.
    for (const char32_t wanted : {cp, LookAlike(cp)}) {
        if (wanted == 0) continue;
        for (const Font& font : fonts)
            if (const uint8_t* rows = GlyphIn(font, wanted)) return rows;
    }
    return nullptr;
}

std::optional<Image> Render(const testing_support::ScreenCells& screen, const std::vector<Font>& fonts, Look look,
                            std::string* error) {
    if (fonts.empty()) {
        Fail(error, "no font");
        return std::nullopt;
    }
    // One height sizes the whole picture and bounds the rows read from each glyph, whichever font
    // it comes from.
    const int cellHeight = fonts.front().height;
    for (const Font& f : fonts)
        if (f.height != cellHeight) {
            Fail(error, "the fonts are not of one height");
            return std::nullopt;
        }
    Image image;
    image.width = dos::kColumns * kCellWidth;
    image.height = dos::kRows * cellHeight;
    image.palette = look == Look::Colour ? std::vector<Rgb>(kVgaPalette.begin(), kVgaPalette.end())
                                         : std::vector<Rgb>(kMonoPalette.begin(), kMonoPalette.end());
    image.pixels.assign(static_cast<size_t>(image.width * image.height), 0);
    // The underline's scan line, as the monochrome adapter's: next to last.
    const int underlineRow = cellHeight - 2;
    for (int row = 1; row <= dos::kRows; ++row) {
        for (int column = 1; column <= dos::kColumns; ++column) {
            const dos::Cell& cell = screen.At(column, row);
            const char32_t cp = dos::Cp437ToUnicode(cell.ch);
            const uint8_t* glyph = FindGlyph(fonts, cp);
            // A single missing glyph gives up the whole picture, even if the cell is hidden.
            if (glyph == nullptr) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
                Fail(error, "row " + std::to_string(row) + ", column " + std::to_string(column) + ": no glyph for " +
                                hex + " in the fonts");
                return std::nullopt;
            }
            const CellLook c = look == Look::Colour ? ColourLook(cell) : MonoLook(cell);
            // The ninth column repeats the eighth for the line-drawing
            // characters, so that frames join; elsewhere it is ground.
            const bool joins = cell.ch >= 0xC0 && cell.ch <= 0xDF;
            for (int y = 0; y < cellHeight; ++y) {
                // The shift below leaves bit 0 for the ninth column: 0xFF becomes 0x1FE, or 0x1FF
                // in a joining character.
                const uint8_t bits = c.glyph ? glyph[y] : 0;
                // Nine pixels, the leftmost in bit 8.
                unsigned pixels = static_cast<unsigned>(bits) << 1 | (joins ? bits & 1 : 0);
                // 0x100 becomes 0x180; a stroke in the ninth column does not spill into the next
                // cell.
                if (c.heavy) pixels |= pixels >> 1;
                // This replaces the glyph's row across all nine pixels, so underlines of
                // neighbouring cells meet.
                if (c.underline && y == underlineRow) pixels = 0x1FF;
                // Rows and columns count from 1. With 16 rows to a cell and a width of 720, row 2,
                // column 3 starts at 16 * 720 + 18 = 11538.
                uint8_t* out = &image.pixels[static_cast<size_t>(((row - 1) * cellHeight + y) * image.width +
                                                                 (column - 1) * kCellWidth)];
                for (int x = 0; x < kCellWidth; ++x) out[x] = (pixels >> (8 - x)) & 1 ? c.ink : c.ground;
            }
        }
    }
    return image;
}

std::string EncodePng(const Image& image) {
    // Two pixels share a byte, rounded up for an odd width; each row then gets one more byte for
    // its filter type.
    const size_t rowBytes = static_cast<size_t>(image.width + 1) / 2;
    std::string raw;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        raw += '\0';  // filter: none
        for (int x = 0; x < image.width; x += 2) {
            const uint8_t hi = image.At(x, y), lo = x + 1 < image.width ? image.At(x + 1, y) : 0;
            // The left pixel takes the high half: indexes 1 and 2 give 0x12. Indexes must stay
            // below 16.
            raw += static_cast<char>((hi << 4) | (lo & 0x0F));
        }
    }
    // This is the worst case. compress2 takes size as the room available and sets it to the length
    // used, to which packed is then cut.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(size);

    std::string header;
    PutU32(header, static_cast<uint32_t>(image.width));
    PutU32(header, static_cast<uint32_t>(image.height));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x04\x03\x00\x00\x00", 5);  // 4 bits, palette, deflate, no filter choice, no interlace
    std::string palette;
    for (const Rgb& c : image.palette)
        palette += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};

    std::string png("\x89PNG\r\n\x1a\n", 8);
    // PNG wants the header first, the palette before the pixel data and the end mark last.
    PutChunk(png, "IHDR", header);
    PutChunk(png, "PLTE", palette);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return png;
}

}  // namespace pictures
