#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// What happened in a headless run, one JSON object a line (transcript.jsonl). Every entry carries
// "t" (virtual seconds since the transcript began, on the suspending clock) and "event"; the rest
// of its fields depend on the event. Frames are AppKit screen coordinates (bottom-left origin)
// written as [x, y, width, height].
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/async/Clocks.h"
#include "platform/graphics/Geometry.h"

namespace platform::sim {

class Transcript {
public:
    // Keeps the entries in memory only.
    Transcript();
    // Also appends each entry to a temporary file beside `path` as it is recorded; finish() (or
    // the destructor, when finish was not called) renames it to `path`. Throws RunFileError when
    // the temporary file cannot be made.
    explicit Transcript(const std::filesystem::path& path);
    ~Transcript();
    Transcript(Transcript&&) noexcept = default;
    // Finishes this one's file first (best effort, as the destructor does).
    Transcript& operator=(Transcript&& other) noexcept;

    // Puts the file in place; throws RunFileError naming the file and the reason when any entry
    // could not be written (a full disk, a file size limit), and then leaves no file behind.
    void finish();

    // Adds "t" and "event" to `fields` (an object) and records it.
    void record(std::string_view event, nlohmann::ordered_json fields = nlohmann::ordered_json::object());

    const std::vector<nlohmann::ordered_json>& entries() const { return entries_; }
    // The entries with this event name, in order.
    std::vector<nlohmann::ordered_json> entriesNamed(std::string_view event) const;

    static nlohmann::ordered_json frame(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
    static nlohmann::ordered_json point(const Point& p) { return {p.x, p.y}; }

private:
    SuspendingInstant start_;
    std::vector<nlohmann::ordered_json> entries_;
    std::ofstream file_;
    std::filesystem::path path_, temporary_;
    int writeError_ = 0;  // the first failed write's errno
};

class SimulatedMac;
struct World;

// Watches the machine and writes what changed into a transcript: windows created, closed,
// raised, moved, retitled, minimized and restored, sheets, applications activated, hidden,
// launched and terminated, Spaces switched, the program's own windows shown, changed and hidden
// (with their frame and title), and what the calendar store did. It compares the world with what
// it saw last on every check(); the script driver checks after every command and at every instant
// work runs while it waits, so changes made by anyone carry the time they happened.
class WorldRecorder {
public:
    WorldRecorder(SimulatedMac& mac, Transcript& transcript);
    ~WorldRecorder();
    WorldRecorder(const WorldRecorder&) = delete;
    WorldRecorder& operator=(const WorldRecorder&) = delete;

    // Records what changed since the last check.
    void check();
    // One "world" entry describing the screens, applications and windows as they are now.
    void recordWorld();

    struct Facts;

private:
    SimulatedMac& mac_;
    Transcript& transcript_;
    std::unique_ptr<Facts> last_;
    std::uint64_t lastRevision_ = 0;
    std::uint64_t calendarRecordsSeen_ = 0;
    std::uint64_t playerRecordsSeen_ = 0;
    std::size_t streamEventsSeen_ = 0;
};

}  // namespace platform::sim
