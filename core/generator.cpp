#include "core/generator.h"

namespace tamblor {

int Generator::Draw(int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

std::uint32_t TimeOfDayMillis(std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  constexpr std::int64_t kDay = 86'400'000;
  // floor, so that instants before 1970 still fall into their own day
  const std::int64_t ms = std::chrono::floor<milliseconds>(now).time_since_epoch().count();
  return static_cast<std::uint32_t>((ms % kDay + kDay) % kDay);
}

std::uint32_t ClockSeed() {
  return TimeOfDayMillis(std::chrono::system_clock::now());
}

}  // namespace tamblor
