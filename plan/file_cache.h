// Files a long session reads again and again (a Touchstone file of every filter, each stage's level table)
// read once while they stay as they were: a path is read again only when its modification time, size or
// identity changes. Shared between threads (a plan running in the background reads through it too).
#pragma once

#include "plan/filter.h"
#include "plan/level_table.h"
#include "plan/mask.h"

#include <tl/expected.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace kalvo::plan {

class FileCache {
public:
    // As loadFilter: an analytic description is made anew (it costs nothing), a file is read once.
    tl::expected<std::shared_ptr<const Filter>, Refusal> filter(std::string_view description, Unit unit,
                                                                Quoting quoting = Quoting::Contents);
    // As loadLevelTableFile.
    tl::expected<std::shared_ptr<const LevelTable>, Refusal>
    levelTable(const std::string& path, bool transposed = false, Quoting quoting = Quoting::Contents);
    // As loadMask.
    tl::expected<std::shared_ptr<const Mask>, Refusal> mask(const std::string& path,
                                                            Quoting quoting = Quoting::Contents);
    // How many times a file was actually read.
    std::size_t reads() const;

private:
    // What tells a file changed without reading it.
    struct Stamp {
        long long modified = 0; // nanoseconds
        long long size = 0;
        unsigned long long device = 0, inode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static bool stampOf(const std::string& path, Stamp& stamp);

    mutable std::mutex m_mutex;
    std::map<std::tuple<std::string, int, int>, std::pair<Stamp, std::shared_ptr<const Filter>>> m_filters;
    std::map<std::tuple<std::string, bool, int>, std::pair<Stamp, std::shared_ptr<const LevelTable>>>
        m_tables;
    std::map<std::pair<std::string, int>, std::pair<Stamp, std::shared_ptr<const Mask>>> m_masks;
    std::size_t m_reads = 0;
};

} // namespace kalvo::plan
