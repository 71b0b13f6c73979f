#pragma once

// Owns the finish: what a pending read waits for when no read follows.  It is an
// alarm of the loop's clock, moved on at every read; while reads go on, each step settles what
// is pending itself and the alarm never runs.

#include "platform/event_loop.h"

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

  explicit FinishTimeout(Client& client)
      : client_(client), alarm_(Fire, this, Alarm::Rank::kTick, kSlack) {}

  // The client finishes within a frame from now, unless it is asked again meanwhile.
  void Later() { alarm_.Set(LoopClock::now() + kFrame - kSlack); }
  void Stop() { alarm_.Clear(); }

 private:
  static void Fire(void* timeout) {
    auto* t = static_cast<FinishTimeout*>(timeout);
    if (t->client_.HasWork()) t->client_.Finish();
  }

  // So that the mark a pending read calls for when the reads stop is decided within a frame, in the
  // turn of a tick where one comes within the slack.
  static constexpr LoopClock::duration kSlack = std::chrono::milliseconds(1);

  Client& client_;
  Alarm alarm_;
};

}  // namespace tamblor::pixels
