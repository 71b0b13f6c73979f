#pragma once

#include <cstdint>
#include <string>

#include "core/generator.h"
#include "core/surface.h"

namespace tamblor {

// The side of the sampled square, in pixels: rows and columns 0 ... 162.
inline constexpr int Seitenlaenge = 163;

struct Counters {
  std::int64_t Versuche = 0;  // trials: samples drawn since the main window was created
  std::int64_t Treffer = 0;   // hits: those of them that fell on the disc
};

// The captions of the three value labels after a step.
struct Readout {
  std::string Versuche;  // Label1
  std::string Treffer;   // Label2
  std::string PiWert;    // Label3: the estimate 4 * Treffer / Versuche
};

// One Monte Carlo sample: draws a point of the square, classifies it by the colour the surface
// shows there, counts it and, when `marking` is on, paints it.
Readout SamplingStep(PixelSurface& canvas, Generator& random, bool marking, Counters& counters);

}  // namespace tamblor
