// The random source behind the cube colours, and the one-shot delay.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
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

// The seed of a run, from its process id and the milliseconds of processor time it has
// used when it seeds (4 to 20 ms under the sanitizers, 0 to 2 without).
TEST(RandomNumberTest, SeedIsTheClockXorTheProcessIdOnBothHalves) {
  struct Case {
    std::uint32_t pid, ms, seed;
  };
  const Case cases[] = {
      {1, 0, 0x00010001u},
      {4242, 7, 0x10921095u},          // 0x1092 on both halves, XOR 7
      {0xFFFF, 0x10000, 0xFFFEFFFFu},  // the clock reaches the high half too
      {32768, 13, 0x8000800Du},
      // Ids above 65535 (pid_max is often 4194304): the id's bits 16 and up fall on bits
      // that its low bits, shifted, already set, and what is shifted past bit 31 is lost.
      {4194303, 12, 0xFFFFFFF3u},
      {0x1F0001, 0, 0x001F0001u},
      {0x1F0000, 1, 0x001F0001u},  // so two runs can meet on one seed: the same as above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RandomNumber::seedFor(c.pid, c.ms), c.seed) << "pid " << c.pid << ", " << c.ms << " ms";
  }
}

// Runs started one after another have neighbouring process ids and clock readings: each
// id gives every clock reading a seed of its own, and each reading every id. Below 65536
// the id shows whole in the high half, so no two such runs ever share a seed.
TEST(RandomNumberTest, NearbyRunsGetSeedsOfTheirOwn) {
  constexpr std::uint32_t kIds = 64, kMs = 40;
  for (std::uint32_t first : {300u, 32740u, 65500u, 4194200u}) {
    SCOPED_TRACE("process ids from " + std::to_string(first));
    std::set<std::uint32_t> all;
    for (std::uint32_t pid = first; pid < first + kIds; ++pid) {
      std::set<std::uint32_t> ofThisId;
      for (std::uint32_t ms = 0; ms < kMs; ++ms) {
        const std::uint32_t seed = RandomNumber::seedFor(pid, ms);
        ofThisId.insert(seed);
        all.insert(seed);
      }
      ASSERT_EQ(ofThisId.size(), kMs) << "clock readings share a seed at pid " << pid;
    }
    for (std::uint32_t ms = 0; ms < kMs; ++ms) {
      std::set<std::uint32_t> atThisReading;
      for (std::uint32_t pid = first; pid < first + kIds; ++pid) atThisReading.insert(RandomNumber::seedFor(pid, ms));
      ASSERT_EQ(atThisReading.size(), kIds) << "process ids share a seed at " << ms << " ms";
    }
    if (first + kIds <= 65536) {
      EXPECT_EQ(all.size(), kIds * kMs) << "two runs share a seed";
    }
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
