// The saved drive table: where it is looked for, what its lines may hold,
// and how the launcher takes it when no --drive is given.
#include "platform/launch/drive_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace dos {
namespace {

using app::CommandLine;
using app::ParseCommandLine;

namespace fs = std::filesystem;

// Both variables come in as arguments, so the cases need no change to the environment. An XDG
// value counts only when it is an absolute path: null, empty, "cfg" and "./cfg" all fall through
// to HOME. HOME must be absolute too, so "cfg" with "home" leaves no place to look.
TEST(DriveTableFile, FollowsXdgConfigHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        // Empty where neither value gives a usable directory.
        std::string file;
    };
    const Case cases[] = {
        {"/cfg", "/home/me", "/cfg/quorvane/drives"},
        {"/cfg", nullptr, "/cfg/quorvane/drives"},
        {nullptr, "/home/me", "/home/me/.config/quorvane/drives"},
        {"", "/home/me", "/home/me/.config/quorvane/drives"},
        {"cfg", "/home/me", "/home/me/.config/quorvane/drives"},
        {"./cfg", "/home/me", "/home/me/.config/quorvane/drives"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"cfg", "home", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveTableFile(c.xdg, c.home), c.file)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
    }
}

// A scratch tree: a/, a/b/, c/, "c " (a trailing blank), a link l to a/;
// XDG_CONFIG_HOME points into it for the test's process.
class SavedDrivesTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's tree; a
        // tree left under the same id is cleared first.
        root_ = fs::temp_directory_path() / ("quorvane-drive-table-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const char* dir : {"a/b", "c", "c ", "config/quorvane"}) fs::create_directories(root_ / dir);
        fs::create_directory_symlink(root_ / "a", root_ / "l");
        // Expected drives and error texts are compared as strings with paths the launcher has
        // resolved, so a link in the temporary directory's own path must be gone from root_. This
        // can run only once the tree exists, since canonical fails on a missing path.
        root_ = fs::canonical(root_);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // Only the path is set: no table exists until a test writes one.
        file_ = (root_ / "config/quorvane/drives").string();
    }
    // An XDG_CONFIG_HOME that was unset is unset again rather than left empty, so later tests in
    // this process see the environment as it was.
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(root_);
    }

    // "{}" stands for the scratch tree.
    std::string Fill(std::string text) const {
        // Each search starts again at the front of the text, so the loop ends only as long as the
        // tree's own path holds no "{}".
        for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, root_.string());
        return text;
    }
    // Replaces any earlier table. The temporary stream is closed at the end of the statement, so
    // the whole text is in the file before the parser opens it.
    void Write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << Fill(text); }
    std::string In(const char* sub) const { return (root_ / sub).string(); }

    fs::path root_;
    std::string file_;
    std::optional<std::string> saved_;
};

// The vectors compare in order, so the table with Z before A must give Z first. Directories come
// out resolved: {}/l becomes a, and {}/a/../c becomes c. The letter d is taken as D.
TEST_F(SavedDrivesTest, GoodTablesGiveTheMapInTheirOrder) {
    struct Case {
        std::string text;
        std::vector<std::pair<char, const char*>> drives;  // letter, directory in the tree
    };
    const Case cases[] = {
        {"# saved drives\n\nC={}/a\nd={}/c\n", {{'C', "a"}, {'D', "c"}}},
        {"Z={}/c\nA={}/a/b", {{'Z', "c"}, {'A', "a/b"}}},  // no line break at the end
        {"#C=/nowhere\nE={}/l\n#\n", {{'E', "a"}}},
        {"C={}/c \n", {{'C', "c "}}},  // the blank belongs to the name
        {"C={}/a/../c\n", {{'C', "c"}}},
    };
    for (const Case& c : cases) {
        Write(c.text);
        // An option other than --drive leaves the saved table in use.
        const CommandLine cl = ParseCommandLine({"--delay-scale", "0"});
        ASSERT_TRUE(cl.options) << c.text << ": " << cl.error;
        std::vector<DriveMapping> wanted;
        for (const auto& [letter, dir] : c.drives) wanted.push_back({letter, In(dir)});
        EXPECT_EQ(cl.options->drives, wanted) << c.text;
    }
}

TEST_F(SavedDrivesTest, NoEntryOrNoFileKeepsTheCurrentDirectoryOnC) {
    const std::vector<DriveMapping> current = {{'C', fs::canonical(fs::current_path()).string()}};
    // No value means no file at all, which is a different case from an empty file.
    for (const std::optional<std::string>& text : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                   std::optional<std::string>{"# nothing yet\n\n"}}) {
        fs::remove(file_);
        if (text) Write(*text);
        const CommandLine cl = ParseCommandLine({});
        ASSERT_TRUE(cl.options) << cl.error;
        EXPECT_EQ(cl.options->drives, current) << (text ? *text : "(no file)");
    }
    // A configuration home without the program's folder is no table either.
    fs::remove_all(root_ / "config/quorvane");
    const CommandLine cl = ParseCommandLine({});
    ASSERT_TRUE(cl.options) << cl.error;
    EXPECT_EQ(cl.options->drives, current);
}

// The table's second line would be refused if it were parsed, so success shows that a --drive
// option keeps the table's content from mattering at all.
TEST_F(SavedDrivesTest, AnyDriveOptionReplacesTheTable) {
    Write("C={}/a\nnot a line of a drive table\n");
    const CommandLine cl = ParseCommandLine({"--drive", Fill("E={}/c")});
    ASSERT_TRUE(cl.options) << cl.error;
    EXPECT_EQ(cl.options->drives, (std::vector<DriveMapping>{{'E', In("c")}}));
}

// Lines count from 1, with comments and empty lines included: in "\n\n1={}/a\n" the bad line is 3.
// A clash between two drives is reported at the later line, whichever of them lies inside the
// other.
TEST_F(SavedDrivesTest, ABadLineNamesTheFileAndTheLine) {
    struct Case {
        std::string text;
        int line;
        std::string message;  // a part of the error after "FILE, line N: "
    };
    const Case cases[] = {
        {"C=relative/dir\n", 1, "drive C: wants an absolute path: 'relative/dir'"},
        {"# ok\nC=\n", 2, "drive C: wants an absolute path: ''"},
        {"C{}/a\n", 1, "wants a comment (#), an empty line or L=PATH"},
        {"C:{}/a\n", 1, "wants a comment (#), an empty line or L=PATH"},
        {"\n\n1={}/a\n", 3, "wants a comment (#), an empty line or L=PATH: '1="},
        {"CD={}/a\n", 1, "wants a comment (#), an empty line or L=PATH"},
        {"={}/a\n", 1, "wants a comment (#), an empty line or L=PATH"},
        {"C\n", 1, "wants a comment (#), an empty line or L=PATH: 'C'"},
        {" # indented\n", 1, "wants a comment (#), an empty line or L=PATH: ' # indented'"},
        {" \n", 1, "wants a comment (#), an empty line or L=PATH: ' '"},
        {"# dos file\r\n\r\n", 2, "wants a comment (#), an empty line or L=PATH: '\\r'"},
        {"C={}/a\r\n", 1, "drive C:, " + In("a") + "\\r: "},
        {"C={}/a \n", 1, "drive C:, " + In("a") + " : "},
        {"C={}/missing\n", 1, "drive C:, " + In("missing") + ": No such file or directory"},
        {"C={}/a\nD={}/c\nc={}/a/b\n", 3, "drive C: is given twice (first on line 1)"},
        {"C={}/a\n#\nD={}/a/b\n", 3, "drive D: (" + In("a/b") + ") lies inside drive C: (" + In("a") + ")"},
        {"C={}/a/b\nD={}/a\n", 2, "drive C: (" + In("a/b") + ") lies inside drive D: (" + In("a") + ")"},
        {"C={}/a\nD={}/l\n", 2, "drives C: and D: are the same directory, " + In("a")},
    };
    for (const Case& c : cases) {
        Write(c.text);
        const CommandLine cl = ParseCommandLine({});
        EXPECT_FALSE(cl.options) << c.text;
        const std::string wanted = file_ + ", line " + std::to_string(c.line) + ": " + Fill(c.message);
        // Only the start of the error is compared, so a case may leave out the end of a message.
        // An error shorter than the wanted text is compared whole and fails.
        EXPECT_EQ(cl.error.substr(0, wanted.size()), wanted) << "  error: " << cl.error;
    }
}

// A missing file means no table, but one that exists and cannot be read is an error. It carries no
// line number, as no line was reached.
TEST_F(SavedDrivesTest, ATableThatCannotBeReadNamesTheFile) {
    fs::create_directory(file_);
    const CommandLine cl = ParseCommandLine({});
    EXPECT_FALSE(cl.options);
    EXPECT_EQ(cl.error, file_ + ": Is a directory");
}

}  // namespace
}  // namespace dos
