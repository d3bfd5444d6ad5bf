#pragma once
// The real application, started headless from a clean slate: every class's statics at
// their program-start values, a fixed random seed, the framework without a stage. The
// stage is 600 by 800 as in the game's window; the test drives time and input.
#include <cstdint>
#include <memory>

#include "app/ApplicationMain.h"
#include "app/Statics.h"
#include "platform/HeadlessHost.h"
#include "utils/RandomNumber.h"

class TestApp {
 public:
  explicit TestApp(std::uint32_t seed = 20261216) {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    RandomSource::seed(seed);
    host_ = std::make_unique<platform::HeadlessHost>();
    ApplicationMain::main();
  }
  ~TestApp() {
    // Drop the game's objects before the framework, so nothing outlives its stage.
    initializeStatics();
    platform::HeadlessHost::resetFramework();
    host_.reset();
  }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  platform::HeadlessHost& host() { return *host_; }

 private:
  std::unique_ptr<platform::HeadlessHost> host_;
};
