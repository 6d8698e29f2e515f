#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// A driver script: one command a line, '#' starts a comment, blank lines are ignored.
//   move X Y           pointer to (X, Y), AppKit global coordinates (bottom-left origin, points)
//   hover-dock TITLE   pointer to the centre of the Dock item with that title
//   wait SECONDS       advance virtual time
//   click | right-click
//   scroll DY [DX]     one scroll-wheel event with these deltas (lines; positive DY scrolls up)
//   key KEYS           one key press: modifiers joined with '+', then a key (cmd+, / escape / a)
//   type TEXT          one key press per character of TEXT (accents, full-width forms, emoji)
//   snapshot NAME      write NAME.png of the screen (letters, digits, '-', '_', '.')
//   player NAME ACTION [VALUE]  a media player: play, pause, next, previous, seek SECONDS,
//                      volume LEVEL, stuck [on|off], automation granted|denied|notDetermined
//   calendar add JSON | calendar remove ID | calendar access STATUS
//                      change the calendar store (announced) or the calendar authorization
//   menu TITLE         choose the item with that title in the open status-item menu
//   app launch NAME    launch the application (name or bundle identifier); the running program
//                      itself is opened again
//   app quit NAME      quit the running application
//   system EVENT       lock, unlock, sleep, wake, screens-sleep or switch-user
//   network off|on     the simulated web stops or starts answering
//   screen ID frame X Y W H | screen ID scale S | move-window X Y TITLE   displays and windows
//                      (SimScreenCommands.h)
//   appearance light|dark [contrast]   the appearance (SimAppearanceCommands.h)
//   microsoft expire-tokens | microsoft revoke ACCOUNT | microsoft throttle VALUE
//                      the Microsoft service refuses the tokens handed out so far, an account's
//                      renewals need interaction, or the next request is answered 429 with that
//                      Retry-After value (SimMicrosoft.h)
//   defaults KEY JSON  before every other line: a user-default value the run starts with
//   quit               stop the script here
// Parsing checks every line up front, so a bad line fails before anything runs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/system/Events.h"

namespace platform {
class VirtualRuntime;
}

namespace platform::sim {

// A bad script: the message starts with "FILE:LINE: ".
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& file, int line, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    int line_;
    std::string reason_;
};

// A key press as the keyboard delivers it (key codes and flags are the system's values).
struct KeyChord {
    std::uint16_t keyCode = 0;
    std::string characters;                  // with the modifiers applied (shift upper-cases)
    std::string charactersIgnoringModifiers;
    std::uint64_t modifierFlags = 0;         // ModifierFlag bits

    // "cmd+,", "shift+tab", "escape", "a"; throws std::invalid_argument naming what is wrong.
    static KeyChord parse(std::string_view text);
    // The canonical text, e.g. "cmd+,", for transcripts.
    std::string describe() const;
};

struct ScriptCommand {
    enum class Kind { move, hoverDock, wait, click, rightClick, scroll, key, snapshot, calendar, network, player, menu, app, system, appearance, screen, moveWindow, microsoft, type, quit };
    Kind kind = Kind::quit;
    int line = 0;
    double x = 0, y = 0;   // move
    double seconds = 0;    // wait
    double dx = 0, dy = 0; // scroll; screen: x, y, dx, dy the frame (x the scale)
    std::string text;      // hover-dock title, snapshot name, calendar argument, menu title,
                           // app name, system event
    std::string verb;      // calendar: add, remove, access; player: its action; app: launch, quit
    std::string value;     // player: the action's value
    KeyChord key;          // key

    static std::string_view name(Kind kind);
};

struct Script {
    std::string file;  // as named in errors
    std::vector<ScriptCommand> commands;
    // The leading "defaults" lines: values the run's user defaults start with.
    std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> defaults;

    static Script parse(std::string_view text, const std::string& file);
    // Throws ScriptError (line 0) when the file cannot be read.
    static Script load(const std::filesystem::path& path);
};

class SimulatedMac;
class Transcript;
class WorldRecorder;

// What the user's hands do to the machine: the pointer, the buttons, the wheel and the keys.
// Events go where the system would send them — to the program's local monitors when they are
// for one of its windows (or, for keys, when it is active or one of its windows is key), to the
// global monitors otherwise — and a click has the effect a click has: on an application window
// it brings that window forward (its close and minimize buttons close and minimize it), on a
// Dock item it activates the application (launching it, switching to the Space of its window
// when it has none on screen, or restoring a minimized window) or restores a minimized window.
// Works on virtual and real time alike; with a transcript it records each action.
class Driver {
public:
    explicit Driver(SimulatedMac& mac, Transcript* transcript = nullptr);

    // AppKit global coordinates (bottom-left origin of the primary screen, y up).
    void moveTo(Point location);
    // press then release; the effect comes with the release, on what the press was on.
    void click(bool right = false);
    void press(bool right);    // the button goes down at the pointer
    void release(bool right);  // and up again
    // Chooses an item of the open status-item menu; false when no menu is open or it has no
    // such item.
    bool chooseMenuItem(const std::string& title);
    // Wheel deltas (lines); precise deltas come from trackpads.
    void scroll(double dy, double dx = 0, bool precise = false);
    void key(const KeyChord& chord);
    // One key press per user-perceived character; keys of the US layout where there is one.
    void type(std::string_view text);

    // The centre of the Dock item with this title (exact, else ignoring case), AppKit coordinates.
    std::optional<Point> dockItemCenter(const std::string& title) const;
    std::vector<std::string> dockItemTitles() const;

private:
    struct Target;
    Target targetAt(Point location) const;
    Event baseEvent(EventType type, Point location) const;
    void deliverMouse(const Event& event, const Target& target);
    void clickEffect(const Target& target, bool right);
    // The program's status items in the menu bar (SimAppCommands.cpp).
    void clickMenuBar(Point location);
    bool dismissStatusMenu();

    SimulatedMac& mac_;
    Transcript* transcript_;
    std::optional<std::uint32_t> hoveredOwnWindow_;
    std::shared_ptr<Target> pressed_;
};

// Runs scripts headless on virtual time: each command acts through a Driver, `wait` advances the
// virtual clock, and `snapshot NAME` writes NAME.png into the output folder: every display
// composed in its arrangement (the bounding box of the screens, one pixel per point, pointer
// drawn). Commands, and what changed in the world after each, go to the transcript.
class ScriptDriver {
public:
    struct Options {
        std::filesystem::path outputDirectory;  // snapshots; created when missing
        double snapshotScale = 1.0;
    };
    ScriptDriver(SimulatedMac& mac, VirtualRuntime& runtime, Transcript& transcript, Options options);
    ~ScriptDriver();

    // Runs every command in order until the end or `quit`. Throws ScriptError (naming the file and
    // line) when a command cannot be carried out, e.g. a Dock item that does not exist.
    void run(const Script& script);
    // Writes a snapshot now; returns its path. Throws std::runtime_error when it cannot be written.
    std::filesystem::path snapshot(const std::string& name);
    // Advances virtual time, recording what changes at the instant it changes.
    void wait(double seconds);
    // Ends the run after the command now running (the program terminated).
    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

    Driver& driver() { return driver_; }

private:
    void execute(const Script& script, const ScriptCommand& command);

    SimulatedMac& mac_;
    VirtualRuntime& runtime_;
    Transcript& transcript_;
    Options options_;
    Driver driver_;
    std::unique_ptr<WorldRecorder> recorder_;
    bool stopped_ = false;
};

// ---- Starting a run ----
// Makes Qt use its offscreen platform unless QT_QPA_PLATFORM names one; call before the
// application object exists.
void useOffscreenPlatform();

}  // namespace platform::sim
