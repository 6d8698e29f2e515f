#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The files a run reads and writes: inputs (world, script, defaults) must be regular files, so a
// pipe or a device named by mistake neither blocks nor streams forever; outputs (snapshots, the
// transcript) are written whole through a temporary file and a rename, and a failed write is an
// error, never a truncated file left behind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Error.h"

namespace platform::sim {

class RunFileError final : public Error {
public:
    using Error::Error;
};

// What a path names, for messages: "a regular file", "a folder", "a pipe", "a device", "a socket",
// "no such file". Looked at without opening it (a symbolic link is followed).
std::string fileKind(const std::filesystem::path& path);

// Nothing for a regular file, otherwise why it is refused ("it is a pipe, not a regular file",
// "no such file"). With `mayBeMissing`, a path that names nothing passes too.
std::optional<std::string> regularFileProblem(const std::filesystem::path& path, bool mayBeMissing = false);

// Throws RunFileError "<option> <path>: <problem>" unless the path is a regular file.
void requireRegularFile(const std::filesystem::path& path, std::string_view option, bool mayBeMissing = false);

// Whether the file is a picture the renderer can draw: a known format with a declared size of at
// least one pixel and at most the renderer's 50,000,000 pixels.
bool isReadablePicture(const std::filesystem::path& path);

// Writes `bytes` to `path` through a temporary file beside it and a rename; throws RunFileError
// naming the file and the system's reason (a full disk, a file size limit, a missing folder) and
// leaves neither a partial file nor the temporary one.
void writeWholeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform::sim
