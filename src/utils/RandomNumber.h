#pragma once
// Random numbers from the process-wide 15-bit source.
#include <cstdint>
#include <optional>

// The source: a linear congruential generator of 32-bit state, returning bits 16 to 30
// of each new state (values 0 to 32767).
class RandomSource {
 public:
  static void seed(std::uint32_t seed);
  static int next();
  static std::uint32_t state();

 private:
  static std::uint32_t state_;
};

class RandomNumber {
 public:
  // A number from min up to (not including) max + 1; min 0 and max 10 when left out.
  static double getNumber(std::optional<int> min = std::nullopt,
                          std::optional<int> max = std::nullopt);
  // An integer from min to max inclusive: min + floor(r * (max - min + 1) / 32768).
  static int getRoundedNumber(std::optional<int> min = std::nullopt,
                              std::optional<int> max = std::nullopt);

  // The seed of a run: the milliseconds of processor time the process has used, XOR the
  // process id OR the process id shifted left by 16 (a large id's high bits thus fall on
  // bits its low ones already set).
  static std::uint32_t seedFor(std::uint32_t processId, std::uint32_t clockMs);
  // Seeds the source once at process start from the clock and the process id, then
  // throws one value away.
  static void seedFromProcess();
};
