// Tones of the built program: --sound wav:FILE records them at their
// lengths with no pauses at all; --sound tone plays them on ALSA's default
// device (here pointed at a file by the user's ALSA configuration), silences
// ALSA's messages, and rings the bell after one line when there is no
// device. The program does not need libasound to start.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_tones.h"

namespace {

using e2e::TmuxSession;
using namespace std::chrono_literals;
using testing_support::HeardTone;
using testing_support::Matches;
using testing_support::TempDir;

std::string Tones(const std::vector<HeardTone>& tones) { return testing::PrintToString(tones); }

bool AlsaAvailable() {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

#define REQUIRE_ALSA() \
    if (!AlsaAvailable()) GTEST_SKIP() << "libasound.so.2 is not installed"

// A home whose ALSA configuration makes the default device what is given;
// the environment that has the program use it.
std::vector<std::string> AlsaHome(const TempDir& home, const std::string& defaultDevice) {
    std::ofstream(home / ".asoundrc") << "pcm.!default {\n" << defaultDevice << "\n}\n";
    return {"HOME=" + home.Str(), "XDG_CONFIG_HOME=" + home.Str() + "/.config"};
}

// Every tone at once: the notice of a drive letter without a drive, the exit
// question, and the halt question of a copy, with --delay-scale 0.
TEST(SoundE2E, AWavFileHasEveryToneAtItsLengthWithNoPauses) {
    REQUIRE_TMUX();
    TempDir src, dst, out;
    // One file: the Esc typed with the Y reaches the halt question after it,
    // however fast it is copied (read after the file, or when the copies
    // end), and the directory's end sounds no tone for a single file.
    src.WriteFile("A/F.DAT", std::string(3000, 'x'));
    dst.MakeDirs("A");
    const std::string wav = (out / "tones.wav").string();
    // The Esc typed with the Y is a key at once.
    TmuxSession s({"--delay-scale", "0", "--sound", "wav:" + wav, "--drive", "C=" + src.Str(), "--drive",
                   "D=" + dst.Str()},
                  {}, {"ESCDELAY=0"});
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x", "m"});
    ASSERT_TRUE(s.WaitForText("Select Source Drive")) << s.Capture();
    s.SendKeys({"z"});
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForText("Select Target Drive")) << s.Capture();
    s.SendKeys({"d"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("EXIT (Y)/(N)")) << s.Capture();
    s.SendKeys({"n", "m"});
    ASSERT_TRUE(s.WaitForText("Mirror Tagged Dirs")) << s.Capture();
    s.SendKeys({"t", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 1 Dirs Marked *")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
    s.SendKeys({"y", "Escape"});
    ASSERT_TRUE(s.WaitForText("Do you want to HALT file Transfers?", 10s)) << s.Capture();
    s.SendKeys({"y"});
    ASSERT_EQ(s.WaitForExit(10s), 0) << s.Capture() << s.ErrorOutput();
    EXPECT_EQ(s.ErrorOutput(), "");

    const auto sound = testing_support::ReadWav(wav);
    ASSERT_TRUE(sound) << wav;
    const std::vector<HeardTone> tones = testing_support::TonesIn(*sound);
    ASSERT_EQ(tones.size(), 4u) << Tones(tones);
    EXPECT_TRUE(Matches(tones[0], 1200, 50)) << "the notice: " << Tones(tones);
    EXPECT_TRUE(Matches(tones[1], 1500, 40)) << "the exit question: " << Tones(tones);
    EXPECT_TRUE(Matches(tones[2], 3000, 250)) << "the halt question: " << Tones(tones);
    EXPECT_TRUE(Matches(tones[3], 1500, 250)) << "the halt question: " << Tones(tones);
    EXPECT_NEAR(tones[1].startMs - (tones[0].startMs + tones[0].ms), 2000, 1) << "the notice's pause, in silence";
    EXPECT_NEAR(tones[3].startMs - (tones[2].startMs + tones[2].ms), 50, 1) << "the pause between the two";
}

// The exit question's tone through ALSA's default device, here a file: its
// pitch as it was asked for, its length what the program gave it (a pause of
// 40 ms, and what drawing the screen took), nothing on standard error.
TEST(SoundE2E, ToneOnTheSoundDevice) {
    REQUIRE_TMUX();
    REQUIRE_ALSA();
    TempDir home, drive;
    const std::string played = (home / "played.wav").string();
    TmuxSession s({"--sound", "tone", "--drive", "C=" + drive.Str()}, {},
                  AlsaHome(home,
                           "    type file\n    slave.pcm \"null\"\n    file \"" + played + "\"\n    format \"wav\""));
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    s.SendKeys({"x"});
    ASSERT_NO_FATAL_FAILURE(e2e::LeaveThroughTheExitQuestion(s));
    EXPECT_EQ(s.ErrorOutput(), "");
    EXPECT_EQ(s.TerminalOutput().find('\a'), std::string::npos) << "no bell as well";

    const auto sound = testing_support::ReadWav(played);
    ASSERT_TRUE(sound) << played;
    const std::vector<HeardTone> tones = testing_support::TonesIn(*sound);
    ASSERT_EQ(tones.size(), 1u) << Tones(tones);
    EXPECT_TRUE(Matches(tones[0], 1500, 40, 1.0)) << Tones(tones);
    EXPECT_GE(tones[0].ms, 39.9) << "never shorter than its pause: " << Tones(tones);
}

// No device behind ALSA's default: one line says so before the screen is
// taken, ALSA's own messages do not reach the terminal, and the bell rings.
TEST(SoundE2E, NoSoundDeviceIsOneLineAndThenTheBell) {
    REQUIRE_TMUX();
    REQUIRE_ALSA();
    TempDir home, drive;
    TmuxSession s({"--sound", "tone", "--delay-scale", "0", "--drive", "C=" + drive.Str()}, {},
                  AlsaHome(home, "    type plug\n    slave.pcm \"quorvane_no_such_device\""));
    ASSERT_TRUE(s.WaitForText("Press Any Key to Continue")) << s.Capture();
    EXPECT_EQ(s.ErrorOutput(),
              "quorvane: --sound tone: ALSA's default device does not open (No such file or directory); "
              "tones ring the terminal bell instead\n");
    EXPECT_EQ(s.TerminalOutput().find('\a'), std::string::npos);
    s.SendKeys({"x"});
    ASSERT_NO_FATAL_FAILURE(e2e::LeaveThroughTheExitQuestion(s));
    EXPECT_NE(s.TerminalOutput().find('\a'), std::string::npos) << "the exit question rang the bell";
}

// What a shell command prints, standard error included, and its exit code.
std::pair<std::string, int> RunCommand(const std::string& command) {
    std::FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    std::string output;
    std::array<char, 4096> buffer{};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The file is made before the screen is taken: one that cannot be made ends
// the program there, without a terminal.
TEST(SoundE2E, AWavFileThatCannotBeMadeEndsTheProgramAtOnce) {
    TempDir dir;
    const std::string path = (dir / "missing" / "t.wav").string();
    const auto [output, code] = RunCommand("'" + std::string(QUORVANE_BINARY) + "' --sound wav:'" + path + "'");
    EXPECT_EQ(output, "quorvane: the WAV file " + path + ": No such file or directory\n");
    EXPECT_EQ(code, 1);
}

TEST(SoundE2E, TheProgramIsNotLinkedWithLibasound) {
    const auto [dynamic, code] = RunCommand("readelf -d '" + std::string(QUORVANE_BINARY) + "'");
    if (code != 0) GTEST_SKIP() << "readelf cannot be run: " << dynamic;
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libasound"), std::string::npos) << dynamic;
}

}  // namespace
