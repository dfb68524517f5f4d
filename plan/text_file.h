// Reading the small text files a user names (level tables, and whatever plan input comes later): regular
// files only, below a size no real table reaches, every read checked, so that a device, a pipe without a
// writer or a runaway file can neither hang nor exhaust the program.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo::plan {

// Far above any table or plan a person writes, far below what would strain memory.
inline constexpr std::uint64_t kTextFileLimit = 16 * 1024 * 1024;

struct FileError {
    enum class Kind {
        System,     // the system's reason, in `systemError`
        NotRegular, // a device, a pipe or a socket
        NoReader,   // a FIFO to write into that nobody reads
        TooLarge,   // above the limit, or grew past it while read
        OutOfMemory
    };
    Kind kind = Kind::System;
    std::string path;
    int systemError = 0;
    std::uint64_t limit = kTextFileLimit;
    bool writing = false;
    // "cannot read 'tables/mixer.txt': Is a directory", "cannot write 'out.html': No space left on device"
    std::string text() const;
};

// Whether a message about a file may quote what it holds. A file named by someone else (a received plan
// pointing outside its own folder) is refused with its line and reason only, so it cannot probe the machine.
enum class Quoting { Contents, Withheld };

// `problem` with the quoted `excerpt` in it replaced by words that quote nothing.
std::string withoutExcerpt(const std::string& problem, std::string_view excerpt);

// Takes the next line off `text`: lines end in LF, CRLF or a lone CR (old Mac tools) alike.
std::string_view takeLine(std::string_view& text);

tl::expected<std::string, FileError> readTextFile(const std::string& path,
                                                  std::uint64_t limit = kTextFileLimit);

// Writes `text` to what `path` names. A regular file (or none) is written whole or not at all: into a new
// file of a unique name beside it, created exclusively (a link planted there is never followed), given the
// old file's permissions (or those a new file gets), synced, then renamed over the old one; on failure the
// old file is as it was. A symbolic link is followed and its target so replaced. A FIFO or a character
// device is written into (a FIFO no one reads is refused rather than waited on), never renamed over, and
// "-" is the standard output. The error holds the system's reason ("No space left on device").
tl::expected<void, FileError> writeFileWhole(const std::string& path, std::string_view text);

// A file of the program's own (a recovery copy) written whole under `path` with `mode`: a link or a file
// planted at the name is replaced by the new file itself, never followed; anything else there is refused.
tl::expected<void, FileError> writeOwnFile(const std::string& path, std::string_view text,
                                           unsigned mode = 0600);

} // namespace kalvo::plan
