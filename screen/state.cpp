/*
 * Defines the screen's shared variables and puts each back to its starting value, forgetting
 * stacked message windows without repainting what they covered.
 */
#include "screen/state.h"

namespace qv {

BoxSpec WorkBox;
BoxSpec CurrentBox;
std::string KeySet;
uint8_t KeyChar = 0;
uint8_t KeyScan = 0;
uint8_t MsgLeft = 0, MsgTop = 0, MsgHeight = 0, MsgWidth = 0;
std::unique_ptr<WindowRecord> WindowStackTop;
int16_t StackedWindows = 0;

void ResetScreenState() {
    WorkBox = {};
    CurrentBox = {};
    KeySet.clear();
    KeyChar = 0;
    KeyScan = 0;
    MsgLeft = MsgTop = MsgHeight = MsgWidth = 0;
    EmptyWindowStack();
}

}  // namespace qv
