// An open file of a FAT drive. Data goes to clusters the file holds alone:
// a new file's or a replacement's are fresh ones, which no entry names until
// the data and the table that chains them are on the device; the entry is
// written (or rewritten in place) after that, and a replaced chain is
// freed last.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/disk/fat/fat_state.h"

namespace dos::fat {
namespace {

// The size in a FAT entry has 32 bits, so no file grows past this. Write cuts its end to it and
// reports a short count instead of an error.
constexpr uint64_t kLargestFile = 0xFFFFFFFF;

// Keeps the chain and the entry's fields in memory. Reads and writes share one position that only
// they move, and data goes to the volume at once, but the directory entry changes only in Close or
// Name. Without a location the file has no entry, and closing it throws its clusters away.
class FatFile final : public DriveFile {
public:
    FatFile(std::shared_ptr<State> state, std::optional<Location> at, const DirEntry* existing,
            std::vector<uint32_t> chain, bool writable, std::vector<uint32_t> oldChain)
        : s_(std::move(state)), at_(at), chain_(std::move(chain)), old_(std::move(oldChain)), writable_(writable) {
        if (existing != nullptr) {
            size_ = existing->size;
            stamp_ = existing->stamp;
            // Close writes attr_ back, so the two bits that would make the entry something other
            // than a plain file are dropped here.
            attr_ = static_cast<uint8_t>(existing->attr & ~(attr::Directory | attr::Volume));
        }
        // Each open takes a number from the shared state, the first being 1, so that Describe can
        // tell files apart while they have no location.
        serial_ = ++s_->unnamed;
        // A replacement is due even when nothing is written into it.
        dirty_ = !old_.empty() || (existing != nullptr && existing->cluster != 0 && chain_.empty());
    }
    // The result of Close is lost here; a caller that must know whether the entry reached the
    // device calls Close itself first.
    ~FatFile() override { Close(); }

    DriveError Read(void* buffer, size_t bytes, size_t& done) override {
        done = 0;
        if (closed_) return DriveError::GeneralFailure;
        // At or past the end this gives 0 bytes and Ok, which is how CopyFrom sees the end of its
        // source.
        bytes = static_cast<size_t>(std::min<uint64_t>(bytes, size_ > pos_ ? size_ - pos_ : 0));
        auto* out = static_cast<uint8_t*>(buffer);
        const Geometry& g = s_->volume->Geo();
        while (done < bytes) {
            const uint64_t index = pos_ / g.ClusterBytes();
            const uint64_t within = pos_ % g.ClusterBytes();
            // The entry can claim more bytes than its chain holds; done then still counts what was
            // read before the gap.
            if (index >= chain_.size()) return DriveError::GeneralFailure;
            // With 4096-byte clusters, 200 bytes from position 4000 are read as 96 from the first
            // cluster and 104 from the second.
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(bytes - done, g.ClusterBytes() - within));
            if (DriveError e = s_->volume->Read(g.ClusterOffset(chain_[index]) + within, out + done, piece);
                e != DriveError::Ok)
                return e;
            done += piece;
            pos_ += piece;
        }
        return DriveError::Ok;
    }

    DriveError Write(const void* buffer, size_t bytes, size_t& done) override {
        done = 0;
        if (closed_) return DriveError::GeneralFailure;
        if (!writable_) return DriveError::Denied;
        Volume& v = *s_->volume;
        // Marks the volume as in use before the first byte goes out; once that is done, further
        // calls only check that writing is still possible.
        if (DriveError e = v.BeginChange(); e != DriveError::Ok) return e;
        const Geometry& g = v.Geo();
        const uint64_t cb = g.ClusterBytes();
        uint64_t end = std::min<uint64_t>(pos_ + bytes, kLargestFile);
        // Rounded up to whole clusters: an end of 8193 with 4096-byte clusters needs 3.
        const uint64_t needed = (end + cb - 1) / cb;
        if (needed > chain_.size()) {
            // A full disk takes what fits: the count comes back short.
            const auto more = static_cast<uint32_t>(std::min<uint64_t>(needed - chain_.size(), v.FreeClusters()));
            if (DriveError e = v.Extend(chain_, more); e != DriveError::Ok) return e;
            end = std::min<uint64_t>(end, chain_.size() * cb);
        }
        const auto* in = static_cast<const uint8_t*>(buffer);
        // Zero when no room could be found at the position; the caller then gets Ok with done at
        // 0.
        const size_t total = end > pos_ ? static_cast<size_t>(end - pos_) : 0;
        while (done < total) {
            const uint64_t index = pos_ / cb;
            const uint64_t within = pos_ % cb;
            // Neighbouring clusters go in one write.
            uint64_t span = cb - within;
            uint64_t last = index;
            // For a chain of 10, 11, 12, 20 and 4096-byte clusters, 16384 bytes from the start go
            // out as one write of 12288 and one of 4096.
            while (span < total - done && last + 1 < chain_.size() && chain_[last + 1] == chain_[last] + 1) {
                ++last;
                span += cb;
            }
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(total - done, span));
            if (DriveError e = v.Write(g.ClusterOffset(chain_[index]) + within, in + done, piece); e != DriveError::Ok)
                return e;
            done += piece;
            pos_ += piece;
        }
        size_ = std::max(size_, pos_);
        dirty_ = true;
        return DriveError::Ok;
    }

    DriveError GetTime(uint32_t& stamp) override {
        // A stamp of 0 stands for no time, and the present time is given without being stored.
        stamp = stamp_ != 0 ? stamp_ : NowStamp();
        return DriveError::Ok;
    }

    DriveError SetTime(uint32_t stamp) override {
        if (!writable_) return DriveError::Denied;
        stamp_ = stamp;
        // Keeps Close and Name from putting the present time over a stamp the caller chose.
        stampSet_ = true;
        dirty_ = true;
        return DriveError::Ok;
    }

    DriveError Close() override {
        if (closed_) return DriveError::Ok;
        // Set before any step that can fail, so that a second Close, such as the destructor's,
        // neither repeats the rewrite nor frees a chain twice.
        closed_ = true;
        if (!at_) {
            // Never named: its clusters go back.
            return s_->FreeChain(chain_);
        }
        if (!dirty_) return DriveError::Ok;
        if (!stampSet_) stamp_ = NowStamp();
        // If this fails, the old chain is not freed, because the entry on the device may still
        // name it.
        if (DriveError e = s_->RewriteEntry(*at_, First(), static_cast<uint32_t>(size_), stamp_, attr_);
            e != DriveError::Ok)
            return e;
        dirty_ = false;
        return s_->FreeChain(std::exchange(old_, {}));
    }

    DriveError Describe(FileState& state) override {
        state.size = static_cast<int64_t>(size_);
        int64_t seconds = 0;
        state.modifiedNs = UnixTimeFromStamp(stamp_, seconds) ? seconds * 1000000000 : 0;
        // The identity changes when the file gets its name: from the serial number to the place of
        // its entry.
        state.id = at_ ? s_->FileId(*at_) : s_->UnnamedId(serial_);
        return DriveError::Ok;
    }

    DriveError SetAttributes(uint8_t attributes) override {
        if (!writable_) return DriveError::Denied;
        attr_ = attributes;
        dirty_ = true;
        return DriveError::Ok;
    }

    DriveError CopyFrom(DriveFile& source, size_t bytes, size_t& done) override {
        done = 0;
        std::vector<uint8_t> buffer(std::min<size_t>(bytes, size_t{1} << 20));
        while (done < bytes) {
            size_t got = 0;
            if (DriveError e = source.Read(buffer.data(), std::min(buffer.size(), bytes - done), got);
                e != DriveError::Ok)
                return e;
            // A source that ends early is no error; done tells how much was copied.
            if (got == 0) break;
            size_t put = 0;
            if (DriveError e = Write(buffer.data(), got, put); e != DriveError::Ok) return e;
            done += put;
            // Write reports a full disk only by its short count, and here that becomes an error,
            // with done counting what did fit.
            if (put < got) return DriveError::DiskFull;
        }
        return DriveError::Ok;
    }

    DriveError CloneFrom(DriveFile&) override { return DriveError::Unsupported; }

    // Gives this unnamed file its entry: after its data and its chain are on
    // the device; in place of target's entry for a replacement, whose old
    // chain is freed only then.
    DriveError Name(uint32_t dir, const std::string& name, const std::optional<DirEntry>& target, Naming naming) {
        // A file is named at most once, and only while open, since Close has given an unnamed
        // file's clusters back.
        if (at_ || closed_) return DriveError::Denied;
        if (!stampSet_) stamp_ = NowStamp();
        if (target && (naming == Naming::New)) return DriveError::Exists;
        if (target && (target->attr & attr::Directory)) return DriveError::IsDirectory;
        if (target) {
            std::vector<uint32_t> old;
            // Checked before the entry is touched, so a damaged or shared old chain stops the
            // replacement with the target as it was.
            if (DriveError e = s_->ChainToChange(*target, old); e != DriveError::Ok) return e;
            if (DriveError e = s_->volume->BeginChange(); e != DriveError::Ok) return e;
            // The replacement takes over the target's slot, so the name already standing in the
            // directory stays.
            const Location at{s_->DirRef(dir), target->slot};
            if (DriveError e = s_->RewriteEntry(at, First(), static_cast<uint32_t>(size_), stamp_, attr_);
                e != DriveError::Ok)
                return e;
            at_ = at;
            dirty_ = false;
            return s_->FreeChain(old);
        }
        Location at;
        // On failure at_ stays empty, and Close will free the clusters; on success at_ is set and
        // Close leaves them alone.
        if (DriveError e = s_->AddEntry(dir, name, attr_, stamp_, First(), static_cast<uint32_t>(size_), at);
            e != DriveError::Ok)
            return e;
        at_ = at;
        dirty_ = false;
        return DriveError::Ok;
    }

    const State* Owner() const { return s_.get(); }

private:
    // An empty file has no chain, which its entry shows as first cluster 0.
    uint32_t First() const { return chain_.empty() ? 0 : chain_.front(); }

    std::shared_ptr<State> s_;
    std::optional<Location> at_;
    std::vector<uint32_t> chain_;
    std::vector<uint32_t> old_;  // the chain a replacement frees when it is done
    bool writable_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    uint32_t stamp_ = 0;
    uint8_t attr_ = attr::Archive;
    bool stampSet_ = false;
    bool dirty_ = false;  // the entry is behind the file
    bool closed_ = false;
    uint64_t serial_ = 0;
};

}  // namespace

std::unique_ptr<DriveFile> MakeFile(std::shared_ptr<State> state, std::optional<Location> at, const DirEntry* existing,
                                    std::vector<uint32_t> chain, bool writable, std::vector<uint32_t> oldChain) {
    return std::make_unique<FatFile>(std::move(state), at, existing, std::move(chain), writable, std::move(oldChain));
}

DriveError NameFile(State& state, DriveFile& file, uint32_t dir, const std::string& name,
                    const std::optional<DirEntry>& target, Naming naming) {
    auto* own = dynamic_cast<FatFile*>(&file);
    // The chain's cluster numbers mean something only on the volume they came from, so a file of
    // another drive cannot be given an entry here.
    if (own == nullptr || own->Owner() != &state) return DriveError::Denied;
    return own->Name(dir, name, target, naming);
}

}  // namespace dos::fat
