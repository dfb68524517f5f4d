#include "plan/text_file.h"

#include "engine/message_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::plan {
namespace {

// Closes the descriptor on every way out.
struct Descriptor {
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

std::string megabytes(std::uint64_t bytes)
{
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

} // namespace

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
        reason = "not a regular file (a device, a pipe or a socket)";
        break;
    case Kind::TooLarge:
        reason = "larger than " + megabytes(limit) + ", more than any table or plan holds";
        break;
    case Kind::OutOfMemory:
        reason = "not enough memory to read it";
        break;
    }
    return "cannot read " + quotedExcerpt(path, 200) + ": " + reason;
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
    if (S_ISDIR(info.st_mode))
        return tl::unexpected(systemError(path, EISDIR));
    if (!S_ISREG(info.st_mode))
        return tl::unexpected(FileError{FileError::Kind::NotRegular, path, 0, limit});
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
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return tl::unexpected(systemError(path, errno));
            }
            if (got == 0)
                break;
            if (text.size() + static_cast<std::uint64_t>(got) > limit)
                return tl::unexpected(FileError{FileError::Kind::TooLarge, path, 0, limit});
            text.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return tl::unexpected(FileError{FileError::Kind::OutOfMemory, path, 0, limit});
    }
    return text;
}

namespace {

// The permissions a new file gets: 0666 less the process's umask, read without changing it.
mode_t newFileMode()
{
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0)
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        std::fclose(status);
    }
    return 0666 & ~mask;
}

} // namespace

tl::expected<void, FileError> writeFileWhole(const std::string& path, std::string_view text)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".kalvo-XXXXXX";
    // mkostemp creates the name with O_EXCL: nothing that already stands there is opened.
    Descriptor file{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0)
        return tl::unexpected(systemError(path, errno));
    auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return tl::unexpected(systemError(path, error));
    };
    struct stat old {};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    if (::fchmod(file.fd, mode) != 0)
        return fail(errno);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd) != 0)
        return fail(errno);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(errno);
    return {};
}

std::string withoutExcerpt(const std::string& problem, std::string_view excerpt)
{
    const std::string quoted = quotedExcerpt(excerpt);
    const std::size_t at = problem.find(quoted);
    if (at == std::string::npos)
        return problem;
    return problem.substr(0, at) + "the text there" + problem.substr(at + quoted.size());
}

} // namespace kalvo::plan
