#pragma once
// Filled boxes with double-line frames, the status line, centred text, the
// one-key prompt and the fixed menu boxes of the menu column.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The right side of the frame stands in column X2 + 1.
struct BoxSpec {
    uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    uint8_t Background = 0, FrameColor = 0, TextColor = 0;
    bool operator==(const BoxSpec&) const = default;
};

void DrawBox(BoxSpec box);
// A tone of hz for ms milliseconds.
void Beep(unsigned hz, unsigned ms);
// Upper case of the letters a-z; every other character as it is.
inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
void ShowStatus(std::string_view text);
void PromptMenuOption();
// Centred on row 1 of the window, every byte a glyph: texts may be names.
void WriteCentered(std::string_view text);
void SkipLines(uint8_t count);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void ReadKeyFrom(std::string_view keys, char& key, char& scan);

void MainMenuBox(BoxSpec& box);
void MirrorMenuBox(BoxSpec& box);
void RemoveMenuBox(BoxSpec& box);
void DriveMenuBox(BoxSpec& box);

// Menu layout inside a menu box: the title on row 1, then options of a key
// part (yellow) and the rest (red) on grey rows 2, 4, 6 ...
void WriteMenuTitle(std::string_view title);
void WriteMenuOptions(std::initializer_list<std::pair<std::string_view, std::string_view>> options);

}  // namespace qv
