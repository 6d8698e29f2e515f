#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// Snapshot pictures on disk: lossless PNG at a fast compression level (a tour's time is the
// program's, not the encoder's), written whole or not at all.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/graphics/Image.h"

namespace platform::sim {

// The PNG bytes (straight-alpha RGBA, Sub-filtered rows, zlib level 1); throws RunFileError when
// the picture cannot be encoded.
std::vector<std::uint8_t> encodeSnapshotPNG(const Image& image);
// Encodes and writes through writeWholeFile (RunFileError on failure).
void writeSnapshotFile(const std::filesystem::path& path, const Image& image);

}  // namespace platform::sim
