// The pointer's cursor as the program sets it; the screen pictures draw it.
#include "platform/sim/SimInternal.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

void SimulatedMac::setCursor(CursorKind kind) {
    auto l = lock();
    world_.pointer.cursor = kind;
    ++world_.pointer.cursorSets;
    impl_->changed();
}

void SimulatedMac::invalidateCursorRects(std::uint32_t) {
    auto l = lock();
    ++world_.pointer.cursorRectInvalidations;
}

}  // namespace platform::sim
