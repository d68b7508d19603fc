// The layers of the program, held by its includes: every #include of the
// program's folders is read and checked against one table of allowed arrows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a file, by the first entry whose path begins its path.
struct Place {
    std::string_view path;
    std::string_view layer;
};
constexpr Place kPlaces[] = {
    {"platform/text/", "text"},
    {"platform/console/", "console"},
    {"platform/disk/host/", "host drives"},
    {"platform/disk/fat/", "image drives"},
    {"platform/disk/", "disk"},
    {"platform/launch/", "launch"},
    {"platform/terminal/", "terminal"},
    {"platform/sound/", "sound"},
    {"testing/", "testing"},
    {"screen/", "screen"},
    {"lists/", "lists"},
    {"select/", "select"},
    {"mirror/", "mirror"},
    {"remove/", "remove"},
    {"app/main.cpp", "program"},
    {"app/", "app"},
};
// The folders read; a file in them that no place above holds fails.
constexpr std::string_view kFolders[] = {"platform", "testing", "screen", "lists",
                                         "select",   "mirror",  "remove", "app"};

// The allowed graph: the layers each layer includes directly. A layer may
// include its own files and everything below the layers it names.
//   text <- console <- screen <- lists (and disk, over text) <- select
//   <- {mirror, remove} <- app
// The drive backends sit on the disk services and are reached only through
// the launcher, which only app/ includes. The terminal backend and the
// speakers are reached only by the program's entry point, the test doubles
// by nothing in the program.
const std::map<std::string_view, std::vector<std::string_view>> kAllowed = {
    {"text", {}},
    {"console", {"text"}},
    {"disk", {"text"}},
    {"host drives", {"disk"}},
    {"image drives", {"disk"}},
    {"launch", {"host drives", "image drives"}},
    {"terminal", {"console"}},
    {"sound", {"console"}},
    {"testing", {"console", "disk", "image drives"}},
    {"screen", {"console"}},
    {"lists", {"screen", "disk"}},
    {"select", {"lists"}},
    {"mirror", {"select"}},
    {"remove", {"select"}},
    {"app", {"mirror", "remove", "launch"}},
    {"program", {"app", "terminal", "sound"}},
};

// The host's own headers: only platform/ knows the host.
bool IsHostHeader(std::string_view header) {
    return header.starts_with("sys/") || header == "unistd.h" || header == "fcntl.h" || header == "curses.h" ||
           header == "ncurses.h" || header.starts_with("ncursesw/") || header == "term.h";
}

std::optional<std::string_view> LayerOf(std::string_view path) {
    for (const Place& place : kPlaces)
        if (path.starts_with(place.path)) return place.layer;
    return std::nullopt;
}

bool Reaches(std::string_view from, std::string_view to) {
    if (from == to) return true;
    const auto arrows = kAllowed.find(from);
    if (arrows == kAllowed.end()) return false;
    for (const std::string_view below : arrows->second)
        if (Reaches(below, to)) return true;
    return false;
}

// The engines' files: mirror/ and remove/, and the report they share in
// select/.
bool IsEngineFile(std::string_view file) {
    return file.starts_with("mirror/") || file.starts_with("remove/") || file == "select/engine_report.h";
}

// The headers that draw: the screen, the console below it, the panes and
// drive selection of lists/, and the browsers of select/ (all of it but the
// engines' report).
bool Draws(std::string_view header) {
    return header.starts_with("screen/") || header.starts_with("platform/console/") || header == "lists/panes.h" ||
           header == "lists/drives.h" || (header.starts_with("select/") && header != "select/engine_report.h");
}

// The headers of a drive backend that the rest of the platform and the
// program may include; every other header of its folder is the backend's
// own.
constexpr std::string_view kBackendInterfaces[] = {
    "platform/disk/host/host_drive.h",
    "platform/disk/host/host_place.h",
    "platform/disk/fat/fat_drive.h",
    "platform/disk/fat/block_device.h",
};

// The folder of the backend a header is private to, or nothing.
std::optional<std::string_view> PrivateTo(std::string_view header) {
    for (const std::string_view open : kBackendInterfaces)
        if (header == open) return std::nullopt;
    for (const std::string_view folder :
         {std::string_view("platform/disk/host/"), std::string_view("platform/disk/fat/")})
        if (header.starts_with(folder)) return folder;
    return std::nullopt;
}

// What is wrong with one line of a file, or nothing.
std::optional<std::string> CheckInclude(std::string_view file, std::string_view line) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(line.begin(), line.end(), m, kInclude)) return std::nullopt;
    const std::string header = m[2].str();
    const std::optional<std::string_view> from = LayerOf(file);
    if (!from) return "not in any layer";
    if (m[1].str() == "<") {
        if (IsHostHeader(header) && !file.starts_with("platform/"))
            return "<" + header + "> is the host's: only platform/ includes it";
        return std::nullopt;
    }
    const std::optional<std::string_view> to = LayerOf(header);
    if (!to) return "\"" + header + "\" is in no layer";
    if (!Reaches(*from, *to))
        return "\"" + header + "\": " + std::string(*from) + " may not include " + std::string(*to);
    if (const auto folder = PrivateTo(header); folder && !file.starts_with(*folder))
        return "\"" + header + "\" is private to " + std::string(*folder);
    if (IsEngineFile(file) && Draws(header))
        return "\"" + header + "\" draws: an engine includes no header that draws";
    return std::nullopt;
}

struct Scan {
    std::vector<std::string> violations;  // "file:line: what"
    std::map<std::string, int> filesPerLayer;
    int includes = 0;
};

Scan ScanTree(const fs::path& root) {
    Scan scan;
    for (const std::string_view folder : kFolders) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const std::optional<std::string_view> layer = LayerOf(file);
            if (!layer) {
                scan.violations.push_back(file + ": in no layer of the table");
                continue;
            }
            ++scan.filesPerLayer[std::string(*layer)];
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                if (line.find("include") == std::string::npos) continue;
                if (line.find('#') != std::string::npos) ++scan.includes;
                if (const auto wrong = CheckInclude(file, line))
                    scan.violations.push_back(file + ":" + std::to_string(number) + ": " + *wrong);
            }
        }
    }
    return scan;
}

TEST(Layers, EveryIncludeFollowsTheGraph) {
    Scan scan = ScanTree(QUORVANE_SOURCE_DIR);
    // A scan that found nothing would pass whatever the tree holds.
    for (const auto& [layer, arrows] : kAllowed) EXPECT_GT(scan.filesPerLayer[std::string(layer)], 0) << layer;
    EXPECT_GT(scan.includes, 200);
    std::string report;
    for (const std::string& v : scan.violations) report += "\n  " + v;
    EXPECT_TRUE(scan.violations.empty()) << scan.violations.size() << " includes against the layers:" << report;
}

TEST(Layers, TheChecksCatchWhatTheyAreFor) {
    struct Case {
        std::string_view file;
        std::string_view line;
        bool wrong;
    };
    const Case cases[] = {
        {"lists/panes.cpp", "#include \"screen/frames.h\"", false},
        {"lists/panes.cpp", "#include \"platform/console/console.h\"", false},  // below screen
        {"lists/panes.cpp", "#include \"lists/scanner.h\"", false},
        {"lists/panes.cpp", "#include \"app/state.h\"", true},
        {"screen/frames.cpp", "#  include \"lists/state.h\"", true},
        {"screen/frames.cpp", "#include \"platform/disk/dos.h\"", true},  // the disk is not below screen
        {"select/grab.cpp", "#include \"mirror/state.h\"", true},
        {"mirror/state.cpp", "#include \"remove/state.h\"", true},  // siblings
        {"mirror/state.cpp", "#include \"lists/state.h\"", false},
        {"mirror/state.cpp", "#include \"screen/frames.h\"", true},  // an engine draws
        {"remove/state.cpp", "#include \"platform/console/console.h\"", true},
        {"mirror/transfer.cpp", "#include \"screen/frames.h\"", true},
        {"mirror/transfer.cpp", "#include \"select/engine_report.h\"", false},
        {"mirror/create_dirs.cpp", "#include \"lists/panes.h\"", true},
        {"remove/remove.cpp", "#include \"lists/panes.h\"", true},
        {"remove/remove.cpp", "#include \"lists/drives.h\"", true},
        {"remove/remove.cpp", "#include \"lists/scanner.h\"", false},
        {"mirror/transfer.cpp", "#include \"select/tag_browser.h\"", true},
        {"select/engine_report.h", "#include \"screen/window_stack.h\"", true},
        {"select/engine_report.h", "#include \"lists/panes.h\"", true},
        {"select/grab.cpp", "#include \"lists/panes.h\"", false},  // a browser draws
        {"app/program.cpp", "#include \"platform/terminal/terminal.h\"", true},
        {"app/main.cpp", "#include \"platform/terminal/terminal.h\"", false},
        {"app/main.cpp", "#include \"platform/sound/wav_speaker.h\"", false},
        {"app/program.cpp", "#include \"platform/sound/wav_speaker.h\"", true},
        {"platform/sound/wav_speaker.h", "#include \"platform/disk/dos.h\"", true},
        {"platform/newpart/x.cpp", "#include <string>", true},  // a folder the table does not know
        {"app/program.cpp", "#include \"testing/headless.h\"", true},
        {"platform/disk/dos_disk.cpp", "#include \"platform/console/console.h\"", true},
        {"platform/disk/host_fd.h", "#include <unistd.h>", false},
        // A backend's own headers stay in its folder; its interface does not.
        {"platform/disk/fat/block_device.cpp", "#include \"platform/disk/host/host_file.h\"", true},
        {"platform/launch/launcher.cpp", "#include \"platform/disk/host/host_resolver.h\"", true},
        {"platform/launch/launcher.cpp", "#include \"platform/disk/host/host_place.h\"", false},
        {"platform/launch/launcher.cpp", "#include \"platform/disk/fat/fat_drive.h\"", false},
        {"platform/disk/fat/fat_drive.cpp", "#include \"platform/disk/fat/fat_state.h\"", false},
        {"app/main.cpp", "#include \"platform/disk/fat/fat_volume.h\"", true},
        {"lists/scanner.cpp", "#include \"platform/launch/launcher.h\"", true},  // only app/ starts drives
        {"lists/scanner.cpp", "#include \"platform/disk/host/host_drive.h\"", true},
        {"app/command_line.cpp", "#include \"platform/launch/drive_table.h\"", false},
        {"platform/disk/dos_disk.cpp", "#include \"platform/disk/host/host_drive.h\"", true},
        {"lists/scanner.cpp", "#include <sys/stat.h>", true},
        {"testing/headless.cpp", "#include <fcntl.h>", true},
        {"app/main.cpp", "#include <curses.h>", true},
        {"select/grab.cpp", "#include <string>", false},
        {"select/grab.cpp", "#include \"tests/support/run.h\"", true},
        {"select/grab.cpp", "// #include is not what this says", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckInclude(c.file, c.line).has_value(), c.wrong) << c.file << ": " << c.line;
}

}  // namespace
