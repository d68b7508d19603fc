#include "platform/sound/wav_speaker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/wav_tones.h"

namespace {

using testing_support::HeardTone;
using testing_support::ReadWav;
using testing_support::TonesIn;

// Every tone at its pitch, from the pause it starts in to the pause it ends
// in, to the sample; silence between; the file whole after every tone.
TEST(WavSpeaker, TonesOnTheClockOfThePauses) {
    testing_support::TempDir dir;
    const std::string path = (dir / "tones.wav").string();
    dos::WavSpeaker wav(path);
    wav.Pause(100);
    wav.ToneOn(1500);
    wav.Pause(40);
    wav.ToneOff();
    const auto afterOne = ReadWav(path);
    ASSERT_TRUE(afterOne) << "whole after the first tone";
    EXPECT_EQ(afterOne->samples.size(), 140u * 48);
    wav.Pause(50);
    wav.ToneOn(3000);
    wav.Pause(200);
    wav.Pause(50);
    wav.ToneOn(1200);  // a tone on replaces the one sounding...
    wav.ToneOff();     // ...and one that never had a pause has no length
    wav.ToneOff();
    wav.Pause(30);
    wav.ToneOn(440);
    wav.Pause(1000);
    EXPECT_EQ(wav.Finish(), "");

    const auto sound = ReadWav(path);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->rate, 48000u);
    EXPECT_EQ(sound->samples.size(), 1470u * 48);
    const std::vector<HeardTone> tones = TonesIn(*sound);
    ASSERT_EQ(tones.size(), 3u) << testing::PrintToString(tones);
    const struct { unsigned hz, ms, startMs; } wanted[] = {{1500, 40, 100}, {3000, 250, 190}, {440, 1000, 470}};
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_TRUE(testing_support::Matches(tones[i], wanted[i].hz, wanted[i].ms))
            << testing::PrintToString(tones[i]);
        EXPECT_DOUBLE_EQ(tones[i].ms, wanted[i].ms);
        EXPECT_DOUBLE_EQ(tones[i].startMs, wanted[i].startMs);
    }
}

TEST(WavSpeaker, AFileThatCannotBeMadeSaysWhy) {
    testing_support::TempDir dir;
    const std::string path = (dir / "missing" / "tones.wav").string();
    try {
        dos::WavSpeaker wav(path);
        FAIL() << "made " << path;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "the WAV file " + path + ": No such file or directory");
    }
}

}  // namespace
