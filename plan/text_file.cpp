/*
 * Reads small text files under a size limit and writes files so that a regular target is replaced
 * in one step. readTextFile checks the opened descriptor rather than the path, then reads until
 * the end of the file. writeFileWhole resolves links itself and, by the kind of target it ends at,
 * goes to replaceWhole or writeInto, which share writeAll; writeOwnFile goes straight to
 * replaceWhole. Failures come back as a FileError that names the path the caller gave, not the
 * link target or the temporary, and FileError::text turns it into a message.
 */
#include "plan/text_file.h"

#include "engine/message_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::plan {
namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    // A negative value means there is nothing to close: either the open failed, or the owner has
    // taken the descriptor out to close it and check the result.
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

FileError systemError(const std::string& path, int error)
{
    return {FileError::Kind::System, path, error};
}

// The writing flag set here is what makes FileError::text say "cannot write" and pick the wording
// for a write.
FileError writeError(const std::string& path, int error, FileError::Kind kind = FileError::Kind::System)
{
    FileError e{kind, path, error};
    e.writing = true;
    return e;
}

// The division drops the remainder: 16777216 bytes read "16 MB", and anything below 1048576 reads
// "0 MB".
std::string megabytes(std::uint64_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

} // namespace

// For "a\r\nb" the scan stops at 1, the LF after the CR is skipped too, and "b" is left. A blank
// line comes back as an empty view, so a caller has to loop until the text is empty, not the line.
// The result points into the caller's buffer.
std::string_view takeLine(std::string_view& text)
{
    std::size_t eol = 0;
    while (eol < text.size() && text[eol] != '\n' && text[eol] != '\r')
        ++eol;
    const std::string_view line = text.substr(0, eol);
    std::size_t next = eol < text.size() ? eol + 1 : eol;
    if (eol < text.size() && text[eol] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
    text.remove_prefix(next);
    return line;
}

std::string FileError::text() const
{
    std::string reason;
    switch (kind) {
    case Kind::System:
        reason = std::strerror(systemError);
        break;
    case Kind::NotRegular:
        reason = writing ? "a block device or a socket, which is never written into"
                         : "not a regular file (a device, a pipe or a socket)";
        break;
    case Kind::NoReader:
        reason = "a FIFO that no program is reading";
        break;
    case Kind::TooLarge:
        reason = "larger than " + megabytes(limit) + ", more than any table or plan holds";
        break;
    case Kind::OutOfMemory:
        reason = "not enough memory to read it";
        break;
    }
    return (writing ? "cannot write " : "cannot read ") + quotedExcerpt(path, 200) + ": " + reason;
}

tl::expected<std::string, FileError> readTextFile(const std::string& path, std::uint64_t limit)
{
    // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused below.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
        return tl::unexpected(systemError(path, errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return tl::unexpected(systemError(path, errno));
    // A directory can be opened for reading, so it is refused here, with the reason the system
    // itself would give.
    if (S_ISDIR(info.st_mode))
        return tl::unexpected(systemError(path, EISDIR));
    if (!S_ISREG(info.st_mode))
        return tl::unexpected(FileError{FileError::Kind::NotRegular, path, 0, limit});
    // This refuses a large file before reading starts and bounds the reserve below. The size is
    // that of one moment, so the loop checks again.
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return tl::unexpected(FileError{FileError::Kind::TooLarge, path, 0, limit});
    std::string text;
    try {
        text.reserve(static_cast<std::size_t>(info.st_size));
        // Reads until the end, but never more than one byte past the limit: a file that grows while it is
        // read cannot run away.
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
            if (got < 0) {
                // An interrupted or not yet ready read is tried again; neither means that the file
                // has ended or failed.
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return tl::unexpected(systemError(path, errno));
            }
            if (got == 0)
                break;
            // Checked before the append, so the text itself does not grow past the limit. A file
            // of exactly the limit is accepted.
            if (text.size() + static_cast<std::uint64_t>(got) > limit)
                return tl::unexpected(FileError{FileError::Kind::TooLarge, path, 0, limit});
            text.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        // Either the reserve or an append can run out of memory; both become an ordinary error,
        // and the descriptor is closed on the way out.
        return tl::unexpected(FileError{FileError::Kind::OutOfMemory, path, 0, limit});
    }
    return text;
}

namespace {

// The permissions a new file gets: 0666 less the process's umask, read without changing it.
mode_t newFileMode()
{
    // Used where the status file cannot be opened or has no Umask line; it gives new files 0644.
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        // The value is octal: a line with 0027 gives 0666 & ~027 = 0640. The umask call could tell
        // it only by setting another one, which would affect the whole process for a moment.
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0)
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

namespace {

tl::expected<void, FileError> writeAll(int fd, std::string_view text, const std::string& path)
{
    // A write may take less than it was offered, so the loop goes on from what was accepted. Empty
    // text makes no call and succeeds.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing and reports no error is treated as a full device; otherwise
        // the loop would spin without moving on.
        if (n <= 0)
            return tl::unexpected(writeError(path, n < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Into a FIFO, a terminal or a device that is already there: opened as it stands, never replaced.
tl::expected<void, FileError> writeInto(const std::string& path, const std::string& target, bool fifo,
                                        std::string_view text)
{
    // A FIFO is opened without waiting: with no reader it answers ENXIO at once rather than blocking.
    Descriptor file{::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (fifo ? O_NONBLOCK : 0))};
    if (file.fd < 0 && fifo && errno == ENXIO)
        return tl::unexpected(writeError(path, 0, FileError::Kind::NoReader));
    if (file.fd < 0)
        return tl::unexpected(writeError(path, errno));
    // Non-blocking mode was wanted for the open alone. Left on, a full pipe would answer EAGAIN,
    // which writeAll takes for a failure, instead of waiting for the reader.
    if (fifo) {
        const int flags = ::fcntl(file.fd, F_GETFL);
        if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return tl::unexpected(writeError(path, errno));
    }
    if (auto written = writeAll(file.fd, text, path); !written)
        return written;
    const int fd = file.fd;
    // Taken from the holder before the close, so its destructor does not close the same number
    // again. The explicit close is needed because some write errors are reported only there.
    file.fd = -1;
    if (::close(fd) != 0)
        return tl::unexpected(writeError(path, errno));
    return {};
}

// A regular file (or a name not taken) replaced whole through a temporary beside it, given the old file's
// permissions, or `mode` for a new one (the umask's where none is given).
tl::expected<void, FileError> replaceWhole(const std::string& path, const std::string& target,
                                           std::string_view text, std::optional<mode_t> mode = std::nullopt)
{
    // For "out/a.txt" the temporary is "out/.a.txt.kalvo-" and six characters chosen by mkostemp.
    // It has to share the target's folder, because rename cannot move a file between file systems.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + name + ".kalvo-XXXXXX";
    // mkostemp creates the name with O_EXCL: nothing that already stands there is opened.
    Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0)
        return tl::unexpected(writeError(path, errno));
    // Removes the temporary and reports the failure. The error number is passed in by value, so an
    // unlink that changes errno cannot replace the reason.
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return tl::unexpected(writeError(path, error));
    };
    struct stat old {};
    const mode_t permissions = mode                                 ? *mode
                               : ::lstat(target.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                                    : newFileMode();
    // mkostemp creates the file as 0600, and fchmod is not narrowed by the umask, so the
    // permissions come out exactly as chosen above.
    if (::fchmod(file.fd, permissions) != 0)
        return fail(errno);
    if (auto written = writeAll(file.fd, text, path); !written)
        return fail(written.error().systemError);
    // Synced before the rename, so that after a crash the name does not stand for data that had
    // not reached the disk.
    if (::fsync(file.fd) != 0)
        return fail(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    // Up to this call the old file is untouched; the rename swaps the name over in one step.
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    return {};
}

} // namespace

tl::expected<void, FileError> writeFileWhole(const std::string& path, std::string_view text)
{
    if (path == "-") {
        // What the C library still holds for the standard output goes first, so the order is kept.
        std::fflush(stdout);
        return writeAll(STDOUT_FILENO, text, path);
    }
    if (path.empty())
        return tl::unexpected(writeError(path, ENOENT));
    // Links are followed by hand, so that the target, not the link, is what is replaced.
    std::string target = path;
    // Each round looks at one name without following it, and goes on only when that name is a
    // link.
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            // This is a new file, or a link whose target does not exist yet; in the second case
            // the target is created and the link stays.
            if (errno == ENOENT)
                return replaceWhole(path, target, text);
            return tl::unexpected(writeError(path, errno));
        }
        if (S_ISREG(info.st_mode))
            return replaceWhole(path, target, text);
        if (S_ISDIR(info.st_mode))
            return tl::unexpected(writeError(path, EISDIR));
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
            return writeInto(path, target, S_ISFIFO(info.st_mode), text);
        if (!S_ISLNK(info.st_mode))
            return tl::unexpected(writeError(path, 0, FileError::Kind::NotRegular));
        // Two links that point at each other would keep this loop going forever; the count ends it
        // with the system's own reason for that.
        if (hops >= 40)
            return tl::unexpected(writeError(path, ELOOP));
        // Some file systems report a link's size as 0, hence the fallback. readlink adds no
        // terminator and returns the length, which the resize below applies.
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return tl::unexpected(writeError(path, errno));
        link.resize(static_cast<std::size_t>(n));
        if (link.empty())
            return tl::unexpected(writeError(path, ENOENT));
        // A relative link counts from the folder of the link, not from the working directory:
        // "data/cur" holding "v2.txt" leads to "data/v2.txt".
        if (link.front() != '/') {
            const std::size_t slash = target.find_last_of('/');
            if (slash != std::string::npos)
                link = target.substr(0, slash + 1) + link;
        }
        target = std::move(link);
    }
}

// A link passes the check, and replaceWhole then renames over the link itself because it is given
// the path unresolved. If lstat fails, replaceWhole goes ahead, and meets and reports whatever
// stands in the way.
tl::expected<void, FileError> writeOwnFile(const std::string& path, std::string_view text, unsigned mode)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return tl::unexpected(
            writeError(path, S_ISDIR(info.st_mode) ? EISDIR : 0,
                       S_ISDIR(info.st_mode) ? FileError::Kind::System : FileError::Kind::NotRegular));
    return replaceWhole(path, path, text, static_cast<mode_t>(mode & 07777));
}

// Works by quoting the excerpt again and searching for the result, so the message must have been
// built with quotedExcerpt on the same text and its default length. The first match is replaced;
// without a match the message comes back unchanged.
std::string withoutExcerpt(const std::string& problem, std::string_view excerpt)
{
    const std::string quoted = quotedExcerpt(excerpt);
    const std::size_t at = problem.find(quoted);
    if (at == std::string::npos)
        return problem;
    return problem.substr(0, at) + "the text there" + problem.substr(at + quoted.size());
}

} // namespace kalvo::plan
