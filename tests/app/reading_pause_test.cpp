// Pauses for reading: the results of a run stay on the screen until a key
// when pauses are shortened, and last their length otherwise.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "app/program.h"
#include "lists/dir_list.h"
#include "platform/console/console.h"
#include "testing/headless.h"
#include "tests/support/mounted_drives.h"
#include "tests/support/run.h"

namespace {

using dos::HeadlessPc;
using testing_support::RunProgramPart;
using testing_support::RunResult;

// A fresh console on a headless PC with the scale.
class Console {
public:
    // pc is built before the body runs, so the console starts on a finished PC; the destructor
    // stops it before pc is destroyed.
    explicit Console(double scale) : pc({.delayScale = scale}) { dos::StartConsole(pc); }
    ~Console() { dos::StopConsole(); }
    // A copy would stop the console a second time, and the running console refers to this very pc.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    HeadlessPc pc;
};

// BeginReading marks the moment the result is there. With a scale below 1, PauseForReading drops
// what was typed before and takes one key typed after; from 1 up it lets the time pass and leaves
// the keys alone.
TEST(PauseForReading, WaitsForAKeyTypedAfterTheResultOnlyWhenPausesAreShortened) {
    struct Case {
        const char* name;
        double scale;
        // TypeAhead puts keys there before the pause begins, Type has them come when the program
        // waits for one. The difference decides whether a key is dropped or ends the wait.
        std::function<void(HeadlessPc&)> script;
        bool breakCheck = true;
        // Set when the pause ends the program: 255 for Ctrl-Break, 128 plus the signal's number
        // for a request to end, so 143 for SIGTERM.
        std::optional<int> exitCode = {};
        // The 2000 ms asked for times the scale, so 4000 at scale 2. At 0.5 it is 0 and not 1000,
        // because the wait for a key takes the place of the shortened pause.
        uint64_t clockMs = 0;
        std::string keysAfter = {};  // what ReadKey gets afterwards, the script's last keys
    };
    const Case cases[] = {
        {"scale 1: a pause", 1, [](HeadlessPc& pc) { pc.TypeAhead("a").Type("k"); }, true, {}, 2000, "ak"},
        {"scale 2: a longer pause", 2, [](HeadlessPc& pc) { pc.Type("k"); }, true, {}, 4000, "k"},
        {"scale 0: keys typed before the result dropped, the next taken",
         0,
         [](HeadlessPc& pc) { pc.TypeAhead("ab").Type("kn"); },
         true,
         {},
         0,
         "n"},
        {"scale 0.5 waits too", 0.5, [](HeadlessPc& pc) { pc.Type("kn"); }, true, {}, 0, "n"},
        {"an extended key is taken whole", 0, [](HeadlessPc& pc) { pc.Extended(0x3B).Type("n"); }, true, {}, 0, "n"},
        {"Ctrl-Break ends the program", 0, [](HeadlessPc& pc) { pc.TypeAhead("a").CtrlBreak().Type("k"); }, true, 255},
        {"Ctrl-Break typed ahead ends it too", 0, [](HeadlessPc& pc) { pc.TypeAhead(dos::KeyEvent::Break()); }, true,
         255},
        {"Ctrl-Break with the check off is dropped",
         0,
         [](HeadlessPc& pc) { pc.TypeAhead("a").CtrlBreak().Type("kn"); },
         false,
         {},
         0,
         "n"},
        {"a request to end ends it", 0, [](HeadlessPc& pc) { pc.RequestEnd(SIGTERM); }, true, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new console for each case starts the clock at 0 and leaves no keys over from the case
        // before.
        Console console(c.scale);
        c.script(console.pc);
        dos::SetBreakCheck(c.breakCheck);
        std::string after;
        // The loop after the pause collects what the pause left in the queue: "kn" at scale 0
        // gives "n", as the k was used up.
        const RunResult r = RunProgramPart([&] {
            dos::BeginReading();
            dos::PauseForReading(2000);
            while (console.pc.KeysLeft() > 0) after += static_cast<char>(dos::ReadKey());
        });
        EXPECT_FALSE(r.waitingForKey);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // The program ended inside the pause, so the loop never ran and there is no clock or key
        // to compare.
        if (c.exitCode) continue;
        EXPECT_EQ(console.pc.NowMs(), c.clockMs);
        EXPECT_EQ(after, c.keysAfter);
    }
    // The a was typed before the result and is dropped; with nothing after it the pause is still
    // waiting when the keys run out.
    Console console(0);
    console.pc.TypeAhead("a");
    EXPECT_TRUE(RunProgramPart([] {
                    dos::BeginReading();
                    dos::PauseForReading(2000);
                }).waitingForKey)
        << "no key typed after it, no end";
}

// Looks at one row at a time, so a text that runs over two rows is not found.
bool Shows(const std::string& text) {
    for (int row = 1; row <= dos::kRows; ++row)
        if (HeadlessPc::Row(row).find(text) != std::string::npos) return true;
    return false;
}

// At scale 0 each result stays on the screen until a key pressed after it
// showed (while its tones sound, say), and then the program goes on.
TEST(PauseForReading, TheResultsOfAScanAndAMirrorWaitForAKeyAtScale0) {
    struct Case {
        const char* name;
        std::string keys;        // up to the result
        std::string text, next;  // the result; what the program shows next
        // The first case sets 2 against three source directories, so the scan fills the list and
        // has to say so.
        int maxDirs = qv::kDefaultMaxDirs;
    };
    const Case cases[] = {
        {"the full list", "xmc", "LIST FULL", "Select Target Drive", 2},
        {"the completion box", "xmcdgmy", "FILE TRANSFERS COMPLETED", "Mirror Tagged Dirs"},
    };
    for (const Case& c : cases) {
        for (const bool keyAfter : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keyAfter ? ", a key after it" : ", only a key typed ahead"));
            testing_support::MountedDrives drives;
            const testing_support::TempDir& source = drives.Mount('C');
            for (const char* dir : {"A", "B", "C"}) source.WriteFile(std::string(dir) + "/F.TXT", dir);
            drives.Mount('D');
            Console console(0);
            console.pc.Type(c.keys);
            bool typed = false, shownAtKey = false;
            // The hook types its keys at set moments of the run: q as the script runs out, before
            // the result is there, and k at the first tone that sounds with the result on the
            // screen.
            console.pc.onMoment = [&](const dos::ConsoleMoment& m) {
                // Typed ahead as the last key before the result is taken.
                if (m.kind == dos::ConsoleMoment::Kind::Key && console.pc.KeysLeft() == 0 && !typed)
                    console.pc.TypeAhead("q");
                // typed makes this happen once, though more tones may follow. It is set without a
                // key after it too, so that the assertion below can tell that the result did
                // appear.
                if (!typed && m.kind == dos::ConsoleMoment::Kind::Tone && Shows(c.text)) {
                    typed = true;
                    if (keyAfter) console.pc.Type("k");
                }
                // Looks at the screen as the k is taken: the result must still be standing then,
                // not already replaced.
                if (m.kind == dos::ConsoleMoment::Kind::Key && m.key.ch == 'k') shownAtKey = Shows(c.text);
            };
            const RunResult r = RunProgramPart([&] { app::RunProgram(c.maxDirs); });
            // The hook refers to variables of this round that are destroyed before the console is,
            // so it goes first.
            console.pc.onMoment = nullptr;
            ASSERT_TRUE(typed) << HeadlessPc::Dump();
            EXPECT_TRUE(r.waitingForKey) << HeadlessPc::Dump();
            // Nothing is left in either round: the q was dropped, and the k, where there was one,
            // was used up by the pause and did not reach the next menu.
            EXPECT_EQ(console.pc.KeysLeft(), 0u);
            // Without a later key the result stays and the next screen does not come; with one it
            // is the other way round.
            EXPECT_EQ(Shows(c.text), !keyAfter) << HeadlessPc::Dump();
            EXPECT_EQ(Shows(c.next), keyAfter) << HeadlessPc::Dump();
            EXPECT_EQ(shownAtKey, keyAfter);
        }
    }
}

}  // namespace
