#include "core/circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tamblor {
namespace {

enum class Part { Outside, Outline, Fill };

// The pixels of the window's disc, each as CircleRows classifies it.
class Disc {
 public:
  explicit Disc(int diameter) : diameter_(diameter), rows_(CircleRows(diameter)) {}

  Part At(int x, int y) const {
    if (x < 0 || y < 0 || x >= diameter_ || y >= diameter_) return Part::Outside;
    const CircleRow& row = rows_[y];
    if (x < row.first || x > row.last) return Part::Outside;
    return x >= row.fillFirst && x <= row.fillLast ? Part::Fill : Part::Outline;
  }
  bool In(int x, int y) const { return At(x, y) != Part::Outside; }
  int diameter() const { return diameter_; }

 private:
  int diameter_;
  std::vector<CircleRow> rows_;
};

// The points of the window that the guard and the sampling rely on.
TEST(Circle, TheNamedPointsOfTheWindowsDisc) {
  const Disc disc(163);
  EXPECT_EQ(disc.At(100, 100), Part::Fill);  // the guard's probe inside the disc
  EXPECT_EQ(disc.At(81, 81), Part::Fill);    // the centre
  EXPECT_EQ(disc.At(1, 1), Part::Outside);   // the guard's probe in the square's corner
  EXPECT_EQ(disc.At(0, 0), Part::Outside);
  EXPECT_EQ(disc.At(162, 162), Part::Outside);
  // The disc touches all four sides of the square at their middles, with its outline.
  for (const auto& [x, y] : {std::pair{81, 0}, {81, 162}, {0, 81}, {162, 81}})
    EXPECT_EQ(disc.At(x, y), Part::Outline) << x << ", " << y;
}

TEST(Circle, IsSymmetricAboutBothAxesAndTheDiagonal) {
  for (const int diameter : {1, 2, 5, 8, 163}) {
    SCOPED_TRACE(diameter);
    const Disc disc(diameter);
    const int last = diameter - 1;
    for (int y = 0; y < diameter; ++y)
      for (int x = 0; x < diameter; ++x) {
        ASSERT_EQ(disc.At(x, y), disc.At(last - x, y)) << x << ", " << y;
        ASSERT_EQ(disc.At(x, y), disc.At(x, last - y)) << x << ", " << y;
        ASSERT_EQ(disc.At(x, y), disc.At(y, x)) << x << ", " << y;
      }
  }
}

// Checked against the circle itself, in floating point: a pixel is in the disc when its centre
// lies within the inscribed circle, and on the outline when a four-neighbour is not.
TEST(Circle, HoldsThePixelsWhoseCentresLieInTheCircle) {
  const Disc disc(163);
  const double radius = 163 / 2.0;
  auto inCircle = [&](int x, int y) {
    const double dx = x + 0.5 - radius, dy = y + 0.5 - radius;  // exact: halves
    return dx * dx + dy * dy <= radius * radius;
  };
  for (int y = 0; y < 163; ++y)
    for (int x = 0; x < 163; ++x) {
      const bool in = inCircle(x, y);
      ASSERT_EQ(disc.In(x, y), in) << x << ", " << y;
      if (!in) continue;
      const bool edge =
          !inCircle(x - 1, y) || !inCircle(x + 1, y) || !inCircle(x, y - 1) || !inCircle(x, y + 1);
      ASSERT_EQ(disc.At(x, y), edge ? Part::Outline : Part::Fill) << x << ", " << y;
    }
}

TEST(Circle, CoversAQuarterPiOfTheSquare) {
  const Disc disc(163);
  int inside = 0;
  for (int y = 0; y < 163; ++y)
    for (int x = 0; x < 163; ++x) inside += disc.In(x, y);
  EXPECT_NEAR(inside / (163.0 * 163.0), std::numbers::pi / 4, 0.002);
}

}  // namespace
}  // namespace tamblor
