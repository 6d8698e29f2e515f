#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The driver's application and system commands: launching and quitting applications (launching
// the running program opens it again) and the machine's lock, sleep and session events.
#include <string>

namespace platform::sim {

class SimulatedMac;
class Transcript;

// verb "launch" or "quit"; throws ScriptError (file, line) for an unknown or not running
// application.
void runAppCommand(SimulatedMac& mac, Transcript& transcript, const std::string& verb, const std::string& name,
                   const std::string& file, int line);
// lock, unlock, sleep, wake, screens-sleep, switch-user.
void runSystemCommand(SimulatedMac& mac, Transcript& transcript, const std::string& event);

// What one turn of Qt's event loop does for the program's windows in a headless run: the posted
// events and the deferred deletes go out, so they do not pile up over a long script.
void turnQtEventLoop();

}  // namespace platform::sim
