#pragma once
// A block device that passes everything on to another and fails or cuts it
// at a chosen write, for tests of what a disk image drive leaves behind.
#include <memory>

#include "platform/disk/block_device.h"

namespace dos {

struct BlockFaultPlan {
    unsigned failAt = 0;  // this write (from 1) fails, nothing stored; 0: none
    unsigned cutAt = 0;   // from this write on nothing reaches the device, no error: a power cut
};

class FaultBlockDevice final : public BlockDevice {
public:
    FaultBlockDevice(std::unique_ptr<BlockDevice> inner, const BlockFaultPlan& plan, std::shared_ptr<unsigned> writes)
        : inner_(std::move(inner)), plan_(plan), writes_(std::move(writes)) {}
    uint64_t Size() const override { return inner_->Size(); }
    bool Writable() const override { return inner_->Writable(); }
    DriveError Read(uint64_t offset, void* buffer, size_t bytes) override {
        return inner_->Read(offset, buffer, bytes);
    }
    DriveError Write(uint64_t offset, const void* buffer, size_t bytes) override {
        const unsigned n = ++*writes_;
        if (n == plan_.failAt) return DriveError::GeneralFailure;
        if (plan_.cutAt != 0 && n >= plan_.cutAt) return DriveError::Ok;
        return inner_->Write(offset, buffer, bytes);
    }
    DriveError Flush() override { return inner_->Flush(); }

private:
    std::unique_ptr<BlockDevice> inner_;
    BlockFaultPlan plan_;
    std::shared_ptr<unsigned> writes_;  // counted for the test
};

}  // namespace dos
