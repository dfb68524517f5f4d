// The lines and points one completed calculation found: an immutable value shared by every reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kalvo {

// One recorded point: input and output frequency and the signed harmonics of its line.
struct SpurPoint {
    double fin = 0;
    double fout = 0;
    int m = 0;
    int n = 0;
    friend bool operator==(const SpurPoint&, const SpurPoint&) = default;
};

// One signed (M, N) combination with at least one point in band. Its points are the rows
// firstRow .. firstRow + pointCount - 1 of the point table.
struct SpurLine {
    int m = 0;
    int n = 0;
    std::int64_t firstRow = 0;
    std::int64_t pointCount = 0;
};

// '(-1, 1)', '( 2,-1)': each harmonic with its minus sign, or a blank in its place.
std::string formatLineLabel(int m, int n);

class ResultSetBuilder;

// Large point arrays live in their own mapping with transparent huge pages: a fresh result is written
// once, and first-touch page faults, not arithmetic, would otherwise bound the whole calculation.
struct PointArrayDeleter {
    std::size_t mappedBytes = 0; // 0: allocated with new[]
    void operator()(double* p) const;
};
using PointArray = std::unique_ptr<double[], PointArrayDeleter>;
PointArray allocatePointArray(std::size_t count);
// How a run gets its point arrays; throws std::bad_alloc when there is no room. Tests hand in one that fails.
using PointAllocator = PointArray (*)(std::size_t count);

// Every run makes one, shared by std::shared_ptr<const ResultSet>: a reader keeps the pointer it is given.
class ResultSet {
public:
    ResultSet() = default;

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    std::int64_t pointCount() const { return m_pointCount; }
    // One more than the number of points; 1 when there are none.
    std::int64_t nextPointNumber() const { return m_pointCount + 1; }
    // The largest point count of any line; 0 when there is no line.
    std::int64_t maxLinePoints() const { return m_maxLinePoints; }

    // Lines are numbered from 1 in sweep order.
    const SpurLine& line(int k) const { return m_lines[static_cast<std::size_t>(k - 1)]; }
    std::span<const SpurLine> lines() const { return m_lines; }
    std::int64_t linePointCount(int k) const { return line(k).pointCount; }

    // The point table row by row: Fin and Fout as columns, M and N from the row's line.
    SpurPoint point(std::int64_t row) const;
    int lineOfRow(std::int64_t row) const;
    std::span<const double> fin() const { return {m_fin.get(), static_cast<std::size_t>(m_pointCount)}; }
    std::span<const double> fout() const { return {m_fout.get(), static_cast<std::size_t>(m_pointCount)}; }

    // Rows of the single-point spurs, in line order.
    std::vector<std::int64_t> singlePointRows() const;
    bool hasSinglePointSpur() const;

private:
    friend class ResultSetBuilder;
    std::vector<SpurLine> m_lines;
    PointArray m_fin;
    PointArray m_fout;
    std::int64_t m_pointCount = 0;
    std::int64_t m_maxLinePoints = 0;
};

// Builds a result set in place: the lines are declared with their counts first, so the point arrays are
// allocated once at their final size (uninitialised: every cell is written exactly once afterwards).
class ResultSetBuilder {
public:
    void addLine(int m, int n, std::int64_t pointCount);
    std::int64_t pointCount() const { return m_set->m_pointCount; }
    void allocate(PointAllocator allocator = allocatePointArray);
    double* fin() { return m_set->m_fin.get(); }
    double* fout() { return m_set->m_fout.get(); }
    std::shared_ptr<const ResultSet> finish();

private:
    std::shared_ptr<ResultSet> m_set = std::make_shared<ResultSet>();
};

} // namespace kalvo
