#include "plan/if_map.h"

#include "plan/detail/exact_sum.h"
#include "plan/plan_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// a·f_t + b·x + c <= 0, the constant carried exactly so that the vertices are rounded once.
struct Half {
    int a = 0;
    int b = 0;
    ExactSum c{};
};

ExactSum scaledBy(int k, ExactSum v)
{
    return times(k, v.hi) + times(k, v.lo);
}

// Where product p has a response at tuned f_t for IF x, as half-planes in (f_t, x): its interferer band
// reaches above 0 and meets the preselector; a tone (m = 0) lands in the channel.
std::vector<Half> conditionsOf(const TuneRequest& q, const Product& p)
{
    // Plain names, not a structured binding: the lambda below captures them, which Clang 14 refuses.
    const LoLaw law = loLaw(q.side);
    const int lambda = law.ftSlope, sigma = law.ifSign;
    const ExactSum h = exact(q.bandwidth / 2) + exact(q.guard);
    const int m = p.m, n = p.n;
    if (m == 0)
        return {{n * lambda, n * sigma - 1, -h}, {-n * lambda, 1 - n * sigma, -h}};
    // The band edge from channel edge x ± h, e = (x ± h - n·(lambda·f_t + sigma·x)) / m, against pa·f_t + p0.
    auto edge = [&](ExactSum channel, int pa, double p0, bool atMost) {
        const int s = (m > 0) == atMost ? 1 : -1;
        return Half{-s * (n * lambda + m * pa), s * (1 - n * sigma), scaledBy(s, channel - times(m, p0))};
    };
    const ExactSum lowChannel = m > 0 ? -h : h; // the band's low edge comes from this channel edge
    const ExactSum highChannel = -lowChannel;
    std::vector<Half> halves{edge(highChannel, 0, 0, false)}; // the band reaches above 0
    const Preselector& pre = q.preselector;
    if (pre.kind == Preselector::Kind::Fixed) {
        halves.push_back(edge(lowChannel, 0, pre.f2.value_or(q.r1), true));
        halves.push_back(edge(highChannel, 0, pre.f1.value_or(q.r0), false));
    } else {
        halves.push_back(edge(lowChannel, 1, pre.width / 2, true));
        halves.push_back(edge(highChannel, 1, -pre.width / 2, false));
    }
    return halves;
}

struct Span {
    double from = 0;
    double to = 0;
};

// The x of the polygon the half-planes cut from [r0, r1] x [x0, x1]: one closed interval, or none. Its
// ends are vertices, each where two edges meet.
std::optional<Span> projection(std::vector<Half> halves, double r0, double r1, double x0, double x1)
{
    halves.push_back({-1, 0, exact(r0)});
    halves.push_back({1, 0, exact(-r1)});
    halves.push_back({0, -1, exact(x0)});
    halves.push_back({0, 1, exact(-x1)});
    const double scale = std::max({std::fabs(r0), std::fabs(r1), std::fabs(x0), std::fabs(x1), 1.0});
    auto inside = [&](double ft, double x) {
        for (const Half& h : halves) {
            const double size = std::fabs(h.a * ft) + std::fabs(h.b * x) + std::fabs(h.c.value()) + scale;
            if (h.a * ft + h.b * x + h.c.value() > 1e-12 * size)
                return false;
        }
        return true;
    };
    std::optional<Span> span;
    for (std::size_t i = 0; i < halves.size(); ++i)
        for (std::size_t j = i + 1; j < halves.size(); ++j) {
            const Half& p = halves[i];
            const Half& q = halves[j];
            const int det = p.a * q.b - q.a * p.b;
            if (det == 0)
                continue;
            // Cramer's rule, each numerator summed exactly and divided once.
            const double ft = rootOf(det, scaledBy(q.b, p.c) - scaledBy(p.b, q.c));
            const double x = std::clamp(rootOf(det, scaledBy(p.a, q.c) - scaledBy(q.a, p.c)), x0, x1);
            if (!std::isfinite(ft) || !inside(std::clamp(ft, r0, r1), x))
                continue;
            span = span ? Span{std::min(span->from, x), std::max(span->to, x)} : Span{x, x};
        }
    return span;
}

// The lowest f_t in range where the half-planes hold at IF x.
double lowestTuned(const std::vector<Half>& halves, double r0, double r1, double x)
{
    double low = r0, high = r1;
    for (const Half& h : halves) {
        const double rest = h.b * x + h.c.value();
        if (h.a > 0)
            high = std::min(high, -rest / h.a);
        else if (h.a < 0)
            low = std::max(low, -rest / h.a);
    }
    return std::min(std::max(low, r0), r1);
}

struct Present {
    Product product;
    Span span;
    double margin = 0;
    std::vector<Half> halves;
};

} // namespace

// k steps of a grid given as a decimal ("0.4"): the multiple of the decimal itself, so 63 steps are 25.2 and
// not the 25.200000000000003 that 63 times the nearest double to 0.4 makes.
static double gridPoint(double k, double step)
{
    const std::string text = typedText(step);
    long double decimal = step;
    std::from_chars(text.data(), text.data() + text.size(), decimal);
    return static_cast<double>(static_cast<long double>(k) * decimal);
}

IfMapOutcome planIfSearchMap(const IfSearchInputs& search)
{
    if (search.bands.empty())
        return tl::unexpected(Refusal{Refusal::Kind::NoBand, -1, "the IF search needs a band"});
    std::vector<std::shared_ptr<const IfMap>> maps;
    for (std::size_t k = 0; k < search.bands.size(); ++k) {
        const IfBand& band = search.bands[k];
        IfMapRequest r;
        r.receiver.r0 = band.r0;
        r.receiver.r1 = band.r1;
        r.receiver.bandwidth = band.bandwidth;
        r.receiver.side = band.side;
        // As the IF search counts: a known level up to the table's highest harmonic, an unknown one up to the
        // order only. The receiver reads a square table where the unknown cells past the order are
        // negligible.
        int order = search.order;
        std::shared_ptr<const LevelTable> table = band.table;
        if (band.table) {
            for (std::size_t m = 0; m < band.table->rows.size(); ++m)
                order =
                    std::max({order, static_cast<int>(m), static_cast<int>(band.table->rows[m].size()) - 1});
            order = std::min(order, static_cast<int>(kHighestHarmonic));
            auto square = std::make_shared<LevelTable>(*band.table);
            square->rows.assign(static_cast<std::size_t>(order) + 1, {});
            for (int i = 0; i <= order; ++i)
                for (int j = 0; j <= order; ++j) {
                    const std::optional<double> cell = band.table->at(i, j);
                    const bool known = cell && !std::isnan(*cell);
                    square->rows[static_cast<std::size_t>(i)].push_back(
                        known                                    ? *cell
                        : i <= search.order && j <= search.order ? kNaN
                                                                 : kNegligible);
                }
            table = square;
        }
        r.receiver.mx = r.receiver.nx = std::min(order, static_cast<int>(kHighestHarmonic));
        r.receiver.levels = {table, search.drive, search.floor, search.countUnknown};
        r.receiver.preselector.kind = Preselector::Kind::Fixed;
        // The receiver is planned where it can be: the IF above half its channel and, on the low side, the
        // LO above 0 (the IF below the band); the IFs outside are blocked, as the IF search blocks them.
        // (At the sum the LO = IF - f stays above 0 only for IFs above the band.)
        const double lowEdge =
            band.side == Side::Sum ? std::max(band.bandwidth / 2, band.r1) : band.bandwidth / 2;
        const double lowest =
            std::max({search.ifMin, std::nextafter(band.bandwidth / 2, HUGE_VAL),
                      band.side == Side::Sum ? std::nextafter(band.r1, HUGE_VAL) : -HUGE_VAL});
        const double highest = band.side == Side::Low
                                   ? std::min(search.ifMax, std::nextafter(band.r0, -HUGE_VAL))
                                   : search.ifMax;
        auto blocked = [&](double from, double to, const char* why) {
            MapPiece piece;
            piece.from = from;
            piece.to = to;
            piece.margin = 0;
            piece.path = why;
            return piece;
        };
        auto whole = std::make_shared<IfMap>();
        if (lowest <= highest) {
            r.ifMin = lowest;
            r.ifMax = highest;
            IfMapOutcome map = planIfMap(std::move(r));
            if (!map) {
                Refusal refusal = map.error();
                refusal.band = static_cast<int>(k);
                refusal.text = "band " + std::to_string(k + 1) + ": " + refusal.text;
                return tl::unexpected(refusal);
            }
            *whole = **map;
            // The pieces meet the blocked IFs at their exact edge, as the IF search's zones do.
            if (search.ifMin < lowest) {
                auto& pieces = whole->pieces;
                while (pieces.size() > 1 && pieces.front().from == pieces.front().to)
                    pieces.erase(pieces.begin());
                pieces.front().from = lowEdge;
            }
            if (highest < search.ifMax) {
                // A touch at the last IF before the LO reaches 0 belongs to the blocked IFs.
                auto& pieces = whole->pieces;
                while (pieces.size() > 1 && pieces.back().from == pieces.back().to)
                    pieces.pop_back();
                pieces.back().to = band.r0;
            }
        } else {
            whole->request = r;
        }
        if (search.ifMin < lowest)
            whole->pieces.insert(whole->pieces.begin(),
                                 blocked(search.ifMin, std::min(lowEdge, search.ifMax),
                                         lowEdge > band.bandwidth / 2 ? "lo-at-zero" : "narrow-if"));
        if (highest < search.ifMax && lowest <= highest)
            whole->pieces.push_back(blocked(band.r0, search.ifMax, "lo-at-zero"));
        else if (highest < search.ifMax)
            whole->pieces.push_back(
                blocked(std::max(search.ifMin, std::min(lowest, search.ifMax)), search.ifMax, "lo-at-zero"));
        whole->request.ifMin = search.ifMin;
        whole->request.ifMax = search.ifMax;
        maps.push_back(whole);
    }
    if (maps.size() == 1)
        return maps.front();
    // Every band's edges; between two of them each band is one piece, and the weakest band sets the margin.
    std::vector<double> edges;
    for (const auto& map : maps)
        for (const MapPiece& p : map->pieces) {
            edges.push_back(p.from);
            edges.push_back(p.to);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto weakestAt = [&](double from, double to) {
        MapPiece out;
        out.from = from;
        out.to = to;
        out.margin = search.floor;
        out.clean = true;
        for (std::size_t k = 0; k < maps.size(); ++k)
            for (const MapPiece& p : maps[k]->pieces)
                if (p.from <= from && to <= p.to) {
                    if (!p.clean && (out.clean || p.margin < out.margin)) {
                        out = p;
                        out.from = from;
                        out.to = to;
                        out.path = "band " + std::to_string(k + 1) + ": " + limiterText(p);
                    }
                    break;
                }
        return out;
    };
    auto map = std::make_shared<IfMap>();
    map->request = maps.front()->request;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        MapPiece piece = weakestAt(edges[i], edges[i + 1]);
        if (!map->pieces.empty() && map->pieces.back().margin == piece.margin &&
            map->pieces.back().clean == piece.clean && map->pieces.back().path == piece.path)
            map->pieces.back().to = piece.to;
        else
            map->pieces.push_back(piece);
    }
    if (map->pieces.empty())
        map->pieces.push_back(weakestAt(edges.front(), edges.front()));
    return map;
}

std::string limiterText(const MapPiece& piece)
{
    if (piece.clean)
        return "clean";
    if (!piece.path.empty())
        return piece.path;
    if (piece.name != ResponseName::Spur)
        return std::string(responseNameText(piece.name));
    std::string text = "(";
    text.append(std::to_string(piece.limitedBy.m)).append(",").append(std::to_string(piece.limitedBy.n));
    return text.append(")");
}

IfMapOutcome planIfMap(IfMapRequest request)
{
    const IfMapRequest& r = request;
    if (!(r.ifMin <= r.ifMax))
        return tl::unexpected(Refusal{Refusal::Kind::InvertedIfRange, -1,
                                      "the IF range's lower end is above its upper end", FieldId::IfMin});
    if (r.receiver.preselector.kind == Preselector::Kind::Filter)
        return tl::unexpected(
            Refusal{Refusal::Kind::BadPreselector, -1, "the IF map takes a fixed or tracking preselector"});
    // The receiver must plan at both ends of the range (and so between them).
    for (const double x : {r.ifMin, r.ifMax}) {
        TuneRequest at = r.receiver;
        at.ifCentre = x;
        if (TuneOutcome end = planTune(at); !end)
            return tl::unexpected(std::move(end.error()));
    }
    const TuneRequest& q = r.receiver;
    const LevelSettings levels{q.levels.table.get(), q.levels.drive, q.levels.floor, q.levels.countUnknown};
    const Product wanted = wantedOf(q.side);
    std::vector<Present> present;
    for (int m = -q.mx; m <= q.mx; ++m)
        for (int n = -q.nx; n <= q.nx; ++n) {
            const Product p{m, n};
            if ((m == 0 && n == 0) || p == wanted)
                continue;
            const ProductLevel level = levelOf(levels.table, m, n, levels.drive);
            if (!counts(level, levels))
                continue;
            std::vector<Half> halves = conditionsOf(q, p);
            // Outside an ideal preselector with a finite rejection, a known level is weaker by it: the
            // response anywhere it reaches above 0, at that level (the preselector's band keeps its own).
            if (m != 0 && q.preselector.rejection && level.kind == LevelKind::Known) {
                ProductLevel outside = level;
                outside.suppression += *q.preselector.rejection;
                std::vector<Half> reaching{halves.front()};
                if (counts(outside, levels))
                    if (const std::optional<Span> span = projection(reaching, q.r0, q.r1, r.ifMin, r.ifMax))
                        present.push_back({p, *span, outside.suppression, std::move(reaching)});
            }
            if (const std::optional<Span> span = projection(halves, q.r0, q.r1, r.ifMin, r.ifMax))
                // An unknown level may be as strong as the wanted.
                present.push_back(
                    {p, *span, level.kind == LevelKind::Known ? level.suppression : 0, std::move(halves)});
        }
    // The map between and at every edge: each piece the weakest response covering it.
    std::vector<double> edges{r.ifMin, r.ifMax};
    for (const Present& p : present) {
        edges.push_back(p.span.from);
        edges.push_back(p.span.to);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    auto pieceAt = [&](double from, double to) {
        const double x = from + (to - from) / 2;
        MapPiece piece{from, to, q.levels.floor, true, {}, ResponseName::Spur, 0};
        for (const Present& p : present)
            if (p.span.from <= x && x <= p.span.to && (piece.clean || p.margin < piece.margin)) {
                piece.margin = p.margin;
                piece.clean = false;
                piece.limitedBy = p.product;
                piece.name = responseName(p.product, wanted);
                piece.worstFt = lowestTuned(p.halves, q.r0, q.r1, x);
            }
        return piece;
    };
    auto map = std::make_shared<IfMap>();
    map->request = std::move(request);
    auto add = [&](MapPiece piece) {
        std::vector<MapPiece>& pieces = map->pieces;
        if (!pieces.empty() && pieces.back().clean == piece.clean && pieces.back().margin == piece.margin &&
            pieces.back().limitedBy == piece.limitedBy) {
            pieces.back().to = piece.to;
            return;
        }
        pieces.push_back(piece);
    };
    for (std::size_t k = 0; k < edges.size(); ++k) {
        add(pieceAt(edges[k], edges[k]));
        if (k + 1 < edges.size())
            add(pieceAt(edges[k], edges[k + 1]));
    }
    // A merged piece names the tuned frequency at its own middle.
    for (MapPiece& piece : map->pieces)
        piece.worstFt = pieceAt(piece.from, piece.to).worstFt;
    return std::shared_ptr<const IfMap>(std::move(map));
}

std::string ifMapJson(const IfMap& map)
{
    nlohmann::ordered_json root;
    root["if_min"] = map.request.ifMin;
    root["if_max"] = map.request.ifMax;
    root["floor_db"] = map.request.receiver.levels.floor;
    nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
    for (const MapPiece& p : map.pieces)
        pieces.push_back(
            {{"if_min", p.from},
             {"if_max", p.to},
             {"margin_db", p.margin},
             {"worst_ft", p.clean ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.worstFt)},
             {"limited_by", limiterText(p)}});
    root["pieces"] = pieces;
    return root.dump(2) + '\n';
}

std::string ifMapCsv(const IfMap& map)
{
    std::string out = "if_min,if_max,margin_db,worst_ft,limited_by\n";
    for (const MapPiece& p : map.pieces)
        out += fullPrecision(p.from) + ',' + fullPrecision(p.to) + ',' + fullPrecision(p.margin) + ',' +
               (p.clean ? std::string() : fullPrecision(p.worstFt)) + ',' + csvField(limiterText(p)) + '\n';
    return out;
}

std::vector<Candidate> rankedCandidates(std::span<const MapPiece> pieces, const Ranking& ranking)
{
    std::vector<Candidate> out;
    for (const MapPiece& p : pieces) {
        if (ranking.minMargin && p.margin < *ranking.minMargin)
            continue;
        double pick = p.from + (p.to - p.from) / 2;
        if (ranking.step) {
            // The grid point nearest the centre, or the one inside the piece next to it.
            const double s = *ranking.step;
            double k = std::round(pick / s);
            if (k * s < p.from)
                k = std::ceil(p.from / s);
            if (k * s > p.to)
                k = std::floor(p.to / s);
            if (k * s < p.from || k * s > p.to)
                continue;
            pick = gridPoint(k, s);
        }
        out.push_back({&p, pick});
    }
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        if (a.piece->margin != b.piece->margin)
            return a.piece->margin > b.piece->margin;
        return a.piece->to - a.piece->from > b.piece->to - b.piece->from;
    });
    if (out.size() > ranking.top)
        out.resize(ranking.top);
    return out;
}

std::string ifMapRankedCsv(const IfMap& map, const Ranking& ranking)
{
    std::string out = "rank,if_min,if_max,margin_db,limited_by,if_pick\n";
    std::size_t rank = 0;
    for (const Candidate& c : rankedCandidates(map.pieces, ranking)) {
        const MapPiece& p = *c.piece;
        out += std::to_string(++rank) + ',' + fullPrecision(p.from) + ',' + fullPrecision(p.to) + ',' +
               fullPrecision(p.margin) + ',' + csvField(limiterText(p)) + ',' + fullPrecision(c.pick) + '\n';
    }
    return out;
}

} // namespace kalvo::plan
