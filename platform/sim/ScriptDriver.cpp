// The script runner: a script's commands carried out on virtual time, with snapshots and the transcript.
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

// ---- ScriptDriver --------------------------------------------------------------------------------

ScriptDriver::ScriptDriver(SimulatedMac& mac, VirtualRuntime& runtime, Transcript& transcript, Options options)
    : mac_(mac), runtime_(runtime), transcript_(transcript), options_(std::move(options)), driver_(mac, &transcript) {
    // With an empty output folder nothing is created, and snapshots go to paths relative to the
    // working directory. A folder that already exists is no error.
    if (!options_.outputDirectory.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.outputDirectory, ec);
        if (ec) throw std::runtime_error("cannot create the output folder " + options_.outputDirectory.string() + ": " + ec.message());
    }
    // The starting world is recorded before the hooks below are set, so the transcript opens with
    // the state that later changes are measured against.
    recorder_ = std::make_unique<WorldRecorder>(mac_, transcript_);
    recorder_->recordWorld();
    mac_.web().setTranscript(&transcript_);
    if (mac_.hasMicrosoft()) mac_.microsoft().setTranscript(&transcript_);
    // The callback captures `this` and the machine keeps it, so the destructor has to clear it.
    mac_.onWindowCaptured = [this](std::uint32_t window, const std::string& app, Size pixels) {
        transcript_.record("window-captured", {{"window", window}, {"app", app}, {"size", {pixels.width, pixels.height}}});
    };
}

// The machine is held by reference and must outlive this driver. Detaching here keeps it from
// calling into a destroyed driver or writing to a transcript that may go next.
ScriptDriver::~ScriptDriver() {
    mac_.onWindowCaptured = nullptr;
    mac_.web().setTranscript(nullptr);
    if (mac_.hasMicrosoft()) mac_.microsoft().setTranscript(nullptr);
}

// Each command is carried out and its consequences settled before the next one starts. The run
// closes with one of three records, "quit", "terminated" or "script-finished", unless an exception
// ends it.
void ScriptDriver::run(const Script& script) {
    transcript_.record("script-started", {{"file", script.file}, {"commands", script.commands.size()}});
    for (const auto& command : script.commands) {
        if (command.kind == ScriptCommand::Kind::quit) {
            transcript_.record("quit", {{"line", command.line}});
            return;
        }
        execute(script, command);
        // The order matters: queued work runs first, then Qt's events, and only then does the
        // recorder compare the world, so it sees the settled result of this command.
        runtime_.runUntilIdle();
        turnQtEventLoop();
        recorder_->check();
        // `stop()` takes effect here, after the command's changes are recorded. The flag is not
        // reset, so a later `run` on the same driver would end after its first command.
        if (stopped_) {
            transcript_.record("terminated", {{"line", command.line}});
            return;
        }
    }
    transcript_.record("script-finished", {{"file", script.file}});
}

// Turns one parsed command into a call on the pointer driver, the machine or a command helper.
// Helpers that throw `std::invalid_argument` know nothing of the script, so those errors are
// rethrown with file and line.
void ScriptDriver::execute(const Script& script, const ScriptCommand& c) {
    using Kind = ScriptCommand::Kind;
    switch (c.kind) {
        case Kind::move: driver_.moveTo({c.x, c.y}); break;
        case Kind::hoverDock: {
            auto centre = driver_.dockItemCenter(c.text);
            // The error lists the titles the Dock does have, joined as "A, B", so a misspelt name
            // is easy to spot.
            if (!centre) {
                std::string known;
                for (const auto& t : driver_.dockItemTitles()) known += (known.empty() ? "" : ", ") + t;
                throw ScriptError(script.file, c.line, "no Dock item titled '" + c.text + "' (the Dock has: " + known + ")");
            }
            {
                // The inner block limits the lock to this lookup; it is released before the
                // pointer moves. The Dock centre is in AppKit coordinates and is converted before
                // the screens are asked.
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
            // Just the exact text "on" goes online; any other text counts as off.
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
        // Gets the file and line directly, so unlike its neighbours it needs no rethrow here.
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
        // `run` handles quit before calling this method, so there is nothing left to do.
        case Kind::quit: break;
    }
}

// Steps through virtual time instead of jumping to the end. With now at 100, a wait of 5 and work
// due at 102 and 103, the clock stops at 102, 103 and 105.
void ScriptDriver::wait(double secondsValue) {
    transcript_.record("wait", {{"seconds", secondsValue}});
    // From one scheduled instant to the next, looking at the world after each, so what changes
    // is recorded at the time it changed.
    const ContinuousInstant end = ContinuousClock::now() + seconds(secondsValue);
    // Settling comes before the end test, so work due exactly at the end still runs and is
    // recorded, and a wait of 0 makes one pass.
    for (;;) {
        runtime_.runUntilIdle();
        turnQtEventLoop();
        recorder_->check();
        const ContinuousInstant now = ContinuousClock::now();
        // A program that terminates during the wait cuts it short, leaving the clock where it is.
        if (now >= end || stopped_) break;
        ContinuousInstant target = end;
        Duration next;
        // Only deadlines strictly after now count: a target equal to now would not move the clock,
        // and the loop would repeat. `next` is read only when the call reports a deadline.
        if (runtime_.queue().nextDeadline(next) && ContinuousInstant{next} > now && ContinuousInstant{next} < end)
            target = ContinuousInstant{next};
        // A script thread waiting out its latency: its reply is recorded when it comes.
        if (runtime_.nextOffMainDeadline(next) && ContinuousInstant{next} > now && ContinuousInstant{next} < target)
            target = ContinuousInstant{next};
        // `target` is now the earliest of the end, the queue's deadline and the off-main one: with
        // 105, 103 and 102 it is 102.
        runtime_.advanceTo(target);
    }
}

std::filesystem::path ScriptDriver::snapshot(const std::string& name) {
    // Changes still pending are recorded first, so the transcript shows them before the picture
    // that contains them.
    recorder_->check();
    const Image image = Renderer::renderArrangement(mac_, options_.snapshotScale, true);
    // The extension is appended, not substituted, so the name "v1.2" becomes "v1.2.png".
    const auto path = options_.outputDirectory / (name + ".png");
    writeSnapshotFile(path, image);
    // Recorded after the write, so a snapshot that failed leaves no entry.
    transcript_.record("snapshot", {{"name", name}, {"file", path.string()}, {"size", {image.width(), image.height()}}});
    return path;
}

// ---- Starting a run ------------------------------------------------------------------------------

void useOffscreenPlatform() {
    // A variable that is set but empty counts as unset, and the call below overwrites it.
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace platform::sim
