#include "plan/level_table.h"
#include "plan/text_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace kalvo::plan {
namespace {

class TextFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-text-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    std::string write(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::filesystem::path m_dir;
};

TEST_F(TextFile, ReadsARegularFileWhole)
{
    const std::string text = std::string("1 2\r\n\0\xFF", 7);
    const auto read = readTextFile(write("t.txt", text));
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, text);
}

TEST_F(TextFile, RefusesWhatNoTableFileIsWithTheReason)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::truncate(write("huge.txt", "").c_str(), static_cast<off_t>(kTextFileLimit) + 1), 0);
    std::filesystem::create_directory(path("folder"));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {path("missing.txt"), ": No such file or directory"},
        {path("folder"), ": Is a directory"},
        // A pipe without a writer would block a plain read for ever.
        {path("fifo"), ": not a regular file (a device, a pipe or a socket)"},
        {"/dev/zero", ": not a regular file"},
        {path("huge.txt"), ": larger than 16 MB, more than any table or plan holds"},
    };
    for (const Case& c : cases) {
        const auto read = readTextFile(c.path);
        ASSERT_FALSE(read) << c.path;
        const std::string text = read.error().text();
        EXPECT_EQ(text.rfind("cannot read '" + c.path + "'", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST_F(TextFile, ATableFileNamesItselfAndTheLine)
{
    write("bad.txt", "1 2\rx\r");
    const auto bad = loadLevelTableFile(path("bad.txt"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, path("bad.txt") + ": line 2, column 1: 'x' is not a number");
    // The place travels with the words, for a front end that shows it its own way.
    EXPECT_EQ(std::tuple(bad.error().kind, bad.error().path, bad.error().line, bad.error().column),
              std::tuple(Refusal::Kind::Unreadable, path("bad.txt"), 2, 1));
    // A directory is named as one, not as a file without a table.
    const auto folder = loadLevelTableFile(m_dir.string());
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.error().text.find("Is a directory"), std::string::npos) << folder.error().text;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The writer must never replace what is not a regular file: run as root, a rename over a device node made
// the machine's full-device node a plain file. Every node here is made in the scratch folder.
TEST_F(TextFile, TheWriterReplacesOnlyRegularFilesAndWritesIntoTheRest)
{
    write("old.txt", "old");
    ASSERT_EQ(::chmod(path("old.txt").c_str(), 0640), 0);
    write("target.txt", "target");
    std::filesystem::create_symlink(path("target.txt"), path("link"));
    std::filesystem::create_symlink("absent.txt", path("dangling"));

    // A regular file: replaced whole, keeping its permissions.
    ASSERT_TRUE(writeFileWhole(path("old.txt"), "new"));
    EXPECT_EQ(contents(path("old.txt")), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path("old.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A link: its target replaced, the link left a link.
    ASSERT_TRUE(writeFileWhole(path("link"), "through"));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link")));
    EXPECT_EQ(contents(path("target.txt")), "through");
    // A dangling link: its target made.
    ASSERT_TRUE(writeFileWhole(path("dangling"), "made"));
    EXPECT_TRUE(std::filesystem::is_symlink(path("dangling")));
    EXPECT_EQ(contents(path("absent.txt")), "made");
    // No temporary is left beside any of them.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find(".kalvo-"), std::string::npos) << entry.path();
}

TEST_F(TextFile, TheWriterWritesIntoAFifoItsReaderGetsEverything)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // No reader: refused at once rather than waited on.
    const auto alone = writeFileWhole(path("fifo"), "x");
    ASSERT_FALSE(alone);
    EXPECT_EQ(alone.error().text(), "cannot write '" + path("fifo") + "': a FIFO that no program is reading");
    std::string got;
    const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string text(200000, 'k'); // more than a pipe holds at once
    // Until the whole text is in: before the writer opens, a read finds no writer and returns 0 at once.
    std::thread drain([&] {
        char buffer[4096];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got.size() < text.size() && std::chrono::steady_clock::now() < until) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto written = writeFileWhole(path("fifo"), text);
    drain.join();
    ::close(reader);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(got, text);
    struct stat info {};
    ASSERT_EQ(::lstat(path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(TextFile, TheWriterWritesIntoADeviceNodeAndSaysWhatFailed)
{
    // Character devices 1:7 (full) and 1:3 (null), made here; only root may make them.
    if (::mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        ::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "device nodes can be made only as root";
    if (const int probe = ::open(path("null").c_str(), O_WRONLY); probe < 0)
        GTEST_SKIP() << "the scratch folder's file system does not open device nodes (nodev)";
    else
        ::close(probe);
    const auto full = writeFileWhole(path("full"), "x");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().text(), "cannot write '" + path("full") + "': No space left on device");
    EXPECT_TRUE(writeFileWhole(path("null"), "x"));
    for (const char* name : {"full", "null"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(path(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << name << " was replaced";
    }
}

TEST_F(TextFile, TheWriterRefusesWhatItCannotWriteWithTheReason)
{
    std::filesystem::create_directory(path("folder"));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {path("none/x.html"), "No such file or directory"},
        {path("folder"), "Is a directory"},
        {"", "No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto written = writeFileWhole(c.path, "x");
        ASSERT_FALSE(written) << c.path;
        EXPECT_EQ(written.error().text(), "cannot write '" + c.path + "': " + c.reason);
    }
    std::filesystem::create_directory(path("locked"));
    ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const auto locked = writeFileWhole(path("locked/x.txt"), "x");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text(), "cannot write '" + path("locked/x.txt") + "': Permission denied");
}

TEST_F(TextFile, TheWriterTakesADashAsTheStandardOutput)
{
    // The standard output is pointed at a file for the test, then put back.
    const int saved = ::dup(STDOUT_FILENO);
    const int into = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    ::dup2(into, STDOUT_FILENO);
    const auto written = writeFileWhole("-", "to the output\n");
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(into);
    ASSERT_TRUE(written);
    EXPECT_EQ(contents(path("stdout")), "to the output\n");
    EXPECT_FALSE(std::filesystem::exists("-"));
}

} // namespace
} // namespace kalvo::plan
