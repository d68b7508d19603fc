/*
 * Finds, loads and parses a small text table of drive letters and host paths. ConfigFile builds
 * the path, ReadConfigText loads the file whole, and ReadDriveTable splits it into lines and stops
 * at the first bad one. Trouble is reported in the table's error, so a caller looks there before
 * relying on drives; a missing file leaves both empty.
 */
#include "platform/launch/drive_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dos {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Drops the entries read before the bad line, so that a table with an error holds no partial drive
// map.
DriveTable Failed(DriveTable table, int line, const std::string& why) {
    table.drives.clear();
    table.error = table.file + ", line " + std::to_string(line) + ": " + why;
    return table;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes;
        // as unsigned they are copied unchanged, which keeps UTF-8 names readable.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            // Room for a backslash, x, two digits and the final NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ConfigFile(std::string_view name, const char* xdgConfigHome, const char* home) {
    if (Absolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/quorvane/" + std::string(name);
    if (Absolute(home)) return std::string(home) + "/.config/quorvane/" + std::string(name);
    return {};
}

std::string ConfigFile(std::string_view name) {
    return ConfigFile(name, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string DriveTableFile(const char* xdgConfigHome, const char* home) {
    return ConfigFile("drives", xdgConfigHome, home);
}

std::string DriveTableFile() { return ConfigFile("drives"); }

bool ReadConfigText(const std::string& file, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    if (file.empty()) return false;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!in) {
        // No file is no error: the defaults stand.
        if (errno != ENOENT && errno != ENOTDIR) error = file + ": " + std::strerror(errno);
        return false;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, n);
    // fread gives 0 at the end and on an error alike, and only ferror tells them apart. After an
    // error text may hold the part already read.
    if (std::ferror(in.get())) {
        error = file + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

DriveTable ReadDriveTable(const std::string& file) {
    DriveTable table;
    table.file = file;
    std::string text;
    if (!ReadConfigText(file, text, table.error)) return table;

    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Without a final newline find gives npos, which min turns into the text's size: for
        // "C=/a" end is 4 and at becomes 5, ending the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (line.size() < 2 || !IsAsciiLetter(line[0]) || line[1] != '=') {
            return Failed(std::move(table), number,
                          "wants a comment (#), an empty line or L=PATH: '" + PrintableText(line) + "'");
        }
        // Clearing bit 0x20 makes an ASCII letter upper case: 'c' (0x63) becomes 'C' (0x43). The
        // letter test above has to come first.
        const char letter = static_cast<char>(line[0] & ~0x20);
        const std::string path = line.substr(2);
        // A NUL inside would cut the path short wherever it is used as a C string.
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
            return Failed(std::move(table), number,
                          "drive " + std::string(1, letter) + ": wants an absolute path: '" + PrintableText(path) +
                              "'");
        }
        // Letters are compared after folding, so c= and C= clash.
        for (const SavedDrive& d : table.drives) {
            if (d.letter == letter) {
                return Failed(std::move(table), number,
                              "drive " + std::string(1, letter) + ": is given twice (first on line " +
                                  std::to_string(d.line) + ")");
            }
        }
        table.drives.push_back({letter, path, number});
    }
    return table;
}

std::string Origin(const DriveTable& table, const SavedDrive& drive) {
    return table.file + ", line " + std::to_string(drive.line);
}

}  // namespace dos
