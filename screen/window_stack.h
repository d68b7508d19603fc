#pragma once
// The stack of titled message windows: each gives back, when closed, the
// cells it covered and the window, cursor and colours of before.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen_model.h"

namespace qv {

struct WindowState {
    uint8_t Left = 1, Top = 1, Right = 80, Bottom = 25;
    uint8_t CursorX = 1, CursorY = 1;
    uint8_t Attribute = 0x07;
    bool operator==(const WindowState&) const = default;
};

struct WindowRecord {
    std::unique_ptr<WindowRecord> Next;
    WindowState SavedState;
    std::string Title;
    uint8_t TitleAttr = 0;
    uint8_t FrameAttr = 0;
    std::vector<dos::Cell> SavedCells;
};

struct FrameSet {
    uint8_t chars[8];
};
inline constexpr FrameSet SingleLineFrame{{0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}};
inline constexpr FrameSet DoubleLineFrame{{0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}};

void PushWindow(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, std::string_view title, uint8_t titleAttr,
                uint8_t frameAttr);
void PopWindow();
// Forgets every window on the stack without giving back what it covered:
// the screen under them is being painted afresh.
void EmptyWindowStack();
void SetTopWindowActive(bool active);
// The message window of the geometry the preset set, with this title (none
// when empty).
void OpenMessageWindow(std::string_view title);
void OpenWideMessage(std::string_view title);
void OpenTallMessage(std::string_view title);
void OpenSmallMessage(std::string_view title);
void OpenMediumMessage(std::string_view title);
// How a notice's pause passes: as every pause, or, for a result the user
// must be able to read, as a pause for reading (dos::PauseForReading).
enum class NoticePause { Paced, ForReading };
// A message: the preset opened with the title, the text centred, a tone
// after it (none for hz 0), a pause, and the window closed again.
void ShowNotice(void (*open)(std::string_view), std::string_view title, std::string_view text, unsigned hz,
                unsigned toneMs, unsigned pauseMs, NoticePause pause = NoticePause::Paced);

// Screen-cell operations on the active window.
WindowState CaptureWindowState();
void ApplyWindowState(const WindowState& state);
std::vector<dos::Cell> SaveWindowCells();
void RestoreWindowCells(const std::vector<dos::Cell>& cells);
size_t WindowCellBytes();
void PutCharRun(int column, int row, int count, uint8_t ch, uint8_t attr);
void PutText(int column, int row, std::string_view text, uint8_t attr);
void FrameActiveWindow(std::string_view title, const FrameSet& frame, uint8_t titleAttr, uint8_t frameAttr);
void IncludeFrame();

}  // namespace qv
