// The settings file: its lines are options without their dashes, checked as
// the command line checks them, and the command line comes after them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A configuration home of its own, with a/ and c/ beside it for drives.
class SettingsFileTest : public testing::Test {
protected:
    // The process number in the name keeps test programs running side by side apart, and
    // remove_all clears what a broken-off run with the same number left.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quorvane-settings-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* dir : {"a", "c", "config/quorvane"}) fs::create_directories(root_ / dir);
        // The drives' paths are compared as text further down, so links in the path of the
        // temporary directory are resolved here. This needs the directory to exist and so comes
        // after its creation.
        root_ = fs::canonical(root_);
        // The values are copied into strings before setenv is called, since that may make getenv's
        // pointers invalid. HOME is kept as well because one test changes it.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"})
            if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // Just the path: the file itself is made by Write, and a test that does not call it runs
        // without one.
        file_ = (root_ / "config/quorvane/quorvane.conf").string();
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        // XDG_CONFIG_HOME was unset first, so it comes back if it had a value before and stays
        // unset if it had none.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(root_);
    }
    // Replaces the whole file. The stream is a temporary and closes at the end of the statement,
    // so the text is on disk before the parse that follows.
    void Write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
    // Puts the root in place of the first {} of each argument, as the tables cannot know it:
    // "C={}/c" becomes "C=", the root and "/c".
    std::vector<std::string> Args(std::vector<std::string> args) const {
        for (std::string& a : args)
            if (const auto at = a.find("{}"); at != std::string::npos) a.replace(at, 2, root_.string());
        return args;
    }

    fs::path root_;
    std::string file_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// What the tests look at of the options.
struct Settings {
    // These defaults are compared with what an empty file and a file that is not there give, so a
    // change of the program's defaults has to be made here too.
    double scale = 1;
    int maxDirs = 253;
    bool update = false;
    SoundMode sound = SoundMode::Bell;
    std::string soundFile = {};
    ColourOption colour = ColourOption::FromEnvironment;
    // Compares member by member, so a member added here is checked in all the tests that compare
    // Settings.
    bool operator==(const Settings&) const = default;
};

// GoogleTest finds this by the type's namespace and uses it when a comparison fails; it has to
// stay in the namespace of Settings.
void PrintTo(const Settings& s, std::ostream* os) {
    *os << "scale " << s.scale << ", max-dirs " << s.maxDirs << ", update " << s.update << ", sound "
        << static_cast<int>(s.sound) << " '" << s.soundFile << "', colour " << static_cast<int>(s.colour);
}

// Filled by position: the order must be that of the members of Settings.
Settings Of(const LaunchOptions& o) { return {o.delayScale, o.maxDirs, o.update, o.sound, o.soundFile, o.colour}; }

TEST_F(SettingsFileTest, EachLineIsAnOptionWithoutItsDashes) {
    struct Case {
        std::string text;
        Settings settings;
    };
    // Blanks go from around the name and the value but not from inside it, as in "/tmp/a b.wav";
    // blank lines and lines that begin with #, indented or not, are passed over. Of two lines for
    // one setting the later holds, so 20 and then 30 gives 30.
    const Case cases[] = {
        {"", {}},
        {"delay-scale = 0\n", {.scale = 0}},
        {"delay-scale=0.5", {.scale = 0.5}},
        {" \tmax-dirs\t=  9999 \t\n", {.maxDirs = 9999}},
        {"# kept for the backup disk\n\n  # indented too\nupdate\n", {.update = true}},
        {"sound = off\n", {.sound = SoundMode::Off}},
        {"sound = wav:/tmp/a b.wav\n", {.sound = SoundMode::Wav, .soundFile = "/tmp/a b.wav"}},
        {"mono\n", {.colour = ColourOption::Mono}},
        {"mono\ncolour\n", {.colour = ColourOption::Colour}},
        {"max-dirs = 20\nmax-dirs = 30\n", {.maxDirs = 30}},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const CommandLine cl = ParseCommandLine({});
        ASSERT_TRUE(cl.options) << c.text << ": " << cl.error;
        EXPECT_EQ(Of(*cl.options), c.settings) << c.text;
    }
    // No file at all is the defaults.
    fs::remove(file_);
    const CommandLine cl = ParseCommandLine({});
    ASSERT_TRUE(cl.options) << cl.error;
    // A settings file that is not there is no error.
    EXPECT_EQ(Of(*cl.options), Settings{});
}

// The mirror without the screens refuses, with one line, what it cannot
// take; the settings of the menus in the file do not stand in its way.
TEST_F(SettingsFileTest, TheMirrorCommandRefusesWhatItCannotTake) {
    Write("delay-scale = 0\nsound = off\n");
    // Put before the arguments of each case, so C and D are the drives there are; that is why a
    // target on E: is refused.
    const std::vector<std::string> drives = {"--drive", "C={}/c", "--drive", "D={}/a"};
    struct Case {
        std::vector<std::string> args;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {{"--mirror", "C:\\DOCS", "--to", "D:"}, ""},
        {{"--mirror-all", "--to", "D:\\BACKUP", "--update", "--quiet"}, ""},
        {{"--mirror", "DOCS", "--to", "D:"},
         "--mirror wants a drive letter and a colon first, as in C:\\DOCS: 'DOCS'"},
        {{"--mirror", "C:", "--to", "D:"}, "--mirror wants a directory below the drive's root, as in C:\\DOCS: 'C:'"},
        {{"--mirror", "C:\\DOCS", "--to", "D:\\A\\B"},
         "--to names a directory one level below the root at most: 'D:\\A\\B'"},
        {{"--mirror", "C:\\DOCS", "--to", "D:", "--sound", "off"}, "--sound is for the menus, not for --mirror"},
        {{"--mirror", "C:\\DOCS", "--to", "D:", "--mono"}, "--mono is for the menus, not for --mirror"},
        {{"--mirror", "C:\\DOCS"}, "--mirror wants --to, the target drive"},
        {{"--to", "D:"}, "--to and --quiet go with --mirror or --mirror-all"},
        {{"--mirror", "C:\\A", "--mirror", "D:\\B", "--to", "D:"},
         "--mirror names two source drives: C:\\A and D:\\B"},
        {{"--mirror", "C:\\A", "--to", "E:"}, "drive E: is none of the drives"},
        {{"--mirror", "C:\\A", "--to", "C:"},
         "--to names the source drive: a target directory is wanted, as in C:\\BACKUP"},
        {{"--mirror", "C:\\A", "--mirror-all", "--to", "D:"}, "--mirror and --mirror-all are given together"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = drives;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandLine cl = ParseCommandLine(Args(args));
        EXPECT_EQ(cl.error, c.error) << testing::PrintToString(c.args);
        // Options and an error exclude each other: there are options exactly when the message is
        // empty.
        EXPECT_EQ(cl.options.has_value(), c.error.empty());
    }
}

TEST_F(SettingsFileTest, ABadLineGetsTheCommandLinesMessageWithTheFileAndTheLine) {
    struct Case {
        std::string text;
        int line;
        std::string message;
    };
    // A value given to an option that takes none is shown joined to it, as in '--update=yes'.
    // "sound =" has a value, an empty one, while "max-dirs" without the sign has none, hence the
    // two different messages. A carriage return counts as part of the line and is shown as \r.
    const Case cases[] = {
        {"bogus\n", 1, "unknown option '--bogus'"},
        {"delay-scale = 101\n", 1, "--delay-scale wants a number from 0 to 100: '101'"},
        {"# ok\n\nmax-dirs = 0\n", 3, "--max-dirs wants a whole number from 1 to 9999: '0'"},
        {"update\nmax-dirs\n", 2, "--max-dirs needs a value"},
        {"sound =\n", 1, "--sound wants bell, off, tone or wav:FILE: ''"},
        {"update = yes\n", 1, "unknown option '--update=yes'"},
        {"mono = on\n", 1, "unknown option '--mono=on'"},
        {"update\r\n", 1, "unknown option '--update\\r'"},
        {"delay-scale = 0\r\n", 1, "--delay-scale wants a number from 0 to 100: '0\\r'"},
        {"--update\n", 1, "wants an option's long name without its dashes: '--update'"},
        {"drive = C=/tmp\n", 1, "drives are saved in " + (root_ / "config/quorvane/drives").string() + ", not here"},
        {"help\n", 1, "--help is no setting"},
        {"version\n", 1, "--version is no setting"},
        {"mirror = C:\\A\n", 1, "--mirror is no setting"},
        {"to = D:\n", 1, "--to is no setting"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const CommandLine cl = ParseCommandLine({});
        EXPECT_FALSE(cl.options) << c.text;
        EXPECT_EQ(cl.error, file_ + ", line " + std::to_string(c.line) + ": " + c.message);
    }
    // A directory in the file's place is there but cannot be read. That is an error, unlike a file
    // that is not there, and the message names no line.
    fs::remove(file_);
    fs::create_directory(file_);
    const CommandLine cl = ParseCommandLine({});
    EXPECT_FALSE(cl.options);
    EXPECT_EQ(cl.error, file_ + ": Is a directory");
}

TEST_F(SettingsFileTest, TheCommandLineComesAfterTheFile) {
    Write("delay-scale = 0\nmax-dirs = 9999\nsound = wav:x.wav\nmono\nupdate\n");
    // What the file gives by itself, in the order of the members of Settings; the cases below
    // change the parts that their arguments name.
    const Settings file{0, 9999, true, SoundMode::Wav, "x.wav", ColourOption::Mono};
    struct Case {
        std::vector<std::string> args;
        Settings settings;
    };
    // "--sound off" replaces the sound as a whole, so the file name x.wav goes too. "--colour" and
    // then "--mono" ends where the file began, the last one counting.
    const Case cases[] = {
        {{}, file},
        {{"--delay-scale", "2"}, {2, 9999, true, SoundMode::Wav, "x.wav", ColourOption::Mono}},
        {{"--max-dirs=5", "--colour"}, {0, 5, true, SoundMode::Wav, "x.wav", ColourOption::Colour}},
        {{"--sound", "off"}, {0, 9999, true, SoundMode::Off, "", ColourOption::Mono}},
        {{"--colour", "--mono"}, file},
    };
    for (const Case& c : cases) {
        const CommandLine cl = ParseCommandLine(c.args);
        ASSERT_TRUE(cl.options) << testing::PrintToString(c.args) << ": " << cl.error;
        EXPECT_EQ(Of(*cl.options), c.settings) << testing::PrintToString(c.args);
    }
    // The drives, from the command line or the drives file, go with them.
    const CommandLine given = ParseCommandLine(Args({"--drive", "E={}/c"}));
    ASSERT_TRUE(given.options) << given.error;
    // No drives file exists yet, so the one drive comes from the command line; the settings of the
    // file hold beside it.
    EXPECT_EQ(given.options->drives, (std::vector<dos::DriveMapping>{{'E', (root_ / "c").string()}}));
    EXPECT_EQ(Of(*given.options), file);
    // Written only now, so that the check before it saw the command line's drive alone.
    std::ofstream(root_ / "config/quorvane/drives") << "C=" << (root_ / "a").string() << "\n";
    const CommandLine saved = ParseCommandLine({});
    ASSERT_TRUE(saved.options) << saved.error;
    EXPECT_EQ(saved.options->drives, (std::vector<dos::DriveMapping>{{'C', (root_ / "a").string()}}));
    EXPECT_EQ(Of(*saved.options), file);
}

TEST_F(SettingsFileTest, HelpAndVersionAnswerWhateverTheFileSays) {
    // A line that stops an ordinary start, as the last check of this test shows.
    Write("bogus\n");
    for (const char* arg : {"--help", "-V"}) {
        const CommandLine cl = ParseCommandLine({arg});
        ASSERT_TRUE(cl.options) << arg << ": " << cl.error;
        EXPECT_TRUE(cl.options->showHelp || cl.options->showVersion) << arg;
    }
    // Otherwise the file, read first, is what is wrong.
    const CommandLine cl = ParseCommandLine({"--max-dirs", "0"});
    // Both are wrong here, the file's line and the 0 for --max-dirs, and the message is the
    // file's.
    EXPECT_EQ(cl.error, file_ + ", line 1: unknown option '--bogus'");
}

TEST_F(SettingsFileTest, FoundAsTheDrivesFileIs) {
    EXPECT_EQ(SettingsFile(), file_);
    ::setenv("HOME", "/home/me", 1);
    // An empty or relative XDG_CONFIG_HOME counts as not set, so the path comes from .config below
    // HOME. The directory need not exist, as only the name is made up here.
    for (const char* xdg : {"", "relative/cfg"}) {
        ::setenv("XDG_CONFIG_HOME", xdg, 1);
        EXPECT_EQ(SettingsFile(), "/home/me/.config/quorvane/quorvane.conf") << xdg;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFile(), "/home/me/.config/quorvane/quorvane.conf");
}

}  // namespace
}  // namespace app
