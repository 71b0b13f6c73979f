#pragma once

#include <optional>

#include "core/generator.h"
#include "core/guard.h"
#include "core/sampling.h"
#include "core/surface.h"

namespace tamblor {

// One sampling step read at one moment with the guard's probes: the step's first read of its
// point goes out in one batch with a read of each probe, and every later read of the step is
// answered from that batch or from what the step painted since.  A cover that arrives between
// the guard's tick and the sample's can then not be counted as a miss.  Where a probe fails at
// that moment the step counts nothing, paints nothing and gives no readout: the sampling must
// hold, as the guard would have held it.
std::optional<Readout> GuardedStep(PixelSurface& canvas, const Probes& probes, Generator& random,
                                   bool marking, Counters& counters);

}  // namespace tamblor
