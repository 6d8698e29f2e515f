/*
 * Asks the window server which Spaces are current and which hold a window, then compares the two
 * sets. Each query looks up its functions first and returns an empty set when one is missing or
 * gives no answer. The comparison reads an empty set as unknown and answers false, so a failed
 * query never marks a window as being elsewhere.
 */
#include "Vantelle/dock/WindowSpaces.h"

#include <algorithm>
#include <optional>

#include "platform/system/System.h"

namespace vantelle::WindowSpaces {

namespace {

// Looked up on each use: the symbols a machine has never change while it runs, and a lookup kept
// across machines would answer for one that is gone.
platform::SpaceFunctions& functions() { return platform::system().spaceFunctions(); }

// The selector mask of CGSCopySpacesForWindows that asks for every kind of Space.
constexpr int allSpacesMask = 7;

// Tries the managed id first and the 64-bit id second. A key whose value does not convert to an
// unsigned number falls through to the next one.
std::optional<std::uint64_t> spaceID(const platform::Value& display) {
    const platform::Value* current = display.find(platform::kCGSCurrentSpaceKey);
    if (!current || !current->dictionary()) return std::nullopt;
    for (const char* key : {platform::kCGSManagedSpaceIDKey, platform::kCGSSpaceID64Key})
        if (const platform::Value* id = current->find(key))
            if (auto n = id->uint64()) return n;
    return std::nullopt;
}

}  // namespace

bool isAvailable() {
    auto& f = functions();
    return f.lookupCGSMainConnectionID() && f.lookupCGSCopyManagedDisplaySpaces() && f.lookupCGSCopySpacesForWindows();
}

SpaceIDs currentSpaceIDs() {
    auto& f = functions();
    auto connection = f.lookupCGSMainConnectionID();
    auto copyDisplaySpaces = f.lookupCGSCopyManagedDisplaySpaces();
    SpaceIDs ids;
    if (!connection || !copyDisplaySpaces) return ids;
    const auto displays = copyDisplaySpaces(connection());
    if (!displays) return ids;
    // A display without a readable id is skipped, and the others still count.
    for (const auto& display : *displays)
        if (auto id = spaceID(display)) ids.insert(*id);
    return ids;
}

SpaceIDs spaceIDs(std::uint32_t windowID) {
    auto& f = functions();
    auto connection = f.lookupCGSMainConnectionID();
    auto copySpaces = f.lookupCGSCopySpacesForWindows();
    SpaceIDs ids;
    if (!connection || !copySpaces) return ids;
    const auto spaces = copySpaces(connection(), allSpacesMask, platform::Array{platform::Value(windowID)});
    if (!spaces) return ids;
    for (const auto& space : *spaces)
        if (auto id = space.uint64()) ids.insert(*id);
    return ids;
}

bool isOnOtherSpace(const SpaceIDs& windowSpaces, const SpaceIDs& currentSpaces) {
    if (windowSpaces.empty() || currentSpaces.empty()) return false;
    // One shared Space is enough to count as here: {3, 5} against current {5} gives false, {3}
    // against {5} gives true.
    return std::none_of(windowSpaces.begin(), windowSpaces.end(), [&](std::uint64_t id) { return currentSpaces.count(id) != 0; });
}

bool isOnOtherSpace(std::uint32_t windowID, const SpaceIDs& currentSpaces) {
    // Saves the window server query when the answer is already settled.
    if (currentSpaces.empty()) return false;
    return isOnOtherSpace(spaceIDs(windowID), currentSpaces);
}

}  // namespace vantelle::WindowSpaces
