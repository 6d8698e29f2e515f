#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The process-wide values the world's system settings stand for: the OS version, the locale with
// the region and the time zone. Pinned when a machine is installed, put back when it goes.
#include "platform/sim/World.h"

namespace platform::sim {

// The locale the program sees: the world's language with its region, as the real system combines
// the language and the region settings ("de_DE" with region "AT" reads as "de_AT").
std::string effectiveLocaleIdentifier(const SystemSettings& system);

// Remembers the process's values the first time, then sets them to the world's.
void pinSystemSettings(const SystemSettings& system);
// Back to the values remembered by the first pin; nothing when nothing is pinned.
void unpinSystemSettings();

}  // namespace platform::sim
