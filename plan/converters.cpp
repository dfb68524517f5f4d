/*
 * Works out where a sample clock folds bands, harmonics and DAC images, and writes the results as
 * CSV or JSON. The calculating functions check their input first and return a Refusal for bad
 * values; the folding helpers rely on this, as they divide by the sample rate and cast alias
 * numbers to int. planAdc folds the wanted band, then solves for the inputs whose harmonics land
 * on that fold. sampleRateMap turns the question round and collects the sample rates each alias
 * blocks; chainSampleRateMap prepares a request for it from a chain.
 */
#include "plan/converters.h"

#include "plan/detail/blocked_map.h"
#include "plan/detail/exact_sum.h"
#include "plan/detail/linear_span.h"
#include "plan/plan_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace kalvo::plan {
namespace {

tl::unexpected<Refusal> refuse(Refusal::Kind kind, std::string text)
{
    return tl::unexpected(Refusal{kind, -1, std::move(text)});
}

// The most aliases of one band looked at: past it the sample clock is far below the band.
constexpr double kMostAliases = 1e7;

// |v - n·fs| for the n nearest v / fs, summed exactly.
double foldOf(const ExactSum& v, double fs)
{
    // The rounded quotient just picks n; the distance comes from the exact sum. The cast relies on
    // bandRefusal: with b / fs at most 1e7 and harmonics up to 9, n stays near 9e7 at most.
    const double n = std::nearbyint(v.value() / fs);
    return std::fabs((v - times(static_cast<int>(n), fs)).value());
}

// Whether [lo, hi] holds n·step for some whole n (the ends exact).
bool holdsMultiple(const ExactSum& lo, const ExactSum& hi, double step)
{
    // The quotient is rounded, so ceil can land one off; the neighbours are tried too and the
    // exact signs decide. With lo = 90, hi = 110 and step = 100, n is 1, and 100 - 90 and 110 -
    // 100 are both at least 0.
    const double n = std::ceil(lo.value() / step);
    for (const double k : {n - 1, n, n + 1})
        if ((times(static_cast<int>(k), step) - lo).sign() >= 0 &&
            (hi - times(static_cast<int>(k), step)).sign() >= 0)
            return true;
    return false;
}

// The fold is straight between multiples of fs/2, so its extremes lie at the band's ends or at a
// turning point inside. For [40, 70] with fs = 100 the ends fold to 40 and 30; no multiple of 100
// lies between, but 50 does, giving [30, 50].
Folded foldExact(const ExactSum& a, const ExactSum& b, double fs)
{
    const double fa = foldOf(a, fs), fb = foldOf(b, fs);
    Folded f{std::min(fa, fb), std::max(fa, fb)};
    if (holdsMultiple(a, b, fs))
        f.low = 0;
    // An odd multiple of fs/2 is a multiple of fs after fs/2 is taken off both ends.
    if (holdsMultiple(a - exact(fs / 2), b - exact(fs / 2), fs))
        f.high = fs / 2;
    return f;
}

// The order matters: the last check divides by fs, which must be known to lie above 0 by then. Its
// limit on b / fs also keeps alias numbers within int for foldOf and holdsMultiple.
std::optional<Refusal> bandRefusal(double a, double b, double fs)
{
    if (!calculable(a) || !calculable(b) || !calculable(fs))
        return Refusal{Refusal::Kind::NonFinite, -1, "a frequency is too large to calculate with"};
    if (!(fs > 0))
        return Refusal{Refusal::Kind::BadValue, -1, "the sample rate must lie above 0, not " + typedText(fs)};
    if (!(a >= 0) || a > b)
        return Refusal{Refusal::Kind::InvertedBand, -1,
                       "the band must lie at or above 0 with its start at most its end"};
    if (b / fs > kMostAliases)
        return Refusal{Refusal::Kind::BadValue, -1, "the sample rate is too far below the band to fold it"};
    return std::nullopt;
}

} // namespace

tl::expected<Folded, Refusal> foldBand(double a, double b, double fs)
{
    if (std::optional<Refusal> bad = bandRefusal(a, b, fs))
        return tl::unexpected(std::move(*bad));
    return foldExact(exact(a), exact(b), fs);
}

ProductLevel ConverterHarmonics::levelOf(int k) const
{
    // HD2 is entry 0. For k below 2 the unsigned index wraps, so k itself is tested before the
    // index is used.
    const std::size_t i = static_cast<std::size_t>(k - 2);
    if (k < 2 || i >= dbc.size())
        return {LevelKind::Negligible, kNegligible};
    if (!dbc[i])
        return {};
    // Compared before the drive is applied, so an entry listed as negligible stays so at any
    // drive.
    if (*dbc[i] >= kNegligible)
        return {LevelKind::Negligible, *dbc[i]};
    // Suppression falls by k - 1 dB for each dB of drive above the reference: HD3 listed at 70,
    // driven 5 dB above pinRef, gives 70 - 2·5 = 60.
    double s = *dbc[i];
    if (drive && pinRef)
        s -= (k - 1) * (*drive - *pinRef);
    return {LevelKind::Known, s};
}

tl::expected<std::shared_ptr<const AdcPlan>, Refusal> planAdc(AdcRequest request)
{
    const AdcRequest& q = request;
    if (std::optional<Refusal> bad = bandRefusal(q.a, q.b, q.fs))
        return tl::unexpected(std::move(*bad));
    if (q.harmonics < 1 || q.harmonics > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::BadOrder, "the harmonics looked at must be a whole number from 1 to 9");
    if (q.levels.dbc.size() > 8)
        return refuse(Refusal::Kind::BadValue, "an ADC's harmonics are HD2 to HD9, at most 8 levels");
    // levelOf skips the scaling when the reference is missing, so without this refusal the drive
    // would silently change nothing.
    if (q.levels.drive && !q.levels.pinRef)
        return refuse(Refusal::Kind::DriveWithoutReference, "a drive needs the harmonics' reference level");
    auto plan = std::make_shared<AdcPlan>();
    // From here on q refers to a moved-from request; the rest reads r, which refers to the plan's
    // own.
    plan->request = std::move(request);
    const AdcRequest& r = plan->request;
    plan->wanted = foldExact(exact(r.a), exact(r.b), r.fs);
    const Folded& w = plan->wanted;
    for (int k = 2; k <= r.harmonics; ++k) {
        HarmonicFold h;
        h.k = k;
        h.level = r.levels.levelOf(k);
        h.folded = foldExact(times(k, r.a), times(k, r.b), r.fs);
        // k·f - n·fs = ±g with g on the wanted fold: each alias n a straight line in f.
        const double nFrom = std::floor((k * r.a - w.high) / r.fs) - 1;
        // An alias matters where n·fs lies within w.high of some k·f; one more at each end covers
        // rounding. The loop drops negative n, which cannot reach the fold from inputs at or above
        // 0.
        const double nTo = std::ceil((k * r.b + w.high) / r.fs) + 1;
        for (double n = std::max(nFrom, 0.0); n <= nTo; ++n)
            for (const int sign : {1, -1}) {
                // Both signs become one equation, sign·k·f + c within the wanted fold. For a band
                // of 10..20, fs = 100, k = 9 and n = 1, sign +1 asks for 9f - 100 within 10..20,
                // so f runs from about 12.2 to 13.3.
                const ExactSum c = times(-sign * static_cast<int>(n), r.fs);
                const std::optional<LinearSpan> s = solveSpan(sign * k, c, w.low, w.high, false, r.a, r.b);
                if (!s)
                    continue;
                h.inputs.emplace_back(s->x0, s->x1);
            }
        // Rising, and those that meet or overlap as one.
        std::sort(h.inputs.begin(), h.inputs.end());
        // After the sort, comparing with the last merged interval is enough; max keeps the longer
        // end where one lies inside another.
        std::vector<std::pair<double, double>> merged;
        for (const auto& span : h.inputs) {
            if (!merged.empty() && span.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        h.inputs = std::move(merged);
        plan->folds.push_back(h);
    }
    return std::shared_ptr<const AdcPlan>(std::move(plan));
}

tl::expected<std::vector<DacImage>, Refusal> dacImages(double f, double fs, int images, Hold hold)
{
    if (!calculable(f) || !calculable(fs) || !(fs > 0))
        return refuse(Refusal::Kind::BadValue, "the sample rate must lie above 0");
    // sincDb needs f above 0 as well: at x = 0 its sin(u) / u would be 0 / 0.
    if (!(f > 0) || f > fs / 2)
        return refuse(Refusal::Kind::BadValue,
                      "the DAC's output must lie above 0 and at most fs/2, " + typedText(fs / 2));
    if (images < 1 || images > 1000)
        return refuse(Refusal::Kind::BadOrder, "the images listed must be a whole number from 1 to 1000");
    const double width = hold == Hold::Nrz ? fs : 2 * fs;
    auto sincDb = [&](double x) {
        const double u = std::numbers::pi * x / width;
        return 20 * std::log10(std::fabs(std::sin(u) / u));
    };
    // Images are weighed against this level. With NRZ, fs = 100 and f = 25, the image at 75 comes
    // out 20·log10(3), about 9.5 dB, weaker.
    const double wanted = sincDb(f);
    std::vector<DacImage> out;
    // As f is at most fs/2, taking -1 before +1 lists the images in rising frequency.
    for (int j = 1; j <= images; ++j)
        for (const int sign : {-1, 1}) {
            const double x = (times(j, fs) + exact(sign * f)).value();
            out.push_back({j, sign, x, wanted - sincDb(x)});
        }
    return out;
}

// Each way a sample rate can spoil the band becomes a Block over fs, and blockedMap makes the
// pieces from them. Aliases are totalled first, so that too wide a range is refused before any
// block is built.
tl::expected<std::vector<MapPiece>, Refusal> sampleRateMap(const SampleRateRequest& q)
{
    for (const double v : {q.a, q.b, q.fsMin, q.fsMax, q.guard})
        if (!calculable(v))
            return refuse(Refusal::Kind::NonFinite, typedText(v) + " is too large to calculate with");
    if (!(q.fsMin > 0) || q.fsMin > q.fsMax)
        return refuse(Refusal::Kind::InvertedIfRange,
                      "the sample rates must lie above 0 with the lowest at most the highest");
    if (!(q.a >= 0) || q.a > q.b || q.guard < 0)
        return refuse(Refusal::Kind::InvertedBand,
                      "the band must lie at or above 0 with its start at most its end, "
                      "and the guard 0 or more");
    if (q.harmonics < 1 || q.harmonics > kHighestUsedHarmonic)
        return refuse(Refusal::Kind::BadOrder, "the harmonics looked at must be a whole number from 1 to 9");
    std::vector<Block> blocks;
    double count = 0;
    // A zone edge j·fs/2 within the band (widened by the guard): the wanted image would fold onto itself.
    const double lastEdge = std::ceil(2 * (q.b + q.guard) / q.fsMin);
    count += lastEdge;
    // Shared by both loops, so the harmonics totalled are the same ones that get blocks.
    const LevelSettings settings{nullptr, std::nullopt, q.floor, q.countUnknown};
    for (int k = 2; k <= q.harmonics; ++k) {
        const ProductLevel level = q.levels.levelOf(k);
        if (counts(level, settings))
            count += std::floor((k * q.b + q.b) / q.fsMin) + 1;
    }
    if (count > static_cast<double>(kMostSampleRateBlocks))
        return refuse(Refusal::Kind::BadValue,
                      "the range reaches " + typedText(count) +
                          " aliases: raise the lowest sample rate or narrow the band");
    // Solves j·fs/2 within the widened band for fs. A band of 70..90 with guard 5 blocks 130..190
    // for j = 1 and 65..95 for j = 2.
    for (double j = 1; j <= lastEdge; ++j)
        blocks.push_back(
            {2 * (q.a - q.guard) / j, 2 * (q.b + q.guard) / j, 0, "zone edge " + typedText(j) + "fs/2"});
    for (int k = 2; k <= q.harmonics; ++k) {
        const ProductLevel level = q.levels.levelOf(k);
        if (!counts(level, settings))
            continue;
        // A harmonic that counts without a known level gets margin 0, like a zone edge.
        const double margin = level.kind == LevelKind::Known ? level.suppression : 0;
        const std::string hd = "HD" + std::to_string(k);
        // M = 0: the harmonic lands in the band itself whatever the clock.
        if (k * q.a <= q.b)
            blocks.push_back({q.fsMin, q.fsMax, margin, hd + " in band"});
        // M·fs reaches at most k·b + b, and the lowest clock allows the most aliases. For 70..90,
        // k = 2 and fsMin = 100, M runs to floor(270 / 100) = 2; M = 2 blocks 25..55 (differences)
        // and 105..135 (sums).
        const double lastAlias = std::floor((k * q.b + q.b) / q.fsMin);
        for (double m = 1; m <= lastAlias; ++m) {
            const std::string by = hd + " by " + typedText(m) + "fs";
            blocks.push_back({(k * q.a - q.b) / m, (k * q.b - q.a) / m, margin, by});
            blocks.push_back({(k * q.a + q.a) / m, (k * q.b + q.b) / m, margin, by});
        }
    }
    return blockedMap(std::move(blocks), q.fsMin, q.fsMax, q.floor);
}

tl::expected<std::vector<MapPiece>, Refusal> chainSampleRateMap(const ChainSampleRateRequest& request)
{
    const ChainRequest& chain = request.chain;
    if (request.stage >= chain.stages.size() || chain.stages[request.stage].kind != StageKind::Adc)
        return refuse(Refusal::Kind::BadChain, "stage " + std::to_string(request.stage + 1) +
                                                   " is no ADC: a sample rate is searched at an ADC");
    const ChainStage& adc = chain.stages[request.stage];
    // The wanted band reaching the ADC: the chain's input, or the wanted output of the stages before.
    const auto bands = wantedBands(chain, request.stage);
    if (!bands)
        return tl::unexpected(bands.error());
    const auto [a, b] = bands->back();
    std::optional<double> drive = chain.drive;
    // Sums the gains in dB of the stages before the ADC, not its own. Without a chain drive it
    // stays unset and the listed levels stand.
    for (std::size_t k = 0; k < request.stage && drive; ++k)
        *drive += chain.stages[k].gainDb;
    SampleRateRequest q;
    q.a = a;
    q.b = b;
    q.fsMin = request.fsMin;
    q.fsMax = request.fsMax;
    q.guard = request.guard;
    // Entry 0 is HD2, so n entries reach HD(n + 1). An empty list gives 1, and then zone edges
    // alone block sample rates.
    q.harmonics = 1 + static_cast<int>(adc.sampling.harmonics.size());
    q.levels = {adc.sampling.harmonics, adc.sampling.pinRef, adc.sampling.pinRef ? drive : std::nullopt};
    q.floor = chain.floor;
    q.countUnknown = chain.countUnknown;
    return sampleRateMap(q);
}

std::string adcCsv(const AdcPlan& plan)
{
    auto optional = [](const std::optional<double>& v) { return v ? fullPrecision(*v) : std::string(); };
    std::string out = "k,fold_min,fold_max,fin_min,fin_max,level_db\n";
    out += "1," + fullPrecision(plan.wanted.low) + ',' + fullPrecision(plan.wanted.high) + ',' +
           fullPrecision(plan.request.a) + ',' + fullPrecision(plan.request.b) + ",0\n";
    // A row for each interval of the inputs a harmonic lands from; one with them empty where there are none.
    for (const HarmonicFold& h : plan.folds) {
        // Optionals let a harmonic without intervals still get its one row, with both input
        // columns empty. An unknown level is left empty too, since 0 would read as equal to the
        // wanted.
        std::vector<std::optional<std::pair<double, double>>> spans(h.inputs.begin(), h.inputs.end());
        if (spans.empty())
            spans.emplace_back();
        for (const auto& span : spans)
            out += std::to_string(h.k) + ',' + fullPrecision(h.folded.low) + ',' +
                   fullPrecision(h.folded.high) + ',' +
                   optional(span ? std::optional(span->first) : std::nullopt) + ',' +
                   optional(span ? std::optional(span->second) : std::nullopt) + ',' +
                   (h.level.kind == LevelKind::Unknown ? std::string() : fullPrecision(h.level.suppression)) +
                   '\n';
    }
    return out;
}

std::string dacImagesCsv(const std::vector<DacImage>& images)
{
    std::string out = "j,sign,f,db\n";
    for (const DacImage& i : images)
        out += std::to_string(i.j) + ',' + (i.sign > 0 ? '+' : '-') + ',' + fullPrecision(i.f) + ',' +
               fullPrecision(i.db) + '\n';
    return out;
}

std::string pieceMapCsv(const std::vector<MapPiece>& pieces, std::string_view name)
{
    const std::string n(name);
    std::string out = n + "_min," + n + "_max,margin_db,limited_by\n";
    for (const MapPiece& p : pieces)
        out += fullPrecision(p.from) + ',' + fullPrecision(p.to) + ',' + fullPrecision(p.margin) + ',' +
               csvField(limiterText(p)) + '\n';
    return out;
}

std::string pieceRankedCsv(const std::vector<MapPiece>& pieces, const Ranking& ranking, std::string_view name)
{
    const std::string n(name);
    std::string out = "rank," + n + "_min," + n + "_max,margin_db,limited_by," + n + "_pick\n";
    // Ranks count from 1 in the order rankedCandidates returns; nothing is sorted here.
    int rank = 0;
    for (const Candidate& c : rankedCandidates(pieces, ranking))
        out += std::to_string(++rank) + ',' + fullPrecision(c.piece->from) + ',' +
               fullPrecision(c.piece->to) + ',' + fullPrecision(c.piece->margin) + ',' +
               csvField(limiterText(*c.piece)) + ',' + fullPrecision(c.pick) + '\n';
    return out;
}

std::string pieceMapJson(const std::vector<MapPiece>& pieces, std::string_view name)
{
    const std::string n(name);
    // The ordered type keeps the keys in the order given here; a margin that is not finite is
    // written as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const MapPiece& p : pieces)
        list.push_back({{n + "_min", p.from},
                        {n + "_max", p.to},
                        {"margin_db", p.margin},
                        {"limited_by", limiterText(p)}});
    return nlohmann::ordered_json{{"pieces", list}}.dump(2) + '\n';
}

std::string sampleRateMapCsv(const std::vector<MapPiece>& pieces)
{
    return pieceMapCsv(pieces, "fs");
}

std::string sampleRateRankedCsv(const std::vector<MapPiece>& pieces, const Ranking& ranking)
{
    return pieceRankedCsv(pieces, ranking, "fs");
}

std::string sampleRateMapJson(const std::vector<MapPiece>& pieces)
{
    return pieceMapJson(pieces, "fs");
}

} // namespace kalvo::plan
