#pragma once
// Which Spaces are current and which Spaces a window is on, through the window server's private
// functions. Each may be missing; without them no window counts as being on another Space.
#include <cstdint>
#include <set>

namespace vantelle::WindowSpaces {

using SpaceIDs = std::set<std::uint64_t>;

// The main connection, the display Spaces and the window Spaces functions all exist.
bool isAvailable();
// The current Space of every display; empty without the functions.
SpaceIDs currentSpaceIDs();
// The Spaces a window is on; empty without the functions or without an answer.
SpaceIDs spaceIDs(std::uint32_t windowID);

// Both sets non-empty and disjoint: a window whose Spaces cannot be read is never elsewhere.
bool isOnOtherSpace(const SpaceIDs& windowSpaces, const SpaceIDs& currentSpaces);
bool isOnOtherSpace(std::uint32_t windowID, const SpaceIDs& currentSpaces);

}  // namespace vantelle::WindowSpaces
