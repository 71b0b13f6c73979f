#pragma once

// What the harness prints once the turns are run: the rates, each side's CPU per second and per
// 1000 samples, the screen's updates, the comparison with another build and the goals.

#include <string>

#include "bench/desktop_processes.h"
#include "bench/turns.h"

namespace tamblor::bench {

void Report(const Lineup& lineup, const Desktop& desktop, const Blocks& blocks,
            const std::string& against);

}  // namespace tamblor::bench
