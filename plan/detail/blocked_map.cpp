/*
 * Sweeps the range upwards over the sorted block ends, with the covering blocks held in a set
 * ordered by margin. At each edge, starting blocks enter, the point is recorded, ending blocks
 * leave, then the stretch to the next edge is recorded. Records that match the previous one extend
 * it.
 */
#include "plan/detail/blocked_map.h"

#include <algorithm>
#include <set>

namespace kalvo::plan {

std::vector<MapPiece> blockedMap(std::vector<Block> blocks, double from, double to, double floor)
{
    // A sweep over the edges, the strongest block covering each point and each stretch between.
    std::vector<double> edges{from, to};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        Block& b = blocks[i];
        if (b.to < from || b.from > to)
            continue;
        b.from = std::max(b.from, from);
        b.to = std::min(b.to, to);
        edges.push_back(b.from);
        edges.push_back(b.to);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::size_t> byStart(blocks.size()), byEnd(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        byStart[i] = byEnd[i] = i;
    // Blocks outside the range were left unclipped above, so the same test still drops them.
    std::erase_if(byStart, [&](std::size_t i) { return blocks[i].to < from || blocks[i].from > to; });
    byEnd = byStart;
    std::sort(byStart.begin(), byStart.end(),
              [&](auto x, auto y) { return blocks[x].from < blocks[y].from; });
    std::sort(byEnd.begin(), byEnd.end(), [&](auto x, auto y) { return blocks[x].to < blocks[y].to; });
    std::multiset<std::pair<double, std::size_t>> active;
    std::vector<MapPiece> pieces;
    auto add = [&](double a, double b) {
        MapPiece p;
        p.from = a;
        p.to = b;
        p.margin = floor;
        p.clean = active.empty();
        if (!active.empty()) {
            // The first entry has the smallest margin, ties going to the lower index; a margin
            // above floor is capped, but the piece stays not clean.
            p.margin = std::min(active.begin()->first, floor);
            p.path = blocks[active.begin()->second].by;
        }
        // In 0 to 10, one block over 2 to 4 yields 0-2, 2-4 and 4-10.
        if (!pieces.empty() && pieces.back().clean == p.clean && pieces.back().margin == p.margin &&
            pieces.back().path == p.path) {
            pieces.back().to = b;
            return;
        }
        pieces.push_back(std::move(p));
    };
    std::size_t s = 0, e = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const double x = edges[i];
        for (; s < byStart.size() && blocks[byStart[s]].from <= x; ++s)
            active.insert({blocks[byStart[s]].margin, byStart[s]});
        add(x, x);
        // Erasing after the point is recorded keeps block ends closed; the index singles out this
        // block among equal margins.
        for (; e < byEnd.size() && blocks[byEnd[e]].to <= x; ++e)
            active.erase(active.find({blocks[byEnd[e]].margin, byEnd[e]}));
        if (i + 1 < edges.size())
            add(x, edges[i + 1]);
    }
    return pieces;
}

} // namespace kalvo::plan
