// libFuzzer target for the disk image drive: the input is laid over the
// start of a zeroed 256 KiB image (boot sector, tables, root directory and
// the first clusters), which is mounted from a memory device that would
// take writes, scanned to a bounded depth, searched for its label and a
// name, and every file found read. No crash, no hang, and the image's bytes
// are the same afterwards: reading alone writes nothing, not even a mark.
// Then the same image is changed as a mirror or a removal would change it
// (a file deleted, one replaced by a named copy, a directory made and
// removed, a file created): no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk/dos.h"
#include "platform/disk/drive.h"
#include "platform/disk/fat/block_device.h"
#include "platform/disk/fat/fat_drive.h"

namespace {

constexpr size_t kImageBytes = 256 * 1024;
constexpr int kMaxDepth = 6;
constexpr int kMaxEntries = 400;

void Scan(const std::string& dir, int depth, int& entries, std::vector<std::string>& files) {
    std::vector<dos::SearchRec> found;
    dos::SearchRec rec;
    for (dos::FindFirst(dir + "\\*.*", 0x3F, rec); dos::DosError() == 0 && entries < kMaxEntries; dos::FindNext(rec)) {
        ++entries;
        if (rec.name != "." && rec.name != "..") found.push_back(rec);
    }
    for (const dos::SearchRec& e : found) {
        const std::string path = dir + "\\" + e.name;
        if (e.attr & dos::attr::Directory) {
            if (depth < kMaxDepth) Scan(path, depth + 1, entries, files);
            continue;
        }
        files.push_back(path);
        dos::File f;
        dos::OpenFile(f, path, dos::OpenMode::Read);
        if (dos::IoResult() != 0) continue;
        char buffer[4096];
        for (int blocks = 0; blocks < 64 && dos::ReadBlock(f, buffer, sizeof buffer) > 0; ++blocks) {
        }
        dos::CloseFile(f);
        dos::ClearIoResult();
    }
}

void Change(const std::vector<std::string>& files) {
    if (!files.empty()) dos::DeleteFile(files[0]);
    dos::ClearIoResult();
    if (files.size() > 1) {
        const std::string& path = files[1];
        const size_t cut = path.rfind('\\');
        dos::File copy;
        const std::string dir = path.substr(0, cut);
        dos::CreateCopy(copy, dir == "F:" ? "F:\\" : dir);
        if (dos::IoResult() == 0) {
            dos::WriteBlock(copy, "copy", 4);
            dos::NameCopy(copy, path.substr(cut + 1), dos::Naming::Replace);
            dos::CloseFile(copy);
        }
        dos::ClearIoResult();
    }
    dos::MakeDirectory("F:\\QVNEW");
    dos::RemoveDirectory("F:\\QVNEW");
    dos::File f;
    dos::CreateFile(f, "F:\\NEW.TXT");
    if (dos::IoResult() == 0) {
        dos::WriteBlock(f, "new", 3);
        dos::CloseFile(f);
    }
    dos::ClearIoResult();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(kImageBytes, 0);
    std::copy(data, data + std::min(size, kImageBytes), bytes->begin());
    const std::vector<uint8_t> before = *bytes;
    std::string why;
    auto drive = dos::MakeFatDrive(dos::MakeMemoryDevice(bytes, true), 1, why);
    std::vector<std::string> files;
    if (drive) {
        dos::ResetDisk();
        dos::MountDrive('F', std::move(drive));
        int entries = 0;
        Scan("F:", 0, entries, files);
        dos::SearchRec rec;
        dos::FindFirst("F:\\*.*", dos::attr::Volume, rec);
        dos::FindFirst("F:\\README.TXT", 0x27, rec);
        int64_t space = dos::DiskFree(6) + dos::DiskSize(6);
        (void)space;
        dos::CloseDrives();
        dos::ResetDisk();
    }
    if (*bytes != before) std::abort();  // a mount that only reads never writes
    if (drive = dos::MakeFatDrive(dos::MakeMemoryDevice(bytes, true), 1, why); drive) {
        dos::MountDrive('F', std::move(drive));
        Change(files);
        dos::CloseDrives();
        dos::ResetDisk();
    }
    return 0;
}
