#include "plan/touchstone.h"

#include "engine/message_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace kalvo::plan {
namespace {

// What -20·log10|S21| is taken as where the file says the filter passes nothing at all.
constexpr double kNoTransmission = 400;

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::optional<double> number(std::string_view word)
{
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

enum class Format { MA, DB, RI };

struct Record {
    std::int64_t line = 0; // where its frequency stands
    std::vector<double> values;
};

class Reader {
public:
    explicit Reader(Unit unit) : m_unit(unit) {}
    tl::expected<FilterData, TouchstoneError> read(std::string_view text);

private:
    using Failure = tl::unexpected<TouchstoneError>;
    Failure fail(std::int64_t line, std::string problem) const { return Failure({line, std::move(problem)}); }

    std::optional<TouchstoneError> optionLine(std::int64_t line, const std::vector<std::string_view>& w);
    std::optional<TouchstoneError> keyword(std::int64_t line, std::string_view text);
    std::optional<TouchstoneError> dataLine(std::int64_t line, const std::vector<std::string_view>& w);
    tl::expected<FilterData, TouchstoneError> finish(std::int64_t lastLine);
    std::size_t valuesPerRecord() const { return m_matrix == "full" ? 9 : 7; }

    Unit m_unit;
    int m_version = 1;
    bool m_sawContent = false;
    bool m_option = false;
    double m_fileHz = 1e9;
    Format m_format = Format::MA;
    // Version 2 state.
    int m_ports = 0;
    std::optional<bool> m_order21First;
    std::optional<std::int64_t> m_frequencies;
    std::optional<std::int64_t> m_noiseFrequencies;
    std::string m_matrix = "full";
    int m_referenceLeft = 0; // values of [Reference] still to come on later lines
    enum class Section { Header, Network, Noise, Information, End } m_section = Section::Header;
    // Data.
    std::vector<Record> m_records;
    Record m_pending;
    std::int64_t m_noiseRows = 0;
    std::int64_t m_firstDataLine = 0;
    std::size_t m_firstLineValues = 0;
    std::size_t m_secondLineValues = 0;
    int m_dataLines = 0;
};

std::optional<TouchstoneError> Reader::optionLine(std::int64_t line, const std::vector<std::string_view>& w)
{
    if (m_option)
        return std::nullopt; // later option lines are ignored
    m_option = true;
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::string word = lower(w[i]);
        if (i == 0) {
            if (word == "#")
                continue;
            word.erase(0, 1); // "#GHz"
        }
        if (const std::optional<Unit> unit = parseUnit(word)) {
            m_fileHz = hertzPer(*unit);
        } else if (word == "s") {
        } else if (word == "y" || word == "z" || word == "h" || word == "g") {
            return TouchstoneError{line, "the parameter is " + std::string(w[i]) +
                                             ": a filter is read from S-parameters only"};
        } else if (word == "ma") {
            m_format = Format::MA;
        } else if (word == "db") {
            m_format = Format::DB;
        } else if (word == "ri") {
            m_format = Format::RI;
        } else if (word == "r") {
            if (i + 1 >= w.size() || !number(w[i + 1]))
                return TouchstoneError{line, "R needs a reference resistance"};
            ++i;
        } else if (!word.empty()) {
            return TouchstoneError{line, "the option line has " + quotedExcerpt(w[i]) +
                                             ", which is no unit, parameter, format or R"};
        }
    }
    return std::nullopt;
}

std::optional<TouchstoneError> Reader::keyword(std::int64_t line, std::string_view text)
{
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return TouchstoneError{line, "a keyword without its closing ']'"};
    const std::string name = lower(text.substr(0, close + 1));
    const std::vector<std::string_view> rest = words(text.substr(close + 1));
    auto count = [&](const char* what) -> tl::expected<std::int64_t, TouchstoneError> {
        std::optional<double> v = rest.size() == 1 ? number(rest[0]) : std::nullopt;
        if (!v || *v < 0 || *v != std::floor(*v) || *v > 1e15)
            return tl::unexpected(TouchstoneError{line, std::string(what) + " needs a whole number"});
        return static_cast<std::int64_t>(*v);
    };
    if (m_section == Section::Information) {
        if (name == "[end information]")
            m_section = Section::Header;
        return std::nullopt;
    }
    if (name == "[version]") {
        if (m_sawContent)
            return TouchstoneError{line, "[Version] must come first"};
        if (rest.size() != 1 || rest[0].substr(0, 2) != "2.")
            return TouchstoneError{line, "the version must be 2.0 or 2.1"};
        m_version = 2;
        m_sawContent = true;
        return std::nullopt;
    }
    m_sawContent = true;
    if (m_version != 2)
        return TouchstoneError{line, "the keyword " + quotedExcerpt(name) +
                                         " belongs to version 2 files, "
                                         "which start with [Version] 2.0"};
    if (name == "[begin information]") {
        m_section = Section::Information;
        return std::nullopt;
    }
    if (name == "[number of ports]") {
        const auto n = count("[Number of Ports]");
        if (!n)
            return n.error();
        if (*n == 1)
            return TouchstoneError{line, "a 1-port file has no transmission, so it cannot be a filter"};
        if (*n != 2)
            return TouchstoneError{line, "a filter is a 2-port file, not " + std::to_string(*n) + "-port"};
        m_ports = 2;
        return std::nullopt;
    }
    if (name == "[two-port data order]") {
        const std::string order = rest.size() == 1 ? lower(rest[0]) : std::string();
        if (order != "12_21" && order != "21_12")
            return TouchstoneError{line, "[Two-Port Data Order] must be 12_21 or 21_12"};
        m_order21First = order == "21_12";
        return std::nullopt;
    }
    if (name == "[number of frequencies]") {
        const auto n = count("[Number of Frequencies]");
        if (!n)
            return n.error();
        m_frequencies = *n;
        return std::nullopt;
    }
    if (name == "[number of noise frequencies]") {
        const auto n = count("[Number of Noise Frequencies]");
        if (!n)
            return n.error();
        m_noiseFrequencies = *n;
        return std::nullopt;
    }
    if (name == "[reference]") {
        m_referenceLeft = std::max(m_ports, 1);
        for (std::string_view w : rest) {
            if (!number(w))
                return TouchstoneError{line, quotedExcerpt(w) + " is not a number"};
            --m_referenceLeft;
        }
        return std::nullopt;
    }
    if (name == "[matrix format]") {
        const std::string format = rest.size() == 1 ? lower(rest[0]) : std::string();
        if (format != "full" && format != "lower" && format != "upper")
            return TouchstoneError{line, "[Matrix Format] must be Full, Lower or Upper"};
        m_matrix = format;
        return std::nullopt;
    }
    if (name == "[network data]") {
        if (!m_option)
            return TouchstoneError{line, "[Network Data] before the option line"};
        if (m_ports != 2)
            return TouchstoneError{line, "[Number of Ports] must come before [Network Data]"};
        if (!m_order21First)
            return TouchstoneError{line, "a 2-port file needs [Two-Port Data Order] before [Network Data]"};
        if (!m_frequencies)
            return TouchstoneError{line, "[Number of Frequencies] must come before [Network Data]"};
        m_section = Section::Network;
        return std::nullopt;
    }
    if (name == "[noise data]") {
        m_section = Section::Noise;
        return std::nullopt;
    }
    if (name == "[end]") {
        m_section = Section::End;
        return std::nullopt;
    }
    return TouchstoneError{line, "unknown keyword " + quotedExcerpt(name)};
}

std::optional<TouchstoneError> Reader::dataLine(std::int64_t line, const std::vector<std::string_view>& w)
{
    std::vector<double> values;
    values.reserve(w.size());
    for (std::string_view word : w) {
        const std::optional<double> v = number(word);
        if (!v)
            return TouchstoneError{line, quotedExcerpt(word) + " is not a number"};
        values.push_back(*v);
    }
    if (m_referenceLeft > 0) {
        m_referenceLeft -= static_cast<int>(values.size());
        return std::nullopt;
    }
    if (!m_option)
        return TouchstoneError{line, "data before the option line"};
    if (m_version == 2 && m_section != Section::Network && m_section != Section::Noise)
        return TouchstoneError{line, "data outside [Network Data] and [Noise Data]"};
    if (m_dataLines == 0) {
        m_firstDataLine = line;
        m_firstLineValues = values.size();
    } else if (m_dataLines == 1) {
        m_secondLineValues = values.size();
    }
    ++m_dataLines;
    if (m_version == 1 && m_dataLines == 2 && m_firstLineValues == 3 && values.size() == 3)
        return TouchstoneError{m_firstDataLine,
                               "a 1-port file has no transmission, so it cannot be a filter"};
    const bool noise = m_section == Section::Noise;
    // Version 1: the noise block starts where a line of five values begins at a frequency that does not
    // increase.
    const bool v1NoiseStart = m_version == 1 && m_pending.values.empty() && !m_records.empty() &&
                              values.size() == 5 && values[0] <= m_records.back().values[0];
    if (noise || m_noiseRows > 0 || v1NoiseStart) {
        if (m_version == 1 && m_noiseRows == 0 && !m_pending.values.empty())
            return TouchstoneError{line, "the network data end in the middle of a frequency"};
        if (values.size() != 5)
            return TouchstoneError{line, "a noise-parameter line has 5 values, not " +
                                             std::to_string(values.size())};
        ++m_noiseRows;
        return std::nullopt;
    }
    for (double v : values) {
        if (m_pending.values.empty()) {
            m_pending.line = line;
            if (!m_records.empty() && !(v > m_records.back().values[0]))
                return TouchstoneError{line, "the frequencies do not increase: " + quotedExcerpt(w.front()) +
                                                 " after the line " + std::to_string(m_records.back().line)};
        }
        m_pending.values.push_back(v);
        if (m_pending.values.size() == valuesPerRecord()) {
            m_records.push_back(std::move(m_pending));
            m_pending = {};
        }
    }
    return std::nullopt;
}

tl::expected<FilterData, TouchstoneError> Reader::finish(std::int64_t lastLine)
{
    if (m_version == 1 && m_dataLines == 1 && m_firstLineValues == 3)
        return fail(m_firstDataLine, "a 1-port file has no transmission, so it cannot be a filter");
    if (!m_pending.values.empty())
        return fail(m_pending.line, "the frequency has " + std::to_string(m_pending.values.size()) +
                                        " values where a 2-port needs " + std::to_string(valuesPerRecord()));
    if (m_version == 2 && m_section != Section::End)
        return fail(lastLine, "a version 2 file ends with [End]");
    if (!m_option)
        return fail(0, "no option line ('# MHz S DB R 50')");
    if (m_records.empty())
        return fail(0, "no network data");
    if (m_frequencies && *m_frequencies != static_cast<std::int64_t>(m_records.size()))
        return fail(0, "[Number of Frequencies] says " + std::to_string(*m_frequencies) + ", the data hold " +
                           std::to_string(m_records.size()));
    if (m_noiseFrequencies && *m_noiseFrequencies != m_noiseRows)
        return fail(0, "[Number of Noise Frequencies] says " + std::to_string(*m_noiseFrequencies) +
                           ", the noise data hold " + std::to_string(m_noiseRows));
    // Where S21 stands among the pairs after the frequency: full 11 21 12 22 (or 11 12 21 22), lower
    // 11 21 22, upper 11 12 22 (a filter is reciprocal).
    const std::size_t pair = m_matrix == "full" && m_order21First == false ? 2 : 1;
    const double scale = m_fileHz / hertzPer(m_unit);
    FilterData data;
    data.f.reserve(m_records.size());
    data.db.reserve(m_records.size());
    for (const Record& r : m_records) {
        const double a = r.values[1 + 2 * pair];
        const double b = r.values[2 + 2 * pair];
        double db = 0;
        if (m_format == Format::DB) {
            db = -a;
        } else {
            const double magnitude = m_format == Format::MA ? std::fabs(a) : std::hypot(a, b);
            db = magnitude > 0 ? -20 * std::log10(magnitude) : kNoTransmission;
        }
        const double f = r.values[0] * scale;
        if (!std::isfinite(f))
            return fail(r.line, "the frequency is too large for the unit");
        data.f.push_back(f);
        data.db.push_back(std::min(db, kNoTransmission));
    }
    return data;
}

tl::expected<FilterData, TouchstoneError> Reader::read(std::string_view text)
{
    std::int64_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
                         ? 2
                         : 1);
        ++lineNumber;
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        if (const std::size_t bang = line.find('!'); bang != std::string_view::npos)
            line = line.substr(0, bang);
        const std::vector<std::string_view> w = words(line);
        if (w.empty())
            continue;
        if (m_section == Section::End)
            continue; // nothing after [End] is read
        std::optional<TouchstoneError> problem;
        if (w.front().front() == '[') {
            const std::size_t open = line.find('[');
            problem = keyword(lineNumber, line.substr(open));
        } else if (m_section == Section::Information) {
            continue;
        } else if (w.front().front() == '#') {
            if (m_version == 2 && m_section != Section::Header)
                problem = TouchstoneError{lineNumber, "the option line must come before the data"};
            else
                problem = optionLine(lineNumber, w);
            m_sawContent = true;
        } else {
            m_sawContent = true;
            problem = dataLine(lineNumber, w);
        }
        if (problem)
            return tl::unexpected(*problem);
    }
    return finish(lineNumber);
}

} // namespace

std::string TouchstoneError::text() const
{
    return line > 0 ? "line " + std::to_string(line) + ": " + problem : problem;
}

tl::expected<FilterData, TouchstoneError> readTouchstone(std::string_view text, Unit unit)
{
    return Reader(unit).read(text);
}

} // namespace kalvo::plan
