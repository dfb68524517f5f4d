// Spur level tables: how far below the wanted output each product of input harmonic |M| and LO harmonic
// |N| lies, read from and written to the plain text matrix that RF tools exchange, and scaled to a drive.
#pragma once

#include "engine/spur_sweep.h"
#include "plan/refusal.h"
#include "plan/text_file.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvo::plan {

// A suppression at or above this is negligible; an empty cell in a file reads as this.
inline constexpr double kNegligible = 99;
// Harmonics above this are read and written with the table but never looked up.
inline constexpr int kHighestUsedHarmonic = kHighestHarmonic;

struct LevelTable {
    // rows[i][j]: dB below the wanted output for |M| = i, |N| = j. Rows may be short (a triangular table):
    // a cell past the end of its row is unknown, and so is a NaN cell.
    std::vector<std::vector<double>> rows;
    // Reference conditions, where the file gives them: input drive and LO drive (dBm), input and LO
    // frequency.
    std::optional<double> pinRef;
    std::optional<double> ploRef;
    std::optional<double> finRef;
    std::optional<double> floRef;

    std::optional<double> at(int i, int j) const;
    // Cells compare as values, an unknown (NaN) cell equal to another.
    friend bool operator==(const LevelTable&, const LevelTable&);
};

// The first problem of a file that is refused; line and column count from 1 (line 0: the file as a
// whole).
struct TableError {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string problem;
    std::string excerpt{}; // the file's own text that `problem` quotes, if any
    // "line 4, column 3: 'x1' is not a number"
    std::string text() const;
    // The same without what the file holds: "line 4, column 3: the text there is not a number".
    std::string withheldText() const;
};

// Transposed: the file's rows are the LO harmonic. A file is taken whole or not at all. Lines may end in
// LF, CRLF or CR alike; a UTF-8 byte-order mark at the start is skipped.
std::variant<LevelTable, TableError> readLevelTable(std::string_view text, bool transposed = false);

// A table file read (bounded, see text_file.h) and parsed; the message names the file and, for a table
// that does not read, the line and column: "mixer.txt: line 4, column 3: 'x1' is not a number".
// A file the user did not choose (one a received plan names outside its folder) is refused without quoting.
tl::expected<LevelTable, Refusal> loadLevelTableFile(const std::string& path, bool transposed = false,
                                                     Quoting quoting = Quoting::Contents);
// Cells apart by `separator` (a tab, or a comma for CSV); a row without any cell is written as "-".
std::string writeLevelTable(const LevelTable& table, char separator = '\t');

enum class LevelKind { Unknown, Negligible, Known };

struct ProductLevel {
    LevelKind kind = LevelKind::Unknown;
    double suppression = 0; // dB below the wanted output; meaningful unless Unknown
    friend bool operator==(const ProductLevel&, const ProductLevel&) = default;
};

// The level of the signed product (m, n) at input drive `drive` (dBm): each dB of drive above the table's
// reference makes a product of |M| > 1 come |M| - 1 dB closer to the wanted output, and |M| = 0 one dB
// further away. Without a drive, or a table without Pin_ref, the table's values stand as they are.
ProductLevel levelOf(const LevelTable* table, int m, int n, std::optional<double> drive);

// The first cell (|M|, |N| up to 9) whose level, scaled from Pin_ref to `drive`, is no finite number: a
// drive or reference so far out that the arithmetic overflows. None when every level scales.
struct UnscalableLevel {
    int m = 0;
    int n = 0;
};
std::optional<UnscalableLevel> findUnscalableLevel(const LevelTable& table, double drive);

// "the drive 1.7e+308 dBm is too far from the table's Pin_ref -10 dBm: the level of |M| 2, |N| 0 scales to
// no finite number"
std::string unscalableLevelText(const LevelTable& table, double drive, const UnscalableLevel& cell);

struct LevelSettings {
    const LevelTable* table = nullptr; // none: every level is unknown
    std::optional<double> drive;
    double floor = kNegligible;
    bool countUnknown = true;
};

// What every question takes about levels: the table, the drive it is scaled to, the floor, and whether a
// cell the table leaves out counts.
struct LevelRequest {
    std::shared_ptr<const LevelTable> table; // none: every level is unknown
    std::optional<double> drive;
    double floor = kNegligible;
    bool countUnknown = true;
};

// A drive the levels cannot be scaled to: no table with Pin_ref, or a level that overflows.
std::optional<Refusal> driveRefusal(const LevelTable* table, std::optional<double> drive);
inline std::optional<Refusal> driveRefusal(const LevelRequest& levels)
{
    return driveRefusal(levels.table.get(), levels.drive);
}

// Whether a product with this level is a spur to plan around.
bool counts(const ProductLevel& level, const LevelSettings& settings);

} // namespace kalvo::plan
