/*
 * Turns screens into text and back, and checks screens and plain texts against golden files.
 * CellsOf takes a snapshot, DumpScreen writes it out by rows, and LoadScreen reads such a text
 * back, refusing it at the first thing that doesn't fit. The two checks share one path: when
 * updating they write the file and compare nothing, otherwise they read it, compare the whole
 * text, and work out a readable difference if that fails. Their result is a message, with the
 * empty string for success.
 */
#include "testing/golden_screen.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/console/console.h"
#include "platform/text/cp437.h"

namespace testing_support {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr size_t kDumpLines = 3 * dos::kRows;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next code point of UTF-8 text at i, which moves past it; nothing for
// a malformed sequence.
std::optional<char32_t> NextCodePoint(std::string_view s, size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits tell how many continuation bytes follow; -1 marks a byte that
    // can't start a sequence, such as a stray continuation byte.
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    // The last byte needed is at i + extra, so it must lie inside the text. The caller has to
    // ensure that i itself does. On failure i stays where it was.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return std::nullopt;
    // The mask keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three. E2 96 88 starts as 2, becomes 0x96 after the second byte and 0x2588, the full block,
    // after the third.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
}

// Marks positions where the two differ, counting those that just one of them has: "07" against
// "071" gives two blanks and a caret. It fits digit rows, where a byte is a column.
std::string Carets(const std::string& expected, const std::string& actual) {
    std::string marks;
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
        marks += i < expected.size() && i < actual.size() && expected[i] == actual[i] ? ' ' : '^';
    // For equal strings find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line of
    // blanks goes.
    marks.erase(marks.find_last_not_of(' ') + 1);
    return marks;
}

// Per column of a row: the glyph as a code point, for the caret line.
std::vector<char32_t> Glyphs(const ScreenCells& screen, int row) {
    std::vector<char32_t> out;
    for (int x = 1; x <= dos::kColumns; ++x) out.push_back(dos::Cp437ToUnicode(screen.At(x, row).ch));
    return out;
}

}  // namespace

ScreenCells CellsOf(const dos::ScreenModel& screen) {
    ScreenCells out;
    for (int y = 1; y <= dos::kRows; ++y)
        for (int x = 1; x <= dos::kColumns; ++x) out.At(x, y) = screen.At(x, y);
    return out;
}

ScreenCells CurrentCells() { return CellsOf(dos::Screen()); }

std::string GlyphRow(const ScreenCells& screen, int row) {
    std::string out;
    for (int x = 1; x <= dos::kColumns; ++x) dos::AppendUtf8(out, dos::Cp437ToUnicode(screen.At(x, row).ch));
    return out;
}

std::string ForegroundRow(const ScreenCells& screen, int row) {
    std::string out;
    // The low nibble is the foreground and the high one, below, the background: attribute 0x1E
    // prints as e here and as 1 there.
    for (int x = 1; x <= dos::kColumns; ++x) out += kHex[screen.At(x, row).attr & 0x0F];
    return out;
}

std::string BackgroundRow(const ScreenCells& screen, int row) {
    std::string out;
    for (int x = 1; x <= dos::kColumns; ++x) out += kHex[screen.At(x, row).attr >> 4];
    return out;
}

std::string DumpScreen(const ScreenCells& screen) {
    std::string out;
    for (int y = 1; y <= dos::kRows; ++y) out += GlyphRow(screen, y) + '\n';
    for (int y = 1; y <= dos::kRows; ++y) out += ForegroundRow(screen, y) + '\n';
    for (int y = 1; y <= dos::kRows; ++y) out += BackgroundRow(screen, y) + '\n';
    return out;
}

std::optional<ScreenCells> LoadScreen(std::string_view dump, std::string* error) {
    const std::vector<std::string> lines = SplitLines(dump);
    // SplitLines adds no empty line after a final line feed, so a dump with or without it has 75
    // lines here, while an extra blank line makes 76 and is refused.
    if (lines.size() != kDumpLines) {
        Fail(error, std::to_string(lines.size()) + " lines, not " + std::to_string(kDumpLines));
        return std::nullopt;
    }
    ScreenCells out;
    for (int y = 1; y <= dos::kRows; ++y) {
        const std::string& text = lines[static_cast<size_t>(y - 1)];
        size_t i = 0;
        for (int x = 1; x <= dos::kColumns; ++x) {
            // A row that is too short fails here as well, at the first column it lacks, because
            // the end of the text counts as no glyph.
            const std::optional<char32_t> cp = i < text.size() ? NextCodePoint(text, i) : std::nullopt;
            const std::optional<uint8_t> byte = cp ? dos::UnicodeToCp437(*cp) : std::nullopt;
            if (!byte) {
                Fail(error, "row " + std::to_string(y) + ", column " + std::to_string(x) + ": no code page 437 glyph");
                return std::nullopt;
            }
            out.At(x, y).ch = *byte;
        }
        // Bytes left after the last column mean a row that is too long. A carriage return before
        // the line feed is caught here too.
        if (i != text.size()) {
            Fail(error, "row " + std::to_string(y) + ": more than " + std::to_string(dos::kColumns) + " glyphs");
            return std::nullopt;
        }
    }
    for (int part = 1; part <= 2; ++part) {
        for (int y = 1; y <= dos::kRows; ++y) {
            const std::string& digits = lines[static_cast<size_t>(part * dos::kRows + y - 1)];
            const char* what = part == 1 ? "foreground" : "background";
            if (digits.size() != static_cast<size_t>(dos::kColumns)) {
                Fail(error, std::string(what) + " row " + std::to_string(y) + ": " + std::to_string(digits.size()) +
                                " digits");
                return std::nullopt;
            }
            for (int x = 1; x <= dos::kColumns; ++x) {
                const int v = HexValue(digits[static_cast<size_t>(x - 1)]);
                if (v < 0) {
                    Fail(error, std::string(what) + " row " + std::to_string(y) + ", column " + std::to_string(x) +
                                    ": not a hex digit");
                    return std::nullopt;
                }
                uint8_t& attr = out.At(x, y).attr;
                // Replaces one nibble and keeps the other, so the two passes together set the
                // whole attribute: foreground e, then background 1, gives 0x1E.
                attr = static_cast<uint8_t>(part == 1 ? (attr & 0xF0) | v : (attr & 0x0F) | (v << 4));
            }
        }
    }
    return out;
}

std::string ScreenDifference(const ScreenCells& expected, const ScreenCells& actual, int maxRows) {
    std::ostringstream out;
    int shown = 0, differing = 0;
    for (int y = 1; y <= dos::kRows; ++y) {
        const std::string eg = GlyphRow(expected, y), ag = GlyphRow(actual, y);
        const std::string ef = ForegroundRow(expected, y), af = ForegroundRow(actual, y);
        const std::string eb = BackgroundRow(expected, y), ab = BackgroundRow(actual, y);
        // Compares what the rows print, not the cells, so byte 0 against a blank is no difference.
        if (eg == ag && ef == af && eb == ab) continue;
        // Rows past the limit are still counted for the totals. With maxRows 3 and five differing
        // rows, three are printed, the heading says 5 and the last line says 2 more.
        if (++differing > maxRows) continue;
        ++shown;
        // The carets count columns, not the bytes of the glyphs' UTF-8.
        std::string glyphMarks;
        const auto egc = Glyphs(expected, y), agc = Glyphs(actual, y);
        for (size_t i = 0; i < egc.size(); ++i) glyphMarks += egc[i] == agc[i] ? ' ' : '^';
        glyphMarks.erase(glyphMarks.find_last_not_of(' ') + 1);
        out << "row " << y << ":\n";
        if (eg != ag)
            out << "  expected text |" << eg << "|\n  actual   text |" << ag << "|\n                " << glyphMarks
                << "\n";
        if (ef != af)
            out << "  expected fg   |" << ef << "|\n  actual   fg   |" << af << "|\n                " << Carets(ef, af)
                << "\n";
        if (eb != ab)
            out << "  expected bg   |" << eb << "|\n  actual   bg   |" << ab << "|\n                " << Carets(eb, ab)
                << "\n";
    }
    if (differing == 0) return "";
    if (differing > shown) out << "(" << differing - shown << " more rows differ)\n";
    return std::to_string(differing) + " rows differ\n" + out.str();
}

bool UpdatingGolden() {
    const char* v = std::getenv("QUORVANE_UPDATE_GOLDEN");
    // Just the exact value 1 switches updating on; an unset variable or any other value leaves the
    // checks comparing.
    return v != nullptr && std::string_view(v) == "1";
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    // Binary mode here and in WriteTextFile keeps line feeds as they are on every platform, which
    // the exact text comparison relies on.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    // The error code keeps this from throwing and is not looked at: if the directory is still
    // missing, the stream below fails to open and the result is false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing before the state is tested makes errors in writing buffered bytes count too.
    return static_cast<bool>(out.flush());
}

namespace {

std::string Missing(const std::string& path) {
    return "no golden file " + path + " (QUORVANE_UPDATE_GOLDEN=1 writes it from this run, for review)";
}

std::string Written(const std::string& path, bool ok) { return ok ? "" : "cannot write " + path; }

}  // namespace

std::string CheckGoldenScreen(const std::string& path, const ScreenCells& actual) {
    if (UpdatingGolden()) return Written(path, WriteTextFile(path, DumpScreen(actual)));
    const std::optional<std::string> text = ReadTextFile(path);
    if (!text) return Missing(path);
    std::string error;
    // Parsed before the comparison, so that a damaged file is reported as such, with its row and
    // column, and not as a screen that differs.
    const std::optional<ScreenCells> expected = LoadScreen(*text, &error);
    if (!expected) return path + ": not a screen dump: " + error;
    // Compared as dumps: the byte 0 and the blank show the same.
    if (*text == DumpScreen(actual)) return "";
    const std::string diff = ScreenDifference(*expected, actual);
    // The difference is empty when the file loads to the same picture but is spelt otherwise, for
    // instance with capital hex digits or without the final line feed.
    return path + ": " + (diff.empty() ? "the file is not in its canonical form\n" : diff);
}

// A line feed ends a line and does not start another: "a\nb\n" and "a\nb" both give two lines,
// "a\n\nb" gives three, and an empty text gives none.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string CheckGoldenText(const std::string& path, const std::string& actual, std::string_view heading) {
    if (UpdatingGolden()) return Written(path, WriteTextFile(path, actual));
    const std::optional<std::string> text = ReadTextFile(path);
    if (!text) return Missing(path);
    if (*text == actual) return "";
    const std::vector<std::string> want = SplitLines(*text), got = SplitLines(actual);
    // Ends at the first line that differs, or at the shorter text's length when one is the start
    // of the other; that side's excerpt below is then empty.
    size_t i = 0;
    while (i < want.size() && i < got.size() && want[i] == got[i]) ++i;
    std::ostringstream out;
    out << path << ": line " << i + 1 << " differs (" << want.size() << " lines expected, " << got.size()
        << " recorded)\n";
    if (!heading.empty()) {
        for (size_t k = std::min(i, want.size()); k-- > 0;) {
            if (want[k].starts_with(heading)) {
                out << "in: " << want[k] << "\n";
                break;
            }
        }
    }
    constexpr size_t kContext = 6;
    out << "expected:\n";
    for (size_t k = i; k < std::min(want.size(), i + kContext); ++k) out << "  " << k + 1 << " |" << want[k] << "|\n";
    out << "actual:\n";
    for (size_t k = i; k < std::min(got.size(), i + kContext); ++k) out << "  " << k + 1 << " |" << got[k] << "|\n";
    return out.str();
}

}  // namespace testing_support
