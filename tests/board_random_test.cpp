// The random source behind the cube colours, and the one-shot delay.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board_world.h"
#include "framework/Error.h"
#include "framework/FrameLoop.h"
#include "platform/HeadlessHost.h"
#include "support/ManualClock.h"
#include "utils/Delay.h"
#include "utils/RandomNumber.h"

namespace {

using boardtest::seedForNext;

TEST(RandomSourceTest, FollowsTheLinearCongruentialSequence) {
  struct Case {
    std::uint32_t seed;
    std::vector<int> draws;
  };
  const Case cases[] = {
      // 1 * 214013 + 2531011 = 2745024; 2745024 >> 16 = 41.
      {1u, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}},
      // 0x80000000 * 214013 keeps only bit 31; + 2531011 = 0x80269EC3, whose bits 16 to
      // 30 are 0x26: bit 31 never reaches the value.
      {0x80000000u, {38, 7719, 21238, 2437, 8855}},
  };
  for (const Case& c : cases) {
    RandomSource::seed(c.seed);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.draws.size(); ++i) got.push_back(RandomSource::next());
    EXPECT_EQ(got, c.draws) << "seed " << c.seed;
  }
}

TEST(RandomSourceTest, SeedForNextMakesTheSourceDrawThatValue) {
  for (int r : {0, 1, 41, 16384, 32767}) {
    seedForNext(r);
    EXPECT_EQ(RandomSource::next(), r);
  }
}

// Every one of the 32768 raw values, through the real getRoundedNumber and getNumber.
TEST(RandomNumberTest, EachResultTakesItsShareOfTheRawValues) {
  struct Case {
    const char* what;
    std::optional<int> min, max;
    int lowest;
    std::vector<int> shares;  // raw values giving lowest, lowest + 1, ...
    double largest;           // getNumber at r = 32767
  };
  const Case cases[] = {
      {"the colour index", 0, 4, 0, {6554, 6554, 6553, 6554, 6553}, 4.999847412109375},
      {"both left out: 0 to 10",
       std::nullopt,
       std::nullopt,
       0,
       {2979, 2979, 2979, 2979, 2979, 2979, 2979, 2979, 2979, 2979, 2978},
       10.999664306640625},
      {"min only: to 10", 7, std::nullopt, 7, {8192, 8192, 8192, 8192}, 10.999877929687500},
      {"a single value", 3, 3, 3, {32768}, 3.999969482421875},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> shares(c.shares.size(), 0);
    for (int r = 0; r < 32768; ++r) {
      seedForNext(r);
      int v = RandomNumber::getRoundedNumber(c.min, c.max);
      int k = v - c.lowest;
      ASSERT_TRUE(k >= 0 && k < static_cast<int>(shares.size())) << "r " << r << " gave " << v;
      ++shares[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(shares, c.shares);
    seedForNext(0);
    EXPECT_EQ(RandomNumber::getNumber(c.min, c.max), static_cast<double>(c.lowest));
    seedForNext(32767);
    EXPECT_EQ(RandomNumber::getNumber(c.min, c.max), c.largest);
  }
}

class DelayTest : public ::testing::Test {
 protected:
  DelayTest() {
    platform::HeadlessHost::resetFramework();
    clock.install();
  }
  ~DelayTest() override { fw::FrameLoop::reset(); }
  ManualClock clock;
};

TEST_F(DelayTest, CallsBackOnceWhenTheDelayHasPassed) {
  struct Case {
    std::optional<int> delay;
    double expectedMs;
  };
  for (const Case& c : {Case{std::nullopt, 100}, Case{250, 250}, Case{0, 0}}) {
    SCOPED_TRACE(c.expectedMs);
    std::vector<std::string> calls;
    double start = clock.now();
    auto timer = Delay::start([&](fw::Event& e) { calls.push_back(e.type); }, c.delay);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->running());
    EXPECT_EQ(timer->repeatCount(), 1);
    if (c.expectedMs > 0) {
      clock.advance(c.expectedMs - 1);
      EXPECT_TRUE(calls.empty()) << "called at " << clock.now() - start << " ms";
      clock.advance(1);
    } else {
      clock.advance(0);
    }
    EXPECT_EQ(calls, std::vector<std::string>{"timerComplete"});
    EXPECT_FALSE(timer->running());
    clock.advance(1000);
    EXPECT_EQ(calls.size(), 1u) << "a one-shot delay fires once";
    EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
  }
}

TEST_F(DelayTest, NegativeDelayIsRefusedBeforeAnythingStarts) {
  bool called = false;
  try {
    Delay::start([&](fw::Event&) { called = true; }, -1);
    FAIL() << "a negative delay was accepted";
  } catch (const fw::Error& e) {
    EXPECT_STREQ(e.what(), "The delay specified is negative or not a finite number");
  }
  EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
  clock.advance(1000);
  EXPECT_FALSE(called);
}

}  // namespace
