// The manual page and --help tell of the same options, --help sends the
// reader to the manual, and the manual names the version it describes.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/command_line.h"

namespace {

TEST(ManualPage, DescribesEveryOptionOfTheHelpText) {
    std::ifstream in(QUORVANE_SOURCE_DIR "/man/quorvane.1");
    ASSERT_TRUE(in) << "no manual page";
    std::stringstream page;
    page << in.rdbuf();
    const std::string help = app::HelpText();
    // A long option, or a short one with its long form ("-h, --help").
    std::set<std::string> options;
    const std::regex option("(-[A-Za-z], )?--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    ASSERT_GE(options.size(), 2u) << help;
    EXPECT_TRUE(options.contains("-h, --help") && options.contains("-V, --version")) << help;
    for (const std::string& o : options) {
        // In roff every hyphen of an option is "\-"; both forms head one entry.
        std::string roff = std::regex_replace(o, std::regex("-"), "\\-");
        roff = std::regex_replace(roff, std::regex(", "), " \", \" ");
        bool entry = false;
        for (const char* macro : {".TP\n.B ", ".TP\n.BI ", ".TP\n.BR "})
            entry = entry || page.str().find(macro + roff) != std::string::npos;
        EXPECT_TRUE(entry) << o << " has no entry of its own";
    }
    EXPECT_NE(help.find("man quorvane"), std::string::npos) << help;
    EXPECT_TRUE(page.str().starts_with(".TH QUORVANE 1 "));
    EXPECT_NE(page.str().find(" \"quorvane " QUORVANE_VERSION "\" "), std::string::npos) << "the version in .TH";
}

}  // namespace
