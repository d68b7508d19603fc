// The program's tones through a speaker: each at its pitch and for its
// pause's length, and the pauses as long as without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/console/speaker.h"
#include "platform/disk/dos.h"
#include "platform/disk/host_drive.h"
#include "platform/sound/wav_speaker.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_tones.h"

namespace {

using testing_support::RunProgramPart;

// Only C and D are mounted, so the Z among the keys finds no drive and brings up the notice with
// the first tone.
class TonesTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        dos::ResetDisk();
        dos::MountDrive('C', dos::MakeHostDrive(driveC.Str()));
        dos::MountDrive('D', dos::MakeHostDrive(driveD.Str()));
    }
    void TearDown() override {
        dos::ResetDisk();
        HeadlessTest::TearDown();
    }

    // The sound file goes to a folder of its own, which keeps it off the drives the program works
    // on.
    testing_support::TempDir driveC, driveD, out;
};

// The notice for a drive letter with no drive behind it, and its pause; the
// drives; back to the main menu and the exit question, answered N.
constexpr char kKeys[] = "xmzcd\x1b\x1bn";

// The first run, without a speaker, supplies the reference: its total time and its logged tones.
TEST_F(TonesTest, TheWavFileHasEachToneAndThePausesStayAsTheyWere) {
    pc.Type(kKeys);
    ASSERT_TRUE(RunProgramPart([] { app::RunProgram(); }).waitingForKey);
    const uint64_t alone = pc.NowMs();
    const std::vector<dos::Tone> logged = pc.Tones();
    ASSERT_EQ(logged.size(), 2u) << dos::HeadlessPc::Dump();

    dos::StopConsole();
    dos::HeadlessPc quiet;
    const std::string path = (out / "tones.wav").string();
    {
        dos::WavSpeaker wav(path);
        dos::SpeakerBackend sounding(quiet, wav);
        qv::ResetProgramState();
        dos::StartConsole(sounding);
        // Keys are queued on the PC underneath; the speaker backend passes them through and
        // diverts only the tones, as the empty tone list below confirms.
        quiet.Type(kKeys);
        ASSERT_TRUE(RunProgramPart([] { app::RunProgram(); }).waitingForKey);
        // Stopped here, while the backend and the speaker it plays through still exist; the file
        // is read only after the block.
        dos::StopConsole();
        EXPECT_EQ(wav.Finish(), "");
    }
    dos::StartConsole(pc);
    EXPECT_EQ(quiet.NowMs(), alone) << "the pauses are as long as without a speaker";
    EXPECT_TRUE(quiet.Tones().empty()) << "the tones went to the speaker";

    const auto sound = testing_support::ReadWav(path);
    ASSERT_TRUE(sound);
    // At 48 samples per millisecond, the 40 ms tone alone takes 1920 samples.
    EXPECT_EQ(sound->samples.size(), alone * 48) << "the file runs on the pauses' clock";
    const auto tones = testing_support::TonesIn(*sound);
    ASSERT_EQ(tones.size(), 2u) << testing::PrintToString(tones);
    EXPECT_TRUE(testing_support::Matches(tones[0], 1200, 50)) << testing::PrintToString(tones[0]);
    EXPECT_TRUE(testing_support::Matches(tones[1], 1500, 40)) << testing::PrintToString(tones[1]);
    // Besides pitch and length, each tone must start at the very millisecond logged in the first
    // run, so a shifted pause would show here.
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_TRUE(testing_support::Matches(tones[i], logged[i].hz, static_cast<unsigned>(logged[i].durationMs)));
        EXPECT_DOUBLE_EQ(tones[i].startMs, static_cast<double>(logged[i].startMs));
    }
}

}  // namespace
