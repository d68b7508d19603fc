#pragma once
// What a transfer shows on the Status Report screen and asks the user, for
// the engine that does the disk work. The engine hands over values only;
// where and how they are drawn is the implementation's.
#include <cstdint>
#include <string_view>

#include "lists/dir_list.h"
#include "select/engine_report.h"

namespace qv {

// The notes in the attribute notes' place beside the current file.
enum class FileNote : uint8_t {
    ConvertingReadOnly,
    ConvertingHidden,
    ConvertingSystem,
    Unchanged,  // passed over, its copy being the same already
    Restoring,
};

// How a directory's transfer ended, on the message line.
enum class DirectoryEnd : uint8_t {
    Quiet,     // one file, or an error already shown
    Finished,  // two files or more
    NoFiles,   // nothing in the directory to copy
};

// What became of one file of a tagged directory.
enum class FileResult : uint8_t {
    Copied,
    Unchanged,  // passed over, its copy being the same already
    NotCopied,  // with the code of its failure, or of the failure that ended its directory
    NoDosName,  // no DOS path can name it
    NotAFile,   // a link not followed, a FIFO, a socket, a device
};

// Why a directory of the source was not mirrored.
enum class DirSkip : uint8_t {
    Failed,     // with the code that kept it
    NoDosName,  // no DOS path can name it
    NotListed,  // its attributes keep it out of every list
};

// What a run did not copy, for its end.
struct TransferCounts {
    // Files of tagged directories not copied: failed, refused, in a
    // directory skipped, or nothing the target can hold (a link not
    // followed, a FIFO, a socket, a device).
    uint32_t filesNotCopied = 0;
    uint32_t dirsSkipped = 0;
    uint32_t filesUnchanged = 0;
    // The source drive's directories and files that its full list left out.
    DirFigures notInList;
};

class TransferReport : public EngineReport {
public:
    // The mirror menu's question, still open when the run starts.
    virtual void CloseQuestion() = 0;
    // The whole Status Report screen: title, boxes and labels.
    virtual void ShowStatusReport() = 0;
    // The two directories of the run, and the files-copied field emptied.
    virtual void ShowDirectories(std::string_view source, std::string_view target) = 0;
    virtual void ShowCurrentFile(std::string_view name, int64_t size) = 0;
    virtual void ShowFileNote(FileNote note) = 0;
    virtual void ShowFilesCopied(uint32_t count) = 0;
    virtual void ShowBytesTransferred(int64_t bytes) = 0;
    // The working mark; a wait that may last shows it beat by beat.
    virtual void ShowWorking(unsigned beat) = 0;
    virtual void ShowDirectoryCounters(unsigned remaining, unsigned copied) = 0;
    // freeK: whole KB free; diskSizeK: whole KB of the disk, 0 when unknown.
    virtual void ShowFreeSpace(int64_t freeK, int64_t diskSizeK) = 0;
    // The text for the code on the message line; an error with a tone and
    // a pause.
    virtual void ShowDosError(int code) = 0;
    virtual void ShowPathError() = 0;
    virtual void ShowDirectoryEnd(DirectoryEnd end) = 0;
    // What became of each file and of each directory not mirrored, for a
    // record of the run beside the screen; directories are DOS paths,
    // names the host's names as found.
    virtual void RecordFile(std::string_view sourceDir, std::string_view name, std::string_view targetDir,
                            FileResult result, int code) = 0;
    virtual void RecordSkippedDirectory(std::string_view dir, DirSkip why, int code) = 0;
    // The end of the run, with what it left undone and passed over.
    virtual void ShowCompletion(const TransferCounts& counts, bool clearScreen) = 0;
    // Esc waiting asks whether to halt; any other key is dropped. True for
    // a yes.
    virtual bool HaltRequested() = 0;
    // The copies are over: an Esc typed while they ran, however late, asks
    // whether to halt, and every other key typed then is dropped, so that
    // none acts on the screen after them. True for a yes.
    virtual bool HaltRequestedAtEnd() = 0;
    // Says the transfer was halted and ends the program; does not return.
    virtual void EndHalted() = 0;
    // The console's Ctrl-Break switch.
    virtual void SetBreakCheck(bool on) = 0;
};

}  // namespace qv
