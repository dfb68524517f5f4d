// A limit line that responses are held against: dBc by frequency, straight between its corners, read from
// a plain text file of "frequency limit_dbc" lines.
#pragma once

#include "plan/filter.h"
#include "plan/refusal.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo::plan {

class Mask final : public Curve {
public:
    // Frequencies not decreasing; two corners at one frequency make a step, whose stricter side holds there.
    Mask(std::vector<double> f, std::vector<double> limit);

    double at(double f) const override;
    Shape shape() const override { return Shape::Linear; }
    void breakpoints(double lo, double hi, std::vector<double>& out) const override;
    bool inside(double f) const override { return f >= m_f.front() && f <= m_f.back(); }

    const std::vector<double>& frequencies() const { return m_f; }
    const std::vector<double>& limits() const { return m_limit; }

private:
    std::vector<double> m_f;
    std::vector<double> m_limit;
};

// Lines of two numbers apart by spaces, tabs or a comma; '#' and '!' start a comment. The message names the
// line: "line 3: the frequencies go down".
tl::expected<Mask, std::string> readMask(std::string_view text);
// The file read (bounded) and parsed; the message starts with the file's name.
tl::expected<std::shared_ptr<const Mask>, Refusal> loadMask(const std::string& path,
                                                            Quoting quoting = Quoting::Contents);

// A transmitter's limit along the output frequency: dBc below the carrier or dBm, straight between its
// corners, each corner's reference bandwidth (where given) holding up to the next corner.
struct EmissionMask {
    std::shared_ptr<const Mask> limit;
    bool dbm = false;
    std::vector<double> rbw; // one per corner, or none
    // The reference bandwidth at f; on a step the wider one. None where the mask gives none.
    std::optional<double> rbwAt(double f) const;
};

// Lines "frequency limit [rbw]" as a mask reads them, every corner with a bandwidth or none, and before the
// corners perhaps a line "dBm" (or "dBc", the default) saying what the limits are.
tl::expected<EmissionMask, std::string> readEmissionMask(std::string_view text);
tl::expected<std::shared_ptr<const EmissionMask>, Refusal>
loadEmissionMask(const std::string& path, Quoting quoting = Quoting::Contents);

} // namespace kalvo::plan
