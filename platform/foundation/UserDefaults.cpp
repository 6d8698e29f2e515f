/*
 * Keeps a two-level key-value store in a shared State and saves its persistent half to a
 * property-list file. A write changes the dictionary under the state's mutex, compares what a read
 * gives before and after, then saves or schedules a save, and calls observers once the mutex is
 * released. Saves work on a snapshot under a second mutex, with a revision counter telling whether
 * newer changes arrived meanwhile. Reads copy the value out under the mutex and convert it
 * afterwards. Loading happens once, in the constructor, and decides whether the file may be
 * replaced later.
 */
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Each "{}" takes the next text; texts naming the home folder are private in the log.
void logError(std::string_view pattern, const std::vector<std::string>& texts = {}) {
    // Never destroyed: the standard store may still save (and report) while the process exits.
    static const Logger& log = *new Logger("Defaults");
    log.writeNamingFiles(LogLevel::error, pattern, texts);
}

// libplist cannot store a NUL in a text or key.
bool holdsNUL(const PlistValue& value) {
    // Walks arrays and dictionaries to the bottom, checking nested keys as well as texts. Binary
    // data falls through to false, so zero bytes there are no obstacle.
    if (const auto* s = value.ifString()) return s->find('\0') != std::string::npos;
    if (const auto* a = value.ifArray()) return std::any_of(a->begin(), a->end(), holdsNUL);
    if (const auto* d = value.ifDictionary())
        return std::any_of(d->begin(), d->end(), [](const auto& e) {
            return e.first.find('\0') != std::string::npos || holdsNUL(e.second);
        });
    return false;
}

// A defaults file is a few kilobytes; anything this large is refused rather than loaded.
constexpr PropertyListLimits fileLimits{16 * 1024 * 1024, 256};

// The result is a view into the caller's characters, so it must not outlive them. Text made only
// of white space gives an empty view.
std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds only A to Z, by adding 32 ('Y' 89 becomes 'y' 121), so the result does not
               // depend on the locale.
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Decimal notation only: [+-] digits [. digits] [e [+-] digits]. No hex, "inf" or "nan".
bool looksDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." pass while "." and
    // "+" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are rejected, "1e5"
        // passes.
        if (exp == 0) return false;
    }
    return i == s.size();
}

std::optional<double> parseDouble(std::string_view text) {
    std::string_view s = trimmed(text);
    if (!looksDecimal(s)) return std::nullopt;
    // from_chars does not accept a leading plus. front() is valid here because looksDecimal has
    // already required a digit.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone on overflow; keep the sign of the text.
        bool negative = s.front() == '-';
        std::size_t e = s.find_first_of("eE");
        bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
        return tiny ? (negative ? -0.0 : 0.0)
                    : (negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Converting a double outside the target range to an integer is undefined behaviour, so the limits
// and NaN are settled before the cast. 1e30 gives the largest integer, -2.9 gives -2.
std::int64_t saturatingInteger(double v) {
    if (std::isnan(v)) return 0;
    // As a double this literal rounds up to 2^63, one more than the largest integer, so >= also
    // catches 2^63 itself; the next double below it fits.
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);  // toward zero
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string_view s = trimmed(text);
    std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Whole integers return here without passing through a double, which would lose digits above
    // 2^53.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return v;
    // Fractions, exponents and integers too large for 64 bits arrive here: "12.7" gives 12, "1e3"
    // gives 1000, and "9223372036854775808" saturates to the largest integer.
    if (auto d = parseDouble(s)) return saturatingInteger(*d);
    return std::nullopt;
}

// Without a precision argument to_chars writes the fewest digits that read back as the same
// double, whatever the locale: 0.5 gives "0.5" and 36.0 gives "36".
std::string shortestText(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}

std::string timeSuffix(Date date) {
    // floor rather than a plain cast, which would round times before 1970 up to the later second.
    // The text is in UTC.
    auto t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

struct Observer {
    std::uint64_t id;
    std::string key;
    // The function is shared so that notify() can copy an observer cheaply, and so that it stays
    // alive while it runs even if the callback cancels its own subscription.
    std::shared_ptr<std::function<void(const std::optional<PlistValue>&)>> fn;
};

// An observer call waiting to be made, recorded under the mutex and delivered after it is
// released. An empty value means that neither domain holds the key any more.
struct Change {
    std::string key;
    std::optional<PlistValue> value;
};

// Guards the pointer below, not the store's contents, which have their own mutex.
std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardStore;

}  // namespace

// Held by shared pointer so that queued saves and subscriptions can refer to it weakly and do
// nothing once the store is gone. `mutex` is not recursive: save(), notify() and addObserver()
// take it themselves and must be called without it. Where both locks are needed, writeMutex comes
// first; taking it while holding `mutex` could deadlock with a running save.
struct UserDefaults::State : std::enable_shared_from_this<UserDefaults::State> {
    mutable std::mutex mutex;
    Dictionary persistent;
    Dictionary registered;
    // Empty for an in-memory store. It is set before the state is shared and not changed
    // afterwards, which is why save() may use it after releasing `mutex`.
    std::optional<fs::path> file;
    Duration saveDelay{};
    bool writable = true;  // false when the file on disk must not be replaced this session
    bool dirty = false;
    std::uint64_t revision = 0;  // counts changes, so a save knows whether it covered the latest
    // True while a queued save has yet to start. Whoever cancels pendingSave must also clear this,
    // or markDirty() would go on waiting for a save that never comes.
    bool saveScheduled = false;
    WorkItem pendingSave;
    std::vector<Observer> observers;
    std::uint64_t nextObserverId = 0;
    std::mutex writeMutex;  // one file write at a time

    // Callers hold `mutex`.
    const PlistValue* lookup(std::string_view key) const {
        // A persistent entry hides a registered one. The returned pointer refers into the
        // dictionary, so it is good only while the lock is held and the entry stays; value()
        // copies for use beyond that.
        if (auto it = persistent.find(std::string(key)); it != persistent.end()) return &it->second;
        if (auto it = registered.find(std::string(key)); it != registered.end()) return &it->second;
        return nullptr;
    }
    std::optional<PlistValue> value(std::string_view key) const {
        if (const PlistValue* v = lookup(key)) return *v;
        return std::nullopt;
    }

    void notify(const std::vector<Change>& changes) {
        for (const auto& change : changes) {
            // Matching observers are copied so that callbacks run without the lock; a callback may
            // therefore read or write the store, or add and cancel observers, without deadlocking.
            std::vector<Observer> targets;
            {
                std::lock_guard lock(mutex);
                for (const auto& o : observers)
                    if (o.key == change.key) targets.push_back(o);
            }
            for (const auto& o : targets) {
                bool still = false;
                {
                    std::lock_guard lock(mutex);
                    // Checked again just before each call, because an earlier callback in this
                    // round may have cancelled this observer.
                    still = std::any_of(observers.begin(), observers.end(), [&](const Observer& e) { return e.id == o.id; });
                }
                if (still) (*o.fn)(change.value);
            }
        }
    }

    Subscription addObserver(std::string key, std::function<void(const std::optional<PlistValue>&)> fn) {
        std::uint64_t id;
        {
            std::lock_guard lock(mutex);
            // Ids are not reused within a store, so cancelling an old subscription cannot remove a
            // newer observer of the same key.
            id = ++nextObserverId;
            observers.push_back({id, std::move(key), std::make_shared<std::function<void(const std::optional<PlistValue>&)>>(std::move(fn))});
        }
        // A weak reference lets the subscription outlive the store; cancelling it then has nothing
        // to erase. It also keeps a forgotten subscription from holding the state in memory.
        std::weak_ptr<State> weak = weak_from_this();
        return Subscription([weak, id] {
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                std::erase_if(s->observers, [id](const Observer& o) { return o.id == id; });
            }
        });
    }

    // Caller holds `mutex`. Marks the persistent domain changed and arranges a save.
    // Returns true when the caller should save at once (no main queue to defer to).
    bool markDirty() {
        // An in-memory store never becomes dirty, so it has nothing to save and reports no unsaved
        // changes.
        if (!file) return false;
        dirty = true;
        ++revision;
        // The change is recorded as dirty even when the file must not be written, so save() and
        // hasUnsavedChanges() report it honestly. With a save already queued, this change rides
        // along: with a 500 ms delay, writes at 0, 100 and 400 ms share the save due at 500.
        if (!writable || saveScheduled) return false;
        if (!MainQueue::isInstalled()) return true;
        saveScheduled = true;
        std::weak_ptr<State> weak = weak_from_this();
        pendingSave = MainQueue::shared().postAfter(saveDelay, [weak] {
            if (auto s = weak.lock()) {
                {
                    std::lock_guard lock(s->mutex);
                    // Cleared before save() takes its snapshot, so a change arriving during the
                    // write queues a save of its own. Cleared afterwards, that change could be
                    // left without one.
                    s->saveScheduled = false;
                }
                s->save();
            }
        });
        return false;
    }

    // Writes the persistent domain if it has unsaved changes; true when none are left.
    bool save() {
        // Taken before the snapshot, not just around the write; otherwise an older snapshot could
        // reach the disk after a newer one.
        std::lock_guard writing(writeMutex);
        Dictionary snapshot;
        std::uint64_t snapshotRevision;
        {
            std::lock_guard lock(mutex);
            if (!file || !dirty) return true;
            if (!writable) return false;
            // Copying the dictionary lets reads and writes continue while the slow serializing and
            // file work runs without `mutex`.
            snapshot = persistent;
            snapshotRevision = revision;
        }
        try {
            PlistValue root(std::move(snapshot));
            // XML when it carries every value exactly; binary (which the reader also takes) when not,
            // e.g. a date with fractions of a second.
            std::string bytes = serializePropertyList(root, PropertyListFormat::xml, fileLimits);
            // The XML is parsed back and compared with the original. A difference or a parse
            // failure leaves this false and selects the binary format.
            bool exact = false;
            try {
                exact = parsePropertyList(bytes, fileLimits) == root;
            } catch (const PropertyListError&) {
            }
            if (!exact) bytes = serializePropertyList(root, PropertyListFormat::binary, fileLimits);
            // load() refuses a file above this size and moves it aside, so writing one would cost
            // the user the defaults at the next start. The store stays dirty.
            if (bytes.size() > fileLimits.maxBytes) {
                logError("The defaults are too large to save ({} bytes); {} is left as it was.",
                         {std::to_string(bytes.size()), file->string()});
                return false;
            }
            files::createDirectory(file->parent_path());
            files::writeAtomically(*file, bytes);
        } catch (const Error& e) {
            logError("Could not save the defaults to {}: {}", {file->string(), e.description()});
            return false;
        } catch (const std::exception& e) {
            logError("Could not save the defaults to {}: {}", {file->string(), e.what()});
            return false;
        }
        std::lock_guard lock(mutex);
        // If the snapshot was taken at revision 7 and a write has since made it 8, the file lacks
        // that write: dirty stays set and the result is false.
        if (revision == snapshotRevision) dirty = false;
        return !dirty;
    }

    // Called by the constructor before the state is shared, so it takes no lock. Loaded values do
    // not count as a change, and dirty stays false.
    void load() {
        const fs::path& path = *file;
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as something present and
        // is not mistaken for a missing file.
        auto status = fs::symlink_status(path, ec);
        if (ec || !fs::exists(status)) return;  // no file yet: an empty store
        std::string bytes;
        try {
            bytes = files::readFile(path, fileLimits.maxBytes);
        } catch (const FileError& e) {
            // An oversized file is treated like a damaged one: it is renamed, which keeps its
            // contents and frees the path for new saves.
            if (e.code() == EFBIG) {
                moveAside("it is larger than " + std::to_string(fileLimits.maxBytes) + " bytes");
            } else {
                // Unreadable but perhaps intact: leave it alone and do not write over it.
                writable = false;
                logError("Could not read the defaults file {}: {} The defaults start empty and are not saved this session.",
                         {path.string(), e.description()});
            }
            return;
        }
        try {
            PlistValue root = parsePropertyList(bytes, fileLimits);
            if (auto* dict = root.ifDictionary()) {
                persistent = *dict;
                return;
            }
            moveAside(std::string("its top level is ") + toString(root.kind()) + ", not a dictionary");
        } catch (const PropertyListError& e) {
            moveAside(e.description());
        }
    }

    void moveAside(const std::string& reason) {
        const fs::path& path = *file;
        std::string base = path.string() + ".corrupt-" + timeSuffix(Date::now());
        fs::path target = base;
        std::error_code ec;
        // The suffix has a resolution of one second, so a second file moved aside within it gets
        // "-2", the next "-3". Checking the link itself keeps a dangling link from passing for a
        // free name.
        for (int n = 2; fs::exists(fs::symlink_status(target, ec)) && n < 1000; ++n) target = base + "-" + std::to_string(n);
        fs::rename(path, target, ec);
        if (ec) {
            // The bad file is still at the path, and a save would replace it, so saving is turned
            // off for the life of this store.
            writable = false;
            logError("The defaults file {} is unreadable ({}) and could not be moved aside ({}). The defaults start "
                     "empty and are not saved this session.",
                     {path.string(), reason, ec.message()});
            return;
        }
        logError("The defaults file {} is unreadable ({}); it was moved to {} and the defaults start empty.",
                 {path.string(), reason, target.string()});
    }
};

// ---- Construction.

fs::path UserDefaults::standardFilePath() {
    const Bundle main = Bundle::main();
    std::error_code ec;
    // A failed read of the link gives an empty path instead of throwing, and nameOr then falls
    // back to "defaults".
    const std::string executable = fs::read_symlink("/proc/self/exe", ec).filename().string();
    const auto nameOr = [&](std::optional<std::string> name) {
        // Only a plain name may become a path component.
        const bool plain = name && !name->empty() && *name != "." && *name != ".." && name->find('/') == std::string::npos;
        // Names such as "..", "a/b" or an empty text would change the folder the file lands in, so
        // the executable's name is used instead. With no usable bundle values and an executable
        // called "notes", the path ends in notes/notes.plist.
        return plain ? *name : executable.empty() ? std::string("defaults") : executable;
    };
    const std::string folder = nameOr(main.string("CFBundleName"));
    const std::string domain = nameOr(main.bundleIdentifier());
    return files::configDirectory() / folder / (domain + ".plist");
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    // Held while the store is built and its file loaded, so two threads asking first cannot create
    // two stores over one file.
    std::lock_guard lock(standardMutex);
    if (!standardStore) {
        try {
            standardStore = std::make_shared<UserDefaults>(standardFilePath());
        } catch (const Error& e) {
            logError("The defaults are kept in memory only: {}", {e.description()});
            standardStore = std::make_shared<UserDefaults>();
        }
    }
    return standardStore;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> store) {
    std::lock_guard lock(standardMutex);
    // Code that already holds the previous store keeps using that one. Passing null makes the next
    // standard() call build a store afresh.
    standardStore = std::move(store);
}

UserDefaults::UserDefaults() : state_(std::make_shared<State>()) {}

UserDefaults::UserDefaults(fs::path file, Duration saveDelay) : state_(std::make_shared<State>()) {
    state_->file = std::move(file);
    state_->saveDelay = saveDelay;
    state_->load();
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard lock(state_->mutex);
        // The final save runs here at once instead of after the delay. If the queued task has
        // already started, writeMutex puts the two in order and the later one finds nothing left
        // to write unless another change came in.
        state_->pendingSave.cancel();
        state_->saveScheduled = false;
    }
    state_->save();
}

// ---- Reads.

std::optional<PlistValue> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, so the typed reads built on this convert their value without holding the
    // lock.
    return state_->value(key);
}

bool UserDefaults::hasValue(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    return state_->lookup(key) != nullptr;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    if (auto* b = v->ifBool()) return *b;
    if (auto* i = v->ifInteger()) return *i != 0;
    // NaN compares unequal to 0, so without the second test it would read true.
    if (auto* r = v->ifReal()) return *r != 0 && !std::isnan(*r);
    if (auto* s = v->ifString()) {
        std::string_view t = trimmed(*s);
        if (equalsIgnoringCase(t, "yes") || equalsIgnoringCase(t, "true")) return true;
        // Text counts through its integer value: "2" reads true, but "0.5" becomes 0 and reads
        // false, although a stored real 0.5 reads true.
        if (auto n = parseInteger(t)) return *n != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* b = v->ifBool()) return *b ? 1 : 0;
    if (auto* i = v->ifInteger()) return *i;
    // 3.9 gives 3, NaN gives 0, and values beyond 64 bits stop at the nearest limit.
    if (auto* r = v->ifReal()) return saturatingInteger(*r);
    if (auto* s = v->ifString()) return parseInteger(*s).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto* b = v->ifBool()) return *b ? 1 : 0;
    if (auto* i = v->ifInteger()) return static_cast<double>(*i);
    if (auto* r = v->ifReal()) return *r;
    if (auto* s = v->ifString()) return parseDouble(*s).value_or(0);
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (auto* s = v->ifString()) return *s;
    if (auto* b = v->ifBool()) return std::string(*b ? "1" : "0");
    if (auto* i = v->ifInteger()) return std::to_string(*i);
    if (auto* r = v->ifReal()) return shortestText(*r);
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    return v->stringList();
}

std::optional<PlistValue::Array> UserDefaults::arrayForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    return *v->ifArray();
}

std::optional<UserDefaults::Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return *v->ifDictionary();
}

std::optional<PlistValue::Data> UserDefaults::dataForKey(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v || !v->isData()) return std::nullopt;
    return *v->ifData();
}

std::optional<bool> UserDefaults::optionalBool(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (auto* b = v->ifBool()) return *b;
    // Only 0 and 1 pass for a boolean, here and for reals below; 2 or 0.5 gives nothing, where
    // boolForKey would answer true.
    if (auto* i = v->ifInteger(); i && (*i == 0 || *i == 1)) return *i == 1;
    if (auto* r = v->ifReal(); r && (*r == 0 || *r == 1)) return *r == 1;
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::optionalInteger(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (auto* i = v->ifInteger()) return *i;
    if (auto* b = v->ifBool()) return *b ? 1 : 0;
    if (auto* r = v->ifReal()) {
        // Exactly representable only: whole, and inside [-2^63, 2^63).
        if (std::isfinite(*r) && std::trunc(*r) == *r && *r >= -9223372036854775808.0 && *r < 9223372036854775808.0)
            return static_cast<std::int64_t>(*r);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::optionalDouble(std::string_view key) const {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (auto* r = v->ifReal()) return *r;
    if (auto* i = v->ifInteger()) return static_cast<double>(*i);
    if (auto* b = v->ifBool()) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<PlistValue> UserDefaults::persistentValue(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    // Goes to the persistent dictionary directly, since lookup() would fall back to a registered
    // value.
    auto it = state_->persistent.find(std::string(key));
    if (it == state_->persistent.end()) return std::nullopt;
    return it->second;
}

UserDefaults::Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard lock(state_->mutex);
    return state_->persistent;
}

UserDefaults::Dictionary UserDefaults::registeredDefaults() const {
    std::lock_guard lock(state_->mutex);
    return state_->registered;
}

UserDefaults::Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(state_->mutex);
    Dictionary merged = state_->registered;
    // Starting from the registered values and overwriting gives the same precedence as lookup():
    // registered {a: 1, b: 2} with persistent {b: 3} gives {a: 1, b: 3}.
    for (const auto& [k, v] : state_->persistent) merged.insert_or_assign(k, v);
    return merged;
}

// ---- Writes.

void UserDefaults::set(std::string_view key, PlistValue value) {
    if (key.find('\0') != std::string_view::npos || holdsNUL(value)) {
        // It could not be saved, so it is not taken: the store never holds what it cannot write.
        logError("A value for the key {} holds a NUL character, which the defaults cannot store; it was not set.",
                 {std::string(key.substr(0, key.find('\0')))});
        return;
    }
    std::vector<Change> changes;
    bool saveNow = false;
    {
        std::lock_guard lock(state_->mutex);
        // Both readings go through the two domains. Storing a value equal to the registered one is
        // therefore saved, since the key is now persistent, but observers hear nothing because
        // reads are unchanged.
        std::optional<PlistValue> before = state_->value(key);
        state_->persistent.insert_or_assign(std::string(key), std::move(value));
        std::optional<PlistValue> after = state_->value(key);
        saveNow = state_->markDirty();
        if (before != after) changes.push_back({std::string(key), std::move(after)});
    }
    // Must wait until the lock above is released, because save() and notify() both take it.
    if (saveNow) state_->save();
    state_->notify(changes);
}

void UserDefaults::removeObject(std::string_view key) {
    std::vector<Change> changes;
    bool saveNow = false;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->persistent.find(std::string(key));
        // Removing a key that is not persistent changes nothing, so it neither causes a save nor
        // calls observers, even if the key is registered.
        if (it == state_->persistent.end()) return;
        std::optional<PlistValue> before = it->second;
        state_->persistent.erase(it);
        // A registered value may show through again: with 1 registered and 5 stored, removal
        // reports 1 rather than nothing.
        std::optional<PlistValue> after = state_->value(key);
        saveNow = state_->markDirty();
        if (before != after) changes.push_back({std::string(key), std::move(after)});
    }
    if (saveNow) state_->save();
    state_->notify(changes);
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::vector<Change> changes;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& [key, value] : defaults) {
            std::optional<PlistValue> before = state_->value(key);
            state_->registered.insert_or_assign(key, value);
            std::optional<PlistValue> after = state_->value(key);
            // A key with a persistent value reads the same before and after, so its observers are
            // not called. markDirty() is left out because this domain is not saved.
            if (before != after) changes.push_back({key, std::move(after)});
        }
    }
    state_->notify(changes);
}

// ---- Observation.

Subscription UserDefaults::observe(std::string key, std::function<void(const std::optional<PlistValue>&)> onChange) {
    return state_->addObserver(std::move(key), std::move(onChange));
}

Publisher<std::optional<PlistValue>> UserDefaults::publisher(std::string key) const {
    // The publisher does not keep the store's state alive. Subscribing after it is gone returns an
    // empty subscription without calling the receiver.
    std::weak_ptr<State> weak = state_;
    return Publisher<std::optional<PlistValue>>([weak, key](Publisher<std::optional<PlistValue>>::Receive fn) {
        auto s = weak.lock();
        if (!s) return Subscription();
        std::optional<PlistValue> current;
        {
            std::lock_guard lock(s->mutex);
            current = s->value(key);
        }
        // Called without the lock so that the receiver may use the store, and before the function
        // is moved into the observer list.
        fn(current);
        return s->addObserver(key, std::move(fn));
    });
}

// ---- Persistence.

bool UserDefaults::synchronize() {
    {
        std::lock_guard lock(state_->mutex);
        state_->pendingSave.cancel();
        // Cleared along with the cancelled task, so that if the save below fails the next change
        // can schedule another attempt.
        state_->saveScheduled = false;
    }
    return state_->save();
}

bool UserDefaults::hasUnsavedChanges() const {
    std::lock_guard lock(state_->mutex);
    // Stays true while a save is being written and after one that failed; only a completed write
    // that covers the latest revision clears it.
    return state_->dirty;
}

std::optional<fs::path> UserDefaults::filePath() const {
    std::lock_guard lock(state_->mutex);
    return state_->file;
}

}  // namespace platform
