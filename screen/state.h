#pragma once
// What the screen keeps between calls: the box description callers fill and
// the box drawn last, the keys of the current prompt and the last key read,
// and the stack of message windows with the geometry of the next.
#include <cstdint>
#include <memory>
#include <string>

#include "screen/frames.h"
#include "screen/window_stack.h"

namespace qv {

extern BoxSpec WorkBox;
extern BoxSpec CurrentBox;
extern std::string KeySet;
extern uint8_t KeyChar;  // 0 for an extended key
extern uint8_t KeyScan;  // the extended key's code, or 0
extern uint8_t MsgLeft, MsgTop, MsgHeight, MsgWidth;
extern std::unique_ptr<WindowRecord> WindowStackTop;
extern int16_t StackedWindows;

// The screen's state of a fresh start.
void ResetScreenState();

}  // namespace qv
