// Spur level tables: how far below the wanted output each product of input harmonic |M| and LO harmonic
// |N| lies, read from and written to the plain text matrix that RF tools exchange, and scaled to a drive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvo::plan {

// A suppression at or above this is negligible; an empty cell in a file reads as this.
inline constexpr double kNegligible = 99;
// Harmonics above this are read and written with the table but never looked up.
inline constexpr int kHighestUsedHarmonic = 9;

struct LevelTable {
    // rows[i][j]: dB below the wanted output for |M| = i, |N| = j. Rows may be short (a triangular table):
    // a cell past the end of its row is unknown.
    std::vector<std::vector<double>> rows;
    // Reference conditions, where the file gives them: input drive and LO drive (dBm), input and LO
    // frequency.
    std::optional<double> pinRef;
    std::optional<double> ploRef;
    std::optional<double> finRef;
    std::optional<double> floRef;

    std::optional<double> at(int i, int j) const;
    friend bool operator==(const LevelTable&, const LevelTable&) = default;
};

// The first problem of a file that is refused; line and column count from 1 (line 0: the file as a
// whole).
struct TableError {
    int line = 0;
    int column = 0;
    std::string problem;
    // "line 4, column 3: 'x1' is not a number"
    std::string text() const;
};

// Transposed: the file's rows are the LO harmonic. A file is taken whole or not at all.
std::variant<LevelTable, TableError> readLevelTable(std::string_view text, bool transposed = false);
std::string writeLevelTable(const LevelTable& table);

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

struct LevelSettings {
    const LevelTable* table = nullptr; // none: every level is unknown
    std::optional<double> drive;
    double floor = kNegligible;
    bool countUnknown = true;
};

// Whether a product with this level is a spur to plan around.
bool counts(const ProductLevel& level, const LevelSettings& settings);

} // namespace kalvo::plan
