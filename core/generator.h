#pragma once

#include <chrono>
#include <cstdint>
#include <random>

namespace tamblor {

// Uniform pseudo-random integers, seeded from the clock when a run starts.
class Generator {
 public:
  explicit Generator(std::uint32_t seed = 0) : engine_(seed) {}
  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // Uniform in 0 ... n - 1, without modulo bias; n >= 1.
  int Draw(int n);

 private:
  std::mt19937 engine_;
};

// The seed of a run: UTC time of day in milliseconds, 0 ... 86 399 999.
std::uint32_t TimeOfDayMillis(std::chrono::system_clock::time_point now);
std::uint32_t ClockSeed();

}  // namespace tamblor
