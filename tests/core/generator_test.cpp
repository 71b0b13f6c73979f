/*
 * Checks the conversion of a time point to milliseconds since midnight UTC, and that Draw spreads
 * its results evenly over 163 values.
 */
#include "core/generator.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>

namespace tamblor {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(TimeOfDayMillis, IsTheUtcTimeOfDay) {
  // 13:45:12.345 is 49,512,345 ms. Microseconds are cut, not rounded, or the third case would
  // reach the next day; the last case lies before the epoch and must still count up from its own
  // midnight.
  const std::pair<system_clock::time_point, std::uint32_t> cases[] = {
      {sys_days{1970y / 1 / 1}, 0},
      {sys_days{2024y / 3 / 5} + 13h + 45min + 12s + 345ms,
       ((13 * 60 + 45) * 60 + 12) * 1000 + 345},
      {sys_days{2024y / 3 / 5} + 23h + 59min + 59s + 999ms + 999us, 86'399'999},
      {sys_days{2024y / 3 / 6}, 0},
      {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 999ms, 86'399'999},
  };
  for (const auto& [when, millis] : cases) EXPECT_EQ(TimeOfDayMillis(when), millis) << millis;
}

// Pearson's chi-square over 162 degrees of freedom exceeds 270 with probability 2e-7.
double ChiSquare(const std::array<int, 163>& counts, int draws) {
  const double expected = static_cast<double>(draws) / counts.size();
  double sum = 0;
  for (const int count : counts) sum += (count - expected) * (count - expected) / expected;
  return sum;
}

TEST(Generator, RowsAndColumnsAreUniform) {
  constexpr int kDraws = 1'000'000;
  // A fixed seed makes every run draw the same numbers, so the result cannot vary by chance.
  Generator random(20240611);
  std::array<int, 163> rows{};
  std::array<int, 163> columns{};
  for (int i = 0; i < kDraws; ++i) {
    const int y = random.Draw(163);
    const int x = random.Draw(163);
    // Must stop the test before the counting, as a value out of range would index outside the
    // arrays.
    ASSERT_TRUE(y >= 0 && y < 163 && x >= 0 && x < 163) << x << "," << y;
    ++rows[y];
    ++columns[x];
  }
  EXPECT_LT(ChiSquare(rows, kDraws), 270);
  EXPECT_LT(ChiSquare(columns, kDraws), 270);
}

}  // namespace
}  // namespace tamblor
