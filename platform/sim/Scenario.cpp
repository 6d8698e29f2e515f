/*
 * Turns the JSON text of a scenario into the World that the simulated Mac starts from, refusing
 * bad input with a ScenarioError that names the file, the place and the problem. Control runs from
 * loadScenario, which reads the file, to parseScenario, which parses the text, resolves the base
 * world, lets a Loader build the World, completes it and checks the picture budget. The Loader
 * reads section by section in a fixed order, because later sections are checked against screens,
 * Spaces, calendars and the time zone read earlier. JsonPath only serves the parse step, supplying
 * the place of a value that the JSON library rejects.
 */
#include "platform/sim/Scenario.h"

#include "platform/sim/SimCalendarStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/graphics/ImageIO.h"
#include "platform/sim/InputFiles.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimUserData.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/StrictJson.h"

namespace platform::sim {

using nlohmann::json;

// ScenarioBase.cpp: the document with its "base" world under it.
json resolveScenarioBase(json document, const std::string& fileName, int depth = 0);

// The message is put together in the base initializer, which runs before the members are
// initialized, so the strings are still whole there and are moved from afterwards. An empty
// pointer means the document itself and reads "(document)", as in "a.json: (document): not valid
// JSON".
ScenarioError::ScenarioError(std::string file, std::string pointer, std::string problem)
    : Error(file + ": " + (pointer.empty() ? std::string("(document)") : pointer) + ": " + problem),
      file_(std::move(file)),
      pointer_(std::move(pointer)),
      problem_(std::move(problem)) {}

namespace {

using Node = JsonNode;

// macOS pids stay below 100000, so counting on from the largest cannot overflow.
constexpr std::int64_t maxPID = 99999;
// Numbers after the largest go to the system's and the program's windows; they must not wrap to 0.
constexpr std::uint64_t maxWindowID = std::numeric_limits<std::int32_t>::max();
// Bounds the absolute value of x and y in rect, so a screen may lie left of or above the primary
// one, down to -16000.
constexpr double maxCoordinate = 16000;
// Bounds width and height in rect; exactly 10000 still passes.
constexpr double maxExtent = 10000;
// 7 * 24 * 3600 = 604800 seconds, the figure quoted in duration's error text; change both
// together.
constexpr double maxDuration = 7 * 24 * 3600.0;

// Builds one World from one document. The maps of window and Space ids grow while sections are
// read and are not reset, so a Loader serves a single load; a second document read with the same
// object would meet the ids of the first as duplicates.
class Loader final : public StrictJsonReader {
public:
    // The file name goes into the errors and is also the anchor for relative picture paths, so it
    // should be the scenario's path and not just a label.
    explicit Loader(std::string file) : file_(std::move(file)) {}

    // Zero passes. Used directly for lengths such as menuBarHeight and for the player's position,
    // and through duration for waits.
    double nonNegative(const Node& n) const {
        double v = number(n);
        if (v < 0) fail(n.pointer, "bad value: must not be negative");
        return v;
    }
    // Seconds the machine waits: no script waits longer than a week, and huge ones overflow the
    // clocks' nanoseconds when added to now.
    double duration(const Node& n) const {
        double v = nonNegative(n);
        // The limit itself is allowed: 604800 passes, 604800.5 fails.
        if (v > maxDuration) fail(n.pointer, "bad value: at most one week (604800 seconds)");
        return v;
    }
    // Reads [x, y, width, height]. With positiveSize left at true a zero width or height fails;
    // with false zero passes and only negative sizes fail. The array's length is checked first,
    // since the loop below reads exactly four items.
    Rect rect(const Node& n, bool positiveSize = true) const {
        expect(n, n.j.is_array() && n.j.size() == 4, "an array of four numbers [x, y, width, height]");
        double v[4];
        // Each number is read through its own item node, so a wrong element is reported at its own
        // place rather than at the whole array.
        for (std::size_t i = 0; i < 4; ++i) v[i] = number(n.item(i));
        if (positiveSize && (v[2] <= 0 || v[3] <= 0)) fail(n.pointer, "bad value: width and height must be positive");
        if (!positiveSize && (v[2] < 0 || v[3] < 0)) fail(n.pointer, "bad value: width and height must not be negative");
        // The window server's own limits; beyond them pixel sizes overflow and pictures take gigabytes.
        if (std::abs(v[0]) > maxCoordinate || std::abs(v[1]) > maxCoordinate)
            fail(n.pointer, "bad value: x and y must be within ±16000");
        if (v[2] > maxExtent || v[3] > maxExtent) fail(n.pointer, "bad value: width and height must be at most 10000");
        return {v[0], v[1], v[2], v[3]};
    }
    Point point(const Node& n) const {
        expect(n, n.j.is_array() && n.j.size() == 2, "an array of two numbers [x, y]");
        return {number(n.item(0)), number(n.item(1))};
    }
    // Accepts six or eight hex digits after the '#', in either case, and returns channels from 0
    // to 1. "#FF8000" gives red 255/255 = 1, green 128/255 = about 0.502, blue 0 and alpha 1.
    Rgba color(const Node& n) const {
        std::string s = string(n);
        // Returns -1 for a character that is no hex digit, which the loop below turns into the
        // same error as a wrong length.
        auto hex = [&](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') fail(n.pointer, "bad value: \"" + s + "\" is not a colour #RRGGBB or #RRGGBBAA");
        // Alpha starts at 255, so the seven-character form, which never writes c[3], comes out
        // opaque.
        int c[4] = {0, 0, 0, 255};
        // The size check above leaves (7 - 1) / 2 = 3 or (9 - 1) / 2 = 4 passes, so c is not
        // overrun and both digits of a pair exist.
        for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
            int hi = hex(s[1 + 2 * i]), lo = hex(s[2 + 2 * i]);
            if (hi < 0 || lo < 0) fail(n.pointer, "bad value: \"" + s + "\" is not a colour #RRGGBB or #RRGGBBAA");
            // The first digit counts sixteens: "80" gives 8 * 16 + 0 = 128.
            c[i] = hi * 16 + lo;
        }
        return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    }
    // An ISO 8601 date-time with Z or ±HH:MM, or seconds since 1970.
    Date date(const Node& n) const {
        // A plain number is taken as it stands, with no zone and none of the range checks below.
        if (n.j.is_number()) return Date{number(n)};
        std::string s = string(n);
        int y, mo, d, h, mi;
        double sec = 0;
        int consumed = 0;
        // The %n at the end does not count towards sscanf's result, so six means all fields were
        // read. It stores how many characters were used, and consumed stays 0 when the scan stops
        // early.
        if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &sec, &consumed) < 6 || consumed <= 0)
            fail(n.pointer, "bad value: \"" + s + "\" is not a date like 2026-01-05T10:00:00Z");
        // What follows the seconds must be the zone and nothing else; for
        // "2026-01-05T10:00:00+02:00" this is "+02:00".
        std::string zone = s.substr(std::size_t(consumed));
        double offset = 0;
        if (zone == "Z") {
            offset = 0;
        } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' && std::isdigit((unsigned char)zone[1]) &&
                   std::isdigit((unsigned char)zone[2]) && std::isdigit((unsigned char)zone[4]) && std::isdigit((unsigned char)zone[5])) {
            // Seconds that the written time is ahead of UTC: "+02:30" gives 2 * 3600 + 30 * 60 =
            // 9000, and "-02:30" gives -9000 after the sign is applied.
            offset = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 3600.0 + ((zone[4] - '0') * 10 + (zone[5] - '0')) * 60.0;
            if (zone[0] == '-') offset = -offset;
        } else {
            fail(n.pointer, "bad value: \"" + s + "\" needs a time zone (Z or ±HH:MM)");
        }
        // Written so that a NaN ("nan" reads as a number) fails too.
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || !(sec >= 0 && sec < 61))
            fail(n.pointer, "bad value: \"" + s + "\" is not a valid date");
        // Days from civil (proleptic Gregorian).
        const int yy = y - (mo <= 2);
        // The shifted year yy starts in March, so January and February belong to the year before
        // and a leap day falls at the year's end. Eras are blocks of 400 such years; subtracting
        // 399 first makes the division round down for negative years, where C++ would otherwise
        // round towards zero.
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        // The year within its era, 0 to 399, which holds for negative years too because era was
        // rounded down.
        const unsigned yoe = unsigned(yy - era * 400);
        // Day of the March-based year, counted from 0. The month is renumbered so that March is 0
        // and February 11, and the 153/5 term adds up the month lengths. For 5 January the month
        // is 10, so (153 * 10 + 2) / 5 = 306, and 306 + 5 - 1 = 310.
        const unsigned doy = unsigned((153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1);
        // Day within the era, with a leap day for each fourth year except the hundredth ones. For
        // 2026-01-05, yoe is 25, so 25 * 365 + 6 - 0 + 310 = 9441.
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // 146097 days make 400 Gregorian years, and 719468 days lie between 1 March of year 0 and
        // 1 January 1970. The example goes on: 5 * 146097 + 9441 - 719468 = 20458 days.
        const double days = double(era) * 146097 + double(doe) - 719468;
        // The offset is subtracted because a zone ahead of UTC reaches a given clock time earlier:
        // 10:00+02:00 is 08:00Z. 2026-01-05T10:00:00Z becomes 20458 * 86400 + 36000 = 1767607200.
        return Date{days * 86400 + h * 3600.0 + mi * 60.0 + sec - offset};
    }

    World load(const json& document);

private:
    // Hands the base reader the exception to use for a problem, so failures found by the shared
    // reading helpers surface as ScenarioError with this file's name.
    std::exception_ptr error(const std::string& pointer, const std::string& problem) const override {
        return std::make_exception_ptr(ScenarioError(file_, pointer, problem));
    }

    void system(const Node& n, World& w);
    void permissions(const Node& n, World& w);
    void screens(const Node& n, World& w);
    void dock(const Node& n, World& w);
    void apps(const Node& n, World& w);
    // The caller passes the pid of the owning application, since a window's JSON does not name its
    // owner.
    SimWindow window(const Node& n, std::int32_t pid);
    PlayerState player(const Node& n);
    PlayerTrack track(const Node& n);
    void calendars(const Node& n, World& w);
    void events(const Node& n, World& w);

    std::string file_;
    // Window id to the place where it was first given, across all applications, so that a
    // duplicate can be reported together with its first place.
    std::map<std::uint32_t, std::string> windowPlaces_;
    // The Space ids declared by the screens. screens fills it and window looks ids up in it, so it
    // must be complete before the first window is read.
    std::map<std::uint64_t, std::string> spacePlaces_;
};

// Keys that are absent leave the value the World was created with, which is how optional keys work
// in the other sections too. The time zone read here is later handed to the event and Microsoft
// parsers.
void Loader::system(const Node& n, World& w) {
    object(n, {"osVersion", "locale", "region", "timeZone", "ownPID", "ownBundleIdentifier", "ownName", "arguments", "activationPolicy"});
    auto& s = w.system;
    if (n.has("osVersion")) {
        Node v = n.child("osVersion");
        std::string text = string(v);
        // Parts not given stay 0: "14.6" becomes {14, 6, 0}.
        int parts[3] = {0, 0, 0};
        int count = 0;
        std::istringstream in(text);
        std::string piece;
        // The count is tested before anything is stored, so a fourth part fails instead of writing
        // past parts. The four-digit limit and the digits-only test keep std::stoi from
        // overflowing or throwing.
        while (std::getline(in, piece, '.')) {
            if (count == 3 || piece.empty() || piece.size() > 4 || !std::all_of(piece.begin(), piece.end(), ::isdigit))
                fail(v.pointer, "bad value: \"" + text + "\" is not a version like 14.6 or 26.0.1");
            parts[count++] = std::stoi(piece);
        }
        // Catches the empty string, from which getline yields no piece, so the loop never runs.
        if (count == 0) fail(v.pointer, "bad value: \"" + text + "\" is not a version like 14.6 or 26.0.1");
        s.osVersion = {parts[0], parts[1], parts[2]};
    }
    if (n.has("locale")) s.locale = string(n.child("locale"));
    if (n.has("region")) s.region = string(n.child("region"));
    if (n.has("timeZone")) s.timeZone = string(n.child("timeZone"));
    // Whether an application of the scenario already has this pid can only be told once the
    // applications are read, so load checks that later.
    if (n.has("ownPID")) s.ownPID = std::int32_t(integer(n.child("ownPID"), 1, maxPID));
    if (n.has("ownBundleIdentifier")) s.ownBundleIdentifier = string(n.child("ownBundleIdentifier"));
    if (n.has("ownName")) s.ownName = string(n.child("ownName"));
    if (n.has("arguments")) {
        Node a = n.child("arguments");
        expect(a, a.j.is_array(), "an array of strings");
        // A given list replaces the default arguments instead of adding to them; an empty array
        // leaves none.
        s.arguments.clear();
        for (std::size_t i = 0; i < a.j.size(); ++i) s.arguments.push_back(string(a.item(i)));
    }
    if (n.has("activationPolicy"))
        s.ownPolicy = choice<ActivationPolicy>(n.child("activationPolicy"), {{"regular", ActivationPolicy::regular},
                                                                           {"accessory", ActivationPolicy::accessory},
                                                                           {"prohibited", ActivationPolicy::prohibited}});
}

// Shared by "calendar" and "calendarRequestOutcome", so both accept the same names. As a
// namespace-scope object it keeps its backing array alive for the whole program, which an
// initializer_list returned from a function would not.
const std::initializer_list<std::pair<const char*, EKAuthorizationStatus>> authorizationNames = {
    {"notDetermined", EKAuthorizationStatus::notDetermined}, {"restricted", EKAuthorizationStatus::restricted},
    {"denied", EKAuthorizationStatus::denied},               {"fullAccess", EKAuthorizationStatus::fullAccess},
    {"writeOnly", EKAuthorizationStatus::writeOnly}};

// The two delays are read with duration, so they can be zero but not negative or longer than a
// week.
void Loader::permissions(const Node& n, World& w) {
    object(n, {"accessibility", "accessibilityGrantAfterPrompt", "screenRecording", "screenRecordingRequestResult",
               "screenRecordingGrantAfterRequest", "calendar", "calendarRequestOutcome", "calendarRequestError"});
    auto& p = w.permissions;
    if (n.has("accessibility")) p.accessibilityTrusted = boolean(n.child("accessibility"));
    if (n.has("accessibilityGrantAfterPrompt")) p.accessibilityGrantAfterPrompt = duration(n.child("accessibilityGrantAfterPrompt"));
    if (n.has("screenRecording")) p.screenRecordingGranted = boolean(n.child("screenRecording"));
    if (n.has("screenRecordingRequestResult")) p.screenRecordingRequestResult = boolean(n.child("screenRecordingRequestResult"));
    if (n.has("screenRecordingGrantAfterRequest"))
        p.screenRecordingGrantAfterRequest = duration(n.child("screenRecordingGrantAfterRequest"));
    if (n.has("calendar")) p.calendar = choice<EKAuthorizationStatus>(n.child("calendar"), authorizationNames);
    if (n.has("calendarRequestOutcome"))
        p.calendarRequestOutcome = choice<EKAuthorizationStatus>(n.child("calendarRequestOutcome"), authorizationNames);
    if (n.has("calendarRequestError")) p.calendarRequestError = string(n.child("calendarRequestError"));
}

// Fills w.screens in document order, and the first entry is the primary screen. At least one is
// required. The Space ids are collected on the way for the windows read later.
void Loader::screens(const Node& n, World& w) {
    expect(n, n.j.is_array() && !n.j.empty(), "a non-empty array of screens");
    if (n.j.size() > 64) fail(n.pointer, "bad value: more than 64 screens");
    std::set<std::uint32_t> ids;
    for (std::size_t i = 0; i < n.j.size(); ++i) {
        Node s = n.item(i);
        object(s, {"id", "name", "frame", "visibleFrame", "scale", "menuBarHeight", "spaces", "currentSpace", "wallpaper"});
        SimScreen screen;
        // Ids start at 1, so a written id can never be 0.
        screen.displayID = std::uint32_t(unsignedInteger(required(s, "id"), 1, std::numeric_limits<std::uint32_t>::max()));
        if (!ids.insert(screen.displayID).second) fail(s.child("id").pointer, "bad value: duplicate screen id " + std::to_string(screen.displayID));
        screen.name = s.has("name") ? string(s.child("name")) : "Display " + std::to_string(i + 1);
        screen.frame = rect(required(s, "frame"));
        // World coordinates have their origin at the primary screen's top-left corner, so only the
        // first frame is tied to (0, 0); the others may lie on any side of it.
        if (i == 0 && (screen.frame.origin.x != 0 || screen.frame.origin.y != 0))
            fail(s.child("frame").pointer, "bad value: the primary (first) screen's frame must start at (0, 0)");
        if (s.has("visibleFrame")) screen.visibleFrame = rect(s.child("visibleFrame"));
        if (s.has("scale")) {
            screen.backingScale = number(s.child("scale"));
            // Zero is excluded and 4 is included.
            if (screen.backingScale <= 0 || screen.backingScale > 4) fail(s.child("scale").pointer, "bad value: the scale must be in (0, 4]");
        }
        if (s.has("menuBarHeight")) screen.menuBarHeight = nonNegative(s.child("menuBarHeight"));
        if (s.has("spaces")) {
            Node sp = s.child("spaces");
            expect(sp, sp.j.is_array() && !sp.j.empty(), "a non-empty array of Space ids");
            for (std::size_t k = 0; k < sp.j.size(); ++k) {
                // The bound is 2^53, up to which a double represents each whole number exactly.
                // window and currentSpace use the same bound.
                std::uint64_t id = unsignedInteger(sp.item(k), 1, std::uint64_t(1) << 53);
                // The map covers all screens, so an id repeated on another screen is refused just
                // like one repeated within this list: a Space belongs to one screen.
                if (!spacePlaces_.emplace(id, sp.item(k).pointer).second)
                    fail(sp.item(k).pointer, "bad value: duplicate Space id " + std::to_string(id));
                screen.spaces.push_back(id);
            }
        }
        if (s.has("currentSpace")) {
            Node c = s.child("currentSpace");
            screen.currentSpace = unsignedInteger(c, 1, std::uint64_t(1) << 53);
            // Checked against this screen's own list only, so a Space of another screen does not
            // qualify. "spaces" therefore has to be read before "currentSpace".
            if (std::find(screen.spaces.begin(), screen.spaces.end(), screen.currentSpace) == screen.spaces.end())
                fail(c.pointer, "bad value: Space " + std::to_string(screen.currentSpace) + " is not among this screen's spaces");
        }
        if (s.has("wallpaper")) screen.wallpaper = color(s.child("wallpaper"));
        w.screens.push_back(std::move(screen));
    }
}

// Must run after screens, since the Dock's display is looked up there. The items keep the order of
// the document.
void Loader::dock(const Node& n, World& w) {
    object(n, {"edge", "screen", "tileSize", "magnification", "magnifiedSize", "autohide", "showRunningApplications", "extraDepth", "items"});
    auto& d = w.dock;
    if (n.has("edge"))
        d.edge = choice<DockEdge>(n.child("edge"), {{"bottom", DockEdge::bottom}, {"left", DockEdge::left}, {"right", DockEdge::right}});
    if (n.has("screen")) {
        Node s = n.child("screen");
        d.displayID = std::uint32_t(unsignedInteger(s, 1, std::numeric_limits<std::uint32_t>::max()));
        // Fails here for an unknown id, so a Dock is not left on a display that does not exist.
        if (!w.screen(d.displayID)) fail(s.pointer, "bad value: no screen with id " + std::to_string(d.displayID));
    }
    if (n.has("tileSize")) {
        d.tileSize = number(n.child("tileSize"));
        if (d.tileSize < 16 || d.tileSize > 128) fail(n.child("tileSize").pointer, "bad value: the tile size must be 16…128");
    }
    if (n.has("magnification")) d.magnification = boolean(n.child("magnification"));
    if (n.has("magnifiedSize")) {
        d.magnifiedSize = number(n.child("magnifiedSize"));
        // Compared with the tile size already in effect, whether written or default, so "tileSize"
        // must be read first. With a tile size of 64, a magnified size of 48 fails and 64 passes.
        if (d.magnifiedSize < d.tileSize || d.magnifiedSize > 256)
            fail(n.child("magnifiedSize").pointer, "bad value: the magnified size must be between the tile size and 256");
    }
    if (n.has("autohide")) d.autohide = boolean(n.child("autohide"));
    if (n.has("showRunningApplications")) d.showRunningApplications = boolean(n.child("showRunningApplications"));
    if (n.has("extraDepth")) d.extraDepth = int(integer(n.child("extraDepth"), 0, 32));
    // Without "items" the Dock keeps the item list it was created with; an empty array adds
    // nothing to it either.
    if (!n.has("items")) return;
    Node items = n.child("items");
    expect(items, items.j.is_array(), "an array of Dock items");
    if (items.j.size() > 1000) fail(items.pointer, "bad value: more than 1000 Dock items");
    for (std::size_t i = 0; i < items.j.size(); ++i) {
        Node it = items.item(i);
        object(it, {"kind", "title", "description", "url", "bundleIdentifier", "role", "subrole", "frame", "hash", "icon", "omitFrame"});
        SimDockItem item;
        item.kind = choice<DockItemKind>(required(it, "kind"), {{"application", DockItemKind::application},
                                                              {"folder", DockItemKind::folder},
                                                              {"file", DockItemKind::file},
                                                              {"url", DockItemKind::url},
                                                              {"separator", DockItemKind::separator},
                                                              {"trash", DockItemKind::trash}});
        if (it.has("title")) item.title = string(it.child("title"));
        if (it.has("description")) item.description = string(it.child("description"));
        if (it.has("url")) item.url = string(it.child("url"));
        if (it.has("bundleIdentifier")) item.bundleIdentifier = string(it.child("bundleIdentifier"));
        // Only application items need one of the two; a folder, file, url, separator or trash item
        // passes without either.
        if (item.kind == DockItemKind::application && !item.bundleIdentifier && !item.url)
            fail(it.pointer, "missing required key \"bundleIdentifier\" (an application item needs it, or a \"url\")");
        if (it.has("role")) item.role = string(it.child("role"));
        if (it.has("subrole")) item.subrole = string(it.child("subrole"));
        if (it.has("frame")) item.pinnedFrame = rect(it.child("frame"));
        // Zero is refused, while the rest of the 64-bit range is open.
        if (it.has("hash")) item.hash = unsignedInteger(it.child("hash"), 1, std::numeric_limits<std::uint64_t>::max());
        if (it.has("icon")) item.iconColor = color(it.child("icon"));
        if (it.has("omitFrame")) item.omitFrame = boolean(it.child("omitFrame"));
        // An item that gives both also teaches the World which bundle identifier its URL belongs
        // to. A later item with the same URL replaces the entry, and so does the "bundles"
        // section, which load reads after the Dock.
        if (item.bundleIdentifier && item.url) w.bundles[*item.url] = *item.bundleIdentifier;
        d.items.push_back(std::move(item));
    }
}

// Reads a media player's state. Tracks come either as a list or as keys for a single track, and
// both end up in p.tracks. The order inside matters: the volume scale before the volume, the
// tracks before "current", and "current" before "position".
PlayerState Loader::player(const Node& n) {
    object(n, {"state", "track", "artist", "album", "trackID", "duration", "position", "volume", "artworkURL", "localFile", "stuck",
               "automation", "automationAnswer", "tracks", "current", "volumeScale", "latency", "scriptErrors"});
    PlayerState p;
    if (n.has("state")) {
        Node s = n.child("state");
        p.state = string(s);
        if (p.state != "playing" && p.state != "paused" && p.state != "stopped")
            fail(s.pointer, "bad value: \"" + p.state + "\" is not one of playing, paused, stopped");
    }
    // Decides how the volume below is judged: with "unit" a volume of 50 fails, with "percent" it
    // is valid.
    if (n.has("volumeScale"))
        p.unitVolume = choice<bool>(n.child("volumeScale"), {{"percent", false}, {"unit", true}});
    if (n.has("volume")) {
        p.volume = number(n.child("volume"));
        const double top = p.unitVolume ? 1 : 100;
        if (p.volume < 0 || p.volume > top)
            fail(n.child("volume").pointer, p.unitVolume ? "bad value: the volume must be 0…1 on the unit scale" : "bad value: the volume must be 0…100");
    } else if (p.unitVolume) {
        // On the unit scale a missing volume becomes one half; on the percent scale the default of
        // PlayerState stays.
        p.volume = 0.5;
    }
    // True when at least one key that describes a single track is present. "position" and "state"
    // are not among them, as they belong to the player and go with either form.
    const bool oneTrackKeys = n.has("track") || n.has("artist") || n.has("album") || n.has("trackID") || n.has("duration") ||
                              n.has("artworkURL") || n.has("localFile");
    if (n.has("tracks")) {
        // Mixing the forms is refused, because it would be unclear which track the single keys
        // describe. Even one stray "artist" beside "tracks" fails.
        if (oneTrackKeys) fail(n.pointer, "give either \"tracks\" or the one-track keys (track, artist, album, trackID, duration, artworkURL, localFile)");
        Node ts = n.child("tracks");
        expect(ts, ts.j.is_array(), "an array of tracks");
        if (ts.j.size() > 10000) fail(ts.pointer, "bad value: more than 10000 tracks");
        for (std::size_t i = 0; i < ts.j.size(); ++i) p.tracks.push_back(track(ts.item(i)));
    } else if (n.has("track")) {
        // Today's keys: a list of one track.
        PlayerTrack t;
        t.name = string(n.child("track"));
        if (n.has("artist")) t.artist = string(n.child("artist"));
        if (n.has("album")) t.album = string(n.child("album"));
        if (n.has("trackID")) t.persistentID = string(n.child("trackID"));
        if (n.has("duration")) t.duration = duration(n.child("duration"));
        if (n.has("artworkURL")) t.artworkURL = string(n.child("artworkURL"));
        if (n.has("localFile")) t.localFile = boolean(n.child("localFile"));
        p.tracks.push_back(std::move(t));
    } else if (oneTrackKeys) {
        // Reached when, say, "artist" is given without "track" or "tracks"; silently dropping it
        // would hide a mistake in the scenario.
        fail(n.pointer, "missing required key \"track\" (the one-track keys describe a track by its name)");
    }
    if (n.has("current")) {
        Node c = n.child("current");
        // An explicit null means that there are tracks but none is current, whereas leaving the
        // key out selects the first one.
        if (!c.j.is_null()) {
            // Tested before the range below, which for an empty list would run from 0 to -1. With
            // three tracks the valid values are 0 to 2.
            if (p.tracks.empty()) fail(c.pointer, "bad value: there are no tracks");
            p.current = std::size_t(integer(c, 0, std::int64_t(p.tracks.size()) - 1));
        }
    } else if (!p.tracks.empty()) {
        p.current = 0;
    }
    if (n.has("position")) {
        p.position = nonNegative(n.child("position"));
        // A position of 0 is accepted without a current track, since it says nothing about one.
        // This relies on "current" having been settled above.
        if (!p.current && p.position > 0) fail(n.child("position").pointer, "bad value: a position needs a current track");
    }
    if (n.has("stuck")) p.stuck = boolean(n.child("stuck"));
    // Shared by "automation" and "automationAnswer"; the answer then excludes notDetermined,
    // because an answered question is decided one way or the other.
    const std::initializer_list<std::pair<const char*, AutomationPermission>> permissions{
        {"notDetermined", AutomationPermission::notDetermined},
        {"granted", AutomationPermission::granted},
        {"denied", AutomationPermission::denied}};
    if (n.has("automation")) p.automation = choice<AutomationPermission>(n.child("automation"), permissions);
    if (n.has("automationAnswer")) {
        p.automationAnswer = choice<AutomationPermission>(n.child("automationAnswer"), permissions);
        if (p.automationAnswer == AutomationPermission::notDetermined)
            fail(n.child("automationAnswer").pointer, "bad value: the answer is granted or denied");
    }
    if (n.has("latency")) p.latency = duration(n.child("latency"));
    if (n.has("scriptErrors")) {
        Node es = n.child("scriptErrors");
        expect(es, es.j.is_array(), "an array of script errors");
        if (es.j.size() > 1000) fail(es.pointer, "bad value: more than 1000 script errors");
        for (std::size_t i = 0; i < es.j.size(); ++i) {
            Node e = es.item(i);
            object(e, {"kind", "number", "message", "times"});
            PlayerScriptError err;
            err.kind = string(required(e, "kind"));
            // Checked at load, so a misspelt kind is reported with the list of valid ones instead
            // of being an error that never matches a script.
            if (!isPlayerScriptKind(err.kind))
                fail(e.child("kind").pointer, "bad value: \"" + err.kind + "\" is not a script kind (" + playerScriptKindList() + ")");
            if (e.has("number")) err.number = int(integer(e.child("number"), -32768, 32767));
            err.message = e.has("message") ? string(e.child("message")) : "The player could not carry out the script.";
            if (e.has("times")) err.times = int(integer(e.child("times"), 0, 1000000));
            p.scriptErrors.push_back(std::move(err));
        }
    }
    return p;
}

// Reads one entry of "tracks"; only the name is required. A picture file is read and checked on
// the spot, so building the track can touch the disk.
PlayerTrack Loader::track(const Node& n) {
    object(n, {"name", "artist", "album", "duration", "persistentID", "databaseID", "localFile", "location", "artworkFile", "artworkURL",
               "trackUrl", "missing"});
    PlayerTrack t;
    t.name = string(required(n, "name"));
    if (n.has("artist")) t.artist = string(n.child("artist"));
    if (n.has("album")) t.album = string(n.child("album"));
    if (n.has("duration")) t.duration = duration(n.child("duration"));
    if (n.has("persistentID")) t.persistentID = string(n.child("persistentID"));
    if (n.has("databaseID")) t.databaseID = string(n.child("databaseID"));
    if (n.has("localFile")) t.localFile = boolean(n.child("localFile"));
    if (n.has("location")) t.location = string(n.child("location"));
    if (n.has("artworkURL")) t.artworkURL = string(n.child("artworkURL"));
    if (n.has("trackUrl")) t.trackUrl = string(n.child("trackUrl"));
    if (n.has("artworkFile")) {
        // Relative to the scenario file; read now, so a missing or broken picture fails the load.
        Node a = n.child("artworkFile");
        std::filesystem::path file = string(a);
        // For a scenario at scenes/day.json, "art/a.png" becomes scenes/art/a.png. The process's
        // working directory matters only as far as the scenario's own path is relative.
        if (file.is_relative()) file = std::filesystem::path(file_).parent_path() / file;
        std::error_code ec;
        // The overload with an error code does not throw, so an unreachable path also ends as a
        // ScenarioError at this key rather than as a filesystem exception.
        if (!std::filesystem::is_regular_file(file, ec)) fail(a.pointer, "no such artwork file: " + file.string());
        constexpr std::uintmax_t limit = 16 * 1024 * 1024;
        const auto size = std::filesystem::file_size(file, ec);
        // The size is bounded before the buffer is allocated from it. A failure to get the size
        // takes the same branch, because size holds no usable length then. Exactly 16 * 1024 *
        // 1024 bytes pass.
        if (ec || size > limit) fail(a.pointer, "bad value: the artwork file is larger than 16 MB: " + file.string());
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // read also fails when the file turns out shorter than the size measured above, so a
        // half-filled buffer is not used.
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
            fail(a.pointer, "cannot read the artwork file: " + file.string());
        // The bytes must be recognised as an image and declare at least one pixel each way.
        auto source = ImageSource::create(bytes);
        auto pixels = source ? source->declaredPixelSize() : std::nullopt;
        if (!source || !pixels || pixels->width < 1 || pixels->height < 1)
            fail(a.pointer, "bad value: not an image file: " + file.string());
        t.artworkFile = file.string();
        // The bytes are kept beside the path. They are moved only now, after the checks that
        // needed them.
        t.artwork = std::move(bytes);
    }
    if (n.has("missing")) {
        Node m = n.child("missing");
        expect(m, m.j.is_array(), "an array of property names");
        for (std::size_t i = 0; i < m.j.size(); ++i) {
            const std::string property = string(m.item(i));
            // Only known property names pass, so a typo cannot leave a property present that the
            // scenario meant to be missing.
            if (!isPlayerTrackProperty(property))
                fail(m.item(i).pointer, "bad value: \"" + property + "\" is not a track property (" + playerTrackPropertyList() + ")");
            t.missing.insert(property);
        }
    }
    return t;
}

// Reads one window for the application with the given pid. Only "frame" is required. It looks
// Space ids up in spacePlaces_, so screens must have run before.
SimWindow Loader::window(const Node& n, std::int32_t pid) {
    object(n, {"id", "title", "frame", "minimized", "space", "spaces", "allSpaces", "layer", "alpha", "role", "subrole", "description",
               "main", "modal", "focused", "closeButton", "close", "closeDelay", "sheet", "hash", "inAccessibility", "inWindowServer",
               "color", "label", "image", "private", "captureLatency", "captureFails", "sharingState"});
    SimWindow w;
    w.ownerPID = pid;
    if (n.has("id")) {
        Node id = n.child("id");
        w.number = std::uint32_t(unsignedInteger(id, 1, maxWindowID));
        // emplace leaves an existing entry alone, so on a duplicate `it` points at the first
        // window's place, which the message quotes. The map outlives this call, so ids are unique
        // across applications.
        auto [it, fresh] = windowPlaces_.emplace(w.number, id.pointer);
        if (!fresh) fail(id.pointer, "bad value: duplicate window id " + std::to_string(w.number) + " (also at " + it->second + ")");
    }
    w.title = n.has("title") ? string(n.child("title")) : "";
    w.frame = rect(required(n, "frame"));
    if (n.has("minimized")) w.minimized = boolean(n.child("minimized"));
    // The two keys are alternatives: one id or a list of them. Both feed w.spaces.
    if (n.has("space") && n.has("spaces")) fail(n.pointer, "bad value: give either \"space\" or \"spaces\"");
    // Turns a node into a Space id and insists that some screen declared it. If no screen lists
    // Spaces, any id given for a window fails.
    auto spaceID = [&](const Node& s) {
        std::uint64_t id = unsignedInteger(s, 1, std::uint64_t(1) << 53);
        if (!spacePlaces_.count(id)) fail(s.pointer, "bad value: no screen has Space " + std::to_string(id));
        return id;
    };
    if (n.has("space")) w.spaces.insert(spaceID(n.child("space")));
    if (n.has("spaces")) {
        Node sp = n.child("spaces");
        expect(sp, sp.j.is_array(), "an array of Space ids");
        for (std::size_t i = 0; i < sp.j.size(); ++i) w.spaces.insert(spaceID(sp.item(i)));
    }
    if (n.has("allSpaces")) w.allSpaces = boolean(n.child("allSpaces"));
    // The full range of a 32-bit int, so negative layers are allowed and the cast cannot change
    // the value.
    if (n.has("layer")) w.layer = int(integer(n.child("layer"), -2147483648LL, 2147483647LL));
    if (n.has("alpha")) {
        w.alpha = number(n.child("alpha"));
        if (w.alpha < 0 || w.alpha > 1) fail(n.child("alpha").pointer, "bad value: alpha must be 0…1");
    }
    if (n.has("role")) w.role = string(n.child("role"));
    if (n.has("subrole")) w.subrole = string(n.child("subrole"));
    if (n.has("description")) w.description = string(n.child("description"));
    if (n.has("main")) w.main = boolean(n.child("main"));
    if (n.has("modal")) w.modal = boolean(n.child("modal"));
    if (n.has("focused")) w.focused = boolean(n.child("focused"));
    if (n.has("closeButton")) w.hasCloseButton = boolean(n.child("closeButton"));
    if (n.has("close"))
        w.closeBehavior = choice<CloseBehavior>(n.child("close"), {{"close", CloseBehavior::close},
                                                                  {"sheet", CloseBehavior::sheet},
                                                                  {"dialog", CloseBehavior::dialog},
                                                                  {"nothing", CloseBehavior::nothing}});
    if (n.has("closeDelay")) w.closeDelay = duration(n.child("closeDelay"));
    // The presence of the key gives the window a sheet: an empty object is enough, and the title
    // is optional.
    if (n.has("sheet")) {
        Node s = n.child("sheet");
        object(s, {"title"});
        SimSheet sheet;
        if (s.has("title")) sheet.title = string(s.child("title"));
        w.sheet = sheet;
    }
    if (n.has("hash")) w.hash = unsignedInteger(n.child("hash"), 1, std::numeric_limits<std::uint64_t>::max());
    if (n.has("inAccessibility")) w.inAccessibility = boolean(n.child("inAccessibility"));
    if (n.has("inWindowServer")) w.inWindowServer = boolean(n.child("inWindowServer"));
    if (n.has("color")) w.contentColor = color(n.child("color"));
    if (n.has("label")) w.contentLabel = string(n.child("label"));
    if (n.has("image")) {
        // Relative to the scenario file; it must exist so a typo is caught at load.
        std::filesystem::path image = string(n.child("image"));
        // Joined to the scenario's directory in the same way as a track's artwork.
        if (image.is_relative()) image = std::filesystem::path(file_).parent_path() / image;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(image, ec)) fail(n.child("image").pointer, "no such image file: " + image.string());
        // A file that is no picture would draw as a plain colour: refuse it like a missing one.
        if (!isReadablePicture(image)) fail(n.child("image").pointer, "bad value: not an image file: " + image.string());
        // Only the path is stored, already joined with the directory, so whoever draws the window
        // does not need to know where the scenario lies.
        w.contentImage = image.string();
    }
    if (n.has("private")) w.isPrivate = boolean(n.child("private"));
    if (n.has("captureLatency")) w.captureLatency = duration(n.child("captureLatency"));
    if (n.has("captureFails")) w.captureFails = boolean(n.child("captureFails"));
    if (n.has("sharingState")) w.sharingState = int(integer(n.child("sharingState"), 0, 2));
    return w;
}

// Reads the applications and appends their windows to the one list in w.windows. Windows thus
// start in document order, application by application, which load then rearranges for "zOrder" or
// "frontmost".
void Loader::apps(const Node& n, World& w) {
    expect(n, n.j.is_array(), "an array of applications");
    if (n.j.size() > 1000) fail(n.pointer, "bad value: more than 1000 applications");
    // Holds both written and assigned pids, so neither kind can collide with an earlier
    // application.
    std::set<std::int32_t> pids;
    for (std::size_t i = 0; i < n.j.size(); ++i) {
        Node a = n.item(i);
        object(a, {"pid", "bundleIdentifier", "name", "bundleURL", "policy", "hidden", "running", "inDock", "icon", "busy", "axLatency",
                   "hash", "player", "windows"});
        SimApp app;
        if (a.has("pid")) {
            Node p = a.child("pid");
            app.pid = std::int32_t(integer(p, 1, maxPID));
            if (!pids.insert(app.pid).second) fail(p.pointer, "bad value: duplicate pid " + std::to_string(app.pid));
        } else {
            while (pids.count(w.nextPID)) ++w.nextPID;
            // An application without a pid takes the next number not used by one before it: if
            // nextPID is 500 and 500 is taken, it gets 501 and nextPID moves to 502. Applications
            // further down are not known yet, so a later one that writes 501 is refused as a
            // duplicate.
            app.pid = w.nextPID++;
            pids.insert(app.pid);
        }
        if (a.has("bundleIdentifier")) app.bundleIdentifier = string(a.child("bundleIdentifier"));
        // Falls back to the bundle identifier, and stays empty when that is missing too.
        app.name = a.has("name") ? std::optional(string(a.child("name"))) : app.bundleIdentifier;
        if (a.has("bundleURL")) app.bundleURL = string(a.child("bundleURL"));
        if (a.has("policy"))
            app.policy = choice<ActivationPolicy>(a.child("policy"), {{"regular", ActivationPolicy::regular},
                                                                    {"accessory", ActivationPolicy::accessory},
                                                                    {"prohibited", ActivationPolicy::prohibited}});
        if (a.has("hidden")) app.hidden = boolean(a.child("hidden"));
        // The document says "running" while the World keeps the opposite, hence the negation.
        if (a.has("running")) app.terminated = !boolean(a.child("running"));
        if (a.has("inDock")) app.inDock = boolean(a.child("inDock"));
        if (a.has("icon")) app.iconColor = color(a.child("icon"));
        if (a.has("busy")) app.busy = boolean(a.child("busy"));
        if (a.has("axLatency")) app.axLatency = duration(a.child("axLatency"));
        if (a.has("hash")) app.hash = unsignedInteger(a.child("hash"), 1, std::numeric_limits<std::uint64_t>::max());
        if (a.has("player")) app.player = player(a.child("player"));
        if (a.has("windows")) {
            Node ws = a.child("windows");
            expect(ws, ws.j.is_array(), "an array of windows");
            if (ws.j.size() > 1000) fail(ws.pointer, "bad value: more than 1000 windows");
            // Depends on "running" having been read above. An empty list is fine for an
            // application that is not running.
            if (app.terminated && !ws.j.empty()) fail(ws.pointer, "bad value: an application that is not running has no windows");
            for (std::size_t k = 0; k < ws.j.size(); ++k) w.windows.push_back(window(ws.item(k), app.pid));
        }
        w.apps.push_back(std::move(app));
    }
}

// Must run before events, which are parsed against this list.
void Loader::calendars(const Node& n, World& w) {
    expect(n, n.j.is_array(), "an array of calendars");
    std::set<std::string> ids;
    for (std::size_t i = 0; i < n.j.size(); ++i) {
        Node c = n.item(i);
        object(c, {"id", "title", "color", "colorConverts", "source", "sourceType"});
        SimCalendar cal;
        cal.id = string(required(c, "id"));
        if (!ids.insert(cal.id).second) fail(c.child("id").pointer, "bad value: duplicate calendar id \"" + cal.id + "\"");
        // The id doubles as the title when none is given.
        cal.title = c.has("title") ? string(c.child("title")) : cal.id;
        // null is accepted and means the same as leaving the colour out.
        if (c.has("color") && !c.j.at("color").is_null()) cal.color = color(c.child("color"));
        if (c.has("colorConverts")) cal.colorConverts = boolean(c.child("colorConverts"));
        if (c.has("source")) {
            Node s = c.child("source");
            // null says that the calendar has no source at all, which differs from omitting the
            // key: that keeps the defaults.
            if (s.j.is_null()) {
                cal.hasSource = false;
            } else {
                cal.sourceTitle = string(s);
            }
        }
        if (c.has("sourceType"))
            cal.sourceType = choice<EKSourceType>(c.child("sourceType"), {{"local", EKSourceType::local},
                                                                        {"exchange", EKSourceType::exchange},
                                                                        {"calDAV", EKSourceType::calDAV},
                                                                        {"subscribed", EKSourceType::subscribed},
                                                                        {"birthdays", EKSourceType::birthdays}});
        w.calendars.push_back(std::move(cal));
    }
}

// Each entry goes through the calendar store's own parser, along with the calendars and the time
// zone already read. The position supplies a name too: "event-1" for the first entry.
void Loader::events(const Node& n, World& w) {
    expect(n, n.j.is_array(), "an array of events");
    if (n.j.size() > 100000) fail(n.pointer, "bad value: more than 100000 events");
    for (std::size_t i = 0; i < n.j.size(); ++i) {
        Node e = n.item(i);
        try {
            w.events.push_back(parseEvent(e.j, &w.calendars, w.system.timeZone, "event-" + std::to_string(i + 1)));
        } catch (const CalendarInputError& error) {
            // The parser reports places relative to the event, so they are appended to the event's
            // own: "/events/3" and "/start" become "/events/3/start". Without this the error would
            // leave as another type and without the file name.
            fail(e.pointer + error.pointer(), error.problem());
        }
    }
}

// Reads the root's sections in the order they depend on each other, whatever their order in the
// document: system, then screens before dock and apps, apps before zOrder and frontmost, calendars
// before events. Moving a call can make valid references fail.
World Loader::load(const json& document) {
    const Node root = this->root(document, "");
    object(root, {"$schema", "description", "system", "appearance", "permissions", "privateFunctions", "timing", "screens", "dock", "apps",
                  "zOrder", "frontmost", "pointer", "calendars", "events", "bundles", "web", "userData", "defaults", "microsoft"});
    World w;
    // Read only to check that it is a string; the text is not kept.
    if (root.has("description")) string(root.child("description"));
    if (root.has("system")) system(root.child("system"), w);
    if (root.has("appearance")) {
        Node a = root.child("appearance");
        object(a, {"dark", "increaseContrast", "reduceMotion", "reduceTransparency"});
        if (a.has("dark")) w.appearance.dark = boolean(a.child("dark"));
        if (a.has("increaseContrast")) w.appearance.increaseContrast = boolean(a.child("increaseContrast"));
        if (a.has("reduceMotion")) w.appearance.reduceMotion = boolean(a.child("reduceMotion"));
        if (a.has("reduceTransparency")) w.appearance.reduceTransparency = boolean(a.child("reduceTransparency"));
    }
    if (root.has("permissions")) permissions(root.child("permissions"), w);
    if (root.has("privateFunctions")) {
        Node p = root.child("privateFunctions");
        object(p, {"CGSMainConnectionID", "CGSCopyManagedDisplaySpaces", "CGSCopySpacesForWindows", "GetProcessForPID", "SkyLight",
                   "_SLPSSetFrontProcessWithOptions", "SLPSPostEventRecordTo", "getProcessForPIDStatus", "setFrontProcessStatus"});
        // The flags are plain booleans, while the two status values may use the full signed 32-bit
        // range.
        auto& f = w.privateFunctions;
        if (p.has("CGSMainConnectionID")) f.mainConnectionID = boolean(p.child("CGSMainConnectionID"));
        if (p.has("CGSCopyManagedDisplaySpaces")) f.copyManagedDisplaySpaces = boolean(p.child("CGSCopyManagedDisplaySpaces"));
        if (p.has("CGSCopySpacesForWindows")) f.copySpacesForWindows = boolean(p.child("CGSCopySpacesForWindows"));
        if (p.has("GetProcessForPID")) f.getProcessForPID = boolean(p.child("GetProcessForPID"));
        if (p.has("SkyLight")) f.skyLight = boolean(p.child("SkyLight"));
        if (p.has("_SLPSSetFrontProcessWithOptions")) f.setFrontProcessWithOptions = boolean(p.child("_SLPSSetFrontProcessWithOptions"));
        if (p.has("SLPSPostEventRecordTo")) f.postEventRecordTo = boolean(p.child("SLPSPostEventRecordTo"));
        if (p.has("getProcessForPIDStatus"))
            f.getProcessForPIDStatus = std::int32_t(integer(p.child("getProcessForPIDStatus"), -2147483648LL, 2147483647LL));
        if (p.has("setFrontProcessStatus"))
            f.setFrontProcessStatus = std::int32_t(integer(p.child("setFrontProcessStatus"), -2147483648LL, 2147483647LL));
    }
    if (root.has("timing")) {
        Node t = root.child("timing");
        object(t, {"shareableContentLatency", "shareableContentFails", "screenshotLatency", "screenshotFails", "streamStartLatency",
                   "streamStartFails", "streamFrameInterval", "defaultMessagingTimeout", "scriptLatency", "calendarReadLatency",
                   "calendarRequestLatency", "streamFailAfter"});
        auto& g = w.timing;
        if (t.has("shareableContentLatency")) g.shareableContentLatency = duration(t.child("shareableContentLatency"));
        if (t.has("shareableContentFails")) g.shareableContentFails = boolean(t.child("shareableContentFails"));
        if (t.has("screenshotLatency")) g.screenshotLatency = duration(t.child("screenshotLatency"));
        if (t.has("screenshotFails")) g.screenshotFails = boolean(t.child("screenshotFails"));
        if (t.has("streamStartLatency")) g.streamStartLatency = duration(t.child("streamStartLatency"));
        if (t.has("streamStartFails")) g.streamStartFails = boolean(t.child("streamStartFails"));
        if (t.has("streamFrameInterval")) {
            g.streamFrameInterval = duration(t.child("streamFrameInterval"));
            // duration lets 0 through, so the interval needs its own lower bound of a millisecond.
            if (g.streamFrameInterval < 0.001) fail(t.child("streamFrameInterval").pointer, "bad value: at least 0.001 s");
        }
        if (t.has("defaultMessagingTimeout")) {
            g.defaultMessagingTimeout = duration(t.child("defaultMessagingTimeout"));
            // As above, duration would accept 0, and a timeout has to be greater.
            if (g.defaultMessagingTimeout <= 0) fail(t.child("defaultMessagingTimeout").pointer, "bad value: must be positive");
        }
        if (t.has("scriptLatency")) g.scriptLatency = duration(t.child("scriptLatency"));
        if (t.has("calendarReadLatency")) g.calendarReadLatency = duration(t.child("calendarReadLatency"));
        if (t.has("calendarRequestLatency")) g.calendarRequestLatency = duration(t.child("calendarRequestLatency"));
        if (t.has("streamFailAfter")) g.streamFailAfter = duration(t.child("streamFailAfter"));
    }
    // The one required section. The Dock's display id and the windows' Space ids are checked
    // against what it collects.
    screens(required(root, "screens"), w);
    if (root.has("dock")) dock(root.child("dock"), w);
    if (root.has("apps")) apps(root.child("apps"), w);
    // Done after apps so that assigned pids are covered as well as written ones; applications that
    // are not running count too. The place is written out because the document may have no
    // "system" section when the default pid is the one that collides.
    if (std::count_if(w.apps.begin(), w.apps.end(), [&](const SimApp& a) { return a.pid == w.system.ownPID; }) > 0)
        fail("/system/ownPID", "bad value: pid " + std::to_string(w.system.ownPID) + " belongs to an application of the scenario");

    // Moves the listed windows to the front in the given order and leaves the others behind them
    // in their old order. Windows 1, 2, 3 with [3, 1] become 3, 1, 2.
    if (root.has("zOrder")) {
        Node z = root.child("zOrder");
        expect(z, z.j.is_array(), "an array of window ids, front to back");
        std::vector<SimWindow> ordered;
        for (std::size_t i = 0; i < z.j.size(); ++i) {
            Node id = z.item(i);
            auto number = std::uint32_t(unsignedInteger(id, 1, std::numeric_limits<std::uint32_t>::max()));
            auto it = std::find_if(w.windows.begin(), w.windows.end(), [&](const SimWindow& x) { return x.number == number; });
            if (it == w.windows.end()) fail(id.pointer, "bad value: no window with id " + std::to_string(number) + " (or listed twice)");
            ordered.push_back(std::move(*it));
            // Removing the window from the old list keeps it from being added again with the rest,
            // and makes a second mention of its id fail as not found.
            w.windows.erase(it);
        }
        for (auto& rest : w.windows) ordered.push_back(std::move(rest));
        w.windows = std::move(ordered);
    }
    if (root.has("frontmost")) {
        Node f = root.child("frontmost");
        // Points into w.apps, which must not grow while it is in use.
        const SimApp* found = nullptr;
        if (f.j.is_string()) {
            // The loop does not stop at a match, so when several running applications share the
            // identifier the last one listed is chosen. Giving a pid avoids the ambiguity.
            for (auto& a : w.apps)
                if (a.bundleIdentifier == f.j.get<std::string>() && !a.terminated) found = &a;
        } else if (f.j.is_number_integer()) {
            for (auto& a : w.apps)
                if (a.pid == f.j.get<std::int64_t>() && !a.terminated) found = &a;
        } else {
            // The condition is false on purpose: this branch is reached only for a value that is
            // neither a string nor an integer, and expect reports the types that are wanted.
            expect(f, false, "a bundle identifier or a pid");
        }
        if (!found) fail(f.pointer, "bad value: no running application " + f.j.dump());
        w.frontmostPID = found->pid;
        // The front application's windows are in front.
        const std::int32_t pid = found->pid;
        // A written zOrder wins and is left untouched. Otherwise the partition is stable, so the
        // windows keep their order both within the front application and among the rest.
        if (!root.has("zOrder"))
            std::stable_partition(w.windows.begin(), w.windows.end(), [&](const SimWindow& x) { return x.ownerPID == pid; });
    }
    if (root.has("pointer")) w.pointer.location = point(root.child("pointer"));
    if (root.has("calendars")) calendars(root.child("calendars"), w);
    if (root.has("events")) events(root.child("events"), w);
    if (root.has("bundles")) {
        Node b = root.child("bundles");
        expect(b, b.j.is_object(), "an object from bundle URL to bundle identifier");
        // Runs after dock, so an entry here overrides the pairing taken from a Dock item with the
        // same URL.
        for (auto& [url, id] : b.j.items()) w.bundles[url] = string(b.child(url));
    }
    // This section and those after it have parsers of their own. They receive the raw JSON with
    // its place in the document and the file name, so that their errors can point into the whole
    // scenario.
    if (root.has("web")) w.web = parseWebWorld(root.j.at("web"), "/web", file_);
    if (root.has("userData")) w.userData = parseUserData(root.j.at("userData"), "/userData", file_);
    if (root.has("defaults")) w.defaults = parseWorldDefaults(root.j.at("defaults"), "/defaults", file_);
    if (root.has("microsoft"))
        w.microsoft = std::make_shared<MicrosoftWorld>(parseMicrosoftWorld(root.j.at("microsoft"), "/microsoft", file_, w.system.timeZone));
    return w;
}

}  // namespace

namespace {

// Where the parser is, as a JSON pointer: the library reports a number it cannot hold (1e400)
// without saying where, so the parse keeps track of the path itself.
class JsonPath {
public:
    // Called by the parser for each step of the document. It always returns true, because false
    // would make the library drop the value from the result.
    bool event(json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start: frames_.push_back({false, {}, 0}); break;
            case json::parse_event_t::array_start: frames_.push_back({true, {}, 0}); break;
            case json::parse_event_t::key:
                // The key stays in the frame until the next one replaces it, so a failure inside
                // its value is reported under the right name.
                if (!frames_.empty() && parsed.is_string()) frames_.back().key = parsed.get<std::string>();
                break;
            case json::parse_event_t::value: elementDone(); break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // The finished container's frame goes first, and then the container itself counts
                // as an element of its parent. In [[1, 2], 1e400] the inner array's end moves the
                // outer index to 1, so the number is reported at "/1".
                if (!frames_.empty()) frames_.pop_back();
                elementDone();
                break;
        }
        return true;
    }
    // Joins the open frames from the outside in. With no open frame the result is empty, which
    // ScenarioError shows as "(document)".
    std::string pointer() const {
        std::string out;
        for (const Frame& f : frames_) out += "/" + (f.array ? std::to_string(f.index) : escapePointerToken(f.key));
        return out;
    }

private:
    // One open object or array. An object uses key and an array uses index, which counts the
    // elements finished so far and so is the index of the one being parsed.
    struct Frame {
        bool array;
        std::string key;
        std::size_t index;
    };
    // Does nothing at the top level or inside an object, where the next key marks the progress
    // instead.
    void elementDone() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    std::vector<Frame> frames_;
};

}  // namespace

// Works on text, so a scenario need not come from a file; fileName is still used for errors and
// for finding relative pictures. It either returns a completed World or throws.
World parseScenario(std::string_view text, const std::string& fileName) {
    json document;
    JsonPath path;
    try {
        document = json::parse(
            text.begin(), text.end(),
            [&path](int, json::parse_event_t event, json& parsed) { return path.event(event, parsed); }, true, false);
    } catch (const json::parse_error& e) {
        // parse_error derives from json::exception, so its handler has to stand first. The
        // library's text opens with a bracketed tag containing "parse_error" with an underscore;
        // searching for the form with a space skips that tag and keeps the line and column.
        std::string what = e.what();
        auto colon = what.find("parse error");
        throw ScenarioError(fileName, "", "not valid JSON (" + (colon == std::string::npos ? what : what.substr(colon)) + ")");
    } catch (const json::exception& e) {
        // A number beyond a double's range, for one.
        std::string what = e.what();
        // Cuts off the library's bracketed tag: "[json.exception.out_of_range.406] number
        // overflow…" is shown from "number" on. The place comes from path, which still stands
        // where the parse broke off.
        auto bracket = what.find("] ");
        throw ScenarioError(fileName, path.pointer(), "bad value: " + (bracket == std::string::npos ? what : what.substr(bracket + 2)));
    }
    // Has to happen before loading: "base" is not among the root keys that load lists, and the
    // Loader should see the merged document.
    document = resolveScenarioBase(std::move(document), fileName);
    Loader loader(fileName);
    World world = loader.load(document);
    completeWorld(world);
    // Snapshots draw the screens' bounding box whole: refuse one that would not fit the budget.
    if (auto problem = Renderer::arrangementBudgetProblem(world, 1); !problem.empty())
        throw ScenarioError(fileName, "/screens", "bad value: " + problem);
    return world;
}

// Reads the file whole and passes its path on as the name, which is what makes relative picture
// paths resolve beside it.
World loadScenario(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    // Asked before the size and the contents, so something that is not a regular file is turned
    // down before it is opened.
    if (auto problem = regularFileProblem(file)) throw ScenarioError(name, "", "cannot read the file: " + *problem);
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw ScenarioError(name, "", "cannot read the file: " + ec.message());
    // Checked before the text is read, so an oversized file is refused without being loaded into
    // memory.
    if (size > maxScenarioFileSize) throw ScenarioError(name, "", "the file is larger than 8 MiB");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScenarioError(name, "", "cannot read the file");
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of a string. The stream is binary, so the bytes reach the parser
    // unchanged.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseScenario(text, name);
}

}  // namespace platform::sim
