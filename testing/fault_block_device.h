#pragma once
// A block device that passes everything on to another and fails or cuts it
// at a chosen write, for tests of what a disk image drive leaves behind.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/disk/fat/block_device.h"

namespace dos {

struct BlockFaultPlan {
    unsigned failAt = 0;  // this write (from 1) fails, nothing stored; 0: none
    unsigned cutAt = 0;   // from this write on nothing reaches the device, no error: a power cut
    // With cutAt: writes wait for the next flush, and at the cut only the
    // last of those since the last flush has reached the device, as a disk
    // that reorders what it was not told to make durable may leave it.
    bool reorder = false;
};

class FaultBlockDevice final : public BlockDevice {
public:
    FaultBlockDevice(std::unique_ptr<BlockDevice> inner, const BlockFaultPlan& plan, std::shared_ptr<unsigned> writes)
        : inner_(std::move(inner)), plan_(plan), writes_(std::move(writes)) {}
    uint64_t Size() const override { return inner_->Size(); }
    bool Writable() const override { return inner_->Writable(); }
    DriveError Read(uint64_t offset, void* buffer, size_t bytes) override {
        if (DriveError e = inner_->Read(offset, buffer, bytes); e != DriveError::Ok) return e;
        // What waits for a flush is what the program reads back.
        for (const Pending& p : pending_) {
            const uint64_t from = std::max(offset, p.offset);
            const uint64_t to = std::min(offset + bytes, p.offset + p.bytes.size());
            if (from < to)
                std::memcpy(static_cast<uint8_t*>(buffer) + (from - offset), p.bytes.data() + (from - p.offset),
                            to - from);
        }
        return DriveError::Ok;
    }
    DriveError Write(uint64_t offset, const void* buffer, size_t bytes) override {
        const unsigned n = ++*writes_;
        if (n == plan_.failAt) return DriveError::GeneralFailure;
        if (plan_.cutAt != 0 && n >= plan_.cutAt) {
            if (n == plan_.cutAt && !pending_.empty()) {
                const Pending last = pending_.back();
                pending_.clear();
                return inner_->Write(last.offset, last.bytes.data(), last.bytes.size());
            }
            pending_.clear();
            return DriveError::Ok;
        }
        if (plan_.reorder && plan_.cutAt != 0) {
            if (offset > Size() || bytes > Size() - offset) return DriveError::SectorNotFound;
            const auto* at = static_cast<const uint8_t*>(buffer);
            pending_.push_back({offset, std::vector<uint8_t>(at, at + bytes)});
            return DriveError::Ok;
        }
        return inner_->Write(offset, buffer, bytes);
    }
    DriveError Flush() override {
        for (const Pending& p : pending_)
            if (DriveError e = inner_->Write(p.offset, p.bytes.data(), p.bytes.size()); e != DriveError::Ok) return e;
        pending_.clear();
        return inner_->Flush();
    }

private:
    struct Pending {
        uint64_t offset;
        std::vector<uint8_t> bytes;
    };
    std::unique_ptr<BlockDevice> inner_;
    BlockFaultPlan plan_;
    std::shared_ptr<unsigned> writes_;  // counted for the test
    std::vector<Pending> pending_;      // written since the last flush, with reorder
};

}  // namespace dos
