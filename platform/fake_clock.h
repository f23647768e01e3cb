#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace nerova {

// A clock that only moves when told: by Advance, by Sleep, or by a fixed step on
// every reading, so that a polling wait of any length costs no real time.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::uint32_t start = 0, std::uint32_t stepPerReading = 0)
      : now_(start), step_(stepPerReading) {}

  // Returns the current time, then moves it on by the step.
  std::uint32_t Ticks() override { return now_.fetch_add(step_.load()); }
  void Sleep(std::uint32_t milliseconds) override { Advance(milliseconds); }

  void Advance(std::uint32_t milliseconds) { now_.fetch_add(milliseconds); }
  void Set(std::uint32_t now) { now_.store(now); }
  void SetStepPerReading(std::uint32_t step) { step_.store(step); }
  // The current time, without stepping.
  std::uint32_t Now() const { return now_.load(); }

 private:
  std::atomic<std::uint32_t> now_;
  std::atomic<std::uint32_t> step_;
};

}  // namespace nerova
