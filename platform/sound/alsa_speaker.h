#pragma once
// Tones as square waves on ALSA's default device (which reaches PipeWire or
// PulseAudio where they run), played by a thread of their own: tone on and
// tone off only say when the wave starts and stops, so that no console call
// waits for the sound. Each tone lasts from its tone on to its tone off as
// the program ran, heard a buffer's length later. libasound.so.2 is loaded
// when the speaker is made, so that the program runs without it, and ALSA's
// own messages are silenced: they would tear the screen.
#include <memory>

#include "platform/console/speaker.h"

namespace dos {

class AlsaSpeaker final : public Speaker {
public:
    // Throws std::runtime_error saying why when the library cannot be loaded
    // or the device does not open.
    AlsaSpeaker();
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    void ToneOn(unsigned hz) override;
    void ToneOff() override;
    void Pause(unsigned) override {}
    // Lets the last tone end and closes the device.
    std::string Finish() override;

    struct Player;

private:
    std::unique_ptr<Player> player_;
};

}  // namespace dos
