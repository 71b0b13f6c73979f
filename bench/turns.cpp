/*
 * Starts each contender as a child process and talks to it in lines over two pipes: the child says
 * it is ready, then answers each "run" with one line of figures, until "quit". RunTurns drives the
 * blocks in rotation, and Run adds to the contender's tally what the desktop's processes and the
 * screen's counters gained while the answer was awaited. Blocks run one at a time, since Ask waits
 * for the answer; otherwise one contender's cost would show up in another's figures.
 */
#include "bench/turns.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace tamblor::bench {

Contender::Contender(std::string name, std::vector<std::string> argv) : name_(std::move(name)) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) {
    // dup2 leaves close-on-exec off on the copies, so the child keeps these two ends and loses the
    // other pipe descriptors at execv.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::fprintf(stderr, "bench_window: cannot run %s\n", args[0]);
    // _exit skips the exit handlers and stdio buffers copied from the parent. The parent then
    // reads end of file instead of "ready" and throws.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held out[1] itself, a child that died would
  // never give end of file, and Line would wait for ever.
  close(in[0]);
  close(out[1]);
  to_ = fdopen(in[1], "w");
  from_ = fdopen(out[0], "r");
  ready_ = Line();
  if (ready_.rfind("ready", 0) != 0) throw std::runtime_error(name_ + " did not get ready");
}

// The wait comes last, after "quit" is sent and both pipes are closed, so that the child has been
// told to end before this blocks on it.
Contender::~Contender() {
  if (to_) {
    std::fputs("quit\n", to_);
    std::fclose(to_);
  }
  if (from_) std::fclose(from_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

std::pair<int, int> Contender::WindowSize() const {
  int width = 0, height = 0;
  if (std::sscanf(ready_.c_str(), "ready %d %d", &width, &height) != 2)
    throw std::runtime_error(name_ + " did not say its window's size");
  return {width, height};
}

// The CPU times and switches are running totals, so a block's share is the reading after it less
// the one before. A process that gives no reading at either end adds zero.
void Contender::Run(double block, const Desktop& desktop, const ScreenUpdates& screen) {
  const double server0 = ProcessCpu(desktop.server).value_or(0);
  const double compositor0 = ProcessCpu(desktop.compositor).value_or(0);
  const double wm0 = ProcessCpu(desktop.wm).value_or(0);
  const long long switches0 = VoluntarySwitches(pid_).value_or(0);
  const ScreenUpdates::Counts screen0 = screen.Now();
  const Answer answer = Ask(block);
  const ScreenUpdates::Counts screen1 = screen.Now();
  tally_.reports += static_cast<double>(screen1.reports - screen0.reports);
  tally_.updates += static_cast<double>(screen1.updates - screen0.updates);
  tally_.server += ProcessCpu(desktop.server).value_or(0) - server0;
  tally_.compositor += ProcessCpu(desktop.compositor).value_or(0) - compositor0;
  tally_.wm += ProcessCpu(desktop.wm).value_or(0) - wm0;
  tally_.switches += static_cast<double>(VoluntarySwitches(pid_).value_or(0) - switches0);
  tally_.seconds += answer.seconds;
  tally_.cpu += answer.cpu;
  tally_.events += answer.events;
  tally_.guardTicks += answer.guardTicks;
  tally_.guardHeld += answer.guardHeld;
  // Replaced, not summed as the others are: the tally keeps the pair from the latest answer that
  // had one.
  if (answer.trialsAndHits) std::tie(tally_.trials, tally_.hits) = *answer.trialsAndHits;
}

void Contender::CountCalls(double block) {
  const SystemCalls calls(pid_);
  const std::optional<long long> calls0 = calls.Count();
  const Answer answer = Ask(block);
  const std::optional<long long> calls1 = calls.Count();
  // Without both readings the tally's calls stay empty, which tells "not counted" from a count of
  // zero.
  if (!calls0 || !calls1) return;
  tally_.calls = static_cast<double>(*calls1 - *calls0);
  tally_.callEvents = answer.events;
}

Answer Contender::Ask(double block) {
  std::fprintf(to_, "run %.6f\n", block);
  // A stream on a pipe is fully buffered; unflushed, the command would stay here while Line waits
  // for its answer.
  std::fflush(to_);
  const std::string line = Line();
  Answer answer;
  long long trials = 0, hits = 0;
  const int n =
      std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lld %lld", &answer.seconds, &answer.cpu,
                  &answer.events, &answer.guardTicks, &answer.guardHeld, &trials, &hits);
  // Seconds, CPU and events are required. The guard's figures stay 0 when left out, and trials and
  // hits count only as a pair, with all seven fields read.
  if (n < 3) throw std::runtime_error(name_ + " answered \"" + line + "\"");
  if (n == 7) answer.trialsAndHits = {trials, hits};
  return answer;
}

std::string Contender::Line() {
  char buffer[512];
  if (!std::fgets(buffer, sizeof buffer, from_)) throw std::runtime_error(name_ + " ended early");
  std::string line(buffer);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<Contender*> Lineup::All() const {
  std::vector<Contender*> all{bare.get(), empty.get(), floor.get(), program.get(), unmarked.get()};
  if (other) all.push_back(other.get());
  return all;
}

std::vector<Contender*> Lineup::Programs() const {
  std::vector<Contender*> programs{program.get(), unmarked.get()};
  if (other) programs.push_back(other.get());
  return programs;
}

namespace {

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program");
  // readlink writes no terminating null, so the length it returns bounds the string.
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

Lineup StartContenders(const std::string& against) {
  const std::string self = SelfPath();
  const auto start = [&self](const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {self, "--contender"});
    return std::make_unique<Contender>(name, std::move(args));
  };
  Lineup lineup;
  // Two rows of windows, the programs' on the left, the other build's and the floor's on the
  // right.  The bare timer's, which never draws, lies under the program's with marks off, which
  // stays on top.
  lineup.program = start("marks on", {"program", "20", "40"});
  lineup.unmarked = start("marks off", {"program-marks-off", "20", "400"});
  // The program has to be started before this, as the bare timer and the floor are given its
  // window's size.
  const std::string width = std::to_string(lineup.program->WindowSize().first);
  const std::string height = std::to_string(lineup.program->WindowSize().second);
  lineup.bare = start("bare timer", {"bare", "20", "400", width, height});
  lineup.empty = start("empty TTimer", {"empty"});
  lineup.floor = start("floor", {"floor", "520", "400", width, height});
  if (!against.empty())
    lineup.other = std::make_unique<Contender>(
        "against", std::vector<std::string>{against + "/bench/bench_window", "--contender",
                                            "program", "520", "40"});
  return lineup;
}

Blocks RunTurns(const Lineup& lineup, const Desktop& desktop, const ScreenUpdates& screen,
                double total, double blockLength) {
  // Rounds to the nearest whole number of blocks, at least one, then stretches them to fill the
  // total: 10 s in blocks of 3 s gives 3 blocks of 3.33 s.
  const int count = std::max(1, static_cast<int>(total / blockLength + 0.5));
  const double block = total / count;
  const std::vector<Contender*> turns = lineup.All();
  // Between blocks a pause counted for no one: the paints that a block's end leaves behind (the
  // button's new caption, the compositor's frame after it) do not land in the next one's count.
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
  for (int round = 0; round < count; ++round)
    for (std::size_t k = 0; k < turns.size(); ++k) {
      // Each round starts one contender later: with five, round 0 runs 0 1 2 3 4 and round 1 runs
      // 1 2 3 4 0, so none keeps the same place in every round.
      turns[(k + static_cast<std::size_t>(round)) % turns.size()]->Run(block, desktop, screen);
      pause();
    }
  // Calls are counted after all the timed blocks, so that the counting cannot weigh on their
  // figures.
  for (Contender* contender : turns) {
    contender->CountCalls(block);
    pause();
  }
  return {count, block};
}

}  // namespace tamblor::bench
