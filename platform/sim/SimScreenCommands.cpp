/*
 * Parses a driver's display command into a ScriptCommand, carries it out on the simulated machine,
 * and turns recorded stream events into transcript entries. Parsing needs no machine, so wrong
 * words and out-of-range numbers are refused before anything is changed. Parser and runner share a
 * layout of the command's fields: x and y hold a point, dx and dy a size, x alone a scale, and
 * text a window title or display id. The runner looks things up in the world under its lock and
 * releases it before changing the machine.
 */
#include "platform/sim/SimScreenCommands.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

namespace {

// The words are views into `text`, not copies, so they last as long as its storage;
// parseScreenCommand uses their addresses to find where a title begins. A run of blanks yields no
// empty word.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks leave start at the end of the text, where there is no word to add.
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The whole word must be a number: "12px" stops before its end and is refused, and so is "+5", as
// from_chars takes no plus sign. "inf" and "nan" do parse, hence the isfinite check.
double number(std::string_view word, const char* what) {
    double v = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
        throw std::invalid_argument("'" + std::string(word) + "' is not a number (" + what + ")");
    return v;
}

// Reads the world without locking, so the caller must hold the world lock.
nlohmann::ordered_json screensEntry(const World& world) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SimScreen& s : world.screens)
        list.push_back({{"id", s.displayID}, {"frame", Transcript::frame(s.frame)}, {"scale", s.backingScale}});
    return {{"screens", list}};
}

}  // namespace

// Fields are filled as the words are checked, so after a throw the command may be half written and
// should be dropped.
void parseScreenCommand(std::string_view verb, std::string_view rest, ScriptCommand& command) {
    const auto args = split(rest);
    if (verb == "move-window") {
        const char* usage = "usage: move-window X Y TITLE";
        if (args.size() < 3) throw std::invalid_argument(usage);
        command.kind = ScriptCommand::Kind::moveWindow;
        command.x = number(args[0], "X");
        command.y = number(args[1], "Y");
        if (std::abs(command.x) > 1e6 || std::abs(command.y) > 1e6) throw std::invalid_argument("the point lies too far away");
        // Cut from `rest` rather than joined from the words, so blanks inside the title survive:
        // "10 20 My  Window" keeps both spaces.
        std::string_view title = rest.substr(std::size_t(args[2].data() - rest.data()));
        while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.remove_suffix(1);
        // One pair of quotes comes off, which lets a title begin or end with blanks. The size
        // check keeps a lone quote from counting as both ends; a bare pair leaves nothing and gets
        // the usage error below.
        if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
        if (title.empty()) throw std::invalid_argument(usage);
        command.text = std::string(title);
        return;
    }
    const char* usage = "usage: screen ID frame X Y W H | screen ID scale S";
    if (args.size() < 3) throw std::invalid_argument(usage);
    const double id = number(args[0], "display id");
    // The upper bound is the largest 32-bit unsigned value, which a double holds exactly; 1.5
    // fails the floor comparison.
    if (id < 1 || id > 4294967295.0 || id != std::floor(id)) throw std::invalid_argument("a display id is a whole number from 1");
    command.kind = ScriptCommand::Kind::screen;
    command.text = std::string(args[0]);
    command.verb = std::string(args[1]);
    if (command.verb == "frame" && args.size() == 6) {
        command.x = number(args[2], "X");
        command.y = number(args[3], "Y");
        command.dx = number(args[4], "W");
        command.dy = number(args[5], "H");
        if (command.dx < 1 || command.dy < 1 || command.dx > 1e5 || command.dy > 1e5 || std::abs(command.x) > 1e6 ||
            std::abs(command.y) > 1e6)
            throw std::invalid_argument("a screen is 1 to 100000 points on a side, within a million points of the origin");
    } else if (command.verb == "scale" && args.size() == 3) {
        command.x = number(args[2], "S");
        if (!(command.x > 0 && command.x <= 8)) throw std::invalid_argument("a scale lies above 0 and at most 8");
    } else {
        // A known verb with the wrong number of words also ends here, such as "1 frame 0 0 100",
        // which lacks the height.
        throw std::invalid_argument(usage);
    }
}

void runScreenCommand(SimulatedMac& mac, Transcript& transcript, const ScriptCommand& command) {
    if (command.kind == ScriptCommand::Kind::moveWindow) {
        std::uint32_t number = 0;
        Rect frame;
        {
            auto lock = mac.lock();
            for (const SimWindow& w : mac.world().windows)
                if (!w.own && w.title == command.text) {
                    number = w.number;
                    frame = w.frame;
                    break;
                }
        }
        // The number stays 0 when no window matched.
        if (number == 0) throw std::invalid_argument("no window titled '" + command.text + "'");
        mac.moveWindow(number, Rect(command.x, command.y, frame.width(), frame.height()));
        return;
    }
    const auto id = std::uint32_t(std::stoul(command.text));
    std::vector<SimScreen> screens;
    {
        auto lock = mac.lock();
        // The list is edited as a copy and handed back whole, so an unknown id throws before the
        // machine is touched.
        screens = mac.world().screens;
    }
    auto it = std::find_if(screens.begin(), screens.end(), [&](const SimScreen& s) { return s.displayID == id; });
    if (it == screens.end()) throw std::invalid_argument("no screen with id " + command.text);
    if (command.verb == "frame") {
        it->frame = Rect(command.x, command.y, command.dx, command.dy);
        it->visibleFrame.reset();  // follows from the new frame
    } else {
        it->backingScale = command.x;
    }
    mac.setScreens(std::move(screens));
    auto lock = mac.lock();
    // The entry is built from the world after the change, not from the edited copy, so it shows
    // what the machine now holds.
    transcript.record("screens-changed", screensEntry(mac.world()));
}

// `seen` is the index of the next event to write, kept by the caller between calls: with 3 seen
// and 5 recorded, events 3 and 4 are written and it becomes 5.
void recordStreamEvents(SimulatedMac& mac, Transcript& transcript, std::size_t& seen) {
    std::vector<std::pair<std::string, nlohmann::ordered_json>> entries;
    {
        auto lock = mac.lock();
        const Recorder& rec = mac.recorder();
        for (; seen < rec.streamEvents.size(); ++seen) {
            const StreamEvent& e = rec.streamEvents[seen];
            // An event without a stream record is skipped but still counts as seen, so it is not
            // looked at again.
            if (e.stream >= rec.streams.size()) continue;
            const StreamRecord& stream = rec.streams[e.stream];
            nlohmann::ordered_json fields = nlohmann::ordered_json::object();
            // Display 0 marks a filter that names no display.
            fields["display"] = stream.filter.display ? stream.filter.display->displayID : 0;
            if (e.started) {
                // Size and filter come from the stream's record as it stands now; the event itself
                // supplies the stream's index.
                fields["size"] = {stream.configuration.width, stream.configuration.height};
                nlohmann::ordered_json excluded = nlohmann::ordered_json::array();
                for (const auto& a : stream.filter.excludedApplications) excluded.push_back(a.bundleIdentifier);
                nlohmann::ordered_json exceptions = nlohmann::ordered_json::array();
                for (const auto& w : stream.filter.exceptingWindows) exceptions.push_back(w.windowID);
                fields["excluded"] = excluded;
                fields["exceptions"] = exceptions;
            } else if (e.errorCode) {
                fields["error"] = *e.errorCode;
            }
            entries.emplace_back(e.started ? "stream-started" : "stream-stopped", std::move(fields));
        }
    }
    // Written after the lock is released, in the order the events were recorded.
    for (auto& [event, fields] : entries) transcript.record(event, std::move(fields));
}

}  // namespace platform::sim
