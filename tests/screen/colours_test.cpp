/*
 * Compares the computed colour attribute with the one the console builds from separate text and
 * background calls, over 16 backgrounds and 256 text values, then pins a few named combinations.
 */
#include "screen/colours.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "tests/support/pc_fixture.h"

namespace {

using ColoursTest = testing_support::HeadlessTest;

TEST_F(ColoursTest, AttributeIsWhatTheConsoleMakesOfTextColourAndBackground) {
    for (int background = 0; background < 16; ++background) {
        for (int text = 0; text < 256; ++text) {
            // Starting from zero keeps bits of the previous pair out of the comparison.
            dos::SetTextAttribute(0);
            dos::SetTextColor(text);
            dos::SetBackground(background);
            ASSERT_EQ(dos::TextAttribute(), qv::colour::Attribute(text, background))
                << "text " << text << " on " << background;
        }
    }
}

TEST_F(ColoursTest, TheNamesOfTheScreenLayout) {
    // Black on light grey, the attribute the base screen leaves; yellow
    // blinking, the title screen's last line.
    EXPECT_EQ(qv::colour::Attribute(qv::colour::Black, qv::colour::LightGrey), 112);
    // Blink adds 128 to the colour number, so 14 + 128 = 142.
    EXPECT_EQ(qv::colour::Yellow + qv::colour::Blink, 142);
    EXPECT_EQ(qv::colour::Attribute(qv::colour::White, qv::colour::White),
              qv::colour::Attribute(qv::colour::White, qv::colour::LightGrey))
        << "a background of 15 shows as light grey";
}

}  // namespace
