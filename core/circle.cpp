#include "core/circle.h"

#include <algorithm>

namespace tamblor {
namespace {

// Half-width of the disc in row y, in whole pixels from the centre; -1 when the row misses it.
// Works in doubled coordinates so that the centre of an odd or even square is an integer.
int HalfSpan(int diameter, int y) {
  if (y < 0 || y >= diameter) return -1;
  const long long dy = 2LL * y - (diameter - 1);
  const long long r2 = 1LL * diameter * diameter;
  if (dy * dy > r2) return -1;
  int half = 0;  // largest h with (2h + parity)^2 + dy^2 <= r2
  const int parity = (diameter - 1) % 2;
  while (true) {
    const long long dx = 2LL * (half + 1) - parity;
    if (dx * dx + dy * dy > r2) break;
    ++half;
  }
  return half;
}

}  // namespace

std::vector<CircleRow> CircleRows(int diameter) {
  std::vector<CircleRow> rows(std::max(diameter, 0));
  const int parity = (diameter - 1) % 2;
  const int left = (diameter - 1) / 2;  // pixel left of (or at) the centre
  auto span = [&](int y, int& first, int& last) {
    const int half = HalfSpan(diameter, y);
    if (half < 0) {
      first = 0;
      last = -1;
      return;
    }
    first = left - half + (parity ? 1 : 0);
    last = left + half;
  };
  for (int y = 0; y < diameter; ++y) {
    int first, last, aboveFirst, aboveLast, belowFirst, belowLast;
    span(y, first, last);
    span(y - 1, aboveFirst, aboveLast);
    span(y + 1, belowFirst, belowLast);
    if (first > last) {
      rows[y] = {-1, -2, 0, -1};
      continue;
    }
    // Spans are centred alike, so a fill pixel needs its row neighbours and both adjacent rows.
    const int fillFirst = std::max({first + 1, aboveFirst, belowFirst});
    const int fillLast = std::min({last - 1, aboveLast, belowLast});
    rows[y] = {first, last, fillFirst, fillLast};
  }
  return rows;
}

}  // namespace tamblor
