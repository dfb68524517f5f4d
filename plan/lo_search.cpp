#include "plan/lo_search.h"

#include "plan/plan_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::plan {
namespace {

// A value straight in the input f and the varied LO x: a·f + b·x + c.
struct Line {
    double a = 0;
    double b = 0;
    double c = 0;
    double at(double f, double x) const { return a * f + b * x + c; }
};

struct Point {
    double f;
    double x;
};

// The convex polygon `poly` cut to where `l` >= 0 (Sutherland-Hodgman against one half-plane).
std::vector<Point> clip(const std::vector<Point>& poly, const Line& l)
{
    std::vector<Point> out;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = poly[i];
        const Point q = poly[(i + 1) % n];
        const double vp = l.at(p.f, p.x);
        const double vq = l.at(q.f, q.x);
        if (vp >= 0)
            out.push_back(p);
        if ((vp > 0 && vq < 0) || (vp < 0 && vq > 0)) {
            const double t = vp / (vp - vq);
            out.push_back({p.f + t * (q.f - p.f), p.x + t * (q.x - p.x)});
        }
    }
    return out;
}

Refusal refusal(Refusal::Kind kind, std::string text)
{
    return Refusal{kind, -1, std::move(text)};
}

// The chain at one LO of the varied stage, listing the wanted path and the weakest that counts.
ChainOutcome chainAt(const LoMap& map, double lo)
{
    ChainRequest q = map.request.chain;
    const std::array<double, kMaxStages> los = map.losAt(lo);
    for (std::size_t k = 0; k < q.stages.size(); ++k)
        q.stages[k].lo = los[k];
    q.outMin = map.outMin;
    q.outMax = map.outMax;
    q.limit = 2;
    return planChain(std::move(q));
}

// The margin at one LO: the weakest listed path other than the wanted one; an unknown level counted may be
// as strong as the wanted.
tl::expected<MapPiece, Refusal> marginAt(const LoMap& map, double lo)
{
    const ChainOutcome plan = chainAt(map, lo);
    if (!plan)
        return tl::unexpected(plan.error());
    MapPiece piece;
    piece.from = piece.to = lo;
    piece.margin = map.request.chain.floor;
    piece.clean = true;
    auto consider = [&](const ChainPath& path) {
        const double margin = path.level.kind == LevelKind::Known ? path.level.suppression : 0;
        if (!piece.clean && !(margin < piece.margin))
            return;
        piece.clean = false;
        piece.margin = margin;
        piece.path = pathText(path);
        piece.worstFt = path.worstFin.value_or(path.finMin);
    };
    for (const ChainPath& path : (*plan)->paths)
        if (!path.wanted) {
            consider(path);
            break;
        }
    // Every counted path takes part: one of unknown level left out behind a known one is as strong as the
    // wanted.
    if ((*plan)->unknownLeftOut)
        consider(*(*plan)->unknownLeftOut);
    return piece;
}

bool sameLimit(const MapPiece& a, const MapPiece& b)
{
    return a.margin == b.margin && a.clean == b.clean && a.path == b.path;
}

// Every stage's products the chain would walk, as the chain decides it: the limits, the wanted product
// always, and no product whose level drops every path through it.
std::vector<Product> productsOf(const ChainRequest& q, std::size_t k)
{
    const ChainStage& s = q.stages[k];
    std::vector<Product> out;
    const int mLimit = std::max(s.mx, 1);
    const int nLimit = std::max(s.nx, 1);
    for (int m = -mLimit; m <= mLimit; ++m)
        for (int n = -nLimit; n <= nLimit; ++n) {
            if ((m == 0 && n == 0) ||
                ((std::abs(m) > s.mx || std::abs(n) > s.nx) && Product{m, n} != s.wanted))
                continue;
            const int i = std::abs(m), j = std::abs(n);
            if (i != 1 || j != 1) {
                const std::optional<double> t = s.levels ? s.levels->at(i, j) : std::nullopt;
                const bool unknown = !t || std::isnan(*t);
                if ((!unknown && *t >= kNegligible) || (unknown && !q.countUnknown))
                    continue;
            }
            out.push_back({m, n});
        }
    return out;
}

} // namespace

std::array<double, kMaxStages> LoMap::losAt(double lo) const
{
    std::array<double, kMaxStages> los{};
    const auto& stages = request.chain.stages;
    for (std::size_t k = 0; k < stages.size(); ++k)
        los[k] = stages[k].lo;
    const std::size_t s = request.stage;
    // The wanted output moves by C_s·dLO_s + C_{s+1}·dLO_{s+1}, C_k = N_k·(M of every later stage): held at
    // 0.
    auto weight = [&](std::size_t k) {
        int c = stages[k].wanted.n;
        for (std::size_t j = k + 1; j < stages.size(); ++j)
            c *= stages[j].wanted.m;
        return c;
    };
    los[s] = lo;
    los[s + 1] = stages[s + 1].lo - double(weight(s) * weight(s + 1)) * (lo - stages[s].lo);
    return los;
}

LoMapOutcome planLoSearch(LoSearchRequest request)
{
    const ChainRequest& q = request.chain;
    if (!(request.loMin <= request.loMax) || !std::isfinite(request.loMin) || !std::isfinite(request.loMax))
        return tl::unexpected(refusal(Refusal::Kind::InvertedIfRange,
                                      "the LO range's lower end is above its upper end, or not a number"));
    if (request.stage + 1 >= q.stages.size())
        return tl::unexpected(
            refusal(Refusal::Kind::BadChain,
                    "stage " + std::to_string(request.stage + 1) +
                        " has no later stage whose LO could follow it: search an earlier one"));
    for (std::size_t k = 0; k < q.stages.size(); ++k)
        if (q.stages[k].kind != StageKind::Mixer || q.stages[k].source.kind != LoSource::Kind::Tone)
            return tl::unexpected(
                refusal(Refusal::Kind::BadChain, "stage " + std::to_string(k + 1) +
                                                     " is a converter: the LO search takes a chain of mixers "
                                                     "(search a converter's fs alone)"));
    auto map = std::make_shared<LoMap>();
    map->request = std::move(request);
    const LoSearchRequest& r = map->request;
    // Counted first: a search it would refuse is refused before the chain is planned at all (three plans of
    // a chain too large took 22 s only to be refused).
    const std::size_t stages = r.chain.stages.size();
    std::array<std::vector<Product>, kMaxStages> products;
    double paths = 1;
    for (std::size_t k = 0; k < stages; ++k) {
        products[k] = productsOf(r.chain, k);
        paths *= static_cast<double>(products[k].size());
    }
    if (paths > kMostSearchedPaths)
        return tl::unexpected(refusal(
            Refusal::Kind::BadChain,
            "the search would look at " + typedText(paths) + " paths through the stages, more than " +
                typedText(kMostSearchedPaths) + ": lower the stages' orders (Mx, Nx) or give their tables"));
    // The wanted band as planned, held by the followers; the chain must plan at both ends of the range.
    {
        ChainRequest start = r.chain;
        start.limit = 1;
        const ChainOutcome planned = planChain(std::move(start));
        if (!planned)
            return tl::unexpected(planned.error());
        map->outMin = (*planned)->outMin;
        map->outMax = (*planned)->outMax;
    }
    for (const double lo : {r.loMin, r.loMax})
        if (const ChainOutcome end = chainAt(*map, lo); !end)
            return tl::unexpected(end.error());

    // Each path's stage outputs, straight in (f, x): g_k = m_k·g_{k-1} + n_k·LO_k(x).
    std::array<Line, kMaxStages + 1> lo{};
    {
        const auto at0 = map->losAt(0);
        const auto at1 = map->losAt(1);
        for (std::size_t k = 0; k < stages; ++k)
            lo[k] = {0, at1[k] - at0[k], at0[k]};
    }
    // Without filters a path's level is the same at every LO: each path is kept with it, and the pieces'
    // margins come from them; with filters each piece is planned at its middle.
    bool filtered = r.chain.preselector != nullptr;
    for (const ChainStage& s : r.chain.stages)
        filtered = filtered || s.filter != nullptr;
    struct Blocked {
        double from;
        double to;
        ProductLevel level;
        std::array<Product, kMaxStages> products;
    };
    std::vector<Blocked> blocked;
    std::vector<double> edges{r.loMin, r.loMax};
    const std::vector<Point> box{{r.chain.inMin, r.loMin},
                                 {r.chain.inMax, r.loMin},
                                 {r.chain.inMax, r.loMax},
                                 {r.chain.inMin, r.loMax}};
    std::array<std::size_t, kMaxStages> pick{};
    std::size_t visited = 0;
    for (;;) {
        if ((++visited & 4095) == 0 && r.chain.cancel && r.chain.cancel->load(std::memory_order_relaxed))
            return tl::unexpected(Refusal{Refusal::Kind::Cancelled, -1, "the search was cancelled"});
        Line g{1, 0, 0};
        std::vector<Point> poly = box;
        bool wanted = true;
        for (std::size_t k = 0; k < stages && poly.size() > 0; ++k) {
            const Product p = products[k][pick[k]];
            wanted = wanted && p == r.chain.stages[k].wanted;
            g = {p.m * g.a + p.n * lo[k].a, p.m * g.b + p.n * lo[k].b, p.m * g.c + p.n * lo[k].c};
            poly = clip(poly, g); // every stage's output above 0
        }
        if (!poly.empty())
            poly = clip(poly, {g.a, g.b, g.c - map->outMin});
        if (!poly.empty())
            poly = clip(poly, {-g.a, -g.b, map->outMax - g.c});
        if (!poly.empty() && !wanted) {
            const auto [low, high] = std::minmax_element(
                poly.begin(), poly.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
            Blocked b{low->x, high->x, {}, {}};
            for (std::size_t k = 0; k < stages; ++k)
                b.products[k] = products[k][pick[k]];
            const std::optional<ProductLevel> level =
                filtered ? std::optional<ProductLevel>(ProductLevel{})
                         : unfilteredPathLevel(r.chain, std::span(b.products.data(), stages));
            if (level) {
                b.level = *level;
                edges.push_back(b.from);
                edges.push_back(b.to);
                if (!filtered)
                    blocked.push_back(b);
            }
        }
        std::size_t k = 0;
        while (k < stages && ++pick[k] == products[k].size())
            pick[k++] = 0;
        if (k == stages)
            break;
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    edges.erase(
        std::remove_if(edges.begin(), edges.end(), [&r](double x) { return x < r.loMin || x > r.loMax; }),
        edges.end());

    // Between two edges the same paths are there: the margin at the middle is the piece's. An edge where a
    // path only touches is a piece of its own where it is worse than both sides.
    std::vector<MapPiece> open(edges.size() > 0 ? edges.size() - 1 : 0);
    std::vector<MapPiece> points(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        points[i].from = points[i].to = edges[i];
        if (i + 1 < edges.size()) {
            open[i].from = edges[i];
            open[i].to = edges[i + 1];
        }
    }
    if (filtered) {
        for (MapPiece& piece : open) {
            auto at = marginAt(*map, piece.from + (piece.to - piece.from) / 2);
            if (!at)
                return tl::unexpected(at.error());
            piece = MapPiece{piece.from, piece.to, at->margin, at->clean, {}, {}, at->worstFt, at->path};
        }
        for (MapPiece& point : points) {
            auto at = marginAt(*map, point.from);
            if (!at)
                return tl::unexpected(at.error());
            point = *at;
        }
    } else {
        for (MapPiece& piece : open)
            piece.margin = r.chain.floor, piece.clean = true;
        for (MapPiece& point : points)
            point.margin = r.chain.floor, point.clean = true;
        auto take = [&](MapPiece& piece, const Blocked& b) {
            // An unknown level counted may be as strong as the wanted.
            const double margin = b.level.kind == LevelKind::Known ? b.level.suppression : 0;
            if (!piece.clean && !(margin < piece.margin))
                return;
            piece.clean = false;
            piece.margin = margin;
            ChainPath path;
            path.stageCount = static_cast<int>(stages);
            for (std::size_t k = 0; k < stages; ++k)
                path.stages[k].product = b.products[k];
            piece.path = pathText(path);
        };
        for (const Blocked& b : blocked) {
            const auto first = static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), b.from) -
                                                        edges.begin());
            const auto last =
                static_cast<std::size_t>(std::lower_bound(edges.begin(), edges.end(), b.to) - edges.begin());
            for (std::size_t i = first; i <= last && i < points.size(); ++i) {
                take(points[i], b);
                if (i < last)
                    take(open[i], b);
            }
        }
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const MapPiece& point = points[i];
        const bool worseLeft = i == 0 || point.margin < open[i - 1].margin;
        const bool worseRight = i >= open.size() || point.margin < open[i].margin;
        if ((worseLeft && worseRight) || open.empty())
            map->pieces.push_back(point);
        if (i < open.size())
            map->pieces.push_back(open[i]);
    }
    // Neighbours with the same margin and limiter are one piece.
    std::vector<MapPiece> merged;
    for (const MapPiece& p : map->pieces) {
        if (!merged.empty() && sameLimit(merged.back(), p) && merged.back().to >= p.from) {
            merged.back().to = std::max(merged.back().to, p.to);
            continue;
        }
        merged.push_back(p);
    }
    map->pieces = std::move(merged);
    return map;
}

namespace {

std::string losText(const LoMap& map, double lo)
{
    std::string out;
    const auto los = map.losAt(lo);
    for (std::size_t k = 0; k < map.request.chain.stages.size(); ++k)
        out += ',' + fullPrecision(los[k]);
    return out;
}

std::string loHeads(const LoMap& map)
{
    std::string out;
    for (std::size_t k = 0; k < map.request.chain.stages.size(); ++k)
        out += ",lo" + std::to_string(k + 1);
    return out;
}

} // namespace

std::string loMapCsv(const LoMap& map)
{
    std::string out = "lo_min,lo_max,margin_db,limited_by" + loHeads(map) + '\n';
    for (const MapPiece& p : map.pieces)
        out += fullPrecision(p.from) + ',' + fullPrecision(p.to) + ',' + fullPrecision(p.margin) + ',' +
               csvField(limiterText(p)) + losText(map, p.from + (p.to - p.from) / 2) + '\n';
    return out;
}

std::string loMapRankedCsv(const LoMap& map, const Ranking& ranking)
{
    std::string out = "rank,lo_min,lo_max,margin_db,limited_by,lo_pick" + loHeads(map) + '\n';
    std::size_t rank = 0;
    for (const Candidate& c : rankedCandidates(map.pieces, ranking)) {
        const MapPiece& p = *c.piece;
        out += std::to_string(++rank) + ',' + fullPrecision(p.from) + ',' + fullPrecision(p.to) + ',' +
               fullPrecision(p.margin) + ',' + csvField(limiterText(p)) + ',' + fullPrecision(c.pick) +
               losText(map, c.pick) + '\n';
    }
    return out;
}

std::string loMapJson(const LoMap& map)
{
    std::string out = "{\"stage\": " + std::to_string(map.request.stage + 1) + ", \"lo_range\": [" +
                      fullPrecision(map.request.loMin) + ", " + fullPrecision(map.request.loMax) +
                      "], \"output\": [" + fullPrecision(map.outMin) + ", " + fullPrecision(map.outMax) +
                      "], \"floor_db\": " + fullPrecision(map.request.chain.floor) + ", \"pieces\": [";
    for (std::size_t i = 0; i < map.pieces.size(); ++i) {
        const MapPiece& p = map.pieces[i];
        out += std::string(i ? ", " : "") + "{\"lo_min\": " + fullPrecision(p.from) +
               ", \"lo_max\": " + fullPrecision(p.to) + ", \"margin_db\": " + fullPrecision(p.margin) +
               ", \"limited_by\": \"" + limiterText(p) + "\"}";
    }
    return out + "]}\n";
}

} // namespace kalvo::plan
