/*
 * Keeps parsed filters, level tables and masks so that an unchanged file is not parsed again. Each
 * lookup stamps the file, returns the stored object if the stamps match, and otherwise loads the
 * file and stores the result. One mutex guards the three maps and the read counter.
 */
#include "plan/file_cache.h"

#include <sys/stat.h>

namespace kalvo::plan {

// Device and inode are part of the stamp, so a file replaced by another of the same size and time
// still counts as changed. On failure `stamp` is left as it was.
bool FileCache::stampOf(const std::string& path, Stamp& stamp)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    stamp = {static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
             static_cast<long long>(info.st_size), static_cast<unsigned long long>(info.st_dev),
             static_cast<unsigned long long>(info.st_ino)};
    return true;
}

tl::expected<std::shared_ptr<const Filter>, Refusal> FileCache::filter(std::string_view description,
                                                                       Unit unit, Quoting quoting)
{
    // An analytic filter has no file to stamp, so it is neither cached nor counted as a read.
    if (isAnalyticFilterText(description))
        return loadFilter(description, unit, quoting);
    // "file:a.csv" and "a.csv" give the same path and so share an entry.
    const std::string path(description.substr(0, 5) == "file:" ? description.substr(5) : description);
    Stamp stamp;
    // Stamped before loading: if the file changes in between, the entry carries the old stamp and
    // the next call reads again.
    const bool stamped = stampOf(path, stamp);
    const auto key = std::make_tuple(path, static_cast<int>(unit), static_cast<int>(quoting));
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_filters.find(key);
            stamped && it != m_filters.end() && it->second.first == stamp)
            return it->second.second;
    }
    // Read outside the lock: another thread may ask for another file meanwhile.
    auto loaded = loadFilter(description, unit, quoting);
    const std::lock_guard lock(m_mutex);
    // Failed loads count too, and so do both loads when two threads miss the same file at once.
    ++m_reads;
    if (loaded && stamped)
        m_filters[key] = {stamp, *loaded};
    return loaded;
}

tl::expected<std::shared_ptr<const LevelTable>, Refusal>
FileCache::levelTable(const std::string& path, bool transposed, Quoting quoting)
{
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    const auto key = std::make_tuple(path, transposed, static_cast<int>(quoting));
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_tables.find(key); stamped && it != m_tables.end() && it->second.first == stamp)
            return it->second.second;
    }
    auto loaded = loadLevelTableFile(path, transposed, quoting);
    const std::lock_guard lock(m_mutex);
    ++m_reads;
    if (!loaded)
        return tl::unexpected(std::move(loaded.error()));
    // The loader returns a table by value; it is moved into shared storage so the cache and its
    // callers hold the same constant object.
    auto table = std::make_shared<const LevelTable>(std::move(*loaded));
    if (stamped)
        m_tables[key] = {stamp, table};
    return table;
}

tl::expected<std::shared_ptr<const Mask>, Refusal> FileCache::mask(const std::string& path, Quoting quoting)
{
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    const auto key = std::make_pair(path, static_cast<int>(quoting));
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_masks.find(key); stamped && it != m_masks.end() && it->second.first == stamp)
            return it->second.second;
    }
    auto loaded = loadMask(path, quoting);
    const std::lock_guard lock(m_mutex);
    ++m_reads;
    // A refusal is not stored, so a bad file is read again on the next call.
    if (loaded && stamped)
        m_masks[key] = {stamp, *loaded};
    return loaded;
}

std::size_t FileCache::reads() const
{
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace kalvo::plan
