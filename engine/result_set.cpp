/*
 * Holds a result's points as two flat arrays and its lines as ranges of rows in them, so a row's
 * harmonics are looked up and not stored per point. The builder must get all its lines first, then
 * allocate, then have the cells written through its pointers, and finish last.
 */
#include "engine/result_set.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <ranges>

#if __has_include(<sys/mman.h>) && !defined(KALVO_FORCE_PORTABLE)
#include <sys/mman.h>
#define KALVO_HAVE_MMAP 1
#endif

namespace kalvo {

#if KALVO_HAVE_MMAP
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapAbove = std::size_t{1} << 20;
} // namespace
#endif

void PointArrayDeleter::operator()(double* p) const
{
#if KALVO_HAVE_MMAP
    // The deleter carries the mapping's length because munmap needs it, and memory from new[] must
    // not go there.
    if (mappedBytes != 0) {
        munmap(p, mappedBytes);
        return;
    }
#endif
    delete[] p;
}

PointArray allocatePointArray(std::size_t count)
{
#if KALVO_HAVE_MMAP
    if (const std::size_t bytes = count * sizeof(double); bytes >= kMapAbove) {
        // Rounds up to whole huge pages: 1 MiB of doubles maps 2 MiB.
        const std::size_t mapped = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(p, mapped, MADV_HUGEPAGE); // a hint: without huge pages it still works, only slower
#endif
        return PointArray(static_cast<double*>(p), PointArrayDeleter{mapped});
    }
#endif
    return PointArray(new double[count]);
}

std::string formatLineLabel(int m, int n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%s%d,%s%d)", m < 0 ? "" : " ", m, n < 0 ? "" : " ", n);
    return buf;
}

// `row` must lie in the table; this is not checked. With lines starting at rows 0 and 5, row 5 has
// two starts at or before it, so the 1-based result is 2.
int ResultSet::lineOfRow(std::int64_t row) const
{
    // The lines that start at or before the row come first; the row belongs to the last of them.
    auto it = std::ranges::partition_point(m_lines, [row](const SpurLine& l) { return l.firstRow <= row; });
    return static_cast<int>(it - m_lines.begin());
}

SpurPoint ResultSet::point(std::int64_t row) const
{
    const SpurLine& l = line(lineOfRow(row));
    return {m_fin[static_cast<std::size_t>(row)], m_fout[static_cast<std::size_t>(row)], l.m, l.n};
}

std::vector<std::int64_t> ResultSet::singlePointRows() const
{
    std::vector<std::int64_t> rows;
    for (const SpurLine& l : m_lines)
        if (l.pointCount == 1)
            rows.push_back(l.firstRow);
    return rows;
}

bool ResultSet::hasSinglePointSpur() const
{
    return std::any_of(m_lines.begin(), m_lines.end(), [](const SpurLine& l) { return l.pointCount == 1; });
}

void ResultSetBuilder::addLine(int m, int n, std::int64_t pointCount)
{
    ResultSet& s = *m_set;
    // The running total becomes the line's first row, which keeps the lines sorted for the search
    // in lineOfRow.
    s.m_lines.push_back({m, n, s.m_pointCount, pointCount});
    s.m_pointCount += pointCount;
    s.m_maxLinePoints = std::max(s.m_maxLinePoints, pointCount);
}

void ResultSetBuilder::allocate(PointAllocator allocator)
{
    const auto size = static_cast<std::size_t>(m_set->m_pointCount);
    m_set->m_fin = allocator(size);
    m_set->m_fout = allocator(size);
}

// Hands the set over and starts an empty one; pointers taken earlier from fin() and fout() now
// point into the returned result.
std::shared_ptr<const ResultSet> ResultSetBuilder::finish()
{
    std::shared_ptr<const ResultSet> done = std::move(m_set);
    m_set = std::make_shared<ResultSet>();
    return done;
}

} // namespace kalvo
