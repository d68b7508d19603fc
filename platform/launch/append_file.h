#pragma once
// A text file of the host, outside every drive, that the program only ever
// appends whole lines to: the mirror log.
#include <memory>
#include <string>
#include <string_view>

namespace dos {

class AppendFile {
public:
    // Opens path for appending, creating it (as the user's umask allows);
    // null with the reason in why when it cannot be written.
    static std::unique_ptr<AppendFile> Open(const std::string& path, std::string& why);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Each line in one write, so that two runs appending to one file never
    // mix their lines. Once one fails (a full disk) the file stays
    // incomplete and nothing more is written to it.
    void Append(std::string_view line);
    // Makes what was appended durable.
    void Flush();
    bool Complete() const { return why_.empty(); }
    // What made it incomplete.
    const std::string& Trouble() const { return why_; }

private:
    explicit AppendFile(int fd) : fd_(fd) {}
    int fd_;
    std::string why_;
};

}  // namespace dos
