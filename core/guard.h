#pragma once

#include <array>
#include <span>

#include "core/colour.h"
#include "core/surface.h"

namespace tamblor {

struct Probe {
  Point at;
  TColor first;
  TColor second;
};

// Six fixed pixels of the client area that must show their own colours while sampling runs;
// the window that is guarded names them, since only its layout tells where no text is drawn.
using Probes = std::array<Probe, 6>;

// True when every probe shows an accepted colour: each probe is read once per accepted colour
// and the number of matches must be exactly six.
bool SamplingMayRun(PixelSurface& canvas, const Probes& probes);

// Whether probes read once each at one moment, in table order, all show an accepted colour:
// with nothing changing between a probe's two reads, that is what a score of six means.
bool ProbesPass(const Probes& probes, std::span<const TColor, Probes().size()> seen);

}  // namespace tamblor
