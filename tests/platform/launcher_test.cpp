/*
 * Feeds argument lists to ParseCommandLine and checks either the options it returns or a part of
 * its error text. On success the result's options are set; on failure they are empty and error
 * says why. Drives and log files are resolved on the real file system, so the fixture builds a
 * fresh scratch tree before each test and removes it afterwards. Tables write "{}" for the root of
 * that tree; Args puts in the real path before the parse, and In gives the path expected back.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/private_mounts.h"

namespace app {
namespace {

using dos::DriveMapping;

namespace fs = std::filesystem;

// A scratch tree: a/, a/b/, c/, a file f and a link l to a/.
class LauncherTest : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time apart, and the first
    // remove_all clears what an aborted run with the same id may have left.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quorvane-launcher-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "a" / "b");
        fs::create_directories(root_ / "c");
        std::ofstream(root_ / "f") << "x";
        fs::create_directory_symlink(root_ / "a", root_ / "l");
        // Done once the tree exists, as canonical fails on a missing path. The temporary directory
        // may itself lie behind a link; the parser returns real paths, so In must build on one
        // too.
        root_ = fs::canonical(root_);
        // No saved drive table: an empty configuration home.
        ::setenv("XDG_CONFIG_HOME", (root_ / "c").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // "{}" in an argument stands for the scratch tree.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        // The list came in by value, so the caller's table stays as it is. The first "{}" of an
        // argument is replaced, and one is as many as the tables use.
        for (std::string& a : args) {
            if (const auto at = a.find("{}"); at != std::string::npos) a.replace(at, 2, root_.string());
        }
        return args;
    }
    std::string In(const char* sub) const { return (root_ / sub).string(); }

    fs::path root_;
};

// An empty command line must still give a usable set of options. The current directory is compared
// in its canonical form, as given drives are.
TEST_F(LauncherTest, DefaultsMapTheCurrentDirectoryOnC) {
    const CommandLine cl = ParseCommandLine({});
    ASSERT_TRUE(cl.options) << cl.error;
    EXPECT_EQ(cl.options->drives, (std::vector<DriveMapping>{{'C', fs::canonical(fs::current_path()).string()}}));
    EXPECT_EQ(cl.options->delayScale, 1.0);
    EXPECT_EQ(cl.options->sound, SoundMode::Bell);
    EXPECT_EQ(cl.options->maxDirs, 253);
    EXPECT_FALSE(cl.options->showHelp);
    EXPECT_FALSE(cl.options->showVersion);
}

TEST_F(LauncherTest, DrivesAreMappedOnRealPathsInOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<DriveMapping> drives;
    };
    // Letters come back in upper case, and the drives keep the order given, Z before A, with no
    // sorting. The link l/ resolves to a/, and ".." and a final slash are gone. In "C={}/a=b/.."
    // the first '=' splits letter and directory, so the second belongs to the path.
    const Case cases[] = {
        {{"--drive", "d={}/a"}, {{'D', In("a")}}},
        {{"--drive=c={}/a", "--drive", "E={}/c"}, {{'C', In("a")}, {'E', In("c")}}},
        {{"--drive", "Z={}/c", "--drive", "a={}/a/b"}, {{'Z', In("c")}, {'A', In("a/b")}}},
        {{"--drive", "X={}/l"}, {{'X', In("a")}}},
        {{"--drive", "C={}/a/../c/"}, {{'C', In("c")}}},
        {{"--drive", "C={}/a=b/.."}, {{'C', root_.string()}}},
    };
    // Must be there before the parse: "a=b/.." can be resolved only if a=b exists.
    fs::create_directory(root_ / "a=b");
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(Args(c.args));
        ASSERT_TRUE(cl.options) << testing::PrintToString(c.args) << ": " << cl.error;
        EXPECT_EQ(cl.options->drives, c.drives) << testing::PrintToString(c.args);
    }
}

TEST_F(LauncherTest, DelayScaleAndSound) {
    struct Case {
        std::vector<std::string> args;
        double scale;
        SoundMode sound;
        // The empty default lets rows without a WAV file leave this out, and the check then
        // requires that no file name is set.
        std::string soundFile = {};
    };
    // The last of a repeated option counts. Only the first '=' and the "wav:" prefix are cut off,
    // so "/tmp/a=b:c.wav" keeps its own '=' and ':'. Going from "wav:x.wav" to "tone" must also
    // forget the file name. 0 and 100 are the ends of the range and both are allowed.
    const Case cases[] = {
        {{"--delay-scale", "0"}, 0.0, SoundMode::Bell},
        {{"--delay-scale", "2.5"}, 2.5, SoundMode::Bell},
        {{"--delay-scale=0.25"}, 0.25, SoundMode::Bell},
        {{"--delay-scale", "1e-3", "--sound", "off"}, 0.001, SoundMode::Off},
        {{"--sound=off", "--sound", "bell"}, 1.0, SoundMode::Bell},
        {{"--delay-scale", "3", "--delay-scale", "4"}, 4.0, SoundMode::Bell},
        {{"--delay-scale", "100"}, 100.0, SoundMode::Bell},
        {{"--sound", "tone"}, 1.0, SoundMode::Tone},
        {{"--sound", "wav:out.wav", "--delay-scale", "0"}, 0.0, SoundMode::Wav, "out.wav"},
        {{"--sound=wav:/tmp/a=b:c.wav"}, 1.0, SoundMode::Wav, "/tmp/a=b:c.wav"},
        {{"--sound", "wav:x.wav", "--sound", "tone"}, 1.0, SoundMode::Tone},
    };
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_TRUE(cl.options) << testing::PrintToString(c.args) << ": " << cl.error;
        // Exact comparison of doubles works here: the text and the literal of the same decimal
        // value, such as 1e-3 and 0.001, give the same nearest double.
        EXPECT_EQ(cl.options->delayScale, c.scale) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.options->sound, c.sound) << testing::PrintToString(c.args);
        EXPECT_EQ(cl.options->soundFile, c.soundFile) << testing::PrintToString(c.args);
    }
}

TEST_F(LauncherTest, MonoAndColourTheLastCounts) {
    // With neither option the choice is left to the environment; otherwise the later one wins,
    // even with other options in between.
    const std::pair<std::vector<std::string>, ColourOption> cases[] = {
        {{}, ColourOption::FromEnvironment},
        {{"--mono"}, ColourOption::Mono},
        {{"--colour"}, ColourOption::Colour},
        {{"--colour", "--mono"}, ColourOption::Mono},
        {{"--mono", "--sound", "off", "--colour"}, ColourOption::Colour},
    };
    for (const auto& [args, colour] : cases) {
        const CommandLine cl = ParseCommandLine(args);
        ASSERT_TRUE(cl.options) << testing::PrintToString(args) << ": " << cl.error;
        EXPECT_EQ(cl.options->colour, colour) << testing::PrintToString(args);
    }
}

TEST_F(LauncherTest, MaxDirsSetsTheListCapacity) {
    struct Case {
        std::vector<std::string> args;
        int maxDirs;
    };
    // 1 and 9999 are the ends of the range. "0253" is read as decimal; taken as octal it would be
    // 171.
    const Case cases[] = {
        {{"--max-dirs", "1"}, 1},
        {{"--max-dirs", "1000"}, 1000},
        {{"--max-dirs=9999"}, 9999},
        {{"--max-dirs", "0253"}, 253},
        {{"--max-dirs", "20", "--max-dirs", "300"}, 300},
    };
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_TRUE(cl.options) << testing::PrintToString(c.args) << ": " << cl.error;
        EXPECT_EQ(cl.options->maxDirs, c.maxDirs) << testing::PrintToString(c.args);
    }
}

TEST_F(LauncherTest, LogBesideTheDrives) {
    // The log file does not exist yet, but its directory c/ does, and c/ lies outside the mapped
    // a/. That is enough for it to be accepted, and it comes back as a real path.
    const CommandLine cl = ParseCommandLine(Args({"--drive", "C={}/a", "--log={}/c/mirror.log"}));
    ASSERT_TRUE(cl.options) << cl.error;
    EXPECT_EQ(cl.options->logFile, In("c/mirror.log"));
}

TEST_F(LauncherTest, HelpAndVersionEndTheParsing) {
    // The first of help and version ends the parsing: "--bogus" after "--help" is not looked at,
    // and in "-h -V" help wins. Arguments before it still count, as the row "--bogus --help" among
    // the bad command lines shows.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--sound", "off", "--help", "--bogus"}, {"--help", "--version"}, {"-h"}, {"-h", "-V"}}) {
        const CommandLine cl = ParseCommandLine(args);
        ASSERT_TRUE(cl.options) << testing::PrintToString(args);
        EXPECT_TRUE(cl.options->showHelp);
        EXPECT_FALSE(cl.options->showVersion);
    }
    // The same with version first: the malformed drive behind it raises no error.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--version", "--drive", "nonsense"}, {"-V", "-h"}}) {
        const CommandLine version = ParseCommandLine(args);
        ASSERT_TRUE(version.options) << testing::PrintToString(args);
        EXPECT_TRUE(version.options->showVersion);
        EXPECT_FALSE(version.options->showHelp);
    }
    // Looks for single pieces of the help, so the text around them can change without breaking the
    // test.
    EXPECT_NE(HelpText().find("--drive L=DIR"), std::string::npos);
    EXPECT_NE(HelpText().find("--max-dirs N"), std::string::npos);
    EXPECT_NE(HelpText().find("--sound bell|off|tone|wav:FILE"), std::string::npos);
    EXPECT_NE(HelpText().find("--mono"), std::string::npos);
    EXPECT_NE(HelpText().find("--colour"), std::string::npos);
    EXPECT_NE(HelpText().find("-h, --help"), std::string::npos);
    EXPECT_NE(HelpText().find("-V, --version"), std::string::npos);
    // Neighbouring string literals are joined by the compiler, so QUORVANE_VERSION has to be
    // defined as a quoted string.
    EXPECT_EQ(VersionText(), "quorvane " QUORVANE_VERSION "\n");
}

TEST_F(LauncherTest, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // a part of the error
    };
    // The drive checks work on resolved directories: l/ counts as a/, and nesting is refused
    // whichever drive comes first, with the inner one named first. "C=/" holds every other
    // directory. Numbers must use up the whole text, so "1x" and "12a" fail, and twenty digits are
    // refused, not wrapped around. "-help" is not taken as "-h". A log needs an existing directory
    // outside the drives, also when reached through a link, and its target may not be a device or
    // a directory.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--help=yes"}, "unknown option '--help=yes'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"-help"}, "unexpected argument '-help'"},
        {{"-v"}, "unexpected argument '-v'"},
        {{"C:"}, "unexpected argument 'C:'"},
        {{"--bogus", "--help"}, "unknown option"},
        {{"--drive"}, "--drive needs a value"},
        {{"--delay-scale"}, "--delay-scale needs a value"},
        {{"--sound"}, "--sound needs a value"},
        {{"--drive", "C"}, "--drive wants a letter and a directory"},
        {{"--drive", "C="}, "--drive wants a letter and a directory"},
        {{"--drive", "=/tmp"}, "--drive wants a letter and a directory"},
        {{"--drive", "1=/tmp"}, "--drive wants a letter and a directory"},
        {{"--drive", "CD=/tmp"}, "--drive wants a letter and a directory"},
        {{"--drive", "C:/tmp"}, "--drive wants a letter and a directory"},
        {{"--drive", "C={}/missing"}, "drive C:, " + In("missing") + ": "},
        {{"--drive", "D={}/f"}, "not a directory"},
        {{"--drive", "C={}/a", "--drive", "c={}/c"}, "drive C: is given twice"},
        {{"--drive", "C={}/a", "--drive", "D={}/l"}, "drives C: and D: are the same directory, " + In("a")},
        {{"--drive", "C={}/a", "--drive", "D={}/a/b"},
         "drive D: (" + In("a/b") + ") lies inside drive C: (" + In("a") + ")"},
        {{"--drive", "C={}/a/b", "--drive", "D={}/l"},
         "drive C: (" + In("a/b") + ") lies inside drive D: (" + In("a") + ")"},
        {{"--drive", "C=/", "--drive", "D={}/c"}, "drive D: (" + In("c") + ") lies inside drive C: (/)"},
        {{"--delay-scale", "-1"}, "--delay-scale wants a number from 0 to 100: '-1'"},
        {{"--delay-scale", "abc"}, "--delay-scale wants a number"},
        {{"--delay-scale", ""}, "--delay-scale wants a number"},
        {{"--delay-scale", "inf"}, "--delay-scale wants a number"},
        {{"--delay-scale", "nan"}, "--delay-scale wants a number"},
        {{"--delay-scale", "1x"}, "--delay-scale wants a number"},
        {{"--delay-scale", "100.5"}, "--delay-scale wants a number from 0 to 100: '100.5'"},
        {{"--delay-scale", "1e9"}, "--delay-scale wants a number from 0 to 100"},
        {{"--max-dirs"}, "--max-dirs needs a value"},
        {{"--max-dirs", "0"}, "--max-dirs wants a whole number from 1 to 9999: '0'"},
        {{"--max-dirs", "-5"}, "--max-dirs wants a whole number from 1 to 9999: '-5'"},
        {{"--max-dirs", "10000"}, "--max-dirs wants a whole number from 1 to 9999: '10000'"},
        {{"--max-dirs", "99999999999999999999"}, "--max-dirs wants a whole number"},
        {{"--max-dirs", "12a"}, "--max-dirs wants a whole number"},
        {{"--max-dirs", "2.5"}, "--max-dirs wants a whole number"},
        {{"--max-dirs", "+7"}, "--max-dirs wants a whole number"},
        {{"--max-dirs="}, "--max-dirs wants a whole number"},
        {{"--sound", "loud"}, "--sound wants bell, off, tone or wav:FILE: 'loud'"},
        {{"--sound="}, "--sound wants bell, off, tone or wav:FILE"},
        {{"--sound", "wav:"}, "--sound wants bell, off, tone or wav:FILE: 'wav:'"},
        {{"--sound", "wav"}, "--sound wants bell, off, tone or wav:FILE: 'wav'"},
        {{"--mono=yes"}, "unknown option '--mono=yes'"},
        {{"--log"}, "--log needs a value"},
        {{"--log="}, "--log wants a file"},
        // A log in a drive would write into a mirror's source.
        {{"--drive", "C={}/a", "--log", "{}/a/b/mirror.log"}, "--log {}/a/b/mirror.log: it lies in drive C:"},
        {{"--drive", "C={}/a", "--log", "{}/l/mirror.log"}, "it lies in drive C:"},
        {{"--drive", "C={}/a", "--log", "{}/none/mirror.log"}, "--log {}/none/mirror.log: No such file or directory"},
        {{"--drive", "C={}/a", "--log", "/dev/null"}, "--log /dev/null: not a regular file"},
        {{"--drive", "C={}/a", "--log", "{}/c"}, "--log {}/c: not a regular file"},
    };
    for (const Case& c : cases) {
        const auto args = Args(c.args);
        // The message goes through Args as well, since the log rows quote the argument with its
        // "{}". Rows built with In have no "{}" and pass unchanged.
        const std::string wanted = Args({c.message})[0];
        const CommandLine cl = ParseCommandLine(args);
        EXPECT_FALSE(cl.options) << testing::PrintToString(args);
        // A search and not a comparison: a row may give just the start of a message and leave out
        // the rest, such as the system's reason for a missing directory.
        EXPECT_NE(cl.error.find(wanted), std::string::npos)
            << testing::PrintToString(args) << "\n  error: " << cl.error << "\n  wanted: " << wanted;
    }
}

// A bind mount reaches a directory under another path: same or nested all
// the same.
TEST_F(LauncherTest, DrivesReachingOneDirectoryThroughABindMountAreRefused) {
    // PrivateMounts returns the reason why mounting is not possible here, or an empty string if it
    // is. The test is then skipped, not failed.
    if (const std::string why = testing_support::PrivateMounts(); !why.empty()) GTEST_SKIP() << "skipped: " << why;
    for (const char* dir : {"m1", "m2"}) fs::create_directory(root_ / dir);
    ASSERT_TRUE(testing_support::BindMount(In("a"), In("m1")));
    ASSERT_TRUE(testing_support::BindMount(In("a/b"), In("m2")));
    // Unlike a link, a bind mount leaves no trace in the canonical path: m1 stays m1 though it
    // shows a/. Comparing path text would miss these cases. The messages keep the paths as mapped.
    // The last row expects success, as m1/b is a/b and has nothing to do with c/.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--drive", "C={}/a", "--drive", "D={}/m1"}, "drives C: and D: are the same directory, " + In("m1")},
        {{"--drive", "C={}/a", "--drive", "D={}/m2"},
         "drive D: (" + In("m2") + ") lies inside drive C: (" + In("a") + ")"},
        {{"--drive", "C={}/m2", "--drive", "D={}/m1"},
         "drive C: (" + In("m2") + ") lies inside drive D: (" + In("m1") + ")"},
        {{"--drive", "C={}/c", "--drive", "D={}/m1/b"}, ""},
    };
    for (const auto& c : cases) {
        const CommandLine cl = ParseCommandLine(Args(c.args));
        // An empty message marks a row that must be accepted.
        if (c.message.empty()) {
            EXPECT_TRUE(cl.options) << cl.error;
        } else {
            EXPECT_FALSE(cl.options) << testing::PrintToString(c.args);
            EXPECT_NE(cl.error.find(c.message), std::string::npos) << cl.error << "\n  wanted: " << c.message;
        }
    }
    // Detached before TearDown, whose remove_all could not delete directories that are still mount
    // points. The loop above uses EXPECT, so a wrong row does not skip this step.
    for (const char* dir : {"m2", "m1"}) ::umount2(In(dir).c_str(), MNT_DETACH);
}

// Paths that share a prefix but not a directory do not overlap.
TEST_F(LauncherTest, SiblingsWithACommonPrefixAreNotNested) {
    // As text, the path of ab/ starts with the path of a/. Nesting must be judged by whole path
    // components, where "a" and "ab" differ.
    fs::create_directory(root_ / "ab");
    const CommandLine cl = ParseCommandLine(Args({"--drive", "C={}/a", "--drive", "D={}/ab"}));
    ASSERT_TRUE(cl.options) << cl.error;
    EXPECT_EQ(cl.options->drives, (std::vector<DriveMapping>{{'C', In("a")}, {'D', In("ab")}}));
}

}  // namespace
}  // namespace app
