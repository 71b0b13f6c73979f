#pragma once

#include <vector>

namespace tamblor {

// One row of a circle inscribed in a square of side `diameter`: the pixels first ... last
// (inclusive) lie in the disc, and those strictly between the outline's ends are its fill.
struct CircleRow {
  int first;      // leftmost disc pixel, -1 when the row misses the disc
  int last;       // rightmost disc pixel
  int fillFirst;  // leftmost fill pixel; fillFirst > fillLast when the row is all outline
  int fillLast;
};

// Pixel-exact rows of a one-pixel-outlined disc: a pixel is in the disc when its centre lies
// within the inscribed circle, and on the outline when one of its four neighbours does not.
std::vector<CircleRow> CircleRows(int diameter);

}  // namespace tamblor
