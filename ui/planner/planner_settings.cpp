#include "ui/planner/planner_settings.h"

#include "engine/input_parse.h"
#include "plan/if_search.h"
#include "plan/plan_text.h"
#include "plan/text_file.h"

#include <algorithm>
#include <iterator>
#include <variant>

namespace kalvo {
namespace {

constexpr const char* kTypicalMixer = "Pin_ref = -10\n"
                                      "99 26 35 39 50 41 53 49 51 42\n"
                                      "24 0 35 15 50 18 50 24 48 30\n"
                                      "73 73 74 70 71 64 69 64 69 62\n"
                                      "67 64 69 50 74 44 77 47 74 51\n"
                                      "86 90 86 88 90 86 90 85 90 85\n"
                                      "90 80 90 79 90 72 90 74 90 71\n"
                                      "99 99 95 99 99 99 99 99 99 99\n"
                                      "99 99 95 99 99 99 99 99 99 99\n";

// Every key with its place and its kind; a key not stored keeps the default of PlannerSettings.
struct TextKey {
    const char* key;
    QString PlannerSettings::*field;
};
struct FlagKey {
    const char* key;
    bool PlannerSettings::*field;
};
struct BytesKey {
    const char* key;
    QByteArray PlannerSettings::*field;
};
// The design's values: a document holds them now, and they are read here only from settings written before
// that (see kDesignInDocument), so a user's last untitled design is not lost on the way.
constexpr TextKey kDesignKeys[] = {
    {"Drive", &PlannerSettings::drive},         {"Floor", &PlannerSettings::floor},
    {"IfMin", &PlannerSettings::ifMin},         {"IfMax", &PlannerSettings::ifMax},
    {"IfOrder", &PlannerSettings::ifOrder},     {"IfFloor", &PlannerSettings::ifFloor},
    {"TableFile", &PlannerSettings::tableFile}, {"PreFilter", &PlannerSettings::preFilter},
    {"IfFilter", &PlannerSettings::ifFilter},   {"Sensitivity", &PlannerSettings::sensitivity},
    {"SpanMin", &PlannerSettings::spanMin},     {"SpanMax", &PlannerSettings::spanMax},
    {"TuneFrom", &PlannerSettings::tuneFrom},   {"TuneTo", &PlannerSettings::tuneTo},
    {"TuneIf", &PlannerSettings::tuneIf},       {"TuneBandwidth", &PlannerSettings::tuneBandwidth},
    {"TuneGuard", &PlannerSettings::tuneGuard}, {"TuneOrder", &PlannerSettings::tuneOrder},
    {"TuneSide", &PlannerSettings::tuneSide},   {"TunePreselector", &PlannerSettings::tunePreselector}};
// The user's own: how the plan is looked at, and where it was.
constexpr TextKey kTextKeys[] = {{"Bandwidth", &PlannerSettings::bandwidth},
                                 {"PlanFile", &PlannerSettings::planFile},
                                 {"Unit", &PlannerSettings::unit}};
constexpr FlagKey kDesignFlags[] = {{"CountUnknown", &PlannerSettings::countUnknown}};
constexpr FlagKey kFlagKeys[] = {{"Feedthrough", &PlannerSettings::feedthrough},
                                 {"HideUncounted", &PlannerSettings::hideUncounted}};
constexpr BytesKey kBytesKeys[] = {{"Geometry", &PlannerSettings::geometry},
                                   {"Splitter", &PlannerSettings::splitter}};
constexpr const char* kPanel = "Panel";
constexpr const char* kChartMode = "ChartMode";
constexpr const char* kRecentPlans = "RecentPlans"; // one path a line
constexpr const char* kTable = "Table";
constexpr const char* kIfBands = "IfBands";
constexpr const char* kDesignInDocument = "DesignInDocument"; // "1" once the design left the settings

QString key(const char* name)
{
    return QLatin1String(name);
}

// "88\t108\t0.2\thigh\tfile": a band as stored; fields that do not read keep the default.
IfBandRow readBand(const QString& line)
{
    const QStringList f = line.split(u'\t');
    IfBandRow band;
    double* numbers[] = {&band.r0, &band.r1, &band.channel};
    for (int k = 0; k < 3 && k < f.size(); ++k)
        if (const auto v = parseWholeNumber(f[k].trimmed().toStdString()))
            *numbers[k] = *v;
    if (f.size() > 3)
        band.side = plan::parseSide(f[3].trimmed().toStdString()).value_or(plan::Side::High);
    if (f.size() > 4)
        band.tableFile = f[4].trimmed();
    return band;
}

// The design as settings written before documents held it: read once, then carried by a document.
void readStoredDesign(const SettingsGroup::Values& v, PlannerSettings& s)
{
    s.storedDesign = std::any_of(std::begin(kDesignKeys), std::end(kDesignKeys),
                                 [&v](const TextKey& k) { return v.contains(key(k.key)); }) ||
                     v.contains(key(kTable)) || v.contains(key(kIfBands));
    for (const TextKey& k : kDesignKeys)
        if (v.contains(key(k.key)))
            s.*(k.field) = v.value(key(k.key)).left(4096);
    for (const FlagKey& k : kDesignFlags)
        if (v.contains(key(k.key)))
            s.*(k.field) = v.value(key(k.key)) == QStringLiteral("1");
    // Older settings hold the label's text here; only a path is taken as one.
    if (s.tableFile.startsWith(QStringLiteral("A typical mixer")))
        s.tableFile.clear();
    // A stored table that no longer reads (or that no table file could be) gives way to the typical mixer,
    // not to an empty grid.
    if (v.contains(key(kTable))) {
        const QString stored = v.value(key(kTable));
        if (static_cast<std::uint64_t>(stored.size()) <= plan::kTextFileLimit)
            if (auto read = plan::readLevelTable(stored.toStdString());
                std::holds_alternative<plan::LevelTable>(read))
                s.table = std::get<plan::LevelTable>(std::move(read));
    }
    if (v.contains(key(kIfBands))) {
        // Counted without splitting the whole text, which may be huge.
        const QString bands = v.value(key(kIfBands));
        s.ifBands.clear();
        qsizetype stored = 0, from = 0;
        while (from < bands.size()) {
            qsizetype end = bands.indexOf(u'\n', from);
            if (end < 0)
                end = bands.size();
            if (end > from) {
                ++stored;
                if (s.ifBands.size() < static_cast<std::size_t>(kMostStoredBands))
                    s.ifBands.push_back(readBand(bands.mid(from, std::min<qsizetype>(end - from, 4096))));
            }
            from = end + 1;
        }
        if (stored > kMostStoredBands)
            s.dropped =
                QObject::tr("The settings held %1 IF bands; the first %2 were restored, the rest dropped.")
                    .arg(stored)
                    .arg(kMostStoredBands);
    }
}

} // namespace

plan::LevelTable typicalMixer()
{
    return std::get<plan::LevelTable>(plan::readLevelTable(kTypicalMixer));
}

PlannerSettings readPlannerSettings(const SettingsGroup::Values& v)
{
    PlannerSettings s;
    s.ifOrder = QString::number(plan::kDefaultIfOrder);
    s.table = typicalMixer();
    const bool designStored = v.value(key(kDesignInDocument)) != QStringLiteral("1");
    for (const TextKey& k : kTextKeys)
        if (v.contains(key(k.key)))
            s.*(k.field) = v.value(key(k.key)).left(4096);
    for (const FlagKey& k : kFlagKeys)
        if (v.contains(key(k.key)))
            s.*(k.field) = v.value(key(k.key)) == QStringLiteral("1");
    for (const BytesKey& k : kBytesKeys)
        if (v.contains(key(k.key)))
            s.*(k.field) = QByteArray::fromBase64(v.value(key(k.key)).left(1 << 16).toLatin1());
    s.panel = v.value(key(kPanel), QStringLiteral("0")).toInt();
    s.chartMode = v.value(key(kChartMode), QStringLiteral("0")).toInt();
    s.recentPlans = v.value(key(kRecentPlans)).split(u'\n', Qt::SkipEmptyParts);
    if (designStored)
        readStoredDesign(v, s);
    return s;
}

SettingsGroup::Values writePlannerSettings(const PlannerSettings& s)
{
    SettingsGroup::Values v;
    for (const TextKey& k : kTextKeys)
        v[key(k.key)] = s.*(k.field);
    for (const FlagKey& k : kFlagKeys)
        v[key(k.key)] = s.*(k.field) ? QStringLiteral("1") : QStringLiteral("0");
    for (const BytesKey& k : kBytesKeys)
        v[key(k.key)] = QString::fromLatin1((s.*(k.field)).toBase64());
    v[key(kPanel)] = QString::number(s.panel);
    v[key(kChartMode)] = QString::number(s.chartMode);
    v[key(kRecentPlans)] = s.recentPlans.join(u'\n');
    v[key(kDesignInDocument)] = QStringLiteral("1");
    return v;
}

} // namespace kalvo
