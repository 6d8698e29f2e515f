#include "platform/sim/ScriptDriver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/ImageIO.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/InputFiles.h"
#include "platform/sim/SnapshotFile.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimAppCommands.h"
#include "platform/sim/SimAppearanceCommands.h"
#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimScreenCommands.h"
#include "platform/sim/SimUserData.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

namespace {

struct KeyInfo {
    std::string_view name;
    std::uint16_t code;
    std::string_view plain;    // characters without shift
    std::string_view shifted;  // characters with shift
};

// ANSI key codes (kVK_*) and, for keys that type no text, the private-use characters the
// system reports for them.
constexpr KeyInfo keyTable[] = {
    {"a", 0, "a", "A"},   {"s", 1, "s", "S"},   {"d", 2, "d", "D"},   {"f", 3, "f", "F"},
    {"h", 4, "h", "H"},   {"g", 5, "g", "G"},   {"z", 6, "z", "Z"},   {"x", 7, "x", "X"},
    {"c", 8, "c", "C"},   {"v", 9, "v", "V"},   {"b", 11, "b", "B"},  {"q", 12, "q", "Q"},
    {"w", 13, "w", "W"},  {"e", 14, "e", "E"},  {"r", 15, "r", "R"},  {"y", 16, "y", "Y"},
    {"t", 17, "t", "T"},  {"1", 18, "1", "!"},  {"2", 19, "2", "@"},  {"3", 20, "3", "#"},
    {"4", 21, "4", "$"},  {"6", 22, "6", "^"},  {"5", 23, "5", "%"},  {"=", 24, "=", "+"},
    {"9", 25, "9", "("},  {"7", 26, "7", "&"},  {"-", 27, "-", "_"},  {"8", 28, "8", "*"},
    {"0", 29, "0", ")"},  {"]", 30, "]", "}"},  {"o", 31, "o", "O"},  {"u", 32, "u", "U"},
    {"[", 33, "[", "{"},  {"i", 34, "i", "I"},  {"p", 35, "p", "P"},  {"l", 37, "l", "L"},
    {"j", 38, "j", "J"},  {"'", 39, "'", "\""}, {"k", 40, "k", "K"},  {";", 41, ";", ":"},
    {"\\", 42, "\\", "|"}, {",", 43, ",", "<"}, {"/", 44, "/", "?"},  {"n", 45, "n", "N"},
    {"m", 46, "m", "M"},  {".", 47, ".", ">"},  {"`", 50, "`", "~"},
    {"return", 36, "\r", "\r"},
    {"tab", 48, "\t", "\x19"},
    {"space", 49, " ", " "},
    {"delete", 51, "\x7f", "\x7f"},
    {"escape", 53, "\x1b", "\x1b"},
    {"keypad-enter", 76, "\x03", "\x03"},
    {"forward-delete", 117, "\xef\x9c\xa8", "\xef\x9c\xa8"},  // U+F728
    {"left", 123, "\xef\x9c\x82", "\xef\x9c\x82"},            // U+F702
    {"right", 124, "\xef\x9c\x83", "\xef\x9c\x83"},           // U+F703
    {"down", 125, "\xef\x9c\x81", "\xef\x9c\x81"},            // U+F701
    {"up", 126, "\xef\x9c\x80", "\xef\x9c\x80"},              // U+F700
    // Function keys: U+F704 (F1) onwards.
    {"f1", 122, "\xef\x9c\x84", "\xef\x9c\x84"},  {"f2", 120, "\xef\x9c\x85", "\xef\x9c\x85"},
    {"f3", 99, "\xef\x9c\x86", "\xef\x9c\x86"},   {"f4", 118, "\xef\x9c\x87", "\xef\x9c\x87"},
    {"f5", 96, "\xef\x9c\x88", "\xef\x9c\x88"},   {"f6", 97, "\xef\x9c\x89", "\xef\x9c\x89"},
    {"f7", 98, "\xef\x9c\x8a", "\xef\x9c\x8a"},   {"f8", 100, "\xef\x9c\x8b", "\xef\x9c\x8b"},
    {"f9", 101, "\xef\x9c\x8c", "\xef\x9c\x8c"},  {"f10", 109, "\xef\x9c\x8d", "\xef\x9c\x8d"},
    {"f11", 103, "\xef\x9c\x8e", "\xef\x9c\x8e"}, {"f12", 111, "\xef\x9c\x8f", "\xef\x9c\x8f"},
};

struct Alias {
    std::string_view alias, name;
};
constexpr Alias keyAliases[] = {{"esc", "escape"},          {"enter", "return"},   {"backspace", "delete"},
                                {"forwarddelete", "forward-delete"}, {"del", "forward-delete"},
                                {"comma", ","},              {"period", "."},       {"slash", "/"},
                                {"minus", "-"},              {"equals", "="},       {"plus", "="},
                                {"hash", "3"},               {"arrow-left", "left"}, {"arrow-right", "right"},
                                {"arrow-up", "up"},          {"arrow-down", "down"}};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

const KeyInfo* findKey(std::string_view name) {
    for (const auto& k : keyTable)
        if (k.name == name) return &k;
    return nullptr;
}

// A typed character that needs shift on a US layout ("A", "<", "+").
const KeyInfo* findShifted(std::string_view ch) {
    for (const auto& k : keyTable)
        if (k.shifted == ch && k.plain != ch && k.name.size() == 1) return &k;
    return nullptr;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool parseNumber(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s.front() == '+') s.remove_prefix(1);
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

ScriptError::ScriptError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), file_(file), line_(line), reason_(message) {}

KeyChord KeyChord::parse(std::string_view text) {
    text = trim(text);
    if (text.empty()) throw std::invalid_argument("no key given");
    std::string_view rest = text;
    // The key itself may be '+': "cmd++" or "+".
    std::string_view keyPart;
    if (rest == "+" || (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++")) {
        keyPart = "+";
        rest = rest.size() >= 2 ? rest.substr(0, rest.size() - 2) : std::string_view{};
    } else {
        auto plus = rest.rfind('+');
        if (plus == std::string_view::npos) {
            keyPart = rest;
            rest = {};
        } else {
            keyPart = rest.substr(plus + 1);
            rest = rest.substr(0, plus);
            if (keyPart.empty()) throw std::invalid_argument("'" + std::string(text) + "' ends with '+' and no key");
        }
    }
    KeyChord chord;
    while (!rest.empty()) {
        auto plus = rest.find('+');
        std::string mod = lower(rest.substr(0, plus));
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
        if (mod == "cmd" || mod == "command") chord.modifierFlags |= command;
        else if (mod == "shift") chord.modifierFlags |= shift;
        else if (mod == "ctrl" || mod == "control") chord.modifierFlags |= control;
        else if (mod == "opt" || mod == "option" || mod == "alt") chord.modifierFlags |= option;
        else if (mod == "fn") chord.modifierFlags |= function;
        else throw std::invalid_argument("unknown modifier '" + mod + "' (cmd, shift, ctrl, opt, fn)");
    }
    const KeyInfo* info = nullptr;
    if (keyPart.size() == 1) {
        info = findKey(keyPart);
        if (!info) {
            info = findShifted(keyPart);
            if (!info) info = findKey(lower(keyPart));
            if (info) chord.modifierFlags |= shift;
        }
    } else {
        std::string name = lower(keyPart);
        for (const auto& a : keyAliases)
            if (a.alias == name) name = std::string(a.name);
        info = findKey(name);
        if (info && keyPart == "plus") chord.modifierFlags |= shift;
        if (info && name == "3" && lower(keyPart) == "hash") chord.modifierFlags |= shift;
    }
    if (!info) throw std::invalid_argument("unknown key '" + std::string(keyPart) + "'");
    chord.keyCode = info->code;
    const bool shifted = (chord.modifierFlags & shift) != 0;
    chord.charactersIgnoringModifiers = std::string(shifted ? info->shifted : info->plain);
    chord.characters = chord.charactersIgnoringModifiers;
    // Control turns a letter into its control character, as the keyboard does.
    if ((chord.modifierFlags & control) && info->plain.size() == 1 && info->plain[0] >= 'a' && info->plain[0] <= 'z')
        chord.characters = std::string(1, char(info->plain[0] - 'a' + 1));
    return chord;
}

std::string KeyChord::describe() const {
    std::string out;
    if (modifierFlags & control) out += "ctrl+";
    if (modifierFlags & option) out += "opt+";
    if (modifierFlags & shift) out += "shift+";
    if (modifierFlags & command) out += "cmd+";
    if (modifierFlags & function) out += "fn+";
    for (const auto& k : keyTable)
        if (k.code == keyCode && (characters.empty() || (modifierFlags & control) || characters == k.plain ||
                                  characters == k.shifted))
            return out + std::string(k.name);
    // A typed character no key of the layout makes.
    if (!characters.empty()) return out + characters;
    return out + "key" + std::to_string(keyCode);
}

std::string_view ScriptCommand::name(Kind kind) {
    switch (kind) {
        case Kind::move: return "move";
        case Kind::hoverDock: return "hover-dock";
        case Kind::wait: return "wait";
        case Kind::click: return "click";
        case Kind::rightClick: return "right-click";
        case Kind::scroll: return "scroll";
        case Kind::key: return "key";
        case Kind::snapshot: return "snapshot";
        case Kind::calendar: return "calendar";
        case Kind::network: return "network";
        case Kind::player: return "player";
        case Kind::appearance: return "appearance";
        case Kind::microsoft: return "microsoft";
        case Kind::menu: return "menu";
        case Kind::app: return "app";
        case Kind::system: return "system";
        case Kind::screen: return "screen";
        case Kind::moveWindow: return "move-window";
        case Kind::type: return "type";
        case Kind::quit: return "quit";
    }
    return "?";
}

Script Script::parse(std::string_view text, const std::string& file) {
    Script script;
    script.file = file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (raw.find('\0') != std::string_view::npos) throw ScriptError(file, lineNo, "the line holds a NUL byte");
        // '#' begins a comment at the start of a line or after a blank.
        std::string_view line = raw;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line = line.substr(0, i);
                break;
            }
        }
        line = trim(line);
        if (line.empty()) continue;
        auto fail = [&](const std::string& message) -> ScriptError { return ScriptError(file, lineNo, message); };
        auto args = words(line);
        const std::string_view verb = args.front();
        std::string_view rest = trim(line.substr(verb.size()));
        args.erase(args.begin());
        auto needArgs = [&](std::size_t lo, std::size_t hi, const char* usage) {
            if (args.size() < lo || args.size() > hi) throw fail(std::string("usage: ") + usage);
        };
        auto number = [&](std::string_view s, const char* what) {
            double v = 0;
            if (!parseNumber(s, v)) throw fail(std::string("'") + std::string(s) + "' is not a number (" + what + ")");
            return v;
        };
        ScriptCommand cmd;
        cmd.line = lineNo;
        if (verb == "move") {
            needArgs(2, 2, "move X Y");
            cmd.kind = ScriptCommand::Kind::move;
            cmd.x = number(args[0], "X");
            cmd.y = number(args[1], "Y");
            if (std::abs(cmd.x) > 1e6 || std::abs(cmd.y) > 1e6) throw fail("the point lies too far away");
        } else if (verb == "hover-dock") {
            std::string_view title = rest;
            if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
            if (title.empty()) throw fail("usage: hover-dock TITLE");
            cmd.kind = ScriptCommand::Kind::hoverDock;
            cmd.text = std::string(title);
        } else if (verb == "wait") {
            needArgs(1, 1, "wait SECONDS");
            cmd.kind = ScriptCommand::Kind::wait;
            cmd.seconds = number(args[0], "seconds");
            if (cmd.seconds < 0) throw fail("wait needs a duration of zero or more seconds");
            if (cmd.seconds > 7 * 24 * 3600.0) throw fail("wait is limited to one week");
        } else if (verb == "click" || verb == "right-click" || verb == "quit") {
            needArgs(0, 0, std::string(verb).c_str());
            cmd.kind = verb == "click" ? ScriptCommand::Kind::click
                     : verb == "quit" ? ScriptCommand::Kind::quit
                                      : ScriptCommand::Kind::rightClick;
        } else if (verb == "scroll") {
            needArgs(1, 2, "scroll DY [DX]");
            cmd.kind = ScriptCommand::Kind::scroll;
            cmd.dy = number(args[0], "DY");
            if (args.size() == 2) cmd.dx = number(args[1], "DX");
            if (std::abs(cmd.dy) > 1e5 || std::abs(cmd.dx) > 1e5) throw fail("the scroll delta is too large");
        } else if (verb == "key") {
            needArgs(1, 1, "key KEYS (e.g. key cmd+, / key escape / key a)");
            cmd.kind = ScriptCommand::Kind::key;
            try {
                cmd.key = KeyChord::parse(args[0]);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else if (verb == "type") {
            std::string_view typed = rest;
            if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
            if (typed.empty()) throw fail("usage: type TEXT");
            if (typed.size() > 10000) throw fail("type is limited to 10000 bytes");
            cmd.kind = ScriptCommand::Kind::type;
            cmd.text = std::string(typed);
        } else if (verb == "snapshot") {
            needArgs(1, 1, "snapshot NAME");
            std::string_view n = args[0];
            const bool ok = n.size() <= 100 && n.front() != '.' &&
                            std::all_of(n.begin(), n.end(), [](unsigned char c) {
                                return std::isalnum(c) || c == '-' || c == '_' || c == '.';
                            });
            if (!ok) throw fail("a snapshot name is letters, digits, '-', '_' and '.', not starting with '.'");
            cmd.kind = ScriptCommand::Kind::snapshot;
            cmd.text = std::string(n);
        } else if (verb == "network") {
            needArgs(1, 1, "network off|on");
            if (args[0] != "off" && args[0] != "on") throw fail("usage: network off|on");
            cmd.kind = ScriptCommand::Kind::network;
            cmd.text = std::string(args[0]);
        } else if (verb == "calendar") {
            cmd.kind = ScriptCommand::Kind::calendar;
            try {
                checkCalendarCommand(rest, cmd.verb, cmd.text);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else if (verb == "microsoft") {
            cmd.kind = ScriptCommand::Kind::microsoft;
            try {
                checkMicrosoftCommand(rest, cmd.verb, cmd.text);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else if (verb == "defaults") {
            if (!script.commands.empty()) throw fail("defaults lines come before every other line");
            if (args.size() < 2) throw fail("usage: defaults KEY JSON");
            const std::string key(args[0]);
            try {
                auto value = nlohmann::json::parse(trim(rest.substr(args[0].size())));
                for (auto& [k, v] : parseWorldDefaults(nlohmann::json{{key, value}}, "", file)) script.defaults[k] = v;
            } catch (const nlohmann::json::exception& e) {
                throw fail("the value of " + key + " is not JSON: " + e.what());
            } catch (const Error& e) {
                throw fail(e.description());
            }
            continue;
        } else if (verb == "appearance") {
            cmd.kind = ScriptCommand::Kind::appearance;
            try {
                parseAppearanceCommand(args, cmd);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else if (verb == "player") {
            needArgs(2, 3, "player NAME ACTION [VALUE]");
            cmd.kind = ScriptCommand::Kind::player;
            cmd.text = std::string(args[0]);
            cmd.verb = std::string(args[1]);
            if (args.size() == 3) cmd.value = std::string(args[2]);
            try {
                checkPlayerAction(cmd.verb, cmd.value);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else if (verb == "menu") {
            std::string_view title = rest;
            if (title.size() >= 2 && title.front() == '"' && title.back() == '"') title = title.substr(1, title.size() - 2);
            if (title.empty()) throw fail("usage: menu TITLE");
            cmd.kind = ScriptCommand::Kind::menu;
            cmd.text = std::string(title);
        } else if (verb == "app") {
            if (args.empty() || (args[0] != "launch" && args[0] != "quit")) throw fail("usage: app launch|quit NAME");
            std::string_view name = trim(rest.substr(args[0].size()));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            if (name.empty()) throw fail("usage: app launch|quit NAME");
            cmd.kind = ScriptCommand::Kind::app;
            cmd.verb = std::string(args[0]);
            cmd.text = std::string(name);
        } else if (verb == "system") {
            needArgs(1, 1, "system lock|unlock|sleep|wake|screens-sleep|switch-user");
            static const char* const events[] = {"lock", "unlock", "sleep", "wake", "screens-sleep", "switch-user"};
            if (std::none_of(std::begin(events), std::end(events), [&](const char* e) { return args[0] == e; }))
                throw fail("usage: system lock|unlock|sleep|wake|screens-sleep|switch-user");
            cmd.kind = ScriptCommand::Kind::system;
            cmd.text = std::string(args[0]);
        } else if (verb == "screen" || verb == "move-window") {
            try {
                parseScreenCommand(verb, rest, cmd);
            } catch (const std::invalid_argument& e) {
                throw fail(e.what());
            }
        } else {
            throw fail("unknown command '" + std::string(verb) +
                       "' (move, hover-dock, wait, click, right-click, scroll, key, snapshot, calendar, network, player, "
                       "menu, app, system, appearance, screen, move-window, quit)");
        }
        script.commands.push_back(std::move(cmd));
    }
    return script;
}

Script Script::load(const std::filesystem::path& path) {
    constexpr std::size_t limit = 4 * 1024 * 1024;
    // Opening a pipe would wait for a writer, and a folder reads as an empty script.
    if (auto problem = regularFileProblem(path)) throw ScriptError(path.string(), 0, "cannot read the script: " + *problem);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScriptError(path.string(), 0, "cannot read the script");
    // At most one byte past the limit: a device or pipe named as the script may never end.
    std::string text(limit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() > limit) throw ScriptError(path.string(), 0, "the script is larger than 4 MB");
    return parse(text, path.string());
}

// ---- Driver --------------------------------------------------------------------------------------

struct Driver::Target {
    enum class Kind { ownWindow, dockItem, window, menuBar, desktop, nothing };
    Kind kind = Kind::nothing;
    std::uint32_t window = 0;
    std::size_t dockIndex = 0;
    Rect ownFrame;  // AppKit
    nlohmann::ordered_json description;
};

Driver::Driver(SimulatedMac& mac, Transcript* transcript) : mac_(mac), transcript_(transcript) {}

Driver::Target Driver::targetAt(Point location) const {
    Target t;
    if (auto own = mac_.ownWindowAt(location)) {
        auto lock = mac_.lock();
        if (const SimWindow* w = mac_.world().window(*own)) {
            t.kind = Target::Kind::ownWindow;
            t.window = *own;
            t.ownFrame = w->ownState.frame;
            t.description = {{"kind", "system-window"}, {"window", *own}, {"title", w->ownState.title}};
            return t;
        }
    }
    auto lock = mac_.lock();
    const World& world = mac_.world();
    const Point q = world.appKitToWorld(location);
    const SimScreen* screen = world.screenForWorldPoint(q);
    if (!screen) {
        t.description = {{"kind", "nothing"}};
        return t;
    }
    if (world.dockScreen() == screen) {
        for (std::size_t i = 0; i < world.dock.items.size(); ++i) {
            const auto& item = world.dock.items[i];
            if (item.kind == DockItemKind::separator || !item.frame.contains(q)) continue;
            t.kind = Target::Kind::dockItem;
            t.dockIndex = i;
            t.description = {{"kind", "dock-item"}, {"title", item.title.value_or("")}};
            return t;
        }
    }
    const Rect sf = world.screenFrameInWorld(*screen);
    if (q.y < sf.minY() + screen->menuBarHeight) {
        t.kind = Target::Kind::menuBar;
        t.description = {{"kind", "menu-bar"}};
        return t;
    }
    for (const SimWindow* w : world.windowsFrontToBack()) {
        if (w->own || w->layer != 0 || !world.isOnScreen(*w) || !w->frame.contains(q)) continue;
        const SimApp* app = world.app(w->ownerPID);
        t.kind = Target::Kind::window;
        t.window = w->number;
        t.description = {{"kind", "window"}, {"window", w->number}, {"title", w->title},
                         {"app", app && app->name ? *app->name : ""}};
        return t;
    }
    t.kind = Target::Kind::desktop;
    t.description = {{"kind", "desktop"}, {"display", screen->displayID}};
    return t;
}

Event Driver::baseEvent(EventType type, Point location) const {
    Event e;
    e.type = type;
    {
        auto lock = mac_.lock();
        e.modifierFlags = mac_.world().pointer.modifiers;
    }
    e.locationInScreen = location;
    e.locationInWindow = location;
    e.timestamp = systemUptime();
    return e;
}

void Driver::deliverMouse(const Event& event, const Target& target) {
    if (target.kind == Target::Kind::ownWindow) {
        Event local = event;
        local.windowNumber = target.window;
        local.locationInWindow = event.locationInScreen - target.ownFrame.origin;
        mac_.dispatchLocalEvent(local);
    } else {
        mac_.dispatchGlobalEvent(event);
    }
}

void Driver::moveTo(Point location) {
    mac_.setPointer(location);
    const Target target = targetAt(location);
    const std::optional<std::uint32_t> own =
        target.kind == Target::Kind::ownWindow ? std::optional(target.window) : std::nullopt;
    if (hoveredOwnWindow_ && hoveredOwnWindow_ != own) {
        Event exited = baseEvent(EventType::mouseExited, location);
        exited.windowNumber = *hoveredOwnWindow_;
        {
            auto lock = mac_.lock();
            if (const SimWindow* w = mac_.world().window(*hoveredOwnWindow_))
                exited.locationInWindow = location - w->ownState.frame.origin;
        }
        mac_.dispatchLocalEvent(exited);
    }
    if (own && hoveredOwnWindow_ != own) {
        Event entered = baseEvent(EventType::mouseEntered, location);
        entered.windowNumber = *own;
        entered.locationInWindow = location - target.ownFrame.origin;
        mac_.dispatchLocalEvent(entered);
    }
    hoveredOwnWindow_ = own;
    deliverMouse(baseEvent(EventType::mouseMoved, location), target);
    if (transcript_) transcript_->record("pointer-moved", {{"location", Transcript::point(location)}, {"over", target.description}});
}

void Driver::press(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
        mac_.world().pointer.buttons |= right ? 2u : 1u;
    }
    auto target = std::make_shared<Target>(targetAt(location));
    Event e = baseEvent(right ? EventType::rightMouseDown : EventType::leftMouseDown, location);
    e.buttonNumber = right ? 1 : 0;
    e.clickCount = 1;
    pressed_ = target;
    deliverMouse(e, *target);
}

void Driver::release(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
        mac_.world().pointer.buttons &= ~(right ? 2u : 1u);
    }
    const std::shared_ptr<Target> pressed = std::move(pressed_);
    Target target = targetAt(location);
    // The button comes up in the own window it went down in.
    if (pressed && pressed->kind == Target::Kind::ownWindow) target = *pressed;
    Event e = baseEvent(right ? EventType::rightMouseUp : EventType::leftMouseUp, location);
    e.buttonNumber = right ? 1 : 0;
    e.clickCount = 1;
    deliverMouse(e, target);
    // A click acts on what it went down on, if it came up there too.
    if (pressed && pressed->kind == target.kind && pressed->window == target.window && pressed->dockIndex == target.dockIndex)
        clickEffect(target, right);
}

void Driver::click(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
    }
    const Target target = targetAt(location);
    if (transcript_)
        transcript_->record(right ? "right-click" : "click", {{"location", Transcript::point(location)}, {"target", target.description}});
    // A click anywhere closes an open status-item menu; one on a status item opens its menu.
    const bool menuWasOpen = dismissStatusMenu();
    if (target.kind == Target::Kind::menuBar && !right) {
        if (!menuWasOpen) clickMenuBar(location);
        return;
    }
    press(right);
    release(right);
}

void Driver::clickEffect(const Target& target, bool right) {
    switch (target.kind) {
        case Target::Kind::window: {
            std::uint32_t number = target.window;
            bool close = false, minimize = false;
            {
                auto lock = mac_.lock();
                const SimWindow* w = mac_.world().window(number);
                if (!w) return;
                const Point q = mac_.world().appKitToWorld(mac_.world().pointer.location);
                close = !right && w->hasCloseButton && Renderer::closeButtonFrame(*w).contains(q);
                minimize = !right && Renderer::minimizeButtonFrame(*w).contains(q);
            }
            if (close) mac_.pressCloseButton(number);
            else if (minimize) mac_.setMinimized(number, true);
            else mac_.bringToFront(number);
            break;
        }
        case Target::Kind::dockItem: {
            if (right) return;  // the Dock's menu is not modelled
            SimDockItem item;
            {
                auto lock = mac_.lock();
                if (target.dockIndex >= mac_.world().dock.items.size()) return;
                item = mac_.world().dock.items[target.dockIndex];
            }
            if (item.kind == DockItemKind::minimizedWindow && item.minimizedWindow) {
                mac_.bringToFront(*item.minimizedWindow);
            } else if (item.kind == DockItemKind::application && item.bundleIdentifier) {
                std::optional<std::int32_t> pid;
                std::optional<std::uint32_t> restore;
                std::optional<std::pair<std::uint32_t, std::uint64_t>> space;  // display, Space
                {
                    auto lock = mac_.lock();
                    World& world = mac_.world();
                    if (const SimApp* app = world.appWithBundle(*item.bundleIdentifier)) {
                        pid = app->pid;
                        bool anyOnScreen = false;
                        for (const SimWindow* w : world.windowsFrontToBack()) {
                            if (w->ownerPID != app->pid || w->own || w->layer != 0) continue;
                            if (world.isOnScreen(*w)) {
                                anyOnScreen = true;
                            } else if (w->minimized) {
                                if (!restore) restore = w->number;
                            } else if (!space && !app->hidden) {
                                // Only on another Space: the Dock switches there.
                                if (const SimScreen* s = world.screenForWorldRect(w->frame))
                                    for (std::uint64_t id : s->spaces)
                                        if (w->spaces.count(id)) {
                                            space = {s->displayID, id};
                                            break;
                                        }
                            }
                        }
                        if (anyOnScreen) {
                            restore.reset();
                            space.reset();
                        }
                        if (space) restore.reset();
                    }
                }
                if (space) mac_.switchSpace(space->first, space->second);
                if (!pid) {
                    SimApp app;
                    app.bundleIdentifier = item.bundleIdentifier;
                    app.name = item.title;
                    if (item.url) app.bundleURL = *item.url;
                    app.iconColor = item.iconColor;
                    pid = mac_.launchApplication(app);
                }
                if (restore) mac_.bringToFront(*restore);
                else mac_.activateApplication(*pid);
            }
            break;
        }
        default: break;
    }
}

void Driver::scroll(double dy, double dx, bool precise) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
    }
    const Target target = targetAt(location);
    if (transcript_)
        transcript_->record("scroll", {{"location", Transcript::point(location)}, {"dy", dy}, {"dx", dx}, {"target", target.description}});
    Event e = baseEvent(EventType::scrollWheel, location);
    e.scrollingDeltaY = dy;
    e.scrollingDeltaX = dx;
    e.hasPreciseScrollingDeltas = precise;
    deliverMouse(e, target);
}

void Driver::key(const KeyChord& chord) {
    std::optional<std::uint32_t> keyWindow;
    bool toProgram = false;
    Point location;
    {
        auto lock = mac_.lock();
        World& world = mac_.world();
        for (const auto& w : world.windows)
            if (w.own && w.ownState.visible && w.ownState.isKey) keyWindow = w.number;
        toProgram = keyWindow || world.ownAppActive;
        location = world.pointer.location;
        world.pointer.modifiers = chord.modifierFlags;
    }
    if (transcript_)
        transcript_->record("key", {{"keys", chord.describe()}, {"keyCode", chord.keyCode},
                                    {"to", toProgram ? "program" : "front application"}});
    for (EventType type : {EventType::keyDown, EventType::keyUp}) {
        Event e = baseEvent(type, location);
        e.keyCode = chord.keyCode;
        e.characters = chord.characters;
        e.charactersIgnoringModifiers = chord.charactersIgnoringModifiers;
        e.modifierFlags = chord.modifierFlags;
        if (toProgram) {
            e.windowNumber = keyWindow;
            mac_.dispatchLocalEvent(e);
        } else {
            mac_.dispatchGlobalEvent(e);
        }
    }
    auto lock = mac_.lock();
    mac_.world().pointer.modifiers = 0;
}

void Driver::type(std::string_view text) {
    std::string done;
    const std::size_t count = platform::characterCount(text);
    for (std::size_t i = 1; i <= count; ++i) {
        std::string prefix = platform::characterPrefix(text, i);
        const std::string character = prefix.substr(done.size());
        done = std::move(prefix);
        KeyChord chord;
        if (const KeyInfo* info = findKey(character); info && info->name.size() == 1) {
            chord.keyCode = info->code;
        } else if (const KeyInfo* shifted = findShifted(character)) {
            chord.keyCode = shifted->code;
            chord.modifierFlags = shift;
        } else if (character == " ") {
            chord.keyCode = 49;
        }
        chord.characters = chord.charactersIgnoringModifiers = character;
        key(chord);
    }
}

std::optional<Point> Driver::dockItemCenter(const std::string& title) const {
    auto lock = mac_.lock();
    const World& world = mac_.world();
    const auto& items = world.dock.items;
    auto find = [&](bool ignoreCase) -> const SimDockItem* {
        for (const auto& item : items) {
            if (!item.title || item.kind == DockItemKind::separator) continue;
            if (ignoreCase ? lower(*item.title) == lower(title) : *item.title == title) return &item;
        }
        return nullptr;
    };
    const SimDockItem* item = find(false);
    if (!item) item = find(true);
    if (!item || item->frame.isEmpty()) return std::nullopt;
    return world.worldToAppKit(Point{item->frame.midX(), item->frame.midY()});
}

std::vector<std::string> Driver::dockItemTitles() const {
    auto lock = mac_.lock();
    std::vector<std::string> titles;
    for (const auto& item : mac_.world().dock.items)
        if (item.title && item.kind != DockItemKind::separator) titles.push_back(*item.title);
    return titles;
}

// ---- ScriptDriver --------------------------------------------------------------------------------

ScriptDriver::ScriptDriver(SimulatedMac& mac, VirtualRuntime& runtime, Transcript& transcript, Options options)
    : mac_(mac), runtime_(runtime), transcript_(transcript), options_(std::move(options)), driver_(mac, &transcript) {
    if (!options_.outputDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.outputDirectory, ec);
        if (ec) throw std::runtime_error("cannot create the output folder " + options_.outputDirectory.string() + ": " + ec.message());
    }
    recorder_ = std::make_unique<WorldRecorder>(mac_, transcript_);
    recorder_->recordWorld();
    mac_.web().setTranscript(&transcript_);
    if (mac_.hasMicrosoft()) mac_.microsoft().setTranscript(&transcript_);
    mac_.onWindowCaptured = [this](std::uint32_t window, const std::string& app, Size pixels) {
        transcript_.record("window-captured", {{"window", window}, {"app", app}, {"size", {pixels.width, pixels.height}}});
    };
}

ScriptDriver::~ScriptDriver() {
    mac_.onWindowCaptured = nullptr;
    mac_.web().setTranscript(nullptr);
    if (mac_.hasMicrosoft()) mac_.microsoft().setTranscript(nullptr);
}

void ScriptDriver::run(const Script& script) {
    transcript_.record("script-started", {{"file", script.file}, {"commands", script.commands.size()}});
    for (const auto& command : script.commands) {
        if (command.kind == ScriptCommand::Kind::quit) {
            transcript_.record("quit", {{"line", command.line}});
            return;
        }
        execute(script, command);
        runtime_.runUntilIdle();
        turnQtEventLoop();
        recorder_->check();
        if (stopped_) {
            transcript_.record("terminated", {{"line", command.line}});
            return;
        }
    }
    transcript_.record("script-finished", {{"file", script.file}});
}

void ScriptDriver::execute(const Script& script, const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    switch (c.kind) {
        case Kind::move: driver_.moveTo({c.x, c.y}); break;
        case Kind::hoverDock: {
            auto centre = driver_.dockItemCenter(c.text);
            if (!centre) {
                std::string known;
                for (const auto& t : driver_.dockItemTitles()) known += (known.empty() ? "" : ", ") + t;
                throw ScriptError(script.file, c.line, "no Dock item titled '" + c.text + "' (the Dock has: " + known + ")");
            }
            {
                auto lock = mac_.lock();
                if (!mac_.world().screenForWorldPoint(mac_.world().appKitToWorld(*centre)))
                    throw ScriptError(script.file, c.line, "the Dock item '" + c.text + "' cannot be reached: it lies outside every screen");
            }
            driver_.moveTo(*centre);
            break;
        }
        case Kind::wait: wait(c.seconds); break;
        case Kind::click: driver_.click(false); break;
        case Kind::rightClick: driver_.click(true); break;
        case Kind::scroll: driver_.scroll(c.dy, c.dx); break;
        case Kind::key: driver_.key(c.key); break;
        case Kind::type: driver_.type(c.text); break;
        case Kind::snapshot:
            try {
                snapshot(c.text);
            } catch (const std::exception& e) {  // an encoding, write or budget failure
                throw ScriptError(script.file, c.line, e.what());
            }
            break;
        case Kind::network:
            mac_.web().setOnline(c.text == "on");
            transcript_.record("network", {{"online", c.text == "on"}});
            break;
        case Kind::calendar:
            try {
                runCalendarCommand(mac_, c.verb, c.text);
            } catch (const std::invalid_argument& e) {
                throw ScriptError(script.file, c.line, e.what());
            }
            break;
        case Kind::player:
            try {
                playerAction(mac_, c.text, c.verb, c.value);
            } catch (const std::invalid_argument& e) {
                throw ScriptError(script.file, c.line, e.what());
            }
            break;
        case Kind::menu:
            if (!driver_.chooseMenuItem(c.text))
                throw ScriptError(script.file, c.line, "no open menu has an item titled '" + c.text + "'");
            break;
        case Kind::app: runAppCommand(mac_, transcript_, c.verb, c.text, script.file, c.line); break;
        case Kind::system: runSystemCommand(mac_, transcript_, c.text); break;
        case Kind::appearance: runAppearanceCommand(mac_, transcript_, c); break;
        case Kind::microsoft:
            try {
                runMicrosoftCommand(mac_, transcript_, c.verb, c.text);
            } catch (const std::invalid_argument& e) {
                throw ScriptError(script.file, c.line, e.what());
            }
            break;
        case Kind::screen:
        case Kind::moveWindow:
            try {
                runScreenCommand(mac_, transcript_, c);
            } catch (const std::invalid_argument& e) {
                throw ScriptError(script.file, c.line, e.what());
            }
            break;
        case Kind::quit: break;
    }
}

void ScriptDriver::wait(double secondsValue) {
    transcript_.record("wait", {{"seconds", secondsValue}});
    // From one scheduled instant to the next, looking at the world after each, so what changes
    // is recorded at the time it changed.
    const ContinuousInstant end = ContinuousClock::now() + seconds(secondsValue);
    for (;;) {
        runtime_.runUntilIdle();
        turnQtEventLoop();
        recorder_->check();
        const ContinuousInstant now = ContinuousClock::now();
        if (now >= end || stopped_) break;
        ContinuousInstant target = end;
        Duration next;
        if (runtime_.queue().nextDeadline(next) && ContinuousInstant{next} > now && ContinuousInstant{next} < end)
            target = ContinuousInstant{next};
        // A script thread waiting out its latency: its reply is recorded when it comes.
        if (runtime_.nextOffMainDeadline(next) && ContinuousInstant{next} > now && ContinuousInstant{next} < target)
            target = ContinuousInstant{next};
        runtime_.advanceTo(target);
    }
}

std::filesystem::path ScriptDriver::snapshot(const std::string& name) {
    recorder_->check();
    const Image image = Renderer::renderArrangement(mac_, options_.snapshotScale, true);
    const auto path = options_.outputDirectory / (name + ".png");
    writeSnapshotFile(path, image);
    transcript_.record("snapshot", {{"name", name}, {"file", path.string()}, {"size", {image.width(), image.height()}}});
    return path;
}

// ---- Starting a run ------------------------------------------------------------------------------

void useOffscreenPlatform() {
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace platform::sim
