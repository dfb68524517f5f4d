#include "plan/level_table.h"
#include "plan/text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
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

} // namespace
} // namespace kalvo::plan
