#pragma once

// Owns the finish timeout: what a pending read or a due paint waits for when no read follows.
// It stays armed while reads keep coming and is moved on when it fires early, rather than made
// and removed at every tick.

#include <chrono>

namespace tamblor::pixels {

class FinishTimeout {
 public:
  class Client {
   public:
    virtual bool HasWork() const = 0;
    virtual void Finish() = 0;

   protected:
    ~Client() = default;
  };

  explicit FinishTimeout(Client& client) : client_(client) {}
  ~FinishTimeout() { Stop(); }
  FinishTimeout(const FinishTimeout&) = delete;
  FinishTimeout& operator=(const FinishTimeout&) = delete;

  // The client finishes a whole timeout after now, unless it is asked again meanwhile.
  void Later();
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  void Arm(Clock::duration after);
  static void Fire(void* timeout);

  // Within a frame of a 60 Hz display, so that a mark due when the reads stop shows within one,
  // as captions do.  While reads go on, each step takes these itself; the timeout fires seldom,
  // and as a whole number of 1 ms ticks after a read it comes due inside a tick's turn of the
  // loop rather than waking it between ticks.
  static constexpr Clock::duration kAfter = std::chrono::milliseconds(16);

  Client& client_;
  Clock::time_point by_{};
  Clock::time_point armedFor_{};  // when the armed timeout is due
  bool armed_ = false;
};

}  // namespace tamblor::pixels
