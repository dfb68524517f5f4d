/*
 * Converts between the planner's settings, which hold most fields as typed text, and the typed
 * parts of a design document. Going to a design, text is parsed and a part is built only when the
 * values it cannot do without are there; optional ones fall back to defaults. Going back, each
 * part present overwrites its own fields and an absent part touches nothing. Both directions must
 * agree on how a blank field, a table file and a pair of unequal orders are represented, or a
 * design would change merely by being loaded and read again.
 */
#include "ui/planner/design_mapping.h"

#include "engine/input_parse.h"
#include "plan/plan_text.h"

namespace kalvo {
namespace {

// Blank text and text that does not parse both give no value, so callers cannot tell them apart.
std::optional<double> numberOf(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return parseWholeNumber(text.trimmed().toStdString());
}

QString textOf(double v)
{
    return QString::fromStdString(plan::typedText(v));
}

// A missing value becomes blank text, which numberOf() reads back as missing.
QString textOf(const std::optional<double>& v)
{
    return v ? textOf(*v) : QString();
}

} // namespace

plan::DesignDocument designFrom(const PlannerSettings& s, const SpurInputs& in,
                                const std::optional<plan::PlanDocument>& chain, plan::Unit unit)
{
    plan::DesignDocument d;
    d.unit = unit;
    d.mixer = plan::MixerPart{in.fo,
                              in.fsmin,
                              in.fsmax,
                              static_cast<int>(in.mxdata),
                              static_cast<int>(in.nxdata),
                              in.conversion == ConversionMode::Up};
    plan::LevelsPart levels;
    // A named file wins over the rows in the grid, and with neither the table keeps its default.
    if (!s.tableFile.isEmpty())
        levels.table = s.tableFile.toStdString();
    else if (!s.table.rows.empty())
        levels.table = s.table;
    levels.drive = numberOf(s.drive);
    levels.floor = numberOf(s.floor).value_or(plan::kNegligible);
    levels.countUnknown = s.countUnknown;
    d.levels = levels;
    // The planner always holds these parts, empty or not, so that a step names the field it changed.
    d.filters = plan::FiltersPart{s.preFilter.toStdString(), s.ifFilter.toStdString()};
    plan::ResponsesPart responses;
    responses.sensitivity = numberOf(s.sensitivity);
    responses.spanMin = numberOf(s.spanMin);
    responses.spanMax = numberOf(s.spanMax);
    // The span counts only as a pair: a minimum of 100 with a blank maximum leaves both out.
    if (!responses.spanMin || !responses.spanMax)
        responses.spanMin = responses.spanMax = std::nullopt;
    responses.mask = s.responsesMask.toStdString();
    d.responses = responses;
    const auto r0 = numberOf(s.tuneFrom), r1 = numberOf(s.tuneTo), x = numberOf(s.tuneIf),
               b = numberOf(s.tuneBandwidth), k = numberOf(s.tuneOrder);
    // All five values must read and the order must lie in 0 to 9, otherwise the design gets no
    // tuning part at all. Guard and side are not required and fall back to 0 and High.
    if (r0 && r1 && x && b && k && *k >= 0 && *k <= 9) {
        // Mx and Nx stay as the design gave them while the order shown is their larger.
        const auto mx = numberOf(s.tuneMx), nx = numberOf(s.tuneNx);
        // With Mx 3 and Nx 5 stored, an order of 5 keeps 3 and 5. Once the order is edited to 4 it
        // no longer matches their larger, and both become 4.
        const bool separate = mx && nx && std::max(*mx, *nx) == *k;
        d.tuning = plan::TuningPart{*r0,
                                    *r1,
                                    *x,
                                    *b,
                                    numberOf(s.tuneGuard).value_or(0),
                                    plan::parseSide(s.tuneSide.toStdString()).value_or(plan::Side::High),
                                    static_cast<int>(separate ? *mx : *k),
                                    static_cast<int>(separate ? *nx : *k),
                                    s.tunePreselector.toStdString()};
    }
    const auto ifMin = numberOf(s.ifMin), ifMax = numberOf(s.ifMax);
    if (ifMin && ifMax && !s.ifBands.empty()) {
        plan::IfSearchPart search;
        for (const IfBandRow& row : s.ifBands)
            search.bands.push_back({row.r0, row.r1, row.channel, row.side, row.tableFile.toStdString()});
        search.ifMin = *ifMin;
        search.ifMax = *ifMax;
        const auto order = numberOf(s.ifOrder);
        // An order that is blank, unreadable or outside 0 to 9 takes the default here, whereas in
        // the tuning part it drops the whole part.
        search.order = order && *order >= 0 && *order <= 9 ? static_cast<int>(*order) : plan::kDefaultIfOrder;
        search.floor = numberOf(s.ifFloor).value_or(plan::kNegligible);
        d.ifSearch = search;
    }
    if (chain) {
        d.chain = *chain;
        // The chain takes the unit passed in, so that the document and its chain never name
        // different ones.
        d.chain->unit = unit;
    }
    return d;
}

void applyDesign(const plan::DesignDocument& d, PlannerSettings& s, const plan::LevelTable* fileTable)
{
    s.unit = QString::fromLatin1(unitName(d.unit));
    if (const auto& l = d.levels) {
        if (const auto* file = std::get_if<std::string>(&l->table)) {
            s.tableFile = QString::fromStdString(*file);
            if (fileTable) // the grid shows what the file holds, never the table that was there before
                s.table = *fileTable;
        } else if (const auto* table = std::get_if<plan::LevelTable>(&l->table)) {
            // The file name has to be cleared along with this, since designFrom() prefers a file
            // over the rows and would otherwise ignore the table just set.
            s.table = *table;
            s.tableFile.clear();
        }
        s.drive = textOf(l->drive);
        s.floor = textOf(l->floor);
        s.countUnknown = l->countUnknown;
    }
    if (const auto& f = d.filters) {
        s.preFilter = QString::fromStdString(f->preselector);
        s.ifFilter = QString::fromStdString(f->ifFilter);
    }
    if (const auto& r = d.responses) {
        s.sensitivity = textOf(r->sensitivity);
        s.spanMin = textOf(r->spanMin);
        s.spanMax = textOf(r->spanMax);
        s.responsesMask = QString::fromStdString(r->mask);
    }
    if (const auto& t = d.tuning) {
        s.tuneFrom = textOf(t->r0);
        s.tuneTo = textOf(t->r1);
        s.tuneIf = textOf(t->ifCentre);
        s.tuneBandwidth = textOf(t->bandwidth);
        s.tuneGuard = textOf(t->guard);
        // Orders 3 and 5 are stored as "5", "3" and "5"; equal orders of 4 as "4" and two blanks,
        // which also wipes separate limits left by an earlier design.
        s.tuneOrder = QString::number(std::max(t->mx, t->nx));
        s.tuneMx = t->mx != t->nx ? QString::number(t->mx) : QString();
        s.tuneNx = t->mx != t->nx ? QString::number(t->nx) : QString();
        s.tuneSide = QLatin1String(plan::sideName(t->side));
        s.tunePreselector = QString::fromStdString(t->preselector);
    }
    if (const auto& i = d.ifSearch) {
        // Emptied first, so the design's bands replace the old rows and are not added after them.
        s.ifBands.clear();
        for (const plan::IfBandPart& b : i->bands)
            s.ifBands.push_back({b.min, b.max, b.bandwidth, b.side, QString::fromStdString(b.levels)});
        s.ifMin = textOf(i->ifMin);
        s.ifMax = textOf(i->ifMax);
        s.ifOrder = QString::number(i->order);
        s.ifFloor = textOf(i->floor);
    }
}

// The reverse of the mixer part built in designFrom(). The values are given by position, so their
// order must follow the members of SpurInputs.
SpurInputs inputsOf(const plan::MixerPart& m)
{
    return {m.lo,
            m.inMin,
            m.inMax,
            static_cast<double>(m.mx),
            static_cast<double>(m.nx),
            m.up ? ConversionMode::Up : ConversionMode::Down};
}

} // namespace kalvo
