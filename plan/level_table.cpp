/*
 * Reads a table of spur levels from text, writes it back, and decides which products count against
 * a floor. Text goes line by line through readKeyLine and then readRow, and is optionally
 * transposed. Queries go through LevelTable::at to levelOf, which sorts a cell into unknown,
 * negligible or known and scales known levels by the drive, and counts then compares the result
 * with the settings. Unknown cells are held as NaN or left off the end of a row, while negligible
 * ones hold kNegligible or more, so the two must not be mixed up.
 */
#include "plan/level_table.h"

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/text_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kalvo::plan {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool isSeparator(char c)
{
    return c == ',' || c == ';';
}
// Tested at the first character of a line and after a key's value. readRow does not test it, so
// inside a row such a character is part of a cell.
bool isComment(char c)
{
    return c == '!' || c == '%' || c == '#';
}
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // With both ends given, std::equal is false for different lengths, so a prefix of a key does
    // not match. The casts are needed because std::tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Pairs a key's spelling with the member it fills, so the reader and the writer work from the same
// list.
struct Key {
    std::string_view name;
    std::optional<double> LevelTable::*field;
};
constexpr std::array<Key, 4> kKeys{{{"Pin_ref", &LevelTable::pinRef},
                                    {"PLO_ref", &LevelTable::ploRef},
                                    {"Fin_ref", &LevelTable::finRef},
                                    {"FLO_ref", &LevelTable::floRef}}};

std::string quoted(std::string_view s)
{
    return quotedExcerpt(s);
}

// Returns line.size() when only blanks are left, so callers test the result before they index with
// it.
std::size_t skipBlanks(std::string_view line, std::size_t pos)
{
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    return pos;
}

// A line of the form "name = value"; false when the line is no key line at all.
bool readKeyLine(std::string_view line, std::size_t start, std::int64_t lineNo, bool matrixStarted,
                 LevelTable& table, std::optional<TableError>& error)
{
    // True means the line was a key line and is dealt with, even if error is now set, so the
    // caller must look at error as well. The table changes only at the last step, after every
    // check has passed.
    std::size_t pos = start;
    if (pos >= line.size() || !std::isalpha(static_cast<unsigned char>(line[pos])))
        return false;
    while (pos < line.size() && isNameChar(line[pos]))
        ++pos;
    const std::string_view name = line.substr(start, pos - start);
    const std::size_t eq = skipBlanks(line, pos);
    // A word without "=" is not a key line, and the caller goes on to read it as a matrix row.
    if (eq >= line.size() || line[eq] != '=')
        return false;
    // Errors count columns from 1, while positions in the line count from 0.
    const auto column = static_cast<std::int64_t>(start) + 1;
    const auto key = std::find_if(kKeys.begin(), kKeys.end(),
                                  [&](const Key& k) { return equalsIgnoringCase(k.name, name); });
    if (key == kKeys.end()) {
        error = TableError{lineNo, column,
                           "unknown key " + quoted(name) + " (known: Pin_ref, PLO_ref, Fin_ref, FLO_ref)",
                           std::string(name)};
        return true;
    }
    if (matrixStarted) {
        error = TableError{lineNo, column, quoted(name) + " must come before the table", std::string(name)};
        return true;
    }
    // The value runs to the next blank, so a comment after it needs a blank in between.
    const std::size_t valueStart = skipBlanks(line, eq + 1);
    std::size_t valueEnd = valueStart;
    while (valueEnd < line.size() && !isBlank(line[valueEnd]))
        ++valueEnd;
    const std::string_view value = line.substr(valueStart, valueEnd - valueStart);
    const auto valueColumn = static_cast<std::int64_t>(valueStart) + 1;
    if (value.empty()) {
        error = TableError{lineNo, valueColumn, quoted(name) + " has no value", std::string(name)};
        return true;
    }
    const std::optional<double> v = parseWholeNumber(value);
    if (!v) {
        error = TableError{lineNo, valueColumn, quoted(value) + " is not a number", std::string(value)};
        return true;
    }
    // In "Pin_ref = -10 dBm" the value is "-10" and the error points at column 15, where "dBm"
    // starts.
    const std::size_t rest = skipBlanks(line, valueEnd);
    if (rest < line.size() && !isComment(line[rest])) {
        error = TableError{lineNo, static_cast<std::int64_t>(rest) + 1,
                           "unexpected " + quoted(line.substr(rest)) + " after the value",
                           std::string(line.substr(rest))};
        return true;
    }
    // A key given twice keeps its last value.
    table.*(key->field) = *v;
    return true;
}

// One matrix row: cells apart by blanks, or by one comma or semicolon with blanks around it. Two
// separators in a row leave an empty cell (negligible); separators at the end of the line end the row.
std::optional<TableError> readRow(std::string_view line, std::size_t pos, std::int64_t lineNo,
                                  std::vector<double>& row)
{
    // True at the start of the line and after a separator. A separator met in that state stands
    // for an empty cell: "0,,30;" gives 0, kNegligible, 30, and the last ";" adds nothing.
    bool expectCell = true;
    while (pos < line.size()) {
        if (isSeparator(line[pos])) {
            if (expectCell)
                row.push_back(kNegligible);
            expectCell = true;
            // Skipping blanks here and after a cell leaves pos on a separator, on a token or at
            // the end. On a blank the token would come out empty. The caller likewise passes a pos
            // that is past the leading blanks.
            pos = skipBlanks(line, pos + 1);
            continue;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos]) && !isSeparator(line[pos]))
            ++pos;
        const std::string_view token = line.substr(start, pos - start);
        // "?" is unknown, unlike an empty cell, which is negligible. The NaN holds its place so
        // that later cells keep their column.
        const std::optional<double> v =
            token == "?" ? std::optional(std::numeric_limits<double>::quiet_NaN()) : parseWholeNumber(token);
        if (!v)
            return TableError{lineNo, static_cast<std::int64_t>(start) + 1,
                              quoted(token) + " is not a number", std::string(token)};
        row.push_back(*v);
        expectCell = false;
        pos = skipBlanks(line, pos);
    }
    return std::nullopt;
}

// Cell i of row j becomes cell j of row i. rowLines runs parallel to table.rows and gives an error
// the line in the file, which differs from the row's index once keys, comments or blank lines come
// in between.
std::variant<LevelTable, TableError> transpose(LevelTable table, const std::vector<std::int64_t>& rowLines)
{
    std::vector<std::vector<double>> columns;
    for (std::size_t j = 0; j < table.rows.size(); ++j) {
        const std::vector<double>& row = table.rows[j];
        // A cell whose row above is shorter would leave a hole in the transposed row.
        if (j > 0 && row.size() > table.rows[j - 1].size())
            return TableError{rowLines[j], 1,
                              "read transposed, a row may not be longer than the row above it"};
        // push_back puts the cell at index j only because row lengths never grow. Rows of 3 and 2
        // cells become rows of 2, 2 and 1. With 2 and then 3, the third new row would start with a
        // cell that belongs at index 1.
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (columns.size() <= i)
                columns.emplace_back();
            columns[i].push_back(row[i]);
        }
    }
    // Rows of "-" alone transpose to nothing at all.
    if (columns.empty())
        return TableError{0, 0, "the file holds no level table"};
    table.rows = std::move(columns);
    return table;
}

// std::to_chars without a precision gives the shortest text that parses back to the same double,
// whatever the locale, and 32 characters are enough for it.
void appendNumber(std::string& out, double v)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

} // namespace

// Two NaN cells count as equal here, otherwise a table with an unknown cell would differ from
// itself. Row lengths matter too: a row ending in NaN differs from one that stops before it,
// though at() answers the same for both.
bool operator==(const LevelTable& a, const LevelTable& b)
{
    auto sameRow = [](const std::vector<double>& x, const std::vector<double>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); });
    };
    return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), sameRow) &&
           a.pinRef == b.pinRef && a.ploRef == b.ploRef && a.finRef == b.finRef && a.floRef == b.floRef;
}

// Empty for a negative index, for a cell beyond the stored rows or columns, and for a NaN cell, so
// callers see one kind of unknown.
std::optional<double> LevelTable::at(int i, int j) const
{
    if (i < 0 || j < 0 || static_cast<std::size_t>(i) >= rows.size())
        return std::nullopt;
    const std::vector<double>& row = rows[static_cast<std::size_t>(i)];
    // NaN keeps the place of an unknown cell inside a row (a plan file's null).
    if (static_cast<std::size_t>(j) >= row.size() || std::isnan(row[static_cast<std::size_t>(j)]))
        return std::nullopt;
    return row[static_cast<std::size_t>(j)];
}

std::string TableError::text() const
{
    if (line == 0)
        return problem;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + problem;
}

// Takes the quoted file content out of a copy of the error and keeps the position, for callers
// that must not show what the file holds.
std::string TableError::withheldText() const
{
    TableError e = *this;
    e.problem = withoutExcerpt(problem, excerpt);
    return e.text();
}

std::variant<LevelTable, TableError> readLevelTable(std::string_view text, bool transposed)
{
    LevelTable table;
    std::vector<std::int64_t> rowLines;
    std::int64_t lineNo = 0;
    // Removed before the first line is cut, as its bytes are neither blank nor comment and would
    // otherwise become part of the first key or cell.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        const std::string_view line = takeLine(text);
        // Counts skipped lines too, so that errors give the line as it stands in the file.
        ++lineNo;
        const std::size_t start = skipBlanks(line, 0);
        if (start == line.size() || isComment(line[start]))
            continue;
        std::optional<TableError> error;
        // Keys are tried before rows. Once one row is stored, even a lone "-", a further known key
        // is an error.
        if (readKeyLine(line, start, lineNo, !table.rows.empty(), table, error)) {
            if (error)
                return *error;
            continue;
        }
        std::vector<double> row;
        // A lone "-" keeps the place of a row without any known level.
        const bool emptyRow = line.substr(start, line.find_last_not_of(" \t\f\v") + 1 - start) == "-";
        if (!emptyRow)
            if (std::optional<TableError> rowError = readRow(line, start, lineNo, row))
                return *rowError;
        // An empty row is stored as well, since a row's index is its harmonic and dropping it
        // would shift all the rows below.
        table.rows.push_back(std::move(row));
        rowLines.push_back(lineNo);
    }
    if (table.rows.empty())
        return TableError{0, 0, "the file holds no level table"};
    return transposed ? transpose(std::move(table), rowLines) : table;
}

// A parse error carries its line and column into the refusal, and quoting chooses whether the
// message may repeat text from the file.
tl::expected<LevelTable, Refusal> loadLevelTableFile(const std::string& path, bool transposed,
                                                     Quoting quoting)
{
    const tl::expected<std::string, FileError> text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto read = readLevelTable(*text, transposed);
    if (const auto* error = std::get_if<TableError>(&read))
        return tl::unexpected(
            fileRefusal(path,
                        visibleExcerpt(path, 200) + ": " +
                            (quoting == Quoting::Contents ? error->text() : error->withheldText()),
                        error->line, error->column));
    return std::get<LevelTable>(std::move(read));
}

// The output is laid out for readLevelTable: "#" lines are skipped and keys come before the rows.
// To be read back, the separator has to be a blank, a comma or a semicolon.
std::string writeLevelTable(const LevelTable& table, char separator)
{
    std::string out =
        "# Spur levels in dB below the wanted output (99: negligible).\n"
        "# Rows: input harmonic |M| from 0; columns: LO harmonic |N| from 0; -: no known level.\n";
    for (const Key& key : kKeys) {
        if (const std::optional<double>& v = table.*(key.field)) {
            out += key.name;
            out += " = ";
            appendNumber(out, *v);
            out += '\n';
        }
    }
    for (const std::vector<double>& row : table.rows) {
        if (row.empty())
            out += '-';
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (j > 0)
                out += separator;
            if (std::isnan(row[j]))
                out += '?'; // an unknown cell in the middle of a row, which the reader takes back
            else
                appendNumber(out, row[j]);
        }
        out += '\n';
    }
    return out;
}

// Gives the first cell, by row and then column, whose known level becomes infinite or NaN at this
// drive. Without Pin_ref levelOf does not scale, so there is nothing to look for.
std::optional<UnscalableLevel> findUnscalableLevel(const LevelTable& table, double drive)
{
    if (!table.pinRef)
        return std::nullopt;
    for (int i = 0; i <= kHighestUsedHarmonic; ++i)
        for (int j = 0; j <= kHighestUsedHarmonic; ++j) {
            const ProductLevel level = levelOf(&table, i, j, drive);
            if (level.kind == LevelKind::Known && !std::isfinite(level.suppression))
                return UnscalableLevel{i, j};
        }
    return std::nullopt;
}

std::optional<Refusal> driveRefusal(const LevelTable* table, std::optional<double> drive)
{
    if (!drive)
        return std::nullopt;
    // Covers a null table too, so the dereference below is reached only with a table that has
    // Pin_ref.
    if (!table || !table->pinRef)
        return Refusal{Refusal::Kind::DriveWithoutReference, -1,
                       "a drive needs a level table with Pin_ref, the drive its levels were taken at",
                       FieldId::Drive};
    if (const std::optional<UnscalableLevel> cell = findUnscalableLevel(*table, *drive))
        return Refusal{Refusal::Kind::UnscalableDrive, -1, unscalableLevelText(*table, *drive, *cell),
                       FieldId::Drive};
    return std::nullopt;
}

std::string unscalableLevelText(const LevelTable& table, double drive, const UnscalableLevel& cell)
{
    std::string text = "the drive ";
    appendNumber(text, drive);
    text += " dBm is too far from the table's Pin_ref ";
    appendNumber(text, table.pinRef.value_or(0));
    text += " dBm: the level of |M| " + std::to_string(cell.m) + ", |N| " + std::to_string(cell.n) +
            " scales to no finite number";
    return text;
}

ProductLevel levelOf(const LevelTable* table, int m, int n, std::optional<double> drive)
{
    // Signs are dropped because the table is indexed by |M| and |N|: (2,-1) and (-2,1) share a
    // cell.
    const int i = std::abs(m);
    const int j = std::abs(n);
    if (table == nullptr || i > kHighestUsedHarmonic || j > kHighestUsedHarmonic)
        return {};
    const std::optional<double> t = table->at(i, j);
    if (!t)
        return {};
    // Decided before scaling, so no drive can turn a negligible cell into one that counts.
    if (*t >= kNegligible)
        return {LevelKind::Negligible, *t};
    double s = *t;
    // The level moves by |M| - 1 dB for each dB of drive. With Pin_ref -10 and drive 0, a level of
    // 60 becomes 50 for |M| = 2, stays 60 for |M| = 1 and becomes 70 for |M| = 0.
    if (drive && table->pinRef)
        s -= (i - 1) * (*drive - *table->pinRef);
    return {LevelKind::Known, s};
}

bool counts(const ProductLevel& level, const LevelSettings& settings)
{
    switch (level.kind) {
    case LevelKind::Unknown:
        return settings.countUnknown;
    case LevelKind::Negligible:
        return false;
    case LevelKind::Known:
        // Strictly below: with a floor of 60, a level of 59 counts and one of 60 does not.
        return level.suppression < settings.floor;
    }
    return true;
}

} // namespace kalvo::plan
