#pragma once

#include <cstdint>

namespace nerova {

// A millisecond tick counter that wraps at 2^32, and sleeping.
// Elapsed time is always `now - start` in unsigned 32-bit arithmetic.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Ticks() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The machine's monotonic clock.
class SystemClock final : public Clock {
 public:
  std::uint32_t Ticks() override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace nerova
