#pragma once
// What the end-to-end mirrors share: a tree of files with DOS attributes
// laid out on a source drive, tagging two directories and answering Y, and
// reading files back through DOS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/host/host_drive.h"
#include "tests/e2e/flows.h"

namespace e2e {

struct TreeFile {
    std::string path;  // below the drive's root, with '/'
    std::string content;
    uint8_t attr;  // DOS attributes it is given
};

inline std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The DOS name of a path below the root of drive letter.
inline std::string DosName(char letter, std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return std::string(1, letter) + ":\\" + path;
}

// What DOS reports of a file: attributes, packed date and time, size.
inline dos::SearchRec Lookup(const std::string& dosName) {
    dos::SearchRec rec;
    dos::FindFirst(dosName, 0x27, rec);
    EXPECT_EQ(dos::DosError(), 0) << dosName;
    return rec;
}

// Mounts dir as C: in this process and gives every file its attributes.
inline void GiveAttributes(const std::string& dir, const std::vector<TreeFile>& files) {
    dos::ResetDisk();
    dos::MountDrive('C', dos::MakeHostDrive(dir));
    for (const TreeFile& f : files) {
        dos::SetFileAttributes(DosName('C', f.path), f.attr);
        ASSERT_EQ(dos::DosError(), 0) << "extended attributes are needed under " << dir;
    }
}

// In the mirror menu: tags the first source entry, asks for the mirror and
// waits for the transfer question.
inline void TagOneAndAskForTheTransfer(const TmuxSession& s) {
    s.SendKeys({"t", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 1 Dirs Marked *")) << s.Capture();
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N")) << s.Capture();
}

// In the mirror menu: tags the first two source entries, asks for the
// mirror and waits for the transfer question.
inline void TagTwoAndAskForTheTransfer(const TmuxSession& s) {
    s.SendKeys({"t", "t", "Down", "t", "Escape"});
    ASSERT_TRUE(s.WaitForText("* 2 Dirs Marked *")) << s.Capture();
    // Esc stands alone only when no key follows it at once.
    ASSERT_TRUE(s.WaitForText("Select a menu option.")) << s.Capture();
    s.SendKeys({"m"});
    ASSERT_TRUE(s.WaitForText("TRANSFER FILES FROM TAGGED DIRECTORIES TO TARGET DISK? Y/N", 10s)) << s.Capture();
}

}  // namespace e2e
