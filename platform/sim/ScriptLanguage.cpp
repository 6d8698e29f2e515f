// The script language: key chords, commands and the parsing of a script file.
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
#include "platform/sim/ScriptKeys.h"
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

// A second spelling for a key. name must equal the name of an entry in keyTable, because
// KeyChord::parse puts it in place of the typed word and then looks it up with findKey.
struct Alias {
    std::string_view alias, name;
};
// The spellings are lower case, since KeyChord::parse lowers the typed word before it compares. No
// name on the right is also an alias on the left, so one pass over the list settles the key.
// "plus" and "hash" lead to the keys "=" and "3", which type '+' and '#' only with shift;
// KeyChord::parse adds that flag itself.
constexpr Alias keyAliases[] = {{"esc", "escape"},          {"enter", "return"},   {"backspace", "delete"},
                                {"forwarddelete", "forward-delete"}, {"del", "forward-delete"},
                                {"comma", ","},              {"period", "."},       {"slash", "/"},
                                {"minus", "-"},              {"equals", "="},       {"plus", "="},
                                {"hash", "3"},               {"arrow-left", "left"}, {"arrow-right", "right"},
                                {"arrow-up", "up"},          {"arrow-down", "down"}};

}  // namespace

std::string lowerASCII(std::string_view s) {
    std::string out(s);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for the bytes of a UTF-8 character.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Compares exactly, so a caller with user input lowers it first. The pointer leads into the static
// table and stays valid for the whole run. Aliases are not known here: "esc" gives null, "escape"
// gives the entry.
const KeyInfo* findKey(std::string_view name) {
    for (const auto& k : keyTable)
        if (k.name == name) return &k;
    return nullptr;
}

// Finds the key by what it types with shift: "<" gives the entry of ",", "A" the entry of "a".
// Keys with longer names, such as "return" or "f1", are left out, as are characters the key types
// without shift too, so a match means that shift is really needed.
const KeyInfo* findShifted(std::string_view ch) {
    for (const auto& k : keyTable)
        if (k.shifted == ch && k.plain != ch && k.name.size() == 1) return &k;
    return nullptr;
}

namespace {

// Returns a view into the same text, so it lives no longer than its argument. A trailing '\r' goes
// as well, which lets files with CRLF line ends parse like those with LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits at runs of blanks and tabs and never yields an empty word: "move  10 20" gives three.
// Quotes have no meaning here, so commands whose argument may hold blanks work on the rest of the
// line instead of these words. The views point into s.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        // i stands on the first character of a word or at the end of the text; j runs to the end
        // of that word. With trailing blanks both are s.size() and nothing is added.
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Accepts a number only if it fills the whole text: "1.5" passes, "12px" does not. out has meaning
// only when the result is true.
bool parseNumber(std::string_view s, double& out) {
    if (s.empty()) return false;
    // std::from_chars takes a leading '-' but no leading '+'. A lone "+" leaves an empty range,
    // which from_chars reports as invalid.
    if (s.front() == '+') s.remove_prefix(1);
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    // std::from_chars also reads "inf" and "nan"; the last test keeps them out, so the range
    // checks in Script::parse compare finite numbers only.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

ScriptError::ScriptError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), file_(file), line_(line), reason_(message) {}

// Splits off the key at the end, reads what stands before it as modifiers, then finds the key and
// works out its characters. Bad input throws std::invalid_argument without a position;
// Script::parse turns that into a ScriptError with file and line.
KeyChord KeyChord::parse(std::string_view text) {
    text = trim(text);
    if (text.empty()) throw std::invalid_argument("no key given");
    std::string_view rest = text;
    // The key itself may be '+': "cmd++" or "+".
    std::string_view keyPart;
    // This case must come before the search for the last '+', which would find the key itself and
    // leave an empty key name. "cmd++" gives the key "+" and the rest "cmd"; "+" alone gives the
    // key and no modifiers.
    if (rest == "+" || (rest.size() >= 2 && rest.substr(rest.size() - 2) == "++")) {
        keyPart = "+";
        rest = rest.size() >= 2 ? rest.substr(0, rest.size() - 2) : std::string_view{};
    } else {
        // The last '+' separates the key from the modifiers: "ctrl+shift+a" gives the key "a" and
        // the rest "ctrl+shift". Without a '+' the whole text is the key.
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
        // Takes one modifier from the front per round. The flags are joined with OR, so their
        // order does not matter and a repeated modifier changes nothing.
        auto plus = rest.find('+');
        std::string mod = lowerASCII(rest.substr(0, plus));
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
        if (mod == "cmd" || mod == "command") chord.modifierFlags |= command;
        else if (mod == "shift") chord.modifierFlags |= shift;
        else if (mod == "ctrl" || mod == "control") chord.modifierFlags |= control;
        else if (mod == "opt" || mod == "option" || mod == "alt") chord.modifierFlags |= option;
        else if (mod == "fn") chord.modifierFlags |= function;
        else throw std::invalid_argument("unknown modifier '" + mod + "' (cmd, shift, ctrl, opt, fn)");
    }
    const KeyInfo* info = nullptr;
    // One byte is taken as a character and looked up as typed first. "a" is found by name; "A" and
    // "<" are found only among the shifted characters and so bring the shift flag with them. "key
    // A" and "key shift+a" thus give the same chord.
    if (keyPart.size() == 1) {
        info = findKey(keyPart);
        if (!info) {
            info = findShifted(keyPart);
            if (!info) info = findKey(lowerASCII(keyPart));
            if (info) chord.modifierFlags |= shift;
        }
    } else {
        // Longer words are key names in either case, so "Escape" and "esc" both end at "escape".
        // The word is replaced by its alias before the lookup, because findKey knows only the
        // names of the table.
        std::string name = lowerASCII(keyPart);
        for (const auto& a : keyAliases)
            if (a.alias == name) name = std::string(a.name);
        info = findKey(name);
        if (info && keyPart == "plus") chord.modifierFlags |= shift;
        // The alias has already become "3" here, so the typed word is what tells "hash" from a
        // plain 3. A script needs the word because a '#' after a blank starts a comment.
        if (info && name == "3" && lowerASCII(keyPart) == "hash") chord.modifierFlags |= shift;
    }
    if (!info) throw std::invalid_argument("unknown key '" + std::string(keyPart) + "'");
    chord.keyCode = info->code;
    const bool shifted = (chord.modifierFlags & shift) != 0;
    // Despite its name this text follows shift: "cmd+shift+a" holds "A". The other modifiers leave
    // it alone.
    chord.charactersIgnoringModifiers = std::string(shifted ? info->shifted : info->plain);
    // The two texts differ only for control with a letter: "ctrl+c" has the characters byte 3 ('c'
    // - 'a' + 1) and "c" without modifiers. The plain character is used for the sum, so shift does
    // not change the control character.
    chord.characters = chord.charactersIgnoringModifiers;
    // Control turns a letter into its control character, as the keyboard does.
    if ((chord.modifierFlags & control) && info->plain.size() == 1 && info->plain[0] >= 'a' && info->plain[0] <= 'z')
        chord.characters = std::string(1, char(info->plain[0] - 'a' + 1));
    return chord;
}

// Writes the modifiers in a fixed order, whatever order the script had: "cmd+shift+a" comes back
// as "shift+cmd+a".
std::string KeyChord::describe() const {
    std::string out;
    if (modifierFlags & control) out += "ctrl+";
    if (modifierFlags & option) out += "opt+";
    if (modifierFlags & shift) out += "shift+";
    if (modifierFlags & command) out += "cmd+";
    if (modifierFlags & function) out += "fn+";
    // The key code alone does not decide, because code 0 is the key "a" and may also come with a
    // character that no key of the table types. The characters must therefore fit the key, unless
    // there are none or control has changed them.
    for (const auto& k : keyTable)
        if (k.code == keyCode && (characters.empty() || (modifierFlags & control) || characters == k.plain ||
                                  characters == k.shifted))
            return out + std::string(k.name);
    // A typed character no key of the layout makes.
    if (!characters.empty()) return out + characters;
    // Reached with no characters and a code outside the table; code 200 gives "key200".
    return out + "key" + std::to_string(keyCode);
}

// The words equal the verbs that Script::parse accepts, so a new kind needs an entry in both.
// "defaults" has no kind because it never becomes a command. The switch has no default branch; a
// value outside the enum falls through to "?".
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

// Reads line by line and stops at the first bad line with a ScriptError, so a caller gets either
// the whole script or none of it. The verbs, arguments and titles are views into text; what a
// command keeps is copied into its own strings, so the script does not depend on text afterwards.
Script Script::parse(std::string_view text, const std::string& file) {
    Script script;
    script.file = file;
    // A UTF-8 byte order mark would otherwise become part of the first verb.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    std::size_t pos = 0;
    // The test is <= so that the text after the last newline counts as a line, even an empty one;
    // find and substr accept a position equal to the size. After the last line pos becomes size +
    // 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view raw = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // Looks at the raw line, so a NUL inside a comment is refused too.
        if (raw.find('\0') != std::string_view::npos) throw ScriptError(file, lineNo, "the line holds a NUL byte");
        // '#' begins a comment at the start of a line or after a blank.
        std::string_view line = raw;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The blank before '#' is what makes it a comment: "key cmd+#" and "type a#b" keep
            // theirs, while "wait 1 # pause" becomes "wait 1".
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
                line = line.substr(0, i);
                break;
            }
        }
        line = trim(line);
        // Blank lines and comment lines end here after they were counted, so line numbers match
        // the file. Past this point words() yields at least one word, which args.front() needs.
        if (line.empty()) continue;
        auto fail = [&](const std::string& message) -> ScriptError { return ScriptError(file, lineNo, message); };
        auto args = words(line);
        const std::string_view verb = args.front();
        // The text after the verb with its inner blanks as typed. It starts exactly with args[0],
        // which "defaults" and "app" use to cut off their first word by length.
        std::string_view rest = trim(line.substr(verb.size()));
        args.erase(args.begin());
        // Counts the words after the verb; lo and hi are both allowed. The branches call it before
        // they index args.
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
            // Titles come from rest, so "hover-dock Two Words" needs no quotes. One pair of outer
            // quotes is removed; the size test keeps a lone quote from counting as both ends, and
            // an empty pair leaves no title and fails.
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
            // The limit itself is allowed: 7 * 24 * 3600 = 604800 seconds.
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
            // DX is optional; without it cmd.dx keeps its default, and the check below covers
            // both.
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
            // Quotes let the typed text begin or end with blanks, which trim has removed from an
            // unquoted one.
            if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') typed = typed.substr(1, typed.size() - 2);
            if (typed.empty()) throw fail("usage: type TEXT");
            if (typed.size() > 10000) throw fail("type is limited to 10000 bytes");
            cmd.kind = ScriptCommand::Kind::type;
            cmd.text = std::string(typed);
        } else if (verb == "snapshot") {
            needArgs(1, 1, "snapshot NAME");
            std::string_view n = args[0];
            // n.front() has a character to read because words() yields no empty word. With no
            // slash and no leading dot, the name cannot be a path or "..".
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
                // Gets the untouched rest of the line, so the check sees the blanks between its
                // arguments. A mistake shows up while the script is parsed, before any command
                // runs.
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
            // These lines add no command, so several may follow each other, but the first real
            // command closes the section.
            if (!script.commands.empty()) throw fail("defaults lines come before every other line");
            if (args.size() < 2) throw fail("usage: defaults KEY JSON");
            const std::string key(args[0]);
            try {
                // The JSON is everything after the key and may hold blanks. A key given twice
                // keeps its last value, as each result is assigned into script.defaults.
                auto value = nlohmann::json::parse(trim(rest.substr(args[0].size())));
                for (auto& [k, v] : parseWorldDefaults(nlohmann::json{{key, value}}, "", file)) script.defaults[k] = v;
            } catch (const nlohmann::json::exception& e) {
                throw fail("the value of " + key + " is not JSON: " + e.what());
            } catch (const Error& e) {
                throw fail(e.description());
            }
            // Skips the push at the end of the loop, which would add an empty command.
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
            // Without a third word value stays unset, and checkPlayerAction gets it in that state
            // together with the action. The player's name is not checked here.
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
            // Compares a string_view with each C string, thus by content and with case.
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
    // Reading a shorter file sets the stream's fail state, yet gcount() still holds the bytes that
    // arrived. Without this cut the unused zeros would remain, and parse refuses NUL bytes.
    text.resize(std::size_t(in.gcount()));
    if (text.size() > limit) throw ScriptError(path.string(), 0, "the script is larger than 4 MB");
    return parse(text, path.string());
}

}  // namespace platform::sim
