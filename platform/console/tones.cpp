/*
 * Starts a tone, waits out its length through Delay, then stops it.
 */
#include "platform/console/tones.h"

#include "platform/console/console.h"

namespace dos {

void Beep(unsigned hz, unsigned ms) {
    ToneOn(hz);
    Delay(ms);
    ToneOff();
}

}  // namespace dos
