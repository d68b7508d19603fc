#pragma once
// The copies of one run on its target drive. Each copy is written to a file
// with no name, given its data, time and attributes, and waits open in the
// batch; a commit makes the whole batch durable, then names every copy.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mirror/transfer_report.h"
#include "platform/disk/dos.h"

namespace qv {

class CopyBatch {
public:
    // Open files well under any process's limit: a copy waiting holds one
    // descriptor, a temporary of a file system without unnamed files
    // another, and its directory one more while it is held for it; a
    // quarter of the limit at most, so that sources, directories and the
    // terminal always find theirs. Every batch costs a flush of the whole
    // file system, so a tree of small files is written in as few as the
    // limit allows. The disk is set writing each copy's data as it
    // comes, so a batch of many bytes costs a flush with little left to do.
    static constexpr size_t kMaxFiles = 4096;
    static constexpr int64_t kMaxBytes = int64_t{1024} << 20;

    // What a commit left undone.
    struct Outcome {
        int error = 0;               // the first failure's code, 0 when all went well
        uint32_t failed = 0;         // copies that got no name, or whose name may not last
        uint32_t failedInGroup = 0;  // of those, the copies added with the group asked about
        int errorInGroup = 0;        // the first failure's code among those, 0 when none failed
    };

    // report: holds a request to end the program while a batch is named,
    // and takes the record of each copy once it is named or has failed.
    CopyBatch(char targetDrive, TransferReport& report);
    // Commits what still waits, as a halt or an ending signal leaves it.
    ~CopyBatch();
    CopyBatch(const CopyBatch&) = delete;
    CopyBatch& operator=(const CopyBatch&) = delete;

    // A copy of the file of sourceDir that targetPath names, its data, time
    // and attributes written, to be named targetPath; group tells whose
    // copies they are (a directory's number).
    void Add(dos::File copy, std::string sourceDir, std::string targetPath, dos::Naming naming, int64_t bytes,
             unsigned group);
    bool Full() const { return copies_.size() >= maxFiles_ || bytes_ >= kMaxBytes; }
    bool Empty() const { return copies_.empty(); }
    // Whether this run has named the file of that identity: no second
    // source may take its place.
    bool Written(const dos::FileIdentity& id) const;
    // The run goes on in another target directory, which no copy named so
    // far can be in: what was written need not be remembered.
    void NewDirectory() { written_.clear(); }
    // Makes the batch durable, names its copies and makes the names
    // durable; whileFlushing runs every so often while a flush is under way.
    Outcome Commit(unsigned group, const std::function<void()>& whileFlushing);

private:
    // Whether the name, in the directory copy was made in, stands for a
    // copy this run named.
    bool WrittenAt(dos::File& copy, const std::string& name) const;

    struct Waiting {
        dos::File file;
        std::string sourceDir;
        std::string targetPath;
        dos::Naming naming;
        unsigned group;
    };

    char drive_;
    TransferReport& report_;
    size_t maxFiles_;
    std::vector<Waiting> copies_;
    int64_t bytes_ = 0;
    std::set<std::pair<uint64_t, uint64_t>> written_;  // device and inode of every copy named
};

}  // namespace qv
