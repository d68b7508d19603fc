#include "app/program.h"

#include "platform/console.h"

namespace app {

void RunProgram() {
    dos::SetBackground(1);
    dos::SetTextColor(15);
    dos::ClearWindow();
    dos::MoveCursor(30, 12);
    dos::Write("Quorvane " QUORVANE_VERSION);
    dos::MoveCursor(26, 14);
    dos::Write("Press any key to end.");
    dos::ReadKey();
    dos::EndProgram(0);
}

}  // namespace app
