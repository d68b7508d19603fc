// Short names for long ones: a plain 8.3 name is kept (lower case through
// the case bits), anything else gets an alias with a numeric tail, unique in
// its directory, with '_' for what a short name cannot hold.
#include <gtest/gtest.h>

#include <set>

#include "platform/disk/fat/fat_drive.h"
#include "platform/disk/fat/fat_names.h"

namespace {

using dos::fat::ShortName;

std::string Stored(const ShortName& s) { return std::string(s.begin(), s.end()); }

TEST(FatNames, AliasesAndCaseBits) {
    const struct {
        const char* name;
        const char* alias;  // as stored, 11 bytes
        uint8_t caseBits;
        bool needsLong;
    } cases[] = {
        {"README.TXT", "README  TXT", 0, false},
        {"readme.txt", "README  TXT", 0x18, false},
        {"readme.TXT", "README  TXT", 0x08, false},
        {"Readme.txt", "README  TXT", 0, true},  // mixed case: the long name keeps it
        {"Long File Name.txt", "LONGFI~1TXT", 0, true},
        {"a+b.txt", "A_B~1   TXT", 0, true},
        {".profile", "PROFIL~1   ", 0, true},
        {"archive.tar.gz", "ARCHIV~1GZ ", 0, true},
        {"x.html", "X~1     HTM", 0, true},
        {"\xC3\xA9t\xC3\xA9.txt", "\x90T\x90     TXT", 0, true},  // é: in code page 437, lower case
        {"\xC3\x89T\xC3\x89.TXT", "\x90T\x90     TXT", 0, false},
        {"\xE4\xB8\xAD.txt", "_~1     TXT", 0, true},  // no code page 437 character
    };
    for (const auto& c : cases) {
        std::u16string units;
        ASSERT_TRUE(dos::fat::StorableName(c.name, units)) << c.name;
        ShortName alias{};
        uint8_t caseBits = 0xFF;
        bool needsLong = false;
        ASSERT_TRUE(dos::fat::ShortFor(
            units, [](const ShortName&) { return false; }, alias, caseBits, needsLong));
        EXPECT_EQ(Stored(alias), c.alias) << c.name;
        EXPECT_EQ(caseBits, c.caseBits) << c.name;
        EXPECT_EQ(needsLong, c.needsLong) << c.name;
    }
}

TEST(FatNames, TailsCountUpPastTakenAliases) {
    std::set<std::string> taken = {"README  TXT", "LONGFI~1TXT", "LONGFI~2TXT"};
    auto isTaken = [&](const ShortName& s) { return taken.contains(Stored(s)); };
    for (const auto& [name, alias] :
         {std::pair{"readme.txt", "README~1TXT"}, std::pair{"Long file.txt", "LONGFI~3TXT"}}) {
        std::u16string units;
        ASSERT_TRUE(dos::fat::StorableName(name, units));
        ShortName s{};
        uint8_t caseBits = 0;
        bool needsLong = false;
        ASSERT_TRUE(dos::fat::ShortFor(units, isTaken, s, caseBits, needsLong));
        EXPECT_EQ(Stored(s), alias) << name;
        EXPECT_TRUE(needsLong) << name;
    }
    // Ten and more take a character more of the stem.
    for (int i = 3; i <= 9; ++i) taken.insert("LONGFI~" + std::to_string(i) + "TXT");
    std::u16string units;
    ASSERT_TRUE(dos::fat::StorableName("Long file.txt", units));
    ShortName s{};
    uint8_t caseBits = 0;
    bool needsLong = false;
    ASSERT_TRUE(dos::fat::ShortFor(units, isTaken, s, caseBits, needsLong));
    EXPECT_EQ(Stored(s), "LONGF~10TXT");
}

}  // namespace
