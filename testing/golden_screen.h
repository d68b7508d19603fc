#pragma once
// Whole screens as text: the dump a golden screen file holds, its loader,
// a comparison that names the rows that differ, and the switch that
// rewrites golden files for review.
//
// A dump is 75 lines, each ended by a line feed:
//   lines  1-25: the characters of rows 1-25, 80 code page 437 glyphs each,
//                in UTF-8 (the byte 0 shows as a blank, as on the screen);
//   lines 26-50: the foreground of every cell, one hex digit (0-f) a cell;
//   lines 51-75: the background and blink of every cell, one hex digit a
//                cell: the attribute's high nibble (8 and up blink).
// A cell's attribute is its background digit * 16 + its foreground digit.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen_model.h"

namespace testing_support {

// The cells of one screen, row by row from the top left.
struct ScreenCells {
    std::array<dos::Cell, dos::kColumns * dos::kRows> cells{};
    const dos::Cell& At(int column, int row) const { return cells[(row - 1) * dos::kColumns + (column - 1)]; }
    dos::Cell& At(int column, int row) { return cells[(row - 1) * dos::kColumns + (column - 1)]; }
    bool operator==(const ScreenCells&) const = default;
};

ScreenCells CellsOf(const dos::ScreenModel& screen);
// The screen the console shows now.
ScreenCells CurrentCells();

// One row of a dump, without its line feed: the glyphs, the foreground
// digits, the background digits.
std::string GlyphRow(const ScreenCells& screen, int row);
std::string ForegroundRow(const ScreenCells& screen, int row);
std::string BackgroundRow(const ScreenCells& screen, int row);

// The 75 lines described above.
std::string DumpScreen(const ScreenCells& screen);
// Reads a dump; nothing, with the reason in *error, when the text is not one.
std::optional<ScreenCells> LoadScreen(std::string_view dump, std::string* error = nullptr);

// Empty when the two show the same; otherwise the first rows that differ
// (up to maxRows), each with the expected and actual glyphs, foreground
// and background, and a line of carets under the columns that differ.
std::string ScreenDifference(const ScreenCells& expected, const ScreenCells& actual, int maxRows = 3);

// --- golden files

// QUORVANE_UPDATE_GOLDEN=1: golden files are written from what the tests
// see instead of being compared.
bool UpdatingGolden();

// The file's whole text, or nothing when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);
// Writes the file (and its directory); false when that fails.
bool WriteTextFile(const std::string& path, const std::string& text);

// A screen against its golden file (or the file written when updating).
// Empty when they agree; otherwise what differs, as ScreenDifference says.
std::string CheckGoldenScreen(const std::string& path, const ScreenCells& actual);

// Text against its golden file, line by line (or the file written when
// updating). Empty when they agree; otherwise the first line that differs
// with the nearest line above it that starts with heading (a section's
// title), and a few lines of each side from there.
std::string CheckGoldenText(const std::string& path, const std::string& actual, std::string_view heading = "");

// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace testing_support
