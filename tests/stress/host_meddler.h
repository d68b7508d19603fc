#pragma once
// Changes to the host tree that a storm makes under the running program:
// links put where directories were, the drives' parent swapped for a link,
// a mount over a directory, a directory moved out of the drives; each
// undone again.
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/stress/storm.h"
#include "tests/support/private_mounts.h"

namespace stress {

inline bool IsLink(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

inline bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

inline timespec ModifiedAt(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mtim;
}

inline bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Changes the host tree under the running program and undoes them again,
// latest first, so that each undo finds its paths as its change left them.
// At most one change of each kind is in place at a time. Swapping the
// drives' parent changes the directory that holds it, which the outside
// check sees: its modification time is set back afterwards, and only when
// nothing but these swaps touched it meanwhile.
class HostMeddler {
public:
    HostMeddler(const Bench& bench, const Meddling& meddling, StormReport& report)
        : bench_(bench), changes_(meddling.changes), rng_(meddling.seed), report_(report) {
        struct stat st {};
        ::lstat(bench.Outside().c_str(), &st);
        outside_ = {st.st_dev, st.st_ino};
        awayTime_ = ModifiedAt(bench.Away());
    }
    ~HostMeddler() { UndoAll(); }
    HostMeddler(const HostMeddler&) = delete;
    HostMeddler& operator=(const HostMeddler&) = delete;

    // One seeded moment, at a key or in a pause: once in oneIn a change made
    // or the latest undone. where names what the program waits in or shows.
    void AtMoment(unsigned oneIn, bool atKey, const std::string& where, const std::string& moment) {
        if (changes_ == HostChanges::None || rng_() % oneIn != 0) return;
        std::vector<Kind> open = {Kind::DirectoryLink, Kind::ParentLink};
        if (changes_ == HostChanges::LinksAndMounts) open.push_back(Kind::Mount);
        if (changes_ == HostChanges::MovesOut) open = {Kind::MovedOut, Kind::MovedOutLinked};
        for (const Change& c : done_) std::erase(open, c.kind);
        if (!done_.empty() && (open.empty() || rng_() % 2 == 0))
            Undo(moment);
        else
            Make(open[rng_() % open.size()], moment);
        ++report_.visits[std::string("host: changed ") + (atKey ? "at key: " : "in pause: ") + where];
    }

    bool ParentIsLink() const {
        return std::any_of(done_.begin(), done_.end(), [](const Change& c) { return c.kind == Kind::ParentLink; });
    }
    // The changes in place, by name.
    std::vector<std::string> InPlace() const {
        std::vector<std::string> names;
        for (const Change& c : done_) names.push_back(Name(c.kind));
        return names;
    }

    // Every change undone; a fault when one could not be, or when the
    // directory holding the drives was changed by other hands than these.
    std::optional<Broken> UndoAll() {
        while (!done_.empty()) Undo("after the run");
        std::optional<Broken> fault = std::move(fault_);
        fault_.reset();
        if (baseBefore_) {
            if (!fault && !SameTime(ModifiedAt(bench_.Base()), baseAfterOwnChange_)) fault = BaseChanged();
            const timespec times[2] = {{0, UTIME_OMIT}, *baseBefore_};
            ::utimensat(AT_FDCWD, bench_.Base().c_str(), times, AT_SYMLINK_NOFOLLOW);
            baseBefore_.reset();
        }
        return fault;
    }

private:
    enum class Kind { DirectoryLink, ParentLink, Mount, MovedOut, MovedOutLinked };
    struct Change {
        Kind kind;
        fs::path at;             // what was swapped or mounted on
        fs::path aside;          // where the swapped directory waits
        TreeSnapshot away = {};  // a directory moved out, as it left
    };

    static const char* Name(Kind kind) {
        switch (kind) {
            case Kind::DirectoryLink: return "directory link";
            case Kind::ParentLink: return "parent link";
            case Kind::Mount: return "mount";
            case Kind::MovedOut: return "directory moved out";
            case Kind::MovedOutLinked: return "directory moved out, link left";
        }
        return "";
    }

    static Broken BaseChanged() {
        return {"outside the drives changed", "the directory holding the drives was changed"};
    }

    fs::path ParentNow() const { return ParentIsLink() ? Aside() : bench_.Parent(); }
    fs::path Aside() const { return bench_.Base() / "drives.aside"; }

    bool IsSentinel(const fs::directory_entry& e) const {
        struct stat st {};
        return ::lstat(e.path().c_str(), &st) == 0 && std::pair{st.st_dev, st.st_ino} == outside_;
    }

    // The directories inside the drives as the host has them now: no
    // root, no link, nothing of the sentinel where it is mounted.
    std::vector<fs::path> Directories() const {
        std::vector<fs::path> found;
        for (char letter : {'C', 'D'}) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(ParentNow() / std::string(1, letter), ec);
                 it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
                if (IsSentinel(*it)) {
                    it.disable_recursion_pending();
                    continue;
                }
                found.push_back(it->path());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Of dirs, those the program is about to work in: the tagged source
    // directories and the picked target directory with all below it; for
    // moves, the directories the tagged ones are copied into too.
    std::vector<fs::path> Busy(const std::vector<fs::path>& dirs) const {
        std::vector<std::string_view> entries;
        std::vector<std::string> targets;
        for (int i = 1; i < qv::SourceNext; ++i) {
            if (!qv::IsTagged(qv::SourceList[i])) continue;
            entries.push_back(qv::Untagged(qv::SourceList[i]));
            if (changes_ == HostChanges::MovesOut && !qv::TargetRoot.empty())
                targets.push_back(qv::TargetRoot.substr(0, 2) + qv::TargetDir + std::string(entries.back().substr(2)));
        }
        entries.insert(entries.end(), targets.begin(), targets.end());
        for (int i = 1; i < qv::TargetNext && qv::TargetDirPicked == 1; ++i) {
            const std::string_view entry = qv::Untagged(qv::TargetList[i]);
            const std::string_view path = entry.substr(2);
            if (path == qv::TargetDir || path.starts_with(qv::TargetDir + "\\")) entries.push_back(entry);
        }
        std::vector<fs::path> busy;
        for (const std::string_view entry : entries) {
            std::string path(entry.substr(3));
            std::replace(path.begin(), path.end(), '\\', '/');
            const fs::path host = ParentNow() / std::string(1, entry[0]) / path;
            if (std::binary_search(dirs.begin(), dirs.end(), host)) busy.push_back(host);
        }
        return busy;
    }

    // Around each change of the directory holding the drives: it must be
    // as the last of these changes left it.
    void BeforeBaseChange() {
        const timespec now = ModifiedAt(bench_.Base());
        if (!baseBefore_)
            baseBefore_ = now;
        else if (!SameTime(now, baseAfterOwnChange_) && !fault_)
            fault_ = BaseChanged();
    }
    void AfterBaseChange() { baseAfterOwnChange_ = ModifiedAt(bench_.Base()); }

    void Make(Kind kind, const std::string& moment) {
        std::error_code ec;
        std::string where;
        if (kind == Kind::ParentLink) {
            BeforeBaseChange();
            fs::rename(bench_.Parent(), Aside(), ec);
            if (!ec) {
                done_.push_back({kind, bench_.Parent(), Aside()});
                fs::create_directory_symlink(bench_.Decoy(), bench_.Parent(), ec);
            }
            AfterBaseChange();
        } else {
            // Half the time one the program is about to work in.
            const std::vector<fs::path> all = Directories();
            const std::vector<fs::path> busy = Busy(all);
            const std::vector<fs::path>& dirs = !busy.empty() && rng_() % 2 == 0 ? busy : all;
            if (dirs.empty()) return;
            const fs::path at = dirs[rng_() % dirs.size()];
            where = fs::relative(at, ParentNow()).string();
            if (kind == Kind::Mount) {
                if (testing_support::BindMount(bench_.Outside(), at))
                    done_.push_back({kind, at, {}});
                else
                    ec = std::error_code(errno, std::generic_category());
            } else if (kind == Kind::MovedOut || kind == Kind::MovedOutLinked) {
                const fs::path aside = bench_.Away() / std::to_string(++movedOut_);
                fs::rename(at, aside, ec);
                if (!ec) {
                    done_.push_back({kind, at, aside, testing_support::Snapshot(aside)});
                    if (kind == Kind::MovedOutLinked) fs::create_directory_symlink(aside, at, ec);
                }
            } else {
                const fs::path aside = at.string() + ".SWP";
                if (Exists(aside)) return;
                fs::rename(at, aside, ec);
                if (!ec) {
                    done_.push_back({kind, at, aside});
                    fs::create_directory_symlink(bench_.Outside(), at, ec);
                }
            }
        }
        // The host refusing a change is the harness's fault, not the
        // program's, but a storm that did not change what it says would
        // pass for no reason.
        if (ec && !fault_) fault_ = Broken{"host change failed", Name(kind) + (" " + where + ": ") + ec.message()};
        Note(std::string(Name(kind)) + (ec ? " failed" : " made"), where, moment);
    }

    void Undo(const std::string& moment) {
        const Change c = done_.back();
        done_.pop_back();
        const std::string where = c.kind == Kind::ParentLink ? "" : fs::relative(c.at, ParentNow()).string();
        bool undone = true;
        if (c.kind == Kind::Mount) {
            undone = ::umount2(c.at.c_str(), MNT_DETACH) == 0;
        } else if (c.kind == Kind::MovedOut || c.kind == Kind::MovedOutLinked) {
            if (const std::string diff = Difference(c.away, testing_support::Snapshot(c.aside));
                !diff.empty() && !fault_)
                fault_ = Broken{"outside the drives changed", "a directory moved out: " + diff};
            std::error_code ec;
            if (IsLink(c.at)) fs::remove(c.at, ec);
            // Back where it was, or beside the directory the program made
            // in its place meanwhile.
            fs::path back = c.at;
            for (int n = 1; !ec && Exists(back); ++n) back = c.at.string() + ".OUT" + std::to_string(n);
            if (!ec) fs::rename(c.aside, back, ec);
            const timespec times[2] = {{0, UTIME_OMIT}, awayTime_};
            ::utimensat(AT_FDCWD, bench_.Away().c_str(), times, AT_SYMLINK_NOFOLLOW);
            undone = !ec && !Exists(c.aside);
        } else {
            if (c.kind == Kind::ParentLink) BeforeBaseChange();
            std::error_code ec;
            if (IsLink(c.at)) fs::remove(c.at, ec);
            // The program may have removed the swapped directory meanwhile.
            if (!ec && Exists(c.aside) && !Exists(c.at)) fs::rename(c.aside, c.at, ec);
            if (c.kind == Kind::ParentLink) AfterBaseChange();
            undone = !ec && !IsLink(c.at);
        }
        if (!undone && !fault_) fault_ = Broken{"host change failed", Name(c.kind) + (" " + where + ": not undone")};
        Note(std::string(Name(c.kind)) + (undone ? " undone" : " not undone"), where, moment);
    }

    void Note(const std::string& what, const std::string& detail, const std::string& moment) {
        ++report_.visits["host: " + what];
        report_.hostChanges.push_back(moment + ": " + what + (detail.empty() ? "" : " (" + detail + ")"));
    }

    const Bench& bench_;
    HostChanges changes_;
    std::mt19937_64 rng_;
    StormReport& report_;
    std::pair<dev_t, ino_t> outside_;
    std::vector<Change> done_;
    unsigned movedOut_ = 0;
    timespec awayTime_{};  // set back after each directory moved out returns
    std::optional<timespec> baseBefore_;
    timespec baseAfterOwnChange_{};
    std::optional<Broken> fault_;
};

}  // namespace stress
