/*
 * Turns text of frequency and limit corners into piecewise-linear limit curves and evaluates them.
 * readCorners does the line work for both formats; readMask and readEmissionMask then split its
 * rows into parallel vectors of equal length, and the two load functions put file reading and
 * refusal texts around that. readCorners refuses a text without corners or with falling
 * frequencies, and the evaluating methods rely on both: they binary-search the frequencies and
 * read the first and last corner unchecked.
 */
#include "plan/mask.h"

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/text_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace kalvo::plan {

Mask::Mask(std::vector<double> f, std::vector<double> limit) : m_f(std::move(f)), m_limit(std::move(limit)) {}

// The range from lower to upper holds the corners exactly at f. If it is empty, f lies outside the
// corners or strictly between two of them. With corners (10, -40) and (20, -60), f = 15 gives i =
// 1, t = 0.5 and a limit of -50.
double Mask::at(double f) const
{
    const auto lower = std::lower_bound(m_f.begin(), m_f.end(), f);
    const auto upper = std::upper_bound(lower, m_f.end(), f);
    const auto index = [&](auto it) { return static_cast<std::size_t>(it - m_f.begin()); };
    if (lower != upper) // on corners: the strictest of them
        return *std::max_element(m_limit.begin() + index(lower), m_limit.begin() + index(upper));
    // Beyond the corners the end limits hold flat. Both checks must precede the interpolation,
    // which reads corners i - 1 and i.
    if (upper == m_f.begin())
        return m_limit.front();
    if (upper == m_f.end())
        return m_limit.back();
    const std::size_t i = index(upper);
    const double t = (f - m_f[i - 1]) / (m_f[i] - m_f[i - 1]);
    return m_limit[i - 1] + t * (m_limit[i] - m_limit[i - 1]);
}

// Appends the corner frequencies strictly between lo and hi. Corners at 10, 20, 20 and 30 with lo
// = 10 and hi = 30 add a single 20, since the second one equals out.back(); a value the caller
// left last in out is matched the same way.
void Mask::breakpoints(double lo, double hi, std::vector<double>& out) const
{
    for (auto it = std::upper_bound(m_f.begin(), m_f.end(), lo); it != m_f.end() && *it < hi; ++it)
        if (out.empty() || out.back() != *it)
            out.push_back(*it);
}

namespace {

// The corners of a mask file: `columns` to `columns + extra` numbers a line; a line holding one of `words`
// alone (any case) is handed to `word` instead.
struct Corners {
    std::vector<std::vector<double>> rows;
    std::vector<std::string> words;
};

tl::expected<Corners, std::string> readCorners(std::string_view text, std::size_t columns, std::size_t extra,
                                               const std::vector<std::string_view>& words,
                                               const char* whatALineHolds)
{
    Corners out;
    std::int64_t lineNumber = 0;
    auto refuse = [&](std::string problem) {
        return tl::unexpected("line " + std::to_string(lineNumber) + ": " + std::move(problem));
    };
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        ++lineNumber;
        // Left in place, the mark would stick to the first value and stop it from parsing as a
        // number.
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3); // a byte-order mark, as other tools write
        if (const std::size_t c = line.find_first_of("#!"); c != std::string_view::npos)
            line = line.substr(0, c);
        std::vector<std::string_view> found;
        // A run of spaces, tabs and commas counts as one separator, so "10, -40" gives two values.
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ','))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',')
                ++i;
            if (i > start)
                found.push_back(line.substr(start, i - start));
        }
        if (found.empty())
            continue;
        // A word is looked for only before the first corner. Later, or when it is not in `words`,
        // a lone entry falls through to the count check and is refused there.
        if (found.size() == 1 && out.rows.empty()) {
            std::string lower(found[0]);
            // `words` must be given in lower case, as only the file's word is lowered. The
            // unsigned char parameter matters because std::tolower is undefined for negative
            // values other than EOF.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (std::find(words.begin(), words.end(), lower) != words.end()) {
                out.words.push_back(lower);
                continue;
            }
        }
        if (found.size() < columns || found.size() > columns + extra)
            return refuse(std::string("a mask line holds ") + whatALineHolds + ", not " +
                          std::to_string(found.size()) + " values");
        std::vector<double> row;
        for (std::string_view word : found) {
            const std::optional<double> v = parseWholeNumber(word);
            if (!v)
                return refuse(quotedExcerpt(word) + " is not a number");
            row.push_back(*v);
        }
        // An equal frequency passes, since two corners at one frequency make a step.
        if (!out.rows.empty() && row[0] < out.rows.back()[0])
            return refuse("the frequencies go down");
        out.rows.push_back(std::move(row));
    }
    if (out.rows.empty())
        return tl::unexpected(std::string("the mask has no corner"));
    return out;
}

} // namespace

tl::expected<Mask, std::string> readMask(std::string_view text)
{
    auto corners = readCorners(text, 2, 0, {}, "a frequency and a limit in dBc");
    if (!corners)
        return tl::unexpected(std::move(corners.error()));
    std::vector<double> f;
    std::vector<double> limit;
    for (const std::vector<double>& row : corners->rows) {
        f.push_back(row[0]);
        limit.push_back(row[1]);
    }
    return Mask(std::move(f), std::move(limit));
}

tl::expected<EmissionMask, std::string> readEmissionMask(std::string_view text)
{
    auto corners =
        readCorners(text, 2, 1, {"dbc", "dbm"}, "a frequency, a limit and perhaps its reference bandwidth");
    if (!corners)
        return tl::unexpected(std::move(corners.error()));
    if (corners->words.size() > 1)
        return tl::unexpected(std::string("the mask says dBc or dBm more than once"));
    // The first corner decides whether bandwidths are expected; front() is valid because
    // readCorners refuses an empty list.
    const std::size_t width = corners->rows.front().size();
    std::vector<double> f;
    std::vector<double> limit;
    EmissionMask mask;
    mask.dbm = !corners->words.empty() && corners->words.front() == "dbm";
    for (std::size_t i = 0; i < corners->rows.size(); ++i) {
        const std::vector<double>& row = corners->rows[i];
        // The number counts corners, not lines, so comments, blank lines and the unit word do not
        // add to it.
        if (row.size() != width)
            return tl::unexpected("corner " + std::to_string(i + 1) +
                                  ": every corner gives a reference bandwidth, or none does");
        f.push_back(row[0]);
        limit.push_back(row[1]);
        if (width == 3) {
            if (!(row[2] > 0))
                return tl::unexpected("corner " + std::to_string(i + 1) +
                                      ": a reference bandwidth must be above 0");
            // Filled for every corner or for none, because rbwAt indexes rbw with positions found
            // in the limit's frequencies.
            mask.rbw.push_back(row[2]);
        }
    }
    mask.limit = std::make_shared<const Mask>(std::move(f), std::move(limit));
    return mask;
}

std::optional<double> EmissionMask::rbwAt(double f) const
{
    if (rbw.empty())
        return std::nullopt;
    const std::vector<double>& fs = limit->frequencies();
    const auto lower = std::lower_bound(fs.begin(), fs.end(), f);
    const auto upper = std::upper_bound(lower, fs.end(), f);
    const auto index = [&](auto it) { return static_cast<std::size_t>(it - fs.begin()); };
    if (lower != upper) // on corners: the widest bandwidth, which corrects least
        return *std::max_element(rbw.begin() + index(lower), rbw.begin() + index(upper));
    // The bandwidth is held, not interpolated: with 1 at corner 10 and 3 at corner 20, f = 15
    // gives 1 and f = 25 gives 3. Below the first corner its own bandwidth holds.
    return upper == fs.begin() ? rbw.front() : rbw[index(upper) - 1];
}

namespace {

// A mask's problem as said of a file outside the plan's folder: what it quotes of the file is left out.
std::string problemOf(const std::string& problem, Quoting quoting)
{
    const std::size_t open = problem.find('\'');
    const std::size_t close = problem.rfind('\'');
    if (quoting == Quoting::Contents || open == std::string::npos || close == open)
        return problem;
    return problem.substr(0, open) + "the text there" + problem.substr(close + 1);
}

} // namespace

tl::expected<std::shared_ptr<const EmissionMask>, Refusal> loadEmissionMask(const std::string& path,
                                                                            Quoting quoting)
{
    auto text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto mask = readEmissionMask(*text);
    if (!mask)
        return tl::unexpected(
            fileRefusal(path, visibleExcerpt(path, 200) + ": " + problemOf(mask.error(), quoting)));
    return std::make_shared<const EmissionMask>(std::move(*mask));
}

tl::expected<std::shared_ptr<const Mask>, Refusal> loadMask(const std::string& path, Quoting quoting)
{
    auto text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto mask = readMask(*text);
    if (!mask)
        return tl::unexpected(
            fileRefusal(path, visibleExcerpt(path, 200) + ": " + problemOf(mask.error(), quoting)));
    return std::make_shared<const Mask>(std::move(*mask));
}

} // namespace kalvo::plan
