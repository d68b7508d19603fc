#include "platform/terminal/mono.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace dos {

void PrintTo(const MonoStyle& s, std::ostream* os) {
    *os << "{" << (s.bold ? " bold" : "") << (s.underline ? " underline" : "") << (s.reverse ? " reverse" : "")
        << (s.blink ? " blink" : "") << (s.hidden ? " hidden" : "") << " }";
}

namespace {

// Two attributes the screens put side by side (or one over the other, or
// one after the other in one place) to tell things apart.
struct Neighbours {
    uint8_t a, b;
    const char* where;
};

constexpr Neighbours kNeighbours[] = {
    {0x7E, 0x74, "a menu option's key letter and the rest of it; a tag arrow and its source entry"},
    {0x7E, 0x70, "the picked target directory's arrow and its entry"},
    {0x7F, 0x74, "the cursor marker on a source row"},
    {0x7F, 0x70, "the cursor marker on a target row"},
    {0x7F, 0x7E, "the cursor marker and a tag arrow on one row"},
    {0x71, 0x74, "the source drive's prompt and the target drive's"},
    {0x3E, 0x3F, "STATUS and the status text; a menu box's frame and its title; the exit question and its frame"},
    {0x3F, 0x17, "the title bar and the status line on the blue screen"},
    {0x4E, 0x4F, "a pane's drive and its entry count"},
    {0x4E, 0x17, "a pane's header on the blue screen"},
    {0x30, 0x3E, "the completion box's frame and its text"},
    {0x5F, 0xDE, "the product information and its blinking Press Any Key"},
    {0x0C, 0x0F, "a message window's frame and its title; a Status Report label and a white figure"},
    {0x0C, 0x0E, "a message window's frame and its notice; Current File: and the file's name"},
    {0x0C, 0x07, "a Status Report label and its value"},
    {0x0E, 0x0F, "a drive letter and its box's frame; the OK message and an error message"},
    {0x0E, 0x03, "the directories counted and the free space below them"},
    {0x0F, 0x07, "the two beats of WORKING"},
    {0x0F, 0x8E, "the halt question and its blinking (Y)es or (N)o"},
};

TEST(MonoTable, WhatTheScreensTellApartStaysApart) {
    for (const Neighbours& n : kNeighbours) {
        SCOPED_TRACE(n.where);
        EXPECT_NE(MonoCellStyle('X', n.a), MonoCellStyle('X', n.b))
            << std::hex << int(n.a) << " and " << int(n.b) << " both show as "
            << testing::PrintToString(MonoCellStyle('X', n.a));
    }
}

// The blue base screen is the dark ground: only the bars, panes, menus and
// boxes on lighter colours are reverse video.
TEST(MonoTable, ReverseVideoForTheLighterBackgroundsOnly) {
    for (int attr = 0; attr < 256; ++attr) {
        const int bg = (attr >> 4) & 7;
        EXPECT_EQ(MonoStyleOf(static_cast<uint8_t>(attr)).reverse, bg >= 2) << std::hex << attr;
        EXPECT_EQ(MonoStyleOf(static_cast<uint8_t>(attr)).blink, (attr & 0x80) != 0) << std::hex << attr;
    }
    EXPECT_FALSE(MonoStyleOf(0x17).reverse);
    EXPECT_FALSE(MonoStyleOf(0x1F).reverse);
}

// Every attribute the screens write text in shows it; text in its own
// background colour stays as unseen as in colour.
TEST(MonoTable, TextShowsWhereItShowsInColour) {
    for (const int attr : {0x03, 0x07, 0x0C, 0x0E, 0x0F, 0x8E, 0x1E, 0x1F, 0x30, 0x3E,
                           0x3F, 0x4E, 0x4F, 0x5F, 0xDE, 0x70, 0x71, 0x74, 0x7E, 0x7F}) {
        EXPECT_FALSE(MonoStyleOf(static_cast<uint8_t>(attr)).hidden) << std::hex << attr;
    }
    for (const int attr : {0x00, 0x11, 0x33, 0x77, 0xF7, 0x80}) {
        EXPECT_TRUE(MonoStyleOf(static_cast<uint8_t>(attr)).hidden) << std::hex << attr;
    }
    EXPECT_FALSE(MonoStyleOf(0x78).hidden) << "dark grey on light grey shows in colour";
}

// A window cleared in yellow or light red is not ruled all over: blanks and
// hidden text have no underline, and keep their reverse video.
TEST(MonoTable, NoUnderlineWithoutAGlyph) {
    ASSERT_TRUE(MonoStyleOf(0x0E).underline);
    for (const uint8_t ch : {' ', '\0', '\xFF'}) {
        EXPECT_FALSE(MonoCellStyle(ch, 0x0E).underline) << int(ch);
        EXPECT_FALSE(MonoCellStyle(ch, 0x9E).underline) << int(ch);
        EXPECT_TRUE(MonoCellStyle(ch, 0x3E).reverse) << int(ch);
    }
    EXPECT_TRUE(MonoCellStyle('A', 0x0E).underline);
    EXPECT_FALSE(MonoCellStyle('A', 0x11).underline);
}

TEST(MonoTable, NoColourAskedByAValue) {
    EXPECT_FALSE(NoColourAsked(nullptr));
    EXPECT_FALSE(NoColourAsked(""));
    EXPECT_TRUE(NoColourAsked("1"));
    EXPECT_TRUE(NoColourAsked("0")) << "any value that is not empty";
}

}  // namespace
}  // namespace dos
