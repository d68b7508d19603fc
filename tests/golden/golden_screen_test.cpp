// Every main screen whole, characters and colours, against the golden
// screens under tests/golden/screens (QUORVANE_UPDATE_GOLDEN=1 writes them
// anew for review); and the dump format those files are in.
#include "testing/golden_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/golden/golden_fixture.h"

namespace golden {
namespace {

using testing_support::DumpScreen;
using testing_support::LoadScreen;
using testing_support::ScreenCells;
using testing_support::ScreenDifference;

// --- the format

// Every byte and every attribute somewhere on one screen.
ScreenCells EveryCell() {
    ScreenCells s;
    // The screen has 80 x 25 = 2000 cells, so the byte runs through all 256 values seven times and
    // more. Since 7 is odd, i * 7 also meets every attribute within each run of 256, and i / 256
    // shifts the pairing by one per run: byte 0 has attribute 0 at cell 0 and attribute 1 at cell
    // 256.
    for (int i = 0; i < dos::kColumns * dos::kRows; ++i)
        s.cells[static_cast<size_t>(i)] = {static_cast<uint8_t>(i % 256),
                                           static_cast<uint8_t>((i * 7 + i / 256) % 256)};
    return s;
}

// Screen row y, counted from 1, is at index y - 1 for its glyphs, y + 24 for its foreground digits
// and y + 49 for its background digits; row 25 thus has indexes 24, 49 and 74.
TEST(GoldenScreenFormat, ADumpIs75LinesOfGlyphsThenForegroundThenBackgroundAndLoadsBack) {
    ScreenCells s = EveryCell();
    // Opposite corners with four different colour digits, 1F and CE, so that swapped nibbles or
    // misplaced blocks show. At takes the column first, then the row.
    s.At(1, 1) = {201, 0x1F};
    s.At(80, 25) = {'Q', 0xCE};
    const std::string dump = DumpScreen(s);
    const std::vector<std::string> lines = testing_support::SplitLines(dump);
    ASSERT_EQ(lines.size(), 75u);
    EXPECT_EQ(dump.back(), '\n');
    EXPECT_TRUE(lines[0].starts_with("\u2554")) << "code page 437 glyphs in UTF-8";
    EXPECT_TRUE(lines[24].ends_with("Q"));
    EXPECT_EQ(lines[25].substr(0, 1), "f");
    EXPECT_EQ(lines[49].substr(79), "e");
    EXPECT_EQ(lines[50].substr(0, 1), "1");
    EXPECT_EQ(lines[74].substr(79), "c") << "background and blink: the high nibble";
    // Glyph rows are left out: their size is in bytes, and a UTF-8 glyph may take several.
    for (size_t i = 25; i < 75; ++i) EXPECT_EQ(lines[i].size(), 80u) << i;

    std::string error;
    const std::optional<ScreenCells> back = LoadScreen(dump, &error);
    ASSERT_TRUE(back) << error;
    for (int y = 1; y <= dos::kRows; ++y)
        for (int x = 1; x <= dos::kColumns; ++x) {
            // Byte 0 is dumped as a blank and so loads back as a space; its attribute must still
            // survive.
            const dos::Cell want = s.At(x, y).ch == 0 ? dos::Cell{' ', s.At(x, y).attr} : s.At(x, y);
            ASSERT_EQ(back->At(x, y), want) << x << "," << y << " (the byte 0 shows as a blank)";
        }
    // The second dump is the same text although the zero bytes have become spaces.
    EXPECT_EQ(DumpScreen(*back), dump);
}

TEST(GoldenScreenFormat, TheLoaderNamesWhatIsWrong) {
    const std::string good = DumpScreen(EveryCell());
    std::vector<std::string> lines = testing_support::SplitLines(good);
    // Puts back the newline that ends each line of a dump, the last one included.
    const auto join = [](const std::vector<std::string>& ls) {
        std::string out;
        for (const std::string& l : ls) out += l + '\n';
        return out;
    };
    struct Case {
        const char* what;
        size_t line;
        std::string replacement;
        std::string reason;
    };
    // Messages count rows from 1 within their block: index 30 is foreground row 30 - 25 + 1 = 6,
    // index 60 is background row 60 - 50 + 1 = 11. Cutting one byte off lines[3] removes a whole
    // glyph because its last cell is number 319, byte 319 - 256 = 63, a plain question mark.
    for (const Case& c : std::vector<Case>{
             {"a short glyph row", 3, lines[3].substr(0, lines[3].size() - 1), "row 4, column 80"},
             {"a glyph outside the code page", 0, "\u20ac" + lines[0].substr(lines[0].find(' ') == 0 ? 1 : 0),
              "row 1"},
             {"a long glyph row", 5, lines[5] + "x", "row 6: more than 80"},
             {"a letter among the digits", 30, "g" + lines[30].substr(1), "foreground row 6, column 1"},
             {"a short digit row", 60, lines[60].substr(1), "background row 11: 79 digits"},
         }) {
        // A fresh copy for each case, so that the damage of one does not reach the next.
        std::vector<std::string> bad = lines;
        bad[c.line] = c.replacement;
        std::string error;
        EXPECT_FALSE(LoadScreen(join(bad), &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    std::vector<std::string> shorter(lines.begin(), lines.end() - 1);
    std::string error;
    EXPECT_FALSE(LoadScreen(join(shorter), &error));
    EXPECT_EQ(error, "74 lines, not 75");
}

TEST(GoldenScreenFormat, ADifferenceNamesTheRowsAndMarksTheColumns) {
    ScreenCells expected;
    ScreenCells actual = expected;
    EXPECT_EQ(ScreenDifference(expected, actual), "");
    // Row 3 differs in text at column 5 and in both colours at column 7; 0x87 on row 20 changes
    // only the high nibble, as the default foreground is already 7.
    actual.At(5, 3).ch = 'X';
    actual.At(7, 3).attr = 0x1E;
    actual.At(1, 20).attr = 0x87;
    const std::string diff = ScreenDifference(expected, actual);
    EXPECT_NE(diff.find("2 rows differ"), std::string::npos) << diff;
    EXPECT_NE(diff.find("row 3:\n  expected text |     "), std::string::npos) << diff;
    // The line break straight after the caret matters too: column 7 differs in colour alone and
    // gets no mark under the text.
    EXPECT_NE(diff.find("\n                    ^\n"), std::string::npos) << "a caret under column 5\n" << diff;
    EXPECT_NE(diff.find("  actual   fg   |777777e7"), std::string::npos) << diff;
    EXPECT_NE(diff.find("  actual   bg   |000000100"), std::string::npos) << diff;
    EXPECT_NE(diff.find("row 20:\n  expected bg   |0000"), std::string::npos) << "only the part that differs\n"
                                                                              << diff;
    EXPECT_EQ(diff.find("row 20:\n  expected text"), std::string::npos) << diff;
    // The third argument limits how many rows are spelled out; the rest are only counted.
    EXPECT_EQ(ScreenDifference(expected, actual, 1).find("row 20"), std::string::npos);
    EXPECT_NE(ScreenDifference(expected, actual, 1).find("(1 more rows differ)"), std::string::npos);
}

// --- the screens

struct Screen {
    const char* name;
    const char* keys;  // as the recorded flows write them
    // Taken in the first pause of pauseMs while the screen shows text; 0:
    // when the program waits for a key after the last one.
    unsigned pauseMs = 0;
    // Has to fit within one screen row, since Shows searches row by row.
    const char* text = "";
};

class GoldenScreenTest : public ::testing::TestWithParam<Screen> {};

// Found by GoogleTest through the namespace of Screen; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

// Runs the program over the Standard drives with all keys queued beforehand, then compares one
// snapshot, taken either inside a pause or once the keys have run out.
TEST_P(GoldenScreenTest, MatchesItsGoldenScreen) {
    const Screen& screen = GetParam();
    GoldenBench bench(Drives::Standard);
    dos::HeadlessPc pc;
    for (const dos::KeyEvent& k : stress::ParseKeys(screen.keys)) pc.Press(k);
    std::optional<ScreenCells> taken;
    // Called while the program runs, so it can catch screens that are gone by the end. The length
    // must match exactly, and once taken is set later pauses are ignored.
    pc.onMoment = [&](const dos::ConsoleMoment& m) {
        if (screen.pauseMs == 0 || taken || m.kind != dos::ConsoleMoment::Kind::Pause || m.value != screen.pauseMs ||
            !Shows(screen.text))
            return;
        taken = testing_support::CurrentCells();
    };
    dos::StartConsole(pc);
    const testing_support::RunResult r = RunWholeProgram();
    // Without a pause the run must have stopped for want of a key; a program that ended instead
    // fails here.
    if (screen.pauseMs == 0) {
        EXPECT_TRUE(r.waitingForKey) << dos::HeadlessPc::Dump();
        taken = testing_support::CurrentCells();
    }
    // Comes before the ASSERT, which returns from the test on failure and would skip it.
    dos::StopConsole();
    ASSERT_TRUE(taken) << "no pause of " << screen.pauseMs << " ms showed " << screen.text;
    // An empty result means a match; otherwise it is the text to report.
    const std::string diff = testing_support::CheckGoldenScreen(GoldenPath("screens", screen.name), *taken);
    if (!diff.empty()) ADD_FAILURE() << diff;
}

// Screens with the same keys can differ by pause: xmcdgmy gives the status report at a 500 ms
// pause and the completion box at a 2000 ms one.
INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreenTest,
                         ::testing::ValuesIn(std::vector<Screen>{
                             {"welcome", ""},
                             {"main_menu", "x"},
                             {"exit_question", "x<Esc>"},
                             {"drive_prompt", "xm"},
                             {"mirror_menu", "xmcd"},
                             {"tag_browser", "xmcdt<Down>t<Down>"},
                             {"target_picker", "xmcdp<Down>t"},
                             {"mirror_menu_tagged", "xmcdtt<Down><Down>t<Esc>pt<Esc>"},
                             {"transfer_question", "xmcdgm"},
                             {"status_report_mid_copy", "xmcdgmy", 500, "Source:C:\\DOCS "},
                             {"halt_question", "xmcdgmy<Esc>"},
                             {"completion_box", "xmcdgmy", 2000, "FILE TRANSFERS COMPLETED"},
                             {"remove_menu", "xrc"},
                             {"remove_first_confirmation", "xrctt<Esc>r"},
                             {"remove_second_confirmation", "xrctt<Esc>ry"},
                             {"notice_wide", "xmcdm", 2000, "YOU MUST GRAB OR TAG DIRECTORIES FIRST"},
                             {"notice_small", "xmq", 2000, "Drive not available!"},
                         }),
                         [](const ::testing::TestParamInfo<Screen>& screen) {
                             // The name is both the test's suffix and the golden file's name, so
                             // it must be unique and keep to letters, digits and underscores;
                             // renaming a screen means renaming its file.
                             return std::string(screen.param.name);
                         });

}  // namespace
}  // namespace golden
