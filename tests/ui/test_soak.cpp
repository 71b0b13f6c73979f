// A long run of the real main window at full speed with marks on.  TAMBLOR_SOAK_SECONDS sets
// its length (60 by default; tools/soak runs ten minutes).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/readout.h"
#include "tests/support/captured_stream.h"
#include "tests/ui/main_window_fixture.h"

using namespace tamblor;
using tamblor::testing::MainWindow;

namespace {

// Reads the resident size from the VmRSS line: substr(6) drops the label, and std::stol skips the
// blanks and stops before the unit, so "VmRSS:  20480 kB" gives 20480. Returns -1 if no such line
// is found.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int SoakSeconds() {
  const char* seconds = std::getenv("TAMBLOR_SOAK_SECONDS");
  return seconds ? std::atoi(seconds) : 60;
}

TEST_F(MainWindow, SoakKeepsMemoryFlatAndTheReadoutsConsistent) {
  using Clock = std::chrono::steady_clock;
  const auto length = std::chrono::seconds(SoakSeconds());
  // With the default 60 seconds, the baseline is taken after 10.
  const auto settled = length / 6;  // past start-up allocations: the first minute of ten
  // Holds back standard output and standard error during the run, so that anything printed can be
  // checked at the end.
  tamblor::testing::CapturedStream out(1), err(2);
  Form1->Start.Click();
  const auto start = Clock::now();
  // Negative means not yet measured; the loop fills it once.
  long baseline = -1;
  std::int64_t checks = 0;
  bool consistent = true;
  std::string fault;
  while (Clock::now() - start < length) {
    Fl::wait(0.01);
    if (baseline < 0 && Clock::now() - start >= settled) baseline = ResidentKiB();
    if (Form1->Label1.Caption().empty()) continue;
    const auto trials = std::stoll(Form1->Label1.Caption());
    const auto hits = std::stoll(Form1->Label2.Caption());
    ++checks;
    // Only the first fault is kept, and the loop runs on so that memory is still measured over the
    // full length.
    if (consistent && (hits > trials || Form1->Label3.Caption() != EstimateText(hits, trials))) {
      consistent = false;
      fault =
          Form1->Label1.Caption() + " " + Form1->Label2.Caption() + " " + Form1->Label3.Caption();
    }
  }
  const long end = ResidentKiB();
  // Both streams are released before the summary is printed; otherwise the summary would not reach
  // the real output.
  const std::string printed = out.Release() + err.Release();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("soak: %.0f s, %lld samples (%.0f/s), %lld checks, resident %ld KiB -> %ld KiB\n",
              seconds, static_cast<long long>(Zaehler.Versuche), Zaehler.Versuche / seconds,
              static_cast<long long>(checks), baseline, end);
  EXPECT_TRUE(consistent) << "inconsistent readout: " << fault;
  EXPECT_EQ(printed, "");
#ifndef __SANITIZE_ADDRESS__  // its quarantine holds freed memory: resident size says nothing
  EXPECT_LE(end - baseline, 1024) << "resident memory grew by more than 1 MiB";
#endif
  // A run of 60 seconds must take more than 6000 samples.
  EXPECT_GT(Zaehler.Versuche, 100 * seconds) << "sampling ran far below its rate";
}

}  // namespace
