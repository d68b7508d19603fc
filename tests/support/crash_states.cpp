/*
 * Replays a log of drive calls against a model of the target's files and works out what a crash
 * after each change could leave under each name that matters. Sweep keeps the state at the last
 * flush, the state with every call done, and the effects in between; Take moves them on by one
 * entry and Check combines them into possible states and compares these with the old and wanted
 * images. Entries must be taken in log order, because later calls refer to files by numbers that
 * earlier ones introduced. FinalTree uses the same replay but reads just the end state. The last
 * three functions scan the log directly, without a model.
 */
#include "tests/support/crash_states.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace testing_support {
namespace {

using dos::DriveError;

// The time a write leaves: the host's clock, never a stamp that was given
// (no DOS date has month 15).
constexpr uint32_t kHostTime = 0xFFFFFFFF;
// Objects are numbered from 0, so this is never the index of one.
constexpr int kAbsent = -1;
// Logged attributes are masked with these bits before they enter the model, so any other bit in a
// call cannot make a state differ from an image.
constexpr uint8_t kStoredBits = dos::attr::ReadOnly | dos::attr::Hidden | dos::attr::System | dos::attr::Archive;

using Content = std::shared_ptr<const std::string>;

// The content is shared and immutable: a change puts a new string in place of the pointer. Copying
// an object or a whole model therefore copies no file bytes, and a write to one copy cannot show
// through in another.
struct Object {
    Content content = std::make_shared<const std::string>();
    bool known = true;  // false once bytes that could not be recorded reached it
    uint8_t attributes = 0;
    uint32_t time = kHostTime;
    bool operator==(const Object& o) const {
        return known == o.known && *content == *o.content && attributes == o.attributes && time == o.time;
    }
};

// Names refer to objects by index. An object stays in the vector when its last name goes, so
// indexes held elsewhere remain valid.
struct Model {
    std::map<std::string, int> names;  // name -> object
    std::vector<Object> objects;
};

// One change that a crash may keep or lose by itself. A single log entry can give two, as a write
// changes both the data and the time.
struct Effect {
    enum Kind : uint8_t { Bind, Data, Truncate, Attributes, Time } kind = Bind;
    int object = kAbsent;  // Bind: kAbsent takes the name away
    std::string name;      // Bind
    int64_t offset = 0;    // Data
    // Points into the log entry and is not owned, so the log must outlive the Sweep that took it.
    const std::string* bytes = nullptr;
    bool known = true;
    uint32_t value = 0;  // Attributes, Time

    // The kind is left at its default, Bind.
    static Effect Naming(std::string name, int object) {
        Effect e;
        e.name = std::move(name);
        e.object = object;
        return e;
    }
    static Effect Written(int object, int64_t offset, const std::string& bytes, bool known) {
        Effect e = Set(Data, object, 0);
        e.offset = offset;
        e.bytes = &bytes;
        e.known = known;
        return e;
    }
    static Effect Set(Kind kind, int object, uint32_t value) {
        Effect e;
        e.kind = kind;
        e.object = object;
        e.value = value;
        return e;
    }
};

// A torn write keeps the first half of its bytes but still grows the file to its full size, with
// zeros where nothing was written. With content "abcdef", offset 4 and bytes "WXYZ", a whole write
// gives "abcdWXYZ" and a torn one "abcdWX" and two zero bytes. Half is rounded down, so a torn
// write of one byte stores none of it.
std::string WriteAt(const std::string& content, int64_t offset, std::string_view bytes, bool torn) {
    std::string out = content;
    const size_t at = static_cast<size_t>(offset);
    if (out.size() < at + bytes.size()) out.resize(at + bytes.size(), '\0');
    const size_t kept = torn ? bytes.size() / 2 : bytes.size();
    out.replace(at, kept, bytes.substr(0, kept));
    return out;
}

void Apply(Object& o, const Effect& e, bool torn = false) {
    switch (e.kind) {
        case Effect::Data:
            o.content = std::make_shared<const std::string>(WriteAt(*o.content, e.offset, *e.bytes, torn));
            // Once lost, knowledge of the content does not come back with a later recorded write;
            // it takes a truncation, after which the content is known to be empty.
            o.known = o.known && e.known;
            break;
        case Effect::Truncate:
            o.content = std::make_shared<const std::string>();
            o.known = true;
            break;
        case Effect::Attributes: o.attributes = static_cast<uint8_t>(e.value); break;
        case Effect::Time: o.time = e.value; break;
        // Names belong to the model and not to an object; Do handles them before it gets here.
        case Effect::Bind: break;
    }
}

// A state with unrecorded bytes matches no image, so it counts as a violation instead of passing
// unnoticed.
bool Same(const Object& o, const FileImage& image) {
    return o.known && *o.content == image.content && o.attributes == image.attributes && o.time == image.time;
}

// Hex(0x21, 2) gives "21h". The widest use, eight digits with the "h" and the terminator, takes 10
// of the 16 characters.
std::string Hex(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", width, value);
    return text;
}

// The result is not looked at, so a call that failed counts as a change too. An open counts unless
// its mode is Read.
bool IsChange(const LogEntry& e) {
    switch (e.op) {
        case LogOp::MakeDir:
        case LogOp::RemoveDir:
        case LogOp::Delete:
        case LogOp::SetAttributes:
        case LogOp::Create:
        case LogOp::CreateUnnamed:
        case LogOp::Name:
        case LogOp::RemoveLeftovers:
        case LogOp::Write:
        case LogOp::CopyFrom:
        case LogOp::CloneFrom:
        case LogOp::SetTime:
        case LogOp::SetFileAttributes: return true;
        case LogOp::Open: return e.mode != dos::OpenMode::Read;
        default: return false;
    }
}

// The target's model, taken entry by entry: what is on the disk (the state
// at the last flush), what would be with every call kept, and the calls in
// between that a crash may lose.
class Sweep {
public:
    // The case is kept by reference and must outlive the Sweep.
    explicit Sweep(const CrashCase& c) : c_(c) {
        for (const auto& [name, image] : c.before) {
            Object o;
            o.content = std::make_shared<const std::string>(image.content);
            o.attributes = image.attributes;
            o.time = image.time;
            current_.names[name] = NewObject(std::move(o));
        }
        // The files from before the run are on the disk from the start. NewObject has put the
        // objects in both models, but the names were entered in current_ alone until this copy.
        durable_ = current_;
        // Names outside these two trees, such as those of temporary files, are modelled but never
        // checked.
        for (const auto& entry : c.before) names_.insert(entry.first);
        for (const auto& entry : c.wanted) names_.insert(entry.first);
    }

    // Whether the entry changed anything a crash may keep.
    bool Take(const LogEntry& e) {
        if (e.drive != c_.target) return false;
        const bool ok = e.result == DriveError::Ok;
        const auto file = files_.find(e.file);
        const int object = file == files_.end() ? kAbsent : file->second;
        switch (e.op) {
            case LogOp::CreateUnnamed:
                if (!ok) return false;
                files_[e.file] = NewObject(Fresh());
                return true;
            case LogOp::Create:
            case LogOp::Open: {
                if (!ok) return false;
                // Creating over an existing name empties the same object instead of making a new
                // one, so the old copy itself is at risk: its truncation and the later writes may
                // each be kept or lost.
                const int named = NameOf(e.path);
                if (named != kAbsent) {
                    files_[e.file] = named;
                    if (e.op == LogOp::Create) {
                        Do(Effect::Set(Effect::Truncate, named, 0));
                        Do(Effect::Set(Effect::Time, named, kHostTime));
                    }
                    // Opening a file the model already has only ties the file number to its
                    // object; no state changes, so no check is needed.
                    return e.op == LogOp::Create;
                }
                Object o = Fresh();
                o.known = e.op != LogOp::Open;  // a file this model never saw made
                files_[e.file] = NewObject(std::move(o));
                // An opened file that the model does not know gets an object but no name, so Check
                // does not meet it unless a later call names it.
                if (e.op != LogOp::Open) Do(Effect::Naming(e.path, files_[e.file]));
                return true;
            }
            case LogOp::Write:
            case LogOp::CopyFrom:
            case LogOp::CloneFrom:
                // The result is not asked for here: bytes logged for a failed call are applied as
                // well. An entry with no bytes is skipped only if that is known to be all there
                // was; otherwise it goes on and marks the content as unknown.
                if (object == kAbsent || (e.bytes.empty() && e.bytesKnown)) return false;
                Do(Effect::Written(object, e.offset, e.bytes, e.bytesKnown));
                // A write after SetTime replaces the stamp with the host's time, until the close
                // gives the stamp back.
                Do(Effect::Set(Effect::Time, object, kHostTime));
                return true;
            case LogOp::SetTime:
                if (!ok || object == kAbsent) return false;
                stamps_[e.file] = e.stamp;
                Do(Effect::Set(Effect::Time, object, e.stamp));
                return true;
            case LogOp::SetFileAttributes:
                if (!ok || object == kAbsent) return false;
                Do(Effect::Set(Effect::Attributes, object, e.attributes & kStoredBits));
                return true;
            // A file given a stamp gets it again when it closes.
            case LogOp::Close: {
                const auto stamp = stamps_.find(e.file);
                if (object == kAbsent || stamp == stamps_.end()) return false;
                Do(Effect::Set(Effect::Time, object, stamp->second));
                return true;
            }
            case LogOp::Name:
                if (!ok || object == kAbsent) return false;
                Do(Effect::Naming(e.path, object));
                return true;
            case LogOp::Sync:
                if (!ok) return false;
                // A flush covers the whole drive, not one file. The pending effects must go with
                // it, or States would apply them a second time to contents that already include
                // them. The lists are emptied but stay in place, since they are indexed by object.
                durable_ = current_;
                pendingNames_.clear();
                for (auto& p : pending_) p.clear();
                return true;
            case LogOp::SetAttributes: {
                const int named = NameOf(e.path);
                if (!ok || named == kAbsent) return false;
                Do(Effect::Set(Effect::Attributes, named, e.attributes & kStoredBits));
                return true;
            }
            case LogOp::Delete:
                if (!ok) return false;
                Do(Effect::Naming(e.path, kAbsent));
                return true;
            case LogOp::RemoveLeftovers:
                // Applied whatever the result, because the entry lists the names that were in fact
                // removed.
                for (const std::string& gone : e.removed) Do(Effect::Naming(gone, kAbsent));
                return !e.removed.empty();
            // A directory made or removed changes no file's name: a name under
            // a directory a crash loses is absent, as a new name may be anyway.
            default: return false;
        }
    }

    void Check(size_t after, std::vector<Violation>& out) {
        for (const std::string& name : names_) {
            // The name may point where it did at the last flush or where any later binding put it.
            // If it was at object 0, was deleted and then given to object 3, the candidates are
            // kAbsent, 0 and 3.
            std::set<int> candidates{DurableNameOf(name)};
            for (const Effect& e : pendingNames_)
                if (e.name == name) candidates.insert(e.object);
            const auto old = c_.before.find(name);
            const auto wanted = c_.wanted.find(name);
            for (const int object : candidates) {
                std::string holds;
                if (object == kAbsent) {
                    // A name that did not exist before the run may be missing after a crash; one
                    // that did may not.
                    if (old != c_.before.end()) holds = "may hold no file: the old copy's name is gone";
                } else {
                    for (const Object& s : States(object)) {
                        // Content, attributes and time must all match the same image. New content
                        // with the old time is neither copy and is reported.
                        if ((old != c_.before.end() && Same(s, old->second)) ||
                            (wanted != c_.wanted.end() && Same(s, wanted->second)))
                            continue;
                        holds = Show(object, s, old, wanted);
                        break;
                    }
                }
                if (holds.empty()) continue;
                out.push_back({after, c_.target, name, holds});
                // One bad state is enough, so a name gives at most one violation for a crash
                // point.
                break;
            }
        }
    }

    Tree Final() const {
        Tree out;
        for (const auto& [name, object] : current_.names) {
            const Object& o = current_.objects[static_cast<size_t>(object)];
            // The placeholder makes a comparison with the disk fail visibly where the bytes are
            // not known.
            out[name] = {o.known ? *o.content : "<bytes not recorded>", o.attributes, o.time};
        }
        return out;
    }

private:
    Object Fresh() const {
        Object o;
        o.attributes = c_.newFileAttributes;
        return o;
    }
    // Both models and pending_ grow together, so one index serves all three. The object enters
    // durable_ in its first state without a flush: what a crash can lose is its name and its later
    // changes. A name that reaches the disk before the data thus shows an empty file.
    int NewObject(Object o) {
        current_.objects.push_back(o);
        durable_.objects.push_back(std::move(o));
        pending_.emplace_back();
        return static_cast<int>(current_.objects.size()) - 1;
    }
    int NameOf(const std::string& name) const {
        const auto it = current_.names.find(name);
        return it == current_.names.end() ? kAbsent : it->second;
    }
    int DurableNameOf(const std::string& name) const {
        const auto it = durable_.names.find(name);
        return it == durable_.names.end() ? kAbsent : it->second;
    }
    // The current model takes the effect whole and at once; the queued copy is what States later
    // drops or tears. The move into the queue comes last, since e is still read before it.
    void Do(Effect e) {
        if (e.kind == Effect::Bind) {
            if (e.object == kAbsent)
                current_.names.erase(e.name);
            else
                current_.names[e.name] = e.object;
            pendingNames_.push_back(std::move(e));
            return;
        }
        Apply(current_.objects[static_cast<size_t>(e.object)], e);
        pending_[static_cast<size_t>(e.object)].push_back(std::move(e));
    }

    // What object may hold now: its contents with all of its later writes
    // kept, none, all but one, or all with one torn; crossed with any of
    // the attributes and times it was given since (the last one kept wins).
    std::vector<Object> States(int object) {
        const Object& base = durable_.objects[static_cast<size_t>(object)];
        const std::vector<Effect>& pending = pending_[static_cast<size_t>(object)];
        std::vector<size_t> data;
        std::set<uint8_t> attributes{base.attributes};
        std::set<uint32_t> times{base.time};
        for (size_t i = 0; i < pending.size(); ++i) {
            const Effect& e = pending[i];
            // A truncation takes its place among the writes, because its order relative to them
            // decides the content.
            if (e.kind == Effect::Data || e.kind == Effect::Truncate) data.push_back(i);
            if (e.kind == Effect::Attributes) attributes.insert(static_cast<uint8_t>(e.value));
            if (e.kind == Effect::Time) times.insert(e.value);
        }
        // No index can equal this value, so it stands for no write lost or none torn.
        constexpr size_t kNone = ~size_t{0};
        // The first content is the flushed one, with every later write lost.
        std::vector<Object> contents{base};
        // Rebuilds the content from the flushed state in log order, without the lost write and
        // with half of the torn one, and adds it unless an equal one is there. Two pending writes
        // give up to six contents: none, both, and for each write one with it lost and one with it
        // torn. With two attribute values and three times that makes 36 states.
        auto variant = [&](size_t lost, size_t torn) {
            Object o = base;
            for (const size_t i : data)
                if (i != lost) Apply(o, pending[i], i == torn);
            for (const Object& seen : contents)
                if (seen.known == o.known && *seen.content == *o.content) return;
            contents.push_back(std::move(o));
        };
        if (!data.empty()) {
            variant(kNone, kNone);
            for (const size_t i : data) {
                variant(i, kNone);
                // Only a write can be torn; a truncation is kept or lost as a whole.
                if (pending[i].kind == Effect::Data) variant(kNone, i);
            }
        }
        std::vector<Object> out;
        // Attributes and times vary independently of the content. After a write and a SetTime the
        // time may be the flushed one, the host's or the stamp, whichever data survived.
        for (const Object& c : contents)
            for (const uint8_t a : attributes)
                for (const uint32_t t : times) {
                    Object o = c;
                    o.attributes = a;
                    o.time = t;
                    out.push_back(std::move(o));
                }
        return out;
    }

    // The new copy is tried first, so content that both copies share is called the new one's. If a
    // copy is named here, the violation lies in the attributes or the time.
    std::string Show(int object, const Object& s, Tree::const_iterator old, Tree::const_iterator wanted) const {
        std::string whose = "neither copy's";
        if (!s.known)
            whose = "not recorded";
        else if (wanted != c_.wanted.end() && *s.content == wanted->second.content)
            whose = "the new copy's";
        else if (old != c_.before.end() && *s.content == old->second.content)
            whose = "the old copy's";
        return "may hold file object " + std::to_string(object) + ": " + std::to_string(s.content->size()) +
               " bytes (" + whose + "), attributes " + Hex(s.attributes, 2) + ", time " +
               (s.time == kHostTime ? std::string("the host's") : Hex(s.time, 8));
    }

    const CrashCase& c_;
    std::set<std::string> names_;  // the names checked: before's and wanted's
    // Applying the pending effects to durable_ in order gives current_; Do and the flush in Take
    // keep this true.
    Model durable_, current_;
    std::vector<std::vector<Effect>> pending_;  // per object, since its last flush
    std::vector<Effect> pendingNames_;          // since the last flush
    std::map<unsigned, int> files_;             // file -> object
    std::map<unsigned, uint32_t> stamps_;       // file -> the stamp it was given
};

}  // namespace

std::vector<Violation> CrashViolations(const std::vector<LogEntry>& log, const CrashCase& c) {
    std::vector<Violation> out;
    Sweep sweep(c);
    for (size_t i = 0; i < log.size(); ++i) {
        // Entries that change nothing leave the possible states as they were after the entry
        // before, so checking them would only repeat its violations.
        if (sweep.Take(log[i])) sweep.Check(i, out);
        if (log[i].drive == c.source && IsChange(log[i]))
            out.push_back({i, c.source, log[i].path, std::string("changed by ") + OpName(log[i].op)});
    }
    std::set<std::string> sourceNames;
    // Names are gathered from both trees, so that a file that vanished and one that appeared are
    // both found.
    for (const Tree* t : {&c.sourceBefore, &c.sourceAfter})
        for (const auto& entry : *t) sourceNames.insert(entry.first);
    for (const std::string& name : sourceNames) {
        const auto b = c.sourceBefore.find(name);
        const auto a = c.sourceAfter.find(name);
        if (b != c.sourceBefore.end() && a != c.sourceAfter.end() && b->second == a->second) continue;
        // These differences belong to no single entry and are put at the last one; an empty log
        // gives 0, as the subtraction would wrap.
        out.push_back({log.empty() ? 0 : log.size() - 1, c.source, name, "not the file it was before the run"});
    }
    return out;
}

Tree FinalTree(const std::vector<LogEntry>& log, const CrashCase& c) {
    Sweep sweep(c);
    for (const LogEntry& e : log) sweep.Take(e);
    return sweep.Final();
}

std::vector<size_t> NamedBeforeSync(const std::vector<LogEntry>& log, char target) {
    std::vector<size_t> out;
    for (size_t i = 0; i < log.size(); ++i) {
        const LogEntry& name = log[i];
        if (name.drive != target || name.op != LogOp::Name || name.result != DriveError::Ok) continue;
        // The search runs over the whole log, past the naming too. With a write at 1, a flush at 2
        // and the name at 3, the flush lies between and the name passes. A further write at 4
        // makes the range below empty, and the name is reported.
        size_t last = 0;
        for (size_t j = 0; j < log.size(); ++j) {
            const LogEntry& e = log[j];
            if (e.drive != target || e.file != name.file) continue;
            switch (e.op) {
                case LogOp::CreateUnnamed:
                case LogOp::Write:
                case LogOp::CopyFrom:
                case LogOp::CloneFrom:
                case LogOp::SetTime:
                case LogOp::SetFileAttributes: last = j; break;
                default: break;
            }
        }
        bool synced = false;
        for (size_t j = last + 1; j < i; ++j)
            synced = synced || (log[j].drive == target && log[j].op == LogOp::Sync && log[j].result == DriveError::Ok);
        if (!synced) out.push_back(i);
    }
    return out;
}

std::vector<size_t> NamesNotFlushed(const std::vector<LogEntry>& log, char target) {
    std::vector<size_t> out;
    for (size_t i = 0; i < log.size(); ++i) {
        const LogEntry& name = log[i];
        if (name.drive != target || name.op != LogOp::Name || name.result != DriveError::Ok) continue;
        bool flushed = false;
        // Any later successful flush of the drive will do. With names at 3 and 6 and one flush at
        // 5, only 6 is returned.
        for (size_t j = i + 1; j < log.size() && !flushed; ++j) {
            const LogEntry& e = log[j];
            flushed = e.drive == target && e.result == DriveError::Ok && e.op == LogOp::Sync;
        }
        if (!flushed) out.push_back(i);
    }
    return out;
}

// Failed attempts are included, so an empty result means that no change was even tried.
std::vector<size_t> Changes(const std::vector<LogEntry>& log, char drive) {
    std::vector<size_t> out;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].drive == drive && IsChange(log[i])) out.push_back(i);
    return out;
}

}  // namespace testing_support
