#pragma once
// Tones written to a WAV file (16-bit PCM, mono, kSampleRate) on the
// program's own clock: every pause lasts its nominal length there, whatever
// --delay-scale makes of it on the screen, and nothing else takes time.
// Silence where no tone sounds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/console/speaker.h"
#include "platform/sound/square_wave.h"

namespace dos {

class WavSpeaker final : public Speaker {
public:
    // Creates (or empties) the file; throws std::runtime_error saying why
    // when it cannot.
    explicit WavSpeaker(const std::string& path);
    ~WavSpeaker() override;
    WavSpeaker(const WavSpeaker&) = delete;
    WavSpeaker& operator=(const WavSpeaker&) = delete;

    void ToneOn(unsigned hz) override;
    void ToneOff() override;
    void Pause(unsigned ms) override;
    // Completes and closes the file.
    std::string Finish() override;

private:
    void Write(uint64_t samples);
    // The sizes in the header, so that the file is whole after every tone.
    void UpdateHeader();
    void Fail(const char* what);

    std::string path_;
    std::FILE* file_ = nullptr;
    SquareWave wave_;
    uint64_t samples_ = 0;
    std::string error_;
};

}  // namespace dos
