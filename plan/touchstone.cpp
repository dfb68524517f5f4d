/*
 * Reads the text of a Touchstone file, version 1 or 2, into a filter's loss in dB over frequency
 * in the user's unit. Reader::read takes the text line by line, strips comments and sends what is
 * left to keyword, optionLine or dataLine, which share the section, format and partly filled
 * record held in the Reader. Units and formats are applied in finish, once the data are complete.
 * The first problem ends the reading with its line number. Records keep views into the text, so it
 * has to stay alive until read returns.
 */
#include "plan/touchstone.h"

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/text_file.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace kalvo::plan {
namespace {

// What -20·log10|S21| is taken as where the file says the filter passes nothing at all.
constexpr double kNoTransmission = 400;

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through as they are.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Line ends are missing here because takeLine has already removed them.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Fills a vector the caller passes in, so its storage can be used again for the next line. The
// words are views into the line and live no longer than its text.
void splitWords(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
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
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    splitWords(line, out);
    return out;
}

// Magnitude and angle, decibels and angle, or real and imaginary part. The loss needs just the
// first value of a pair in MA and DB, and both in RI.
enum class Format { MA, DB, RI };

// A frequency as written, times 10^shift, read as the double nearest that decimal value: moving the
// exponent before the digits are read avoids a second rounding (907396 kHz is exactly 907.396 MHz's double).
std::optional<double> converted(std::string_view text, int shift)
{
    // from_chars takes no leading plus sign, so it is dropped here and again for the exponent.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::string_view mantissa = text;
    long long exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        mantissa = text.substr(0, e);
        std::string_view digits = text.substr(e + 1);
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        // The whole exponent has to be digits, and the bound keeps the sum with the shift far from
        // overflowing.
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || exponent > 100000 ||
            exponent < -100000)
            return std::nullopt;
    }
    // "907396" with a shift of -3 becomes "907396e-3", and "1.5e3" with the same shift becomes
    // "1.5e0".
    const std::string decimal = std::string(mantissa) + 'e' + std::to_string(exponent + shift);
    double v = 0;
    const auto r = fast_float::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
    // The sign of the combined exponent tells too large from too small. finish turns the infinity
    // and the zero into their own messages.
    if (r.ec == std::errc::result_out_of_range)
        return exponent + shift > 0 ? HUGE_VAL : 0.0;
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

// One frequency's values as they come, and what is kept of it: the frequency and the S21 pair.
struct Pending {
    std::int64_t line = 0; // where its frequency stands
    // Room for the frequency and four pairs, the longest record there is. Old values are not
    // cleared; count says how many of them hold.
    std::array<double, 9> values{};
    std::string_view fText;
    std::size_t count = 0;
};
// One finished frequency, still in the file's own unit and format; a and b are the S21 pair as
// written.
struct Record {
    std::int64_t line = 0;
    std::string_view fText; // the frequency as written, converted to the user's unit from its digits
    double f = 0;
    double a = 0;
    double b = 0;
};

// Holds all the state of one pass over one text. Nothing resets it, so a second text needs a new
// Reader.
class Reader {
public:
    explicit Reader(Unit unit) : m_unit(unit) {}
    tl::expected<FilterData, TouchstoneError> read(std::string_view text);

private:
    using Failure = tl::unexpected<TouchstoneError>;
    Failure fail(std::int64_t line, std::string problem) const { return Failure({line, std::move(problem)}); }

    std::optional<TouchstoneError> optionLine(std::int64_t line, const std::vector<std::string_view>& w);
    std::optional<TouchstoneError> keyword(std::int64_t line, std::string_view text);
    std::optional<TouchstoneError> dataLine(std::int64_t line, std::string_view text);
    tl::expected<FilterData, TouchstoneError> finish(std::int64_t lastLine);
    // A frequency and four pairs make 9 values; a lower or upper matrix leaves out one pair, which
    // makes 7.
    std::size_t valuesPerRecord() const { return m_matrix == "full" ? 9 : 7; }
    // Where S21 stands among the pairs after the frequency: full 11 21 12 22 (or 11 12 21 22), lower
    // 11 21 22, upper 11 12 22 (a filter is reciprocal).
    std::size_t s21Pair() const { return m_matrix == "full" && m_order21First == false ? 2 : 1; }

    Unit m_unit;
    // Stays 1 unless a [Version] keyword comes before any other content.
    int m_version = 1;
    bool m_sawContent = false;
    bool m_option = false;
    int m_filePower = 9; // the file's unit as a power of ten of Hz
    // Holds when the option line names no format, as the unit above does when it names no unit.
    Format m_format = Format::MA;
    // Version 2 state.
    int m_ports = 0;
    // Empty until [Two-Port Data Order] is read, which [Network Data] insists on. In version 1 it
    // stays empty, and s21Pair then takes S21 as the first pair after S11.
    std::optional<bool> m_order21First;
    // The counts the file announces. They are compared with what was read in finish, and not at
    // all if the file gave none.
    std::optional<std::int64_t> m_frequencies;
    std::optional<std::int64_t> m_noiseFrequencies;
    std::string m_matrix = "full";
    int m_referenceLeft = 0; // values of [Reference] still to come on later lines
    // Decides which lines are accepted. It starts at Header, where a version 1 file stays to its
    // end.
    enum class Section { Header, Network, Noise, Information, End } m_section = Section::Header;
    // Data.
    std::vector<Record> m_records;
    // Kept between lines, because a record may be spread over several of them.
    Pending m_pending;
    // Scratch space used again for every data line, which spares an allocation per line.
    std::vector<std::string_view> m_words;
    std::vector<double> m_values;
    // Noise lines are checked and counted, but their values are not kept.
    std::int64_t m_noiseRows = 0;
    // The sizes of the first two data lines are what gives away a 1-port file.
    std::int64_t m_firstDataLine = 0;
    std::size_t m_firstLineValues = 0;
    std::size_t m_secondLineValues = 0;
    int m_dataLines = 0;
};

// The words after the # may come in any order. "# MHz S DB R 50" sets the file's power of ten to 6
// and the format to DB, and passes over the resistance.
std::optional<TouchstoneError> Reader::optionLine(std::int64_t line, const std::vector<std::string_view>& w)
{
    if (m_option)
        return std::nullopt; // later option lines are ignored
    // Set before the words are judged; dataLine and [Network Data] refuse to go on without it.
    m_option = true;
    for (std::size_t i = 0; i < w.size(); ++i) {
        std::string word = lower(w[i]);
        if (i == 0) {
            if (word == "#")
                continue;
            word.erase(0, 1); // "#GHz"
        }
        if (const std::optional<Unit> unit = parseUnit(word)) {
            m_filePower = powerOfTen(*unit);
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
            // The resistance has to be a number but is not used any further, since the loss is
            // taken from S21 as written.
            if (i + 1 >= w.size() || !parseWholeNumber(w[i + 1]))
                return TouchstoneError{line, "R needs a reference resistance"};
            // Steps over the resistance, which would otherwise be judged as a word of its own and
            // refused.
            ++i;
        } else if (!word.empty()) {
            return TouchstoneError{line,
                                   "the option line has " + quotedExcerpt(w[i]) +
                                       ", which is no unit, parameter, format or R",
                                   std::string(w[i])};
        }
    }
    return std::nullopt;
}

// Handles one line that starts with a bracket. The checks that hold for all keywords come first,
// then each name sets its own piece of state or moves the section on. Returning nothing means the
// line was accepted.
std::optional<TouchstoneError> Reader::keyword(std::int64_t line, std::string_view text)
{
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos)
        return TouchstoneError{line, "a keyword without its closing ']'"};
    // The name keeps both brackets and is lowered, so [Version] and [VERSION] are the same
    // keyword.
    const std::string name = lower(text.substr(0, close + 1));
    const std::vector<std::string_view> rest = words(text.substr(close + 1));
    auto count = [&](const char* what) -> tl::expected<std::int64_t, TouchstoneError> {
        std::optional<double> v = rest.size() == 1 ? parseWholeNumber(rest[0]) : std::nullopt;
        // The upper bound keeps the value within the whole numbers a double holds exactly, so the
        // cast loses nothing.
        if (!v || *v < 0 || *v != std::floor(*v) || *v > 1e15)
            return tl::unexpected(TouchstoneError{line, std::string(what) + " needs a whole number"});
        return static_cast<std::int64_t>(*v);
    };
    // Inside an information block other keywords are free text, so this comes before any check
    // that could refuse them. The block can open only in the header, hence the return to it.
    if (m_section == Section::Information) {
        if (name == "[end information]")
            m_section = Section::Header;
        return std::nullopt;
    }
    if (name == "[version]") {
        // Comments and blank lines do not count as content, so they may stand above [Version].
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
        return TouchstoneError{line,
                               "the keyword " + quotedExcerpt(name) +
                                   " belongs to version 2 files, "
                                   "which start with [Version] 2.0",
                               name};
    // Past the header only the sections that follow the network data may open.
    if (m_section != Section::Header && name != "[noise data]" && name != "[end]")
        return TouchstoneError{line, quotedExcerpt(name) + " must come before [Network Data]", name};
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
        // Also marks the order as given, whichever of the two it is.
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
        // One value is due per port, and those missing here may follow on later lines: with two
        // ports, "[Reference] 50" leaves 1, and dataLine takes the next line of numbers for it.
        m_referenceLeft = std::max(m_ports, 1);
        for (std::string_view w : rest) {
            if (!parseWholeNumber(w))
                return TouchstoneError{line, quotedExcerpt(w) + " is not a number", std::string(w)};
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
        // From here on data lines are read as records, so everything their layout depends on has
        // to be known. The matrix format may be missing and then counts as full.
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
        if (m_section != Section::Network)
            return TouchstoneError{line, "[Noise Data] must follow [Network Data]"};
        // A record cannot go on after the noise block, so a partly filled one is an error now.
        if (m_pending.count > 0)
            return TouchstoneError{line, "the network data end in the middle of a frequency"};
        m_section = Section::Noise;
        return std::nullopt;
    }
    if (name == "[end]") {
        // With no network section opened there is nothing the file could end.
        if (m_section == Section::Header)
            return TouchstoneError{line, "[End] before [Network Data]"};
        m_section = Section::End;
        return std::nullopt;
    }
    return TouchstoneError{line, "unknown keyword " + quotedExcerpt(name), name};
}

// Reads the numbers of one line and then decides what they are: the rest of a [Reference], a noise
// row, or part of a network record. The order of these questions matters, because reference values
// come in the header, where other data are refused.
std::optional<TouchstoneError> Reader::dataLine(std::int64_t line, std::string_view text)
{
    // Numbers are read straight off the line: most of a file is data.
    std::vector<double>& values = m_values;
    std::vector<std::string_view>& w = m_words; // where each value stands, for the messages
    values.clear();
    w.clear();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (true) {
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            break;
        const char* start = p;
        // One plus sign is skipped, so "+5" reads as 5. For "+-5" it is left in place, and the
        // parse fails on it instead of giving -5.
        if (*p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+')
            ++p; // a written '+', which the reader takes no more than once
        double v = 0;
        const auto result = fast_float::from_chars(p, end, v);
        const char* stop = result.ptr;
        // The number has to fill the whole word, so "1.5x" is refused, and so are "inf" and "nan",
        // which the parser itself accepts.
        const bool ok = result.ec == std::errc() && std::isfinite(v) && (stop == end || isSpace(*stop));
        if (!ok) {
            // Moves on to the end of the word, so that the message quotes all of it.
            while (stop < end && !isSpace(*stop))
                ++stop;
            return TouchstoneError{
                line,
                quotedExcerpt(std::string_view(start, static_cast<std::size_t>(stop - start))) +
                    " is not a number",
                std::string(start, static_cast<std::size_t>(stop - start))};
        }
        values.push_back(v);
        w.emplace_back(start, static_cast<std::size_t>(stop - start));
        p = stop;
    }
    // These numbers belong to the header; they are taken off the count and kept out of the data
    // line statistics below.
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
    // A 1-port line holds a frequency and one pair, three values. Two such lines in a row settle
    // it; a file with a single one is caught in finish.
    if (m_version == 1 && m_dataLines == 2 && m_firstLineValues == 3 && values.size() == 3)
        return TouchstoneError{m_firstDataLine,
                               "a 1-port file has no transmission, so it cannot be a filter"};
    const bool noise = m_section == Section::Noise;
    // Version 1: the noise block starts where a line of five values begins at a frequency that does not
    // increase.
    const bool v1NoiseStart = m_version == 1 && m_pending.count == 0 && !m_records.empty() &&
                              values.size() == 5 && values[0] <= m_records.back().f;
    // After the first noise row, every later data line is taken as noise too. In version 2 the
    // section says so from the start.
    if (noise || m_noiseRows > 0 || v1NoiseStart) {
        if (m_version == 1 && m_noiseRows == 0 && m_pending.count > 0)
            return TouchstoneError{line, "the network data end in the middle of a frequency"};
        if (values.size() != 5)
            return TouchstoneError{line, "a noise-parameter line has 5 values, not " +
                                             std::to_string(values.size())};
        ++m_noiseRows;
        return std::nullopt;
    }
    const std::size_t perRecord = valuesPerRecord();
    // Records are cut by count, not by line: 9 values on one line, or 5 and then 4 on the next,
    // give the same record.
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double v = values[k];
        if (m_pending.count == 0) {
            m_pending.line = line;
            m_pending.fText = w[k];
            if (!(v > 0))
                return TouchstoneError{line, "the frequency " + quotedExcerpt(w[k]) + " is not above 0",
                                       std::string(w[k])};
            // Compared in the file's unit, so the message can quote the number as written; finish
            // compares again after the conversion.
            if (!m_records.empty() && !(v > m_records.back().f))
                return TouchstoneError{line,
                                       "the frequencies do not increase: " + quotedExcerpt(w[k]) +
                                           " after the line " + std::to_string(m_records.back().line),
                                       std::string(w[k])};
        }
        if (m_pending.count >= perRecord || m_pending.count >= m_pending.values.size())
            return TouchstoneError{line,
                                   "the record has more values than a 2-port's " + std::to_string(perRecord)};
        m_pending.values[m_pending.count++] = v;
        if (m_pending.count == perRecord) {
            // In a full matrix, S21 is pair 1 and stands at values 3 and 4, or pair 2 at values 5
            // and 6 when the order is 12_21.
            const std::size_t pair = s21Pair();
            m_records.push_back({m_pending.line, m_pending.fText, m_pending.values[0],
                                 m_pending.values[1 + 2 * pair], m_pending.values[2 + 2 * pair]});
            m_pending.count = 0;
        }
    }
    return std::nullopt;
}

// Judges the file as a whole, then converts the records. The 1-port check comes before the one for
// an incomplete record, because a lone line of three values would fail both and the first message
// says more.
tl::expected<FilterData, TouchstoneError> Reader::finish(std::int64_t lastLine)
{
    if (m_version == 1 && m_dataLines == 1 && m_firstLineValues == 3)
        return fail(m_firstDataLine, "a 1-port file has no transmission, so it cannot be a filter");
    if (m_pending.count > 0)
        return fail(m_pending.line, "the frequency has " + std::to_string(m_pending.count) +
                                        " values where a 2-port needs " + std::to_string(valuesPerRecord()));
    // A missing [End] is how a version 2 file that was cut short shows itself.
    if (m_version == 2 && m_section != Section::End)
        return fail(lastLine, "a version 2 file ends with [End]");
    if (!m_option)
        return fail(0, "no option line ('# MHz S DB R 50')");
    if (m_records.empty())
        return fail(0, "no network data");
    // Compared when the file announced a count; an announced 0 fails against any data.
    if (m_frequencies && *m_frequencies != static_cast<std::int64_t>(m_records.size()))
        return fail(0, "[Number of Frequencies] says " + std::to_string(*m_frequencies) + ", the data hold " +
                           std::to_string(m_records.size()));
    if (m_noiseFrequencies && *m_noiseFrequencies != m_noiseRows)
        return fail(0, "[Number of Noise Frequencies] says " + std::to_string(*m_noiseFrequencies) +
                           ", the noise data hold " + std::to_string(m_noiseRows));
    // The power of ten from the file's unit to the user's: a file in MHz read into GHz gives 6 - 9
    // = -3.
    const int shift = m_filePower - powerOfTen(m_unit);
    FilterData data;
    data.f.reserve(m_records.size());
    data.db.reserve(m_records.size());
    for (const Record& r : m_records) {
        const double a = r.a;
        const double b = r.b;
        double db = 0;
        if (m_format == Format::DB) {
            // The file gives gain, the filter data hold loss: -3 dB becomes 3.
            db = -a;
        } else {
            // A magnitude of 0.5, or a real and imaginary part of 0.3 and 0.4, comes to about 6.02
            // dB. The logarithm of zero has no finite value, so zero takes the fixed loss.
            const double magnitude = m_format == Format::MA ? std::fabs(a) : std::hypot(a, b);
            db = magnitude > 0 ? -20 * std::log10(magnitude) : kNoTransmission;
        }
        // With equal units the number already parsed is kept. Otherwise the conversion starts from
        // the written digits, and text it cannot take ends in the message below.
        const double f = shift == 0 ? r.f : converted(r.fText, shift).value_or(HUGE_VAL);
        if (!std::isfinite(f))
            return fail(r.line, "the frequency is too large for the unit");
        // A tiny frequency can round to zero in a larger unit.
        if (!(f > 0))
            return fail(r.line, "the frequency is too small for the unit");
        // Two frequencies that differ in the file can round to the same double, and the result has
        // to stay strictly increasing.
        if (!data.f.empty() && !(f > data.f.back()))
            return fail(r.line, "the frequency is no longer above the one before it once converted to " +
                                    std::string(unitName(m_unit)));
        data.f.push_back(f);
        // The same ceiling holds for every format, so a written -500 dB also becomes a loss of
        // 400.
        data.db.push_back(std::min(db, kNoTransmission));
    }
    return data;
}

tl::expected<FilterData, TouchstoneError> Reader::read(std::string_view text)
{
    std::int64_t lineNumber = 0;
    // A rough guess at the record count from the length of the text; a wrong one costs memory or a
    // regrowth, not correctness.
    m_records.reserve(text.size() / 40);
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        ++lineNumber;
        // Drops a UTF-8 byte order mark, which would otherwise be taken for the start of a data
        // line.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        // An exclamation mark starts a comment wherever it stands, so this has to come before
        // anything judges the line.
        if (const std::size_t bang = line.find('!'); bang != std::string_view::npos)
            line = line.substr(0, bang);
        std::size_t first = 0;
        while (first < line.size() && isSpace(line[first]))
            ++first;
        if (first == line.size())
            continue;
        if (m_section == Section::End)
            continue; // nothing after [End] is read
        const char lead = line[first];
        // Free text in an information block is skipped. Lines with a bracket still go to keyword,
        // which waits for the end of the block.
        if (lead != '[' && m_section == Section::Information)
            continue;
        if (lead != '[' && lead != '#') {
            m_sawContent = true;
            if (std::optional<TouchstoneError> problem = dataLine(lineNumber, line))
                return tl::unexpected(*problem);
            continue;
        }
        splitWords(line, m_words);
        const std::vector<std::string_view>& w = m_words;
        std::optional<TouchstoneError> problem;
        if (lead == '[') {
            problem = keyword(lineNumber, line.substr(first));
        } else {
            // In version 2 the option line belongs to the header. In version 1 a later one is let
            // through, and optionLine ignores it.
            if (m_version == 2 && m_section != Section::Header)
                problem = TouchstoneError{lineNumber, "the option line must come before the data"};
            else
                problem = optionLine(lineNumber, w);
            m_sawContent = true;
        }
        if (problem)
            return tl::unexpected(*problem);
    }
    // After the loop this is the number of lines read, used for a problem at the very end of the
    // file.
    return finish(lineNumber);
}

} // namespace

std::string TouchstoneError::text() const
{
    return line > 0 ? "line " + std::to_string(line) + ": " + problem : problem;
}

// Works on a copy, so the error keeps its full wording. The excerpt has to be the raw text that
// was quoted in the problem, or the quote is not found.
std::string TouchstoneError::withheldText() const
{
    TouchstoneError e = *this;
    e.problem = withoutExcerpt(problem, excerpt);
    return e.text();
}

tl::expected<FilterData, TouchstoneError> readTouchstone(std::string_view text, Unit unit)
{
    return Reader(unit).read(text);
}

} // namespace kalvo::plan
