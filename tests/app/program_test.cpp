/*
 * Runs the program on a headless PC, with two temporary directories as drives C and D, and checks
 * the screen, the tones, the current drive and the exit code that a row of keys leads to. A test
 * queues its keys first and then calls Run, which comes back when the program wants a key that is
 * not there or when it ends. The screen is read through static calls of HeadlessPc, so what they
 * show belongs to the console started last. The tests of the screen modes and of the speaker
 * therefore start and stop consoles of their own, and each console is stopped before its PC goes
 * out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "app/state.h"
#include "platform/console/speaker.h"
#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "platform/sound/wav_speaker.h"
#include "tests/support/pc_fixture.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_tones.h"

namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;
using testing_support::RunResult;

class ProgramTest : public testing_support::HeadlessTest {
protected:
    // The base class goes first. The disk is reset before mounting so that drives left by an
    // earlier test cannot show through; the two directories exist by now, since members are built
    // before SetUp runs.
    void SetUp() override {
        HeadlessTest::SetUp();
        dos::ResetDisk();
        dos::MountDrive('C', dos::MakeHostDrive(driveC.Str()));
        dos::MountDrive('D', dos::MakeHostDrive(driveD.Str()));
    }
    // The reverse of SetUp: the drives are let go while driveC and driveD still exist, as their
    // directories go with the fixture object after this.
    void TearDown() override {
        dos::ResetDisk();
        HeadlessTest::TearDown();
    }
    // Tests look at waitingForKey when the program should still be running, and at exitCode, which
    // is empty unless it ended, when it should be over.
    RunResult Run() {
        return RunProgramPart([] { app::RunProgram(); });
    }
    // True when all 80 x 25 = 2000 cells hold a space in 0x07, light grey on black. The attribute
    // counts too: a blank left in the menu's colours makes this false.
    static bool AllBlank() {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                if (HeadlessPc::CharAt(x, y) != ' ' || HeadlessPc::AttrAt(x, y) != 0x07) return false;
        return true;
    }

    testing_support::TempDir driveC, driveD;
};

TEST_F(ProgramTest, TitleScreenWithItsInformationBoxWaitsForAKey) {
    const RunResult r = Run();
    ASSERT_TRUE(r.waitingForKey);
    EXPECT_FALSE(dos::Screen().CursorVisible());
    // An attribute holds the background in its high digit and the text colour in its low one: 0x3F
    // is white (15) on cyan (3). Both ends of row 1 are looked at to show that the bar spans the
    // screen.
    EXPECT_EQ(HeadlessPc::AttrAt(1, 1), 0x3F);
    EXPECT_EQ(HeadlessPc::AttrAt(80, 1), 0x3F);
    EXPECT_NE(HeadlessPc::Row(1).find("Quorvane " QUORVANE_VERSION), std::string::npos);
    EXPECT_EQ(HeadlessPc::Span(1, 25, 28), " STATUS Product Information.");
    // Column 2 is the S of STATUS, in yellow, and column 9 the P of Product, in white.
    EXPECT_EQ(HeadlessPc::AttrAt(2, 25), 0x3E);
    EXPECT_EQ(HeadlessPc::AttrAt(9, 25), 0x3F);
    EXPECT_EQ(HeadlessPc::BackgroundAt(2, 3), 1) << "blue base screen";
    const std::string question = "     Questions, Comments, Udates call or write";
    // The span is one column longer than the text and must end in a blank, so a longer line that
    // merely starts with this text fails.
    EXPECT_EQ(HeadlessPc::Span(14, 7, static_cast<int>(question.size()) + 1), question + " ");
    EXPECT_EQ(HeadlessPc::Span(14, 17, 38), "             Press Any Key to Continue");
    // An installed copy has no sources beside it, only its manual page.
    for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
             {9, "       Documentation: man quorvane"}, {10, "       The launcher's options: quorvane --help"}})
        EXPECT_EQ(HeadlessPc::Span(14, row, static_cast<int>(text.size()) + 1), text + " ") << "row " << row;
    // Thirteen blanks from column 14 put the P of Press in column 27, so column 30 lies within the
    // word. 0xDE is 0x80 for blinking, 0x50 for magenta and 0x0E for yellow.
    EXPECT_EQ(HeadlessPc::AttrAt(30, 17), 0xDE) << "blinking yellow on magenta";
    EXPECT_EQ(HeadlessPc::BackgroundAt(14, 5), 5);
    EXPECT_EQ(HeadlessPc::BackgroundAt(64, 18), 5);
    // The box covers columns 14 to 64 of rows 5 to 18; 13 and 65 are the columns just outside it
    // and must keep the blue of the base screen.
    for (int y = 5; y <= 18; ++y) {
        EXPECT_EQ(HeadlessPc::BackgroundAt(13, y), 1) << "row " << y;
        EXPECT_EQ(HeadlessPc::BackgroundAt(65, y), 1) << "no line of the box runs past its edge, row " << y;
    }
}

TEST_F(ProgramTest, MainMenuAfterAnyKey) {
    pc.Type("x");
    ASSERT_TRUE(Run().waitingForKey);
    EXPECT_EQ(HeadlessPc::BackgroundAt(30, 10), 1) << "the information box is gone";
    // 201 and 188 are the double-line upper left and lower right corners in code page 437. Between
    // them the interior is columns 58 to 77, the 20 columns of the title line.
    EXPECT_EQ(HeadlessPc::CharAt(57, 6), 201);
    EXPECT_EQ(HeadlessPc::CharAt(78, 14), 188);
    EXPECT_EQ(HeadlessPc::Span(58, 7, 20), "   * MAIN MENU *    ");
    struct Option {
        int row;
        std::string key, rest;
    };
    for (const Option& o :
         std::vector<Option>{{8, " M", "irror DIRS Menu"}, {10, " R", "emove DIRS Menu"}, {12, " ESC", " to EXIT!"}}) {
        EXPECT_EQ(HeadlessPc::Span(58, o.row, static_cast<int>(o.key.size() + o.rest.size())), o.key + o.rest);
        EXPECT_EQ(HeadlessPc::AttrAt(59, o.row), 0x7E) << "key part yellow on grey";
        // The first column after the key part, where the colour must change: 60 for " M", 62 for "
        // ESC".
        EXPECT_EQ(HeadlessPc::AttrAt(58 + static_cast<int>(o.key.size()), o.row), 0x74) << "rest red on grey";
        EXPECT_EQ(HeadlessPc::BackgroundAt(77, o.row), 7) << "grey across the whole interior";
        EXPECT_EQ(HeadlessPc::BackgroundAt(70, o.row + 1), 3) << "the row below stays cyan";
    }
    EXPECT_EQ(HeadlessPc::Span(9, 25, 21), "Select a menu option.");
}

TEST_F(ProgramTest, ExitQuestionYesResetsTheScreenAndSelectsTheStartDriveAgain) {
    for (char yes : {'Y', 'y'}) {
        dos::ChangeDirectory("C:");
        // The x leaves the title screen, Esc at the main menu brings up the exit question, and the
        // last key answers it.
        pc.Type("x").Key(27).Key(static_cast<uint8_t>(yes));
        pc.onEvent = [](HeadlessPc& p) {
            // With one key left, the answer, the program is already running, so the change to D:
            // comes after it noted its start drive. Ending on C: then shows that it went back, not
            // that it had stayed there.
            if (p.KeysLeft() == 1) dos::ChangeDirectory("D:\\");
        };
        const RunResult r = Run();
        ASSERT_TRUE(r.exitCode.has_value());
        EXPECT_EQ(*r.exitCode, 0);
        EXPECT_TRUE(AllBlank()) << HeadlessPc::Dump();
        EXPECT_EQ(dos::CurrentDirectory(0).substr(0, 2), "C:");
        EXPECT_EQ(pc.Tones().back().hz, 1500u);
        EXPECT_EQ(pc.Tones().back().durationMs, 40u);
        pc.onEvent = nullptr;
    }
}

TEST_F(ProgramTest, ExitQuestionOtherKeysReturnToTheMenu) {
    struct Case {
        const char* what;
        dos::KeyEvent key;
    };
    for (const Case& c : std::vector<Case>{{"N", dos::KeyEvent::Plain('N')},
                                           {"Esc", dos::KeyEvent::Plain(27)},
                                           {"an arrow", dos::KeyEvent::Extended(dos::scan::Left)}}) {
        pc.Type("x").Key(27).Press(c.key);
        ASSERT_TRUE(Run().waitingForKey) << c.what;
        // Blue in all these cells, where the exit box was, shows that it was taken away whole.
        for (int y = 17; y <= 24; ++y)
            for (int x = 57; x <= 77; ++x)
                ASSERT_EQ(HeadlessPc::BackgroundAt(x, y), 1) << c.what << " " << x << "," << y;
        EXPECT_EQ(HeadlessPc::CharAt(57, 6), 201) << "the menu box stays";
        EXPECT_EQ(HeadlessPc::Span(58, 7, 16), "   * MAIN MENU *");
        EXPECT_EQ(HeadlessPc::Span(9, 25, 21), "Select a menu option.");
    }
}

// 217 at the exit question ends the program with code 0 as Y does, but skips both the blanking of
// the screen and the return to the start drive.
TEST_F(ProgramTest, Character217EndsWithoutTheScreenReset) {
    dos::ChangeDirectory("C:");
    pc.Type("x").Key(27).Key(217);
    pc.onEvent = [](HeadlessPc& p) {
        if (p.KeysLeft() == 1) dos::ChangeDirectory("D:\\");
    };
    const RunResult r = Run();
    ASSERT_TRUE(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 0);
    // The start drive was noted as usual; it is just not selected again.
    EXPECT_EQ(qv::StartDir, "C:\\");
    EXPECT_EQ(HeadlessPc::Span(58, 7, 16), "   * MAIN MENU *") << "the screen stays as it was";
    EXPECT_EQ(HeadlessPc::BackgroundAt(60, 19), 1) << "the exit box was cleared away before the end";
    EXPECT_EQ(dos::CurrentDirectory(0).substr(0, 2), "D:") << "the drive is left as it is";
}

TEST_F(ProgramTest, CtrlBreakAtTheMainMenuEndsWith255) {
    pc.Type("x").CtrlBreak();
    const RunResult r = Run();
    ASSERT_TRUE(r.exitCode.has_value());
    EXPECT_EQ(*r.exitCode, 255);
}

// An extended key reads as two characters, a zero and then its scan code. The title screen is
// content with the first, so the second is still there for the main menu and opens the mirror
// menu.
TEST_F(ProgramTest, AnExtendedKeyAtTheTitleScreenLeavesItsCodeForTheMenu) {
    pc.Extended(dos::scan::Right);  // code 77 reads as "M"
    ASSERT_TRUE(Run().waitingForKey);
    EXPECT_EQ(HeadlessPc::Span(9, 25, 20), "Select Source Drive.") << HeadlessPc::Dump();
}

// No fixture here, because the console has to begin in the mode under test. The program's state is
// global and is reset by hand before each start.
TEST(ProgramModeTest, StartingInAnotherModeSwitchesTo80x25WithTheCursorVisible) {
    struct Case {
        int mode, rows;
    };
    for (Case c : std::vector<Case>{{1, 25}, {3, 50}}) {
        qv::ResetProgramState();
        HeadlessPc pc({c.mode, c.rows, 0x07});
        dos::StartConsole(pc);
        ASSERT_TRUE(RunProgramPart([] { app::RunProgram(); }).waitingForKey);
        EXPECT_EQ(dos::CurrentTextMode(), 3);
        EXPECT_TRUE(dos::Screen().CursorVisible()) << c.mode << "x" << c.rows;
        EXPECT_EQ(HeadlessPc::AttrAt(1, 1), 0x3F);
        dos::StopConsole();
    }
    qv::ResetProgramState();
    HeadlessPc pc;
    dos::StartConsole(pc);
    ASSERT_TRUE(RunProgramPart([] { app::RunProgram(); }).waitingForKey);
    EXPECT_FALSE(dos::Screen().CursorVisible()) << "in mode 3 the cursor stays hidden";
    dos::StopConsole();
}

// The notice for a drive letter with no drive behind it, and its pause; the
// drives; back to the main menu and the exit question, answered N.
constexpr char kToneKeys[] = "xmzcd\x1b\x1bn";

TEST_F(ProgramTest, ThroughASpeakerEachToneIsInTheWavFileAndThePausesStayAsTheyWere) {
    pc.Type(kToneKeys);
    ASSERT_TRUE(Run().waitingForKey);
    // The clock and the tones of a run without a speaker are the measure for the second run.
    const uint64_t alone = pc.NowMs();
    const std::vector<dos::Tone> logged = pc.Tones();
    ASSERT_EQ(logged.size(), 2u) << dos::HeadlessPc::Dump();

    // The second run needs a console of its own, so the fixture's is stopped here and started
    // again below, before TearDown.
    dos::StopConsole();
    dos::HeadlessPc quiet;
    const testing_support::TempDir out;
    const std::string path = (out / "tones.wav").string();
    {
        dos::WavSpeaker wav(path);
        // Passes the console on to quiet but sends the tones to wav, which is why quiet must log
        // none.
        dos::SpeakerBackend sounding(quiet, wav);
        qv::ResetProgramState();
        dos::StartConsole(sounding);
        quiet.Type(kToneKeys);
        ASSERT_TRUE(Run().waitingForKey);
        dos::StopConsole();
        // Finish returns the error text, empty when the file was written; it is called once the
        // console no longer uses the speaker.
        EXPECT_EQ(wav.Finish(), "");
    }
    dos::StartConsole(pc);
    EXPECT_EQ(quiet.NowMs(), alone) << "the pauses are as long as without a speaker";
    EXPECT_TRUE(quiet.Tones().empty()) << "the tones went to the speaker";

    const auto sound = testing_support::ReadWav(path);
    ASSERT_TRUE(sound);
    // 48 samples for each millisecond, that is 48 kHz: a run of 1000 ms would give 48000 samples.
    // Pauses have to be written as silence for this to hold.
    EXPECT_EQ(sound->samples.size(), alone * 48) << "the file runs on the pauses' clock";
    const auto tones = testing_support::TonesIn(*sound);
    ASSERT_EQ(tones.size(), 2u) << testing::PrintToString(tones);
    EXPECT_TRUE(testing_support::Matches(tones[0], 1200, 50)) << testing::PrintToString(tones[0]);
    EXPECT_TRUE(testing_support::Matches(tones[1], 1500, 40)) << testing::PrintToString(tones[1]);
    // Both lists were asserted to hold two tones, so one index serves for both.
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_TRUE(testing_support::Matches(tones[i], logged[i].hz, static_cast<unsigned>(logged[i].durationMs)));
        EXPECT_DOUBLE_EQ(tones[i].startMs, static_cast<double>(logged[i].startMs));
    }
}

}  // namespace
