// A whole mirror at a real terminal: two drives chosen by letter, two
// directories tagged, Y to the transfer; afterwards every copy is compared
// with its source: contents, DOS date and time, attributes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_drive.h"
#include "tests/e2e/flows.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::TmuxSession;
using testing_support::TempDir;

std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What DOS reports of a file: attributes, packed date and time, size.
dos::SearchRec Lookup(const std::string& dosName) {
    dos::SearchRec rec;
    dos::FindFirst(dosName, 0x27, rec);
    EXPECT_EQ(dos::DosError(), 0) << dosName;
    return rec;
}

TEST(MirrorE2E, TaggedDirectoriesAreCopiedWithDatesTimesAndAttributes) {
    REQUIRE_TMUX();
    TempDir src, dst;
    struct File { std::string path; std::string content; uint8_t attr; };
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    const std::vector<File> files = {{"DOCS/a.txt", "hello\n", dos::attr::Archive},
                                     {"DOCS/big.bin", big, dos::attr::Archive},
                                     {"DOCS/ro.txt", "read only and hidden", dos::attr::ReadOnly | dos::attr::Hidden},
                                     {"DOCS/LETTERS/sys.txt", "system", dos::attr::System},
                                     {"DOCS/LETTERS/empty.txt", "", dos::attr::Archive}};
    src.MakeDirs("PHOTOS/2024");
    for (const File& f : files) src.WriteFile(f.path, f.content);
    // An odd second: DOS keeps two-second steps.
    struct utimbuf t{1700000001, 1700000001};
    utime((src / "DOCS/a.txt").c_str(), &t);
    dst.WriteFile("DOCS/a.txt", "an older copy that the mirror replaces");

    dos::ResetDisk();
    dos::MountDrive('C', dos::MakeHostDrive(src.Str()));
    for (const File& f : files) {
        std::string name = "C:\\" + f.path;
        std::replace(name.begin(), name.end(), '/', '\\');
        dos::SetFileAttributes(name, f.attr);
        ASSERT_EQ(dos::DosError(), 0) << "extended attributes are needed under " << src.Str();
    }

    std::vector<std::string> args = e2e::kFast;
    args.insert(args.end(), {"--drive", "C=" + src.Str(), "--drive", "D=" + dst.Str()});
    TmuxSession s(args);
    ASSERT_NO_FATAL_FAILURE(e2e::OpenMirrorMenu(s));
    EXPECT_TRUE(s.WaitForText("SOURCE C: = 4 Entries")) << s.Capture();
    s.SendKeys({"t", "t", "Down", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    // Esc stands alone only when no key follows it at once.
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N")) << s.Capture();
    EXPECT_NE(s.Capture().find("TARGET D: = 2 Entries"), std::string::npos) << "the new directories were scanned";
    ASSERT_NO_FATAL_FAILURE(e2e::AnswerYesToTheTransfer(s));
    EXPECT_NE(s.Capture().find("* 2 Dirs Marked *"), std::string::npos) << "tags survive a mirror to another drive";
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("MAIN MENU")) << s.Capture();
    e2e::LeaveThroughTheExitQuestion(s);

    dos::MountDrive('D', dos::MakeHostDrive(dst.Str()));
    for (const File& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(Contents(dst / f.path), f.content);
        std::string name = f.path;
        std::replace(name.begin(), name.end(), '/', '\\');
        const dos::SearchRec from = Lookup("C:\\" + name), to = Lookup("D:\\" + name);
        EXPECT_EQ(to.time, from.time);
        EXPECT_EQ(to.size, from.size);
        EXPECT_EQ(from.attr, f.attr) << "the source keeps its attributes";
        EXPECT_EQ(to.attr & 0x07, f.attr & 0x07) << "the copy carries read-only, hidden and system";
    }
    EXPECT_FALSE(std::filesystem::exists(dst / "PHOTOS")) << "untagged directories are not mirrored";
    for (const auto& e : std::filesystem::recursive_directory_iterator(dst.Path()))
        EXPECT_EQ(e.path().filename().string().find("~QV"), std::string::npos) << "temporary file left: " << e.path();
    dos::ResetDisk();
}

}  // namespace
