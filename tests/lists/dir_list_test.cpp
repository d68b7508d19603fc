/*
 * Splits directory entry texts with qv::ReadEntry and compares every part with a table of expected
 * values.
 */
#include "lists/dir_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DirEntry, ThePartsOfAnEntryFromItsText) {
    struct Case {
        std::string text;
        bool tagged;
        char drive;
        std::string barePath;
        int depth;
        std::string name, belowRoot;
    };
    // Far longer than a DOS name of eight characters, so a name cut short on the way would show.
    const std::string longName(70, 'L');
    for (const Case& c : {
             // The star sets the tag and stays out of the path; UTIL and ARC, the two names below
             // the root, make depth 2.
             Case{"*C:\\UTIL\\ARC", true, 'C', "\\UTIL\\ARC", 2, "ARC", "UTIL\\ARC"},
             Case{"D:\\T", false, 'D', "\\T", 1, "T", "T"},
             Case{"C:\\*A\\B*", false, 'C', "\\*A\\B*", 2, "B*", "*A\\B*"},  // the mark is at position 1 alone
             Case{"*E:\\A\\B\\" + longName, true, 'E', "\\A\\B\\" + longName, 3, longName, "A\\B\\" + longName},
         }) {
        SCOPED_TRACE(c.text);
        const qv::DirEntry e = qv::ReadEntry(c.text);
        EXPECT_EQ(e.tagged, c.tagged);
        EXPECT_EQ(e.drive, c.drive);
        EXPECT_EQ(e.barePath, c.barePath);
        EXPECT_EQ(e.Depth(), c.depth);
        EXPECT_EQ(e.Name(), c.name);
        EXPECT_EQ(e.BelowRoot(), c.belowRoot);
    }
}

}  // namespace
