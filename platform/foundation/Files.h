#pragma once
// Files and folders. Failures raise FileError, whose description is shown to the user as it
// stands, so it names the file and says what went wrong in plain words.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Error.h"

namespace platform {

class FileError final : public Error {
public:
    enum class Operation { read, write, createDirectory, remove, list, locate };
    FileError(Operation operation, std::filesystem::path path, int code, std::string description)
        : Error(std::move(description)), operation_(operation), path_(std::move(path)), code_(code) {}
    // Builds the description from the operation and the errno value.
    static FileError from(Operation operation, const std::filesystem::path& path, int code);

    Operation operation() const { return operation_; }
    const std::filesystem::path& path() const { return path_; }
    int code() const { return code_; }  // errno value, 0 when none applies

private:
    Operation operation_;
    std::filesystem::path path_;
    int code_;
};

namespace files {

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share. The Application Support folder.
// Throws FileError (locate) when neither is set, rather than falling back to a relative path.
std::filesystem::path applicationSupportDirectory();
// A folder that stands in for it (simulated runs keep to a data folder of their own); none:
// the user's again. Set it before anything reads the folder.
void setApplicationSupportDirectoryOverride(std::optional<std::filesystem::path> path);
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config; throws like the above.
std::filesystem::path configDirectory();

// Creates the folder (and, when asked, the missing folders above it). An existing folder is
// fine; an existing file in its place is an error.
void createDirectory(const std::filesystem::path& path, bool withIntermediateDirectories = true);
// Whether anything exists there (a broken symbolic link counts, as with lstat).
bool fileExists(const std::filesystem::path& path);
bool isDirectory(const std::filesystem::path& path);
// Removes a file, or a folder with everything in it. A symbolic link is removed, not followed.
void removeItem(const std::filesystem::path& path);
// Whether the path itself is a symbolic link (not followed).
bool isSymbolicLink(const std::filesystem::path& path);
// Swaps two existing items (files or folders) in one atomic step; both must be on one file
// system. Throws FileError (write, naming `b`).
void exchangeItems(const std::filesystem::path& a, const std::filesystem::path& b);
// The entries of a folder, sorted by name.
std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path& path);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it
// over `path`: readers see the old file or the new one, never a part.
void writeAtomically(const std::filesystem::path& path, std::string_view bytes);

constexpr std::size_t defaultReadLimit = 64 * 1024 * 1024;
// The whole file; throws FileError when it cannot be read or is larger than `maxBytes`.
std::string readFile(const std::filesystem::path& path, std::size_t maxBytes = defaultReadLimit);
// The whole file as UTF-8 text; nothing when it is missing, unreadable, too large or not UTF-8.
std::optional<std::string> readUTF8(const std::filesystem::path& path, std::size_t maxBytes = defaultReadLimit);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string repairingUTF8(std::string_view bytes);

}  // namespace files
}  // namespace platform
