// Draws a screen dump (the golden screen format) as a PNG picture:
//   quorvane_screen_picture [--mono] --font FILE [--font FILE]... DUMP PNG
// The fonts are tried in order for each glyph.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "testing/golden_screen.h"
#include "tools/screen_picture.h"

namespace {

// A wrong command line exits with 2, while Fails gives 1 for a file that cannot be used.
int Usage() {
    std::fprintf(stderr, "usage: quorvane_screen_picture [--mono] --font FILE [--font FILE]... DUMP PNG\n");
    return 2;
}

int Fails(const std::string& why) {
    std::fprintf(stderr, "quorvane_screen_picture: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    pictures::Look look = pictures::Look::Colour;
    std::vector<pictures::Font> fonts;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--mono") {
            look = pictures::Look::Mono;
        } else if (arg == "--font" && i + 1 < argc) {
            std::string error;
            // Taking the next argument here keeps the font's path out of the file list. A last
            // --font with nothing after it falls through to the usage text.
            std::optional<pictures::Font> font = pictures::LoadFont(argv[++i], &error);
            if (!font) return Fails(error);
            // The order on the command line is the order in which FindGlyph searches.
            fonts.push_back(std::move(*font));
        } else if (arg.starts_with("-")) {
            return Usage();
        } else {
            // Options and file names may be mixed; only the order of the two files counts, dump
            // first.
            files.emplace_back(arg);
        }
    }
    if (files.size() != 2 || fonts.empty()) return Usage();
    const std::optional<std::string> dump = testing_support::ReadTextFile(files[0]);
    if (!dump) return Fails("cannot read " + files[0]);
    std::string error;
    const std::optional<testing_support::ScreenCells> screen = testing_support::LoadScreen(*dump, &error);
    if (!screen) return Fails(files[0] + ": not a screen dump: " + error);
    const std::optional<pictures::Image> image = pictures::Render(*screen, fonts, look, &error);
    if (!image) return Fails(files[0] + ": " + error);
    // The picture is written only once loading and drawing have succeeded, so an earlier failure
    // leaves an existing output file as it was.
    if (!testing_support::WriteTextFile(files[1], pictures::EncodePng(*image)))
        return Fails("cannot write " + files[1]);
    return 0;
}
