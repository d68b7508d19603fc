#pragma once
// The saved drive map, as a PC keeps its drive table: a text file of L=PATH
// lines that stands for the --drive options when none is given. The program
// reads it and never writes it.
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct SavedDrive {
    char letter = 'C';  // upper case
    std::string path;   // absolute, exactly as written
    int line = 0;       // where it stands in the file, from 1
};

struct DriveTable {
    std::string file;                // where it was looked for; empty when nowhere
    std::vector<SavedDrive> drives;  // in the order of the file
    std::string error;               // "FILE, line N: what is wrong"; empty when it was read
};

// A file of the program's configuration: $XDG_CONFIG_HOME/quorvane/NAME,
// or $HOME/.config/quorvane/NAME when XDG_CONFIG_HOME is unset, empty or
// relative; empty when HOME is no absolute path either. Null stands for an
// unset variable.
std::string ConfigFile(std::string_view name, const char* xdgConfigHome, const char* home);
// The same from the environment.
std::string ConfigFile(std::string_view name);

// The configuration file "drives".
std::string DriveTableFile(const char* xdgConfigHome, const char* home);
std::string DriveTableFile();

// Reads a configuration file whole into text. A file that is not there (or
// an empty name) is no file: false, with error empty. Otherwise false with
// "FILE: why" when it cannot be read.
bool ReadConfigText(const std::string& file, std::string& text, std::string& error);

// Reads the table. A file that is not there (or an empty name) is an empty
// table. Each line is a comment (first character '#'), empty, or L=PATH with
// a drive letter (either case) and an absolute PATH; nothing is trimmed, so
// a carriage return or a blank is part of the line. A letter may be given
// once. Whether the directories exist is the launcher's check.
DriveTable ReadDriveTable(const std::string& file);

// Text as it can be shown on a terminal: a carriage return, a tab, any other
// control byte and a backslash are written as escapes, so that a line that
// looks right but is not shows why.
std::string PrintableText(const std::string& text);

// Where an entry was given, for messages: "FILE, line N".
std::string Origin(const DriveTable& table, const SavedDrive& drive);

}  // namespace dos
