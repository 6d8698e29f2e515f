/*
 * Wraps file and folder operations so that failures surface as a FileError carrying the operation,
 * the path, the system code and a sentence for the user. Writing goes through a temporary file and
 * a rename, and reading is bounded by a byte limit supplied by the caller. The data folder comes
 * from an override guarded by a mutex or else from the environment, while the configuration folder
 * uses the environment alone. A small UTF-8 decoder serves both the validity check and the repair
 * of damaged text. The yes-or-no queries report an error as false instead of throwing.
 */
#include "platform/foundation/Files.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) {
    // Messages show the last component alone; a path that ends in a slash has none, so the whole
    // path is shown.
    std::string name = p.filename().string();
    if (name.empty()) name = p.string();
    return "\u201C" + name + "\u201D";
}

std::string folderOf(const fs::path& p) {
    fs::path parent = p.parent_path();
    return quoted(parent.empty() ? fs::path(".") : parent);
}

// A read-only file system is described to the user like a refused permission.
bool isPermission(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Within an operation the specific codes are tested first, and a general sentence catches the
// rest, so an unexpected code still gives readable text.
std::string describe(FileError::Operation op, const fs::path& path, int code) {
    using Op = FileError::Operation;
    const std::string name = quoted(path);
    switch (op) {
    case Op::read:
        if (code == ENOENT) return "The file " + name + " couldn\u2019t be opened because there is no such file.";
        if (isPermission(code))
            return "The file " + name + " couldn\u2019t be opened because you don\u2019t have permission to view it.";
        if (code == EFBIG) return "The file " + name + " couldn\u2019t be opened because it is too large.";
        if (code == EISDIR) return "The file " + name + " couldn\u2019t be opened because it is a folder.";
        return "The file " + name + " couldn\u2019t be opened.";
    case Op::write:
        if (isPermission(code))
            return "You don\u2019t have permission to save the file " + name + " in the folder " + folderOf(path) + ".";
        if (code == ENOSPC || code == EDQUOT)
            return "The file " + name + " couldn\u2019t be saved because there isn\u2019t enough space.";
        // writeAtomically creates its temporary file in the target folder, so for it a missing
        // entry here means the folder, not the file.
        if (code == ENOENT || code == ENOTDIR) return "The folder " + folderOf(path) + " doesn\u2019t exist.";
        return "The file " + name + " couldn\u2019t be saved in the folder " + folderOf(path) + ".";
    case Op::createDirectory:
        if (isPermission(code))
            return "You don\u2019t have permission to save the file " + name + " in the folder " + folderOf(path) + ".";
        if (code == EEXIST || code == ENOTDIR)
            return "The file " + name + " couldn\u2019t be saved in the folder " + folderOf(path) +
                   " because a file with the same name already exists.";
        if (code == ENOSPC || code == EDQUOT)
            return "The file " + name + " couldn\u2019t be saved because there isn\u2019t enough space.";
        return "The file " + name + " couldn\u2019t be saved in the folder " + folderOf(path) + ".";
    case Op::remove:
        if (code == ENOENT) return name + " couldn\u2019t be removed because it doesn\u2019t exist.";
        if (isPermission(code))
            return name + " couldn\u2019t be removed because you don\u2019t have permission to access it.";
        return name + " couldn\u2019t be removed.";
    case Op::list:
        if (code == ENOENT) return "The folder " + name + " doesn\u2019t exist.";
        if (isPermission(code))
            return "The folder " + name + " couldn\u2019t be opened because you don\u2019t have permission to see its contents.";
        if (code == ENOTDIR) return "The file " + name + " couldn\u2019t be opened because it isn\u2019t a folder.";
        return "The folder " + name + " couldn\u2019t be opened.";
    case Op::locate:
        return "The folder couldn\u2019t be found because no home folder is set.";
    }
    return "The file " + name + " couldn\u2019t be accessed.";
}

[[noreturn]] void fail(FileError::Operation op, const fs::path& path, int code) { throw FileError::from(op, path, code); }

// An absolute path from the environment, or nothing (relative values are ignored, as XDG says).
std::optional<fs::path> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

fs::path xdgDirectory(const char* variable, const char* underHome) {
    // With XDG_DATA_HOME unset and HOME=/home/u, the data folder is /home/u/.local/share. When
    // neither variable holds an absolute path this throws with code 0, as no system call has
    // failed.
    if (auto p = absoluteEnv(variable)) return *p;
    if (auto home = absoluteEnv("HOME")) return *home / underHome;
    throw FileError(FileError::Operation::locate, fs::path(), 0,
                    "The folder couldn\u2019t be found because no home folder is set.");
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // One write may take fewer bytes than offered: if 60 of 100 are accepted, the loop goes
        // round with the remaining 40. A signal interruption is retried; for other errors errno is
        // left for the caller to read.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    if (c < 0x80) return 1;
    std::size_t n;
    // lo and hi bound the second byte, which is where overlong forms, surrogates and values above
    // U+10FFFF can be told apart. E0 80 80 fails because 80 is below A0. Leads C0 and C1 could
    // encode nothing but overlong forms and fall through to 0.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text is malformed; this test must come before the reads
    // of the following bytes.
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

FileError FileError::from(Operation operation, const fs::path& path, int code) {
    return FileError(operation, path, code, describe(operation, path, code));
}

namespace files {

namespace {
// Function-local statics are built on first use, so these work even when called during another
// file's static initialisation. Hold this mutex while touching dataOverride().
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<fs::path>& dataOverride() {
    static std::optional<fs::path> path;
    return path;
}
}  // namespace

fs::path applicationSupportDirectory() {
    {
        std::lock_guard lock(overrideMutex());
        // The path is copied while the lock is held, so a later change of the override cannot
        // affect the caller's value.
        if (dataOverride()) return *dataOverride();
    }
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

void setApplicationSupportDirectoryOverride(std::optional<fs::path> path) {
    std::lock_guard lock(overrideMutex());
    // Passing nothing brings back the lookup in the environment.
    dataOverride() = std::move(path);
}
fs::path configDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }

void createDirectory(const fs::path& path, bool withIntermediateDirectories) {
    std::error_code ec;
    if (withIntermediateDirectories) {
        fs::create_directories(path, ec);
        if (ec) {
            // create_directories reports a file in the way as "exists"; say so.
            int code = ec.value();
            if (fs::exists(fs::symlink_status(path)) && !fs::is_directory(path)) code = EEXIST;
            fail(FileError::Operation::createDirectory, path, code);
        }
        // The absence of an error is not taken as proof; a folder, possibly reached through a
        // link, must be there.
        if (!fs::is_directory(path, ec)) fail(FileError::Operation::createDirectory, path, EEXIST);
        return;
    }
    if (::mkdir(path.c_str(), 0755) == 0) return;
    int code = errno;
    // An existing folder counts as success, as in the branch above. errno was saved first because
    // this query may change it.
    if (code == EEXIST && fs::is_directory(path, ec)) return;
    fail(FileError::Operation::createDirectory, path, code);
}

bool fileExists(const fs::path& path) {
    std::error_code ec;
    // Links are not followed, so a dangling link exists here although isDirectory gives false for
    // it.
    return fs::exists(fs::symlink_status(path, ec));
}

bool isDirectory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void removeItem(const fs::path& path) {
    std::error_code ec;
    // remove_all treats a missing path as success, so absence has to be detected beforehand. A
    // link is removed itself and its target is left alone.
    if (!fs::exists(fs::symlink_status(path, ec))) fail(FileError::Operation::remove, path, ENOENT);
    fs::remove_all(path, ec);
    if (ec) fail(FileError::Operation::remove, path, ec.value());
}

bool isSymbolicLink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

void exchangeItems(const fs::path& a, const fs::path& b) {
    // The kernel swaps the two names in one step, so neither is missing at any moment. Both must
    // exist on the same file system. A failure is reported against b.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        fail(FileError::Operation::write, b, errno);
}

std::vector<fs::path> contentsOfDirectory(const fs::path& path) {
    std::error_code ec;
    std::vector<fs::path> out;
    fs::directory_iterator it(path, ec);
    if (ec) fail(FileError::Operation::list, path, ec.value());
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        out.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which stops the loop before its
    // inner test; without this check a partial listing would pass for a complete one.
    if (ec) fail(FileError::Operation::list, path, ec.value());
    // The system returns entries in no particular order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void writeAtomically(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = path.filename().string();
    if (name.empty()) fail(FileError::Operation::write, path, EISDIR);
    // The temporary file sits beside the target because rename cannot cross file systems. For
    // a.txt the template is .a.txt.tmp-XXXXXX, and mkostemp writes the chosen name back into
    // pattern.
    std::string pattern = (folder / ("." + name + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) fail(FileError::Operation::write, path, errno);
    // Taking the code as an argument captures errno before close and unlink can overwrite it. This
    // closes fd, so it may be used just while the descriptor is still open.
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(pattern.c_str());
        fail(FileError::Operation::write, path, code);
    };
    // Keep the mode of the file being replaced; a new file gets the usual rw-r--r--.
    struct stat existing{};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    // mkostemp creates the file readable and writable by its owner alone; fchmod sets the wanted
    // mode without the umask being applied.
    if (::fchmod(fd, mode) != 0) abandon(errno);
    if (!writeAll(fd, bytes)) abandon(errno);
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // a file with missing data.
    if (::fsync(fd) != 0) abandon(errno);
    // The descriptor must not be closed a second time after a failed close, so the cleanup is
    // written out here instead of calling abandon.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(pattern.c_str());
        fail(FileError::Operation::write, path, code);
    }
    // Replaces the target in one step: a reader opening the path gets the old contents or the new,
    // not a mixture.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(pattern.c_str());
        fail(FileError::Operation::write, path, code);
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so trouble with the folder at this point is not reported
    // as a failed write.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string readFile(const fs::path& path, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(FileError::Operation::read, path, errno);
    // Closes the descriptor on every way out, including the throws below. Their errno is read
    // before unwinding starts, so this close cannot disturb it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) fail(FileError::Operation::read, path, errno);
    if (S_ISDIR(st.st_mode)) fail(FileError::Operation::read, path, EISDIR);
    // Refuses an oversized regular file before reading it. Pipes and devices have no meaningful
    // size here, so they rely on the check inside the loop.
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        fail(FileError::Operation::read, path, EFBIG);
    std::string out;
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(FileError::Operation::read, path, errno);
        }
        if (n == 0) break;
        // Tested before appending, so out does not grow past the limit; exactly maxBytes is
        // accepted. This also catches a file that grows while it is being read.
        if (out.size() + static_cast<std::size_t>(n) > maxBytes) fail(FileError::Operation::read, path, EFBIG);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::optional<std::string> readUTF8(const fs::path& path, std::size_t maxBytes) {
    // A missing file, one over the limit and one with malformed text all give none. Exceptions
    // other than FileError, such as running out of memory, still reach the caller.
    try {
        std::string bytes = readFile(path, maxBytes);
        if (!isValidUTF8(bytes)) return std::nullopt;
        return bytes;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

bool isValidUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // A non-zero length is at least 1, so the loop moves forward; empty text is valid.
        std::size_t n = sequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string repairingUTF8(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    // The size is a guess with a little room: a bad byte becomes three bytes, so badly damaged
    // text makes the string grow further.
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = sequenceLength(bytes, i);
        if (n == 0) {
            // Puts U+FFFD in place of one bad byte and tries again at the next. The bytes 61 E2 82
            // give the letter a and two replacement characters, since the cut-off sequence fails
            // at E2 and again at 82.
            out += "\xEF\xBF\xBD";
            i += 1;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace files
}  // namespace platform
