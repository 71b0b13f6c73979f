#include "core/readout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tamblor {
namespace {

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

struct EstimateCase {
  std::int64_t hits;
  std::int64_t trials;
  const char* scientific;
  const char* label;
};

TEST(EstimateText, GivesTheExactTexts) {
  const EstimateCase cases[] = {
      {1, 1, " 4.00000000000000E+0000", " 4.0000000"},
      {0, 1, " 0.00000000000000E+0000", " 0.0000000"},
      // The 6-byte real holds these just below their decimal values.
      {785, 1000, " 3.13999999999942E+0000", " 3.1399999"},
      {7, 10, " 2.79999999999927E+0000", " 2.7999999"},
      // Cut, not rounded.
      {2, 3, " 2.66666666666788E+0000", " 2.6666666"},
      {355, 452, " 3.14159292035401E+0000", " 3.1415929"},
      // Just above its decimal value, so it reads exactly.
      {4, 5, " 3.20000000000073E+0000", " 3.2000000"},
      // The half-up rounding at the 15th digit carries into the visible digits.
      {1571011, 2000000, " 3.14202200000000E+0000", " 3.1420220"},
      {2147483647, 2147483647, " 4.00000000000000E+0000", " 4.0000000"},
      {0, 2147483647, " 0.00000000000000E+0000", " 0.0000000"},
      // Below 1 the label keeps the value's own decimals.
      {1, 5, " 8.00000000000182E-0001", " 0.8000000"},
      {1, 7, " 5.71428571428442E-0001", " 0.5714285"},
      {3, 13, " 9.23076923077133E-0001", " 0.9230769"},
      {1, 100, " 4.00000000000205E-0002", " 0.0400000"},
      {1, 2147483647, " 1.86264515009832E-0009", " 0.0000000"},
      // 64-bit counts: 4 * hits no longer fits 64 bits.
      {kMax64, kMax64, " 4.00000000000000E+0000", " 4.0000000"},
      {int64_t{1} << 62, int64_t{1} << 62, " 4.00000000000000E+0000", " 4.0000000"},
      {1, kMax64, " 4.33680868994202E-0019", " 0.0000000"},
      // More hits than trials (the screen changed within steps): the label keeps the integer part.
      {3, 1, " 1.20000000000000E+0001", " 12.000000"},
      {250, 1, " 1.00000000000000E+0003", " 1000.0000"},
      {kMax64, 1, " 3.68934881474191E+0019", " 368934881"},
      // Negative counts only follow an overflow; the sign takes the blank's place.
      {-7, 10, "-2.79999999999927E+0000", "-2.7999999"},
      {kMin64, kMax64, "-4.00000000000000E+0000", "-4.0000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hits) + " in " + std::to_string(c.trials));
    EXPECT_EQ(ScientificText(c.hits, c.trials), c.scientific);
    EXPECT_EQ(EstimateText(c.hits, c.trials), c.label);
  }
}

// Over many quotients the label is the estimate with its decimals cut: never above it (beyond
// the 6-byte real's error) and less than one unit of the seventh decimal below it.
TEST(EstimateText, CutsTheEstimateAfterSevenDecimals) {
  for (const std::int64_t trials : {1, 2, 3, 7, 10, 163, 1000, 26569, 999983, 2147483647}) {
    const std::int64_t stride = trials / 5000 + 1;
    for (std::int64_t hits = 0; hits <= trials; hits += stride) {
      const std::string label = EstimateText(hits, trials);
      ASSERT_EQ(label.size(), 10u);
      const long double estimate = 4.0L * hits / trials;
      const long double shown = std::stold(label);
      ASSERT_GT(estimate - shown, -1e-10L) << hits << " in " << trials << ": " << label;
      ASSERT_LT(estimate - shown, 1e-7L + 1e-10L) << hits << " in " << trials << ": " << label;
    }
  }
}

TEST(IntegerText, IsPlainDecimalCutToTenCharacters) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {1, "1"},
      {785, "785"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {2147483648, "2147483648"},  // past 32 bits, still ten digits
      {12345678901, "1234567890"},
      {kMax64, "9223372036"},
      {-123456789, "-123456789"},
      {-1234567890, "-123456789"},
      {kMin64, "-922337203"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(IntegerText(value), text) << value;
}

}  // namespace
}  // namespace tamblor
