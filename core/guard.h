#pragma once

#include <array>

#include "core/colour.h"
#include "core/surface.h"

namespace tamblor {

struct Probe {
  Point at;
  TColor first;
  TColor second;
};

// Fixed pixels of the client area that must show their own colours while sampling runs.
extern const std::array<Probe, 6> kProbes;

// True when every probe shows an accepted colour: each probe is read once per accepted colour
// and the number of matches must be exactly six.
bool SamplingMayRun(PixelSurface& canvas);

}  // namespace tamblor
