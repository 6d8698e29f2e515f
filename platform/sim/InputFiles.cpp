/*
 * Judges paths by the text fileKind returns: regularFileProblem compares that wording to accept or
 * refuse, and requireRegularFile turns a refusal into a RunFileError. Changing a returned phrase
 * therefore changes the decision too. Writing goes to a temporary file first, and its failures all
 * end in writeFailed, which throws.
 */
#include "platform/sim/InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/graphics/ImageIO.h"

namespace platform::sim {

std::string fileKind(const std::filesystem::path& path) {
    struct stat st{};
    // ENOTDIR means a parent in the path is not a folder, so "notes.txt/world" also counts as
    // missing.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno);
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

std::optional<std::string> regularFileProblem(const std::filesystem::path& path, bool mayBeMissing) {
    const std::string kind = fileKind(path);
    if (kind == "a regular file") return std::nullopt;
    if (kind == "no such file") return mayBeMissing ? std::nullopt : std::optional<std::string>(kind);
    // Only kinds worded "a ..." fit this sentence; system error texts and "not a regular file" are
    // returned as they are.
    if (kind.rfind("a ", 0) == 0) return "it is " + kind + ", not a regular file";
    return kind;
}

void requireRegularFile(const std::filesystem::path& path, std::string_view option, bool mayBeMissing) {
    if (auto problem = regularFileProblem(path, mayBeMissing))
        throw RunFileError(std::string(option) + (option.empty() ? "" : " ") + path.string() + ": " + *problem);
}

bool isReadablePicture(const std::filesystem::path& path) {
    auto source = ImageSource::createFromFile(path);
    if (!source) return false;
    const auto size = source->declaredPixelSize();
    return size && size->width >= 1 && size->height >= 1 && size->width * size->height <= 50'000'000;
}

namespace {

[[noreturn]] void writeFailed(const std::filesystem::path& path, int code) {
    std::string reason = std::strerror(code);
    if (code == ENOSPC) reason = "the disk is full";
    if (code == EFBIG) reason = "the file is larger than the process may write";
    throw RunFileError("cannot write " + path.string() + ": " + reason);
}

}  // namespace

void writeWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // The temporary file must share the target's folder, because a rename cannot cross file
    // systems.
    std::string temporary = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) writeFailed(path, errno);
    // The error code arrives as an argument, so it is read before close and unlink can overwrite
    // errno. Control does not come back from here.
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        writeFailed(path, code);
    };
    // mkostemp creates the file readable by its owner only.
    if (::fchmod(fd, 0644) != 0) abandon(errno);
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        // A write may take fewer bytes than asked, so the loop resumes after those already
        // written.
        done += std::size_t(n);
    }
    if (failure) abandon(failure);
    if (::close(fd) != 0) {
        // The descriptor is not closed a second time after a failed close, so this path does not
        // use abandon.
        const int code = errno;
        ::unlink(temporary.c_str());
        writeFailed(path, code);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        writeFailed(path, code);
    }
}

}  // namespace platform::sim
