#pragma once
// Copying the files of one tagged directory, with read-only, hidden and
// system files made plain for their copy and given their attributes back.
#include <cstdint>
#include <string>

#include "mirror/status_report.h"

namespace qv {

// The attributes of a source file that was made plain for its copy. They
// are given back by Restore, or when the guard goes, so that a program
// ending in the middle of a copy leaves the source as it was.
class AttributeRestore {
public:
    AttributeRestore() = default;
    ~AttributeRestore();
    AttributeRestore(const AttributeRestore&) = delete;
    AttributeRestore& operator=(const AttributeRestore&) = delete;

    void Arm(std::string path, uint8_t saved);
    bool Pending() const { return pending_; }
    uint8_t Saved() const { return saved_; }
    void Restore();

private:
    std::string path_;
    uint8_t saved_ = 0;
    bool pending_ = false;
};

// Copies every file of SourceRoot + SourceBarePath into TargetRoot +
// TargetBarePath; stops at the first file that fails.
void CopyDirectoryFiles(DirectoryTransfer& t);
// Copies sourcePath to targetPath through a temporary file that takes the
// target's place only when it is complete. Sets ErrorCode, counts the file
// in FilesCopied, and ends the program when the user confirms a halt.
void CopyFile(DirectoryTransfer& t, AttributeRestore& restore, const std::string& sourcePath,
              const std::string& targetPath);

}  // namespace qv
