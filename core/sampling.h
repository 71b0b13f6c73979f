#pragma once

#include <cstdint>
#include <string>

#include "core/generator.h"
#include "core/surface.h"

namespace tamblor {

inline constexpr int Seitenlaenge = 163;

struct Counters {
  std::int64_t Versuche = 0;
  std::int64_t Treffer = 0;
};

// The captions of the three value labels after a step.
struct Readout {
  std::string trials;    // Label1
  std::string hits;      // Label2
  std::string estimate;  // Label3
};

// One Monte Carlo sample: draws a point of the square, classifies it by the colour the surface
// shows there, counts it and, when `marking` is on, paints it.
Readout SamplingStep(PixelSurface& canvas, Generator& random, bool marking, Counters& counters);

}  // namespace tamblor
