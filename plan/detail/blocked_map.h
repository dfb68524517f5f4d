// A margin map made of closed intervals that each block with a margin: every piece of a range takes the
// strongest block covering it, so the map's edges are the blocks' own ends, never a grid.
#pragma once

#include "plan/if_map.h"

#include <string>
#include <vector>

namespace kalvo::plan {

struct Block {
    double from = 0;
    double to = 0;
    double margin = 0; // dB below the wanted of what blocks there
    std::string by;    // what it is, as a map names it
};

// [from, to] split at every block's ends, each piece with its strongest block (clean at `floor` where none),
// neighbours alike merged; a point where blocks touch is a piece of its own.
std::vector<MapPiece> blockedMap(std::vector<Block> blocks, double from, double to, double floor);

} // namespace kalvo::plan
