#pragma once
// Tones of the speaker for a set time.

namespace dos {

// A tone of hz for ms milliseconds.
void Beep(unsigned hz, unsigned ms);

}  // namespace dos
