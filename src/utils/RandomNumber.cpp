#include "RandomNumber.h"

#include <unistd.h>

#include <cmath>
#include <ctime>

std::uint32_t RandomSource::state_ = 1;

void RandomSource::seed(std::uint32_t seed) { state_ = seed; }

int RandomSource::next() {
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

std::uint32_t RandomSource::state() { return state_; }

double RandomNumber::getNumber(std::optional<int> min, std::optional<int> max) {
  int lo = min.value_or(0), hi = max.value_or(10);
  int r = RandomSource::next();
  // n in 32-bit arithmetic, as the callers' ranges are small; computed unsigned so that
  // a huge range wraps instead of overflowing.
  auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo) + 1u);
  // 2^-15 turns the 15-bit r into r / 32768; exact in double precision.
  return r * 0.000030517578125 * n + lo;
}

int RandomNumber::getRoundedNumber(std::optional<int> min, std::optional<int> max) {
  return static_cast<int>(std::floor(getNumber(min, max)));
}

std::uint32_t RandomNumber::seedFor(std::uint32_t processId, std::uint32_t clockMs) {
  return clockMs ^ (processId | (processId << 16));
}

void RandomNumber::seedFromProcess() {
  // Milliseconds of processor time since start, as clock() reports them.
  auto ms = static_cast<std::uint32_t>(std::clock() * 1000 / CLOCKS_PER_SEC);
  RandomSource::seed(seedFor(static_cast<std::uint32_t>(getpid()), ms));
  RandomSource::next();
}
