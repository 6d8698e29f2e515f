/*
 * Stamps events with virtual time, keeps them in memory and, when given a path, writes them as
 * JSON lines to a temporary file that finish() renames into place. The recorder feeds it by
 * comparison: it holds a copy of the facts it last saw, takes a new copy under the machine's lock
 * and writes one entry for each difference it looks for. Calendar, player and stream events come
 * from logs of their own, each with a counter of what was already written. They are handled before
 * the world is compared, because the comparison is skipped when the machine's revision has not
 * moved.
 */
#include "platform/sim/Transcript.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/sim/InputFiles.h"

#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimScreenCommands.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

Transcript::Transcript() : start_(SuspendingClock::now()) {}

// Delegating sets the start time first. It also means the destructor runs if this body throws;
// file_ is not open at that point, so the destructor returns at once.
Transcript::Transcript(const std::filesystem::path& path) : Transcript() {
    path_ = path;
    // A name of its own beside the file, so runs into one folder never take each other's.
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp writes the chosen name into `pattern` itself and creates the file readable by its
    // owner only, hence the fchmod to 0644. The file sits in the target's own folder, so the later
    // rename needs no copy between file systems.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw RunFileError("cannot write the transcript " + path.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0644);
    ::close(fd);
    temporary_ = pattern;
    file_.open(temporary_, std::ios::out | std::ios::trunc);
    if (!file_) throw RunFileError("cannot write the transcript " + path.string() + ": " + std::strerror(errno));
}

Transcript::~Transcript() {
    // No file is open for a transcript kept in memory, one already finished or one moved from, so
    // none of these writes or renames anything here.
    if (!file_.is_open()) return;
    try {
        finish();
    } catch (const std::exception&) {
        // A destructor cannot report it; finish() is the checked way.
    }
}

// The current file must be finished before the members are replaced, or it would stay under its
// temporary name. Errors are swallowed because the operator is noexcept. Without the
// self-assignment test, finish() would close the very file that is to be kept.
Transcript& Transcript::operator=(Transcript&& other) noexcept {
    if (this == &other) return *this;
    try {
        finish();
    } catch (const std::exception&) {
    }
    start_ = other.start_;
    entries_ = std::move(other.entries_);
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    // A failed write travels with the file, so the new owner's finish() still refuses to publish
    // it.
    writeError_ = other.writeError_;
    return *this;
}

// A second call finds the file closed and returns. Closing comes before the error test because
// close() can itself fail while writing out what is left.
void Transcript::finish() {
    if (!file_.is_open()) return;
    file_.close();
    if (!writeError_ && file_.fail()) writeError_ = errno ? errno : EIO;
    std::error_code ec;
    // One failed entry is enough to drop the whole file: a transcript with a gap never reaches its
    // final name.
    if (writeError_) {
        std::filesystem::remove(temporary_, ec);
        const int code = writeError_;
        throw RunFileError("cannot write the transcript " + path_.string() + ": " +
                           (code == ENOSPC ? "the disk is full"
                            : code == EFBIG ? "the file is larger than the process may write"
                                            : std::strerror(code)));
    }
    // The rename replaces an existing file in one step, so a reader of `path_` sees the old
    // transcript or the complete new one.
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) throw RunFileError("cannot write the transcript " + path_.string() + ": " + ec.message());
}

void Transcript::record(std::string_view event, nlohmann::ordered_json fields) {
    // A null or an array passed as fields is replaced by an empty object, so the entry still gets
    // its time and name.
    if (!fields.is_object()) fields = nlohmann::ordered_json::object();
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    // Milliseconds are the resolution anyone reads; rounding keeps the lines short and stable.
    entry["t"] = std::round(toSeconds(SuspendingClock::now() - start_) * 1000.0) / 1000.0;
    entry["event"] = std::string(event);
    // ordered_json keeps insertion order, so "t" and "event" lead the line. A field with one of
    // those names would overwrite the value but keep the position.
    for (auto& [key, value] : fields.items()) entry[key] = std::move(value);
    if (file_.is_open()) {
        // Cleared so that a value left by an earlier call is not taken for the cause of this
        // write's failure; if the stream fails without setting errno, EIO stands in.
        errno = 0;
        // Titles may hold invalid UTF-8, on which dump() would throw by default; here the bad
        // bytes are replaced. An indent of -1 keeps the entry on one line, and line breaks inside
        // strings are escaped.
        file_ << entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        // Flushing after each entry brings a full disk to light at the entry that hit it. Only the
        // first error is kept.
        file_.flush();
        if (!file_ && !writeError_) writeError_ = errno ? errno : EIO;
    }
    // Done last because it moves the entry away. The entry is kept in memory even when its write
    // failed.
    entries_.push_back(std::move(entry));
}

std::vector<nlohmann::ordered_json> Transcript::entriesNamed(std::string_view event) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& e : entries_)
        if (e.value("event", "") == event) out.push_back(e);
    return out;
}

// ---- WorldRecorder -----------------------------------------------------------------------------

struct WorldRecorder::Facts {
    struct Win {
        std::int32_t pid = 0;
        std::string title;
        Rect frame;  // AppKit
        bool minimized = false;
        bool onScreen = false;
        bool sheet = false;
        bool own = false;
        int level = 0;
    };
    struct App {
        std::string name;
        std::string bundle;
        bool hidden = false;
        bool terminated = false;
    };
    // Keyed by window number, so two snapshots can be matched by lookup and events come out in
    // ascending number. The map loses the stacking, which is why `order` exists beside it.
    std::map<std::uint32_t, Win> windows;
    std::vector<std::uint32_t> order;  // ordinary windows, front to back
    std::map<std::int32_t, App> apps;
    std::map<std::uint32_t, std::uint64_t> spaces;  // display → current Space
    std::optional<std::int32_t> front;
    ActivationPolicy ownPolicy = ActivationPolicy::accessory;
};

namespace {

// The caller must hold the machine's lock. All that is kept is copied, so the comparison can run
// after the lock is released.
WorldRecorder::Facts factsOf(const World& world) {
    WorldRecorder::Facts f;
    for (const SimWindow* w : world.windowsFrontToBack()) {
        WorldRecorder::Facts::Win win;
        win.pid = w->ownerPID;
        win.title = w->title;
        win.frame = world.worldToAppKit(w->frame);
        win.minimized = w->minimized;
        win.onScreen = world.isOnScreen(*w);
        win.sheet = w->sheet.has_value();
        win.own = w->own;
        win.level = w->own ? int(w->ownState.level) : w->layer;
        // The program's own windows take title and frame from ownState, whose frame is already in
        // AppKit coordinates and must not be flipped.
        if (w->own) {
            win.title = w->ownState.title;
            win.frame = w->ownState.frame;
        }
        f.windows.emplace(w->number, win);
        if (!w->own && w->layer == 0) f.order.push_back(w->number);
    }
    for (const auto& a : world.apps)
        f.apps.emplace(a.pid, WorldRecorder::Facts::App{a.name.value_or(""), a.bundleIdentifier.value_or(""), a.hidden,
                                                         a.terminated});
    for (const auto& s : world.screens) f.spaces.emplace(s.displayID, s.currentSpace);
    // While the program itself is active it counts as the front application, whatever frontmostPID
    // says.
    f.front = world.ownAppActive ? std::optional<std::int32_t>(world.system.ownPID) : world.frontmostPID;
    f.ownPolicy = world.system.ownPolicy;
    return f;
}

std::string appName(const WorldRecorder::Facts& f, std::int32_t pid) {
    auto it = f.apps.find(pid);
    return it == f.apps.end() ? std::string() : it->second.name;
}

}  // namespace

// The facts taken here are the baseline: what already exists gives no event later, and
// recordWorld() is the way to list it.
WorldRecorder::WorldRecorder(SimulatedMac& mac, Transcript& transcript) : mac_(mac), transcript_(transcript) {
    {
        auto lock = mac_.lock();
        last_ = std::make_unique<Facts>(factsOf(mac_.world()));
    }
    lastRevision_ = mac_.revision();
}

// Defined here because unique_ptr needs the complete Facts type to delete it.
WorldRecorder::~WorldRecorder() = default;

void WorldRecorder::recordWorld() {
    nlohmann::ordered_json screens = nlohmann::ordered_json::array(), apps = nlohmann::ordered_json::array(),
                           windows = nlohmann::ordered_json::array();
    auto lock = mac_.lock();
    const World& world = mac_.world();
    for (const auto& s : world.screens)
        screens.push_back({{"display", s.displayID}, {"name", s.name}, {"frame", Transcript::frame(s.frame)},
                           {"scale", s.backingScale}, {"space", s.currentSpace}});
    for (const auto& a : world.apps)
        if (!a.terminated)
            apps.push_back({{"pid", a.pid}, {"app", a.name.value_or("")}, {"bundle", a.bundleIdentifier.value_or("")},
                            {"hidden", a.hidden}});
    for (const SimWindow* w : world.windowsFrontToBack())
        if (!w->own && w->layer == 0)
            windows.push_back({{"window", w->number},
                               {"pid", w->ownerPID},
                               {"title", w->title},
                               {"frame", Transcript::frame(world.worldToAppKit(w->frame))},
                               {"minimized", w->minimized},
                               {"onScreen", world.isOnScreen(*w)}});
    nlohmann::ordered_json fields = {{"screens", screens}, {"apps", apps}, {"windows", windows}};
    if (world.frontmostPID) fields["frontmost"] = *world.frontmostPID;
    // The fields are copies by now, so the file is written without holding the machine's lock.
    // `last_` is left alone, so the next check() still reports every pending change.
    lock.unlock();
    transcript_.record("world", std::move(fields));
}

void WorldRecorder::check() {
    {
        std::vector<CalendarStoreRecord> fresh;
        {
            auto lock = mac_.lock();
            for (const auto& r : mac_.recorder().calendarLog)
                if (r.sequence > calendarRecordsSeen_) fresh.push_back(r);
            // Moved on under the same lock as the copy, so no record can slip in between the two.
            // With 5 seen and 6 and 7 in the log, both are copied.
            calendarRecordsSeen_ = mac_.recorder().calendarRecords;
        }
        for (const auto& r : fresh) transcript_.record(calendarLogEvent(r), calendarLogEntry(r));
    }
    recordPlayerEvents(mac_, transcript_, playerRecordsSeen_);
    recordStreamEvents(mac_, transcript_, streamEventsSeen_);
    const std::uint64_t revision = mac_.revision();
    if (revision == lastRevision_) return;
    // The revision is read before the facts. A change landing in between may already be in these
    // facts, and it also makes the next check compare again, so it is not lost.
    lastRevision_ = revision;
    Facts now;
    {
        auto lock = mac_.lock();
        now = factsOf(mac_.world());
    }
    // Refers into `last_`, which is why that is overwritten only after the final comparison.
    const Facts& old = *last_;
    auto rec = [&](const char* event, nlohmann::ordered_json fields) { transcript_.record(event, std::move(fields)); };

    // The program's own policy: with regular it has a Dock icon.
    if (now.ownPolicy != old.ownPolicy)
        rec("activation-policy", {{"policy", now.ownPolicy == ActivationPolicy::regular     ? "regular"
                                             : now.ownPolicy == ActivationPolicy::accessory ? "accessory"
                                                                                           : "prohibited"}});
    // Applications first: an activation explains the raises that follow it.
    for (const auto& [pid, app] : now.apps) {
        auto it = old.apps.find(pid);
        const nlohmann::ordered_json who = {{"pid", pid}, {"app", app.name}, {"bundle", app.bundle}};
        if (it == old.apps.end()) {
            // An application first seen when it has already terminated gives no launch entry.
            if (!app.terminated) rec("application-launched", who);
            continue;
        }
        if (app.terminated && !it->second.terminated) rec("application-terminated", who);
        if (app.hidden != it->second.hidden && !app.terminated) rec(app.hidden ? "application-hidden" : "application-unhidden", who);
    }
    if (now.front != old.front) {
        if (now.front)
            rec("application-activated", {{"pid", *now.front}, {"app", appName(now, *now.front)},
                                          {"bundle", now.apps.count(*now.front) ? now.apps.at(*now.front).bundle : ""}});
        else
            rec("application-activated", {{"pid", nullptr}});
    }
    for (const auto& [display, space] : now.spaces) {
        auto it = old.spaces.find(display);
        // A display seen for the first time has no earlier Space to compare with and gives no
        // entry.
        if (it != old.spaces.end() && it->second != space) rec("space-switched", {{"display", display}, {"space", space}});
    }

    // Windows that went away, then new ones, then changes.
    for (const auto& [number, w] : old.windows) {
        // The window is missing from the new facts, so its title and application name are taken
        // from the old ones.
        if (now.windows.count(number)) continue;
        if (w.own)
            rec("system-window-removed", {{"window", number}, {"title", w.title}});
        else
            rec("window-closed", {{"window", number}, {"pid", w.pid}, {"app", appName(old, w.pid)}, {"title", w.title}});
    }
    for (const auto& [number, w] : now.windows) {
        auto it = old.windows.find(number);
        const bool isNew = it == old.windows.end();
        if (w.own) {
            // `it` is the end iterator for a new window and must not be read. The last branch
            // below may use it because it is reached only when the window was visible before.
            const bool wasVisible = !isNew && it->second.onScreen;
            if (w.onScreen && !wasVisible)
                rec("system-window-shown", {{"window", number}, {"title", w.title}, {"frame", Transcript::frame(w.frame)},
                                            {"level", w.level}});
            else if (!w.onScreen && wasVisible)
                rec("system-window-hidden", {{"window", number}, {"title", w.title}});
            else if (w.onScreen && (it->second.frame != w.frame || it->second.title != w.title))
                rec("system-window-changed", {{"window", number}, {"title", w.title}, {"frame", Transcript::frame(w.frame)}});
            continue;
        }
        const nlohmann::ordered_json who = {{"window", number}, {"pid", w.pid}, {"app", appName(now, w.pid)}, {"title", w.title}};
        if (isNew) {
            auto fields = who;
            fields["frame"] = Transcript::frame(w.frame);
            rec("window-created", fields);
            continue;
        }
        // The comparisons below are independent: one check can report the same window as restored,
        // retitled and moved. Each entry carries the new title.
        const auto& was = it->second;
        if (w.minimized != was.minimized) rec(w.minimized ? "window-minimized" : "window-restored", who);
        if (w.title != was.title) {
            auto fields = who;
            fields["previous"] = was.title;
            rec("window-retitled", fields);
        }
        if (w.frame != was.frame) {
            auto fields = who;
            fields["frame"] = Transcript::frame(w.frame);
            rec("window-moved", fields);
        }
        if (w.sheet != was.sheet) rec(w.sheet ? "sheet-shown" : "sheet-dismissed", who);
    }

    // Raises: a window with fewer windows in front of it than before (among those in both lists).
    std::vector<std::uint32_t> common, commonOld;
    // Only windows in both lists are compared, so closing the front window does not make those
    // behind it look raised: A B C becoming B C compares B C with B C.
    for (auto n : now.order)
        if (std::find(old.order.begin(), old.order.end(), n) != old.order.end()) common.push_back(n);
    for (auto n : old.order)
        if (std::find(now.order.begin(), now.order.end(), n) != now.order.end()) commonOld.push_back(n);
    std::vector<std::uint32_t> raised;
    for (std::size_t i = 0; i < common.size(); ++i) {
        // Both lists hold the same windows, so the search succeeds. For A B C D becoming D C A B,
        // D goes from 3 to 0 and C from 2 to 1, so both are raised, while A and B moved back. The
        // entries then come out as C, D.
        const auto oldIndex = std::size_t(std::find(commonOld.begin(), commonOld.end(), common[i]) - commonOld.begin());
        if (i < oldIndex) raised.push_back(common[i]);
    }
    // The backmost first, so the last line names the window now in front.
    for (auto it = raised.rbegin(); it != raised.rend(); ++it) {
        const auto& w = now.windows.at(*it);
        rec("window-raised", {{"window", *it}, {"pid", w.pid}, {"app", appName(now, w.pid)}, {"title", w.title}});
    }
    *last_ = std::move(now);
}

}  // namespace platform::sim
