#pragma once

// The harness's side of the contenders: it starts each as a process of its own, with its window
// in its place on the screen, and runs them in turns of equal blocks, tallying what each block
// cost the contender and the desktop's processes and how often it changed the screen.

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/desktop_processes.h"
#include "bench/screen_updates.h"

namespace tamblor::bench {

// What a contender answers for one block (see contenders.h).
struct Answer {
  double seconds = 0, cpu = 0, events = 0, guardTicks = 0, guardHeld = 0;
  std::optional<std::pair<long long, long long>> trialsAndHits;
};

// Seconds, events and CPU seconds of each side, summed over a contender's blocks.
struct Tally {
  double seconds = 0;
  double events = 0;
  double cpu = 0;
  double server = 0;
  double compositor = 0;
  double wm = 0;
  double reports = 0;
  double updates = 0;
  double switches = 0;  // the contender's voluntary context switches
  double guardTicks = 0;
  double guardHeld = 0;
  long long trials = 0, hits = 0;
  // The contender's system calls and events in a block of their own, where they were counted.
  std::optional<double> calls;
  double callEvents = 0;
};

class Contender {
 public:
  Contender(std::string name, std::vector<std::string> argv);
  ~Contender();
  Contender(const Contender&) = delete;
  Contender& operator=(const Contender&) = delete;

  const std::string& Name() const { return name_; }
  const Tally& Total() const { return tally_; }

  // The program's window size, as it said when it got ready.
  std::pair<int, int> WindowSize() const;

  void Run(double block, const Desktop& desktop, const ScreenUpdates& screen);
  // A block that counts the contender's system calls and nothing else.
  void CountCalls(double block);

 private:
  Answer Ask(double block);
  std::string Line();

  std::string name_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  std::string ready_;
  Tally tally_;
};

struct Lineup {
  std::unique_ptr<Contender> bare, empty, floor, program, unmarked, other;

  // Every contender, in the order of the first round's turns.
  std::vector<Contender*> All() const;
  // This build's program with marks on and off, and the other build's where there is one.
  std::vector<Contender*> Programs() const;
};

// This build's contenders and, unless `against` is empty, the program of that build.
Lineup StartContenders(const std::string& against);

struct Blocks {
  int count;
  double seconds;
};

// Runs each contender for about `total` seconds in blocks of about `blockLength`, and then once
// more for one block that counts its system calls.
Blocks RunTurns(const Lineup& lineup, const Desktop& desktop, const ScreenUpdates& screen,
                double total, double blockLength);

}  // namespace tamblor::bench
