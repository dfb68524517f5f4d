#include "plan/mask.h"

#include "engine/input_parse.h"
#include "engine/message_text.h"
#include "plan/text_file.h"

#include <algorithm>
#include <cmath>

namespace kalvo::plan {

Mask::Mask(std::vector<double> f, std::vector<double> limit) : m_f(std::move(f)), m_limit(std::move(limit)) {}

double Mask::at(double f) const
{
    const auto lower = std::lower_bound(m_f.begin(), m_f.end(), f);
    const auto upper = std::upper_bound(lower, m_f.end(), f);
    const auto index = [&](auto it) { return static_cast<std::size_t>(it - m_f.begin()); };
    if (lower != upper) // on corners: the strictest of them
        return *std::max_element(m_limit.begin() + index(lower), m_limit.begin() + index(upper));
    if (upper == m_f.begin())
        return m_limit.front();
    if (upper == m_f.end())
        return m_limit.back();
    const std::size_t i = index(upper);
    const double t = (f - m_f[i - 1]) / (m_f[i] - m_f[i - 1]);
    return m_limit[i - 1] + t * (m_limit[i] - m_limit[i - 1]);
}

void Mask::breakpoints(double lo, double hi, std::vector<double>& out) const
{
    for (auto it = std::upper_bound(m_f.begin(), m_f.end(), lo); it != m_f.end() && *it < hi; ++it)
        if (out.empty() || out.back() != *it)
            out.push_back(*it);
}

tl::expected<Mask, std::string> readMask(std::string_view text)
{
    std::vector<double> f;
    std::vector<double> limit;
    std::int64_t lineNumber = 0;
    auto refuse = [&](std::string problem) {
        return tl::unexpected("line " + std::to_string(lineNumber) + ": " + std::move(problem));
    };
    while (!text.empty()) {
        std::string_view line = takeLine(text);
        ++lineNumber;
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3); // a byte-order mark, as other tools write
        if (const std::size_t c = line.find_first_of("#!"); c != std::string_view::npos)
            line = line.substr(0, c);
        std::vector<std::string_view> words;
        for (std::size_t i = 0; i < line.size();) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ','))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',')
                ++i;
            if (i > start)
                words.push_back(line.substr(start, i - start));
        }
        if (words.empty())
            continue;
        if (words.size() != 2)
            return refuse("a mask line holds a frequency and a limit in dBc, not " +
                          std::to_string(words.size()) + " values");
        const std::optional<double> fv = parseWholeNumber(words[0]);
        const std::optional<double> lv = parseWholeNumber(words[1]);
        if (!fv)
            return refuse(quotedExcerpt(words[0]) + " is not a number");
        if (!lv)
            return refuse(quotedExcerpt(words[1]) + " is not a number");
        if (!f.empty() && *fv < f.back())
            return refuse("the frequencies go down");
        f.push_back(*fv);
        limit.push_back(*lv);
    }
    if (f.empty())
        return tl::unexpected(std::string("the mask has no corner"));
    return Mask(std::move(f), std::move(limit));
}

tl::expected<std::shared_ptr<const Mask>, Refusal> loadMask(const std::string& path)
{
    auto text = readTextFile(path);
    if (!text)
        return tl::unexpected(fileRefusal(path, text.error().text()));
    auto mask = readMask(*text);
    if (!mask)
        return tl::unexpected(fileRefusal(path, visibleExcerpt(path, 200) + ": " + mask.error()));
    return std::make_shared<const Mask>(std::move(*mask));
}

} // namespace kalvo::plan
