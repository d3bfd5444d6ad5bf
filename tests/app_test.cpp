// Start-up and the asset table, on the headless stage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/Assets.h"
#include "app/Main.h"
#include "app/StartupPictures.h"
#include "app/Statics.h"
#include "framework/Error.h"
#include "framework/Lib.h"
#include "framework/Timer.h"
#include "platform/ProcessGuard.h"
#include "platform/HeadlessHost.h"
#include "platform/PngCodec.h"
#include "support/PictureFile.h"
#include "support/TestApp.h"
#include "tween/Actuate.h"
#include "ui/Game.h"
#include "utils/RandomNumber.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(StartUp, RecordsTheStageSizeOnceAndPutsTheGameOnTop) {
  TestApp app;
  ASSERT_TRUE(Main::stage);
  EXPECT_EQ(Main::stage, fw::Lib::stage());
  EXPECT_EQ(Main::stageWidth, 600);
  EXPECT_EQ(Main::stageHeight, 800);
  EXPECT_EQ(Main::stage->scaleMode(), fw::StageScaleMode::NO_SCALE);
  EXPECT_EQ(Main::stage->align(), fw::StageAlign::TOP_LEFT);
  EXPECT_EQ(fw::Lib::file(), "Meldorns");
  EXPECT_EQ(fw::Lib::version(), "1.0.0");

  // Bottom to top: the root clip, the game's layers, and last the game object itself.
  const auto& kids = Main::stage->children();
  ASSERT_GE(kids.size(), 2u);
  EXPECT_EQ(kids.front(), fw::Lib::current());
  EXPECT_NE(std::dynamic_pointer_cast<Game>(kids.back()), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Game>(kids.back())->numChildren(), 0)
      << "the game object itself holds nothing";

  // A resize changes the live stage, never the snapshot.
  app.host().resize(800, 1000);
  EXPECT_EQ(Main::stage->stageWidth(), 800);
  EXPECT_EQ(Main::stageWidth, 600);
  EXPECT_EQ(Main::stageHeight, 800);
}

// A back end that only records what start-up asks of it.
class RecordingHost : public fw::Host {
 public:
  void run(const fw::WindowSettings& s, const std::function<void()>&) override {
    settings = s;
    ++runs;
  }
  fw::WindowSettings settings;
  int runs = 0;
};

TEST(StartUp, AsksForTheGamesWindowAndHandsOverItsMetadata) {
  platform::HeadlessHost::resetFramework();
  initializeStatics();
  RecordingHost host;
  fw::Lib::setHost(&host);
  ApplicationMain::main();
  fw::Lib::setHost(nullptr);

  ASSERT_EQ(host.runs, 1);
  const fw::WindowSettings& s = host.settings;
  EXPECT_EQ(s.width, 600);  // width first: an upright window
  EXPECT_EQ(s.height, 800);
  EXPECT_EQ(s.frameRate, 60);
  EXPECT_EQ(s.color, 0xFFFFFFu);
  EXPECT_EQ(s.flags, fw::Lib::RESIZABLE | fw::Lib::HARDWARE)
      << "resizable and hardware-accelerated, and no other flag";
  EXPECT_EQ(s.title, "Mel-dorns");
  EXPECT_EQ(s.icon, nullptr) << "the game hands the window no icon";

  EXPECT_EQ(fw::Lib::file(), "Meldorns");
  EXPECT_EQ(fw::Lib::version(), "1.0.0");
  EXPECT_FALSE(fw::Lib::company().empty());
  EXPECT_EQ(fw::Lib::company().find('\n'), std::string::npos) << "a one-line credit";
  EXPECT_TRUE(std::regex_match(fw::Lib::packageName(), std::regex("[a-z]+(\\.[a-z]+){2}")))
      << fw::Lib::packageName();
  fw::Lib::reset();
}

TEST(StartUp, WindowCanBeCreatedOnlyOnce) {
  TestApp app;
  EXPECT_THROW(ApplicationMain::main(), std::exception);
}

// The pictures the platform reads ahead while the window opens are those the game builds
// its first frame from, in the order it asks for them, each a picture of the asset table.
TEST(StartUp, PicturesReadAheadAreTheFirstFramesInTheOrderAsked) {
  platform::HeadlessHost::resetFramework();
  initializeStatics();
  platform::HeadlessHost host;
  std::vector<std::string> asked;
  fw::BitmapData::setDecoder([&](const std::string& path, int& w, int& h, fw::BitmapData::Pixels& px,
                                 std::string& reason) {
    if (std::find(asked.begin(), asked.end(), path) == asked.end()) asked.push_back(path);
    return platform::decodePng(path, w, h, px, reason);
  });
  ApplicationMain::main();
  host.frame();
  platform::installImageDecoder();
  EXPECT_EQ(startupPictures(), asked);
  for (const std::string& id : startupPictures()) {
    const std::string* path = Assets::getResourceName(id);
    ASSERT_NE(path, nullptr) << id;
    EXPECT_EQ(*path, id) << "an id of the asset table is its file";
  }
  initializeStatics();
  platform::HeadlessHost::resetFramework();
}

class AssetTable : public ::testing::Test {
 protected:
  TestApp app;
};

TEST_F(AssetTable, EachPictureIsReadOnceAndShared) {
  auto a = Assets::getBitmapData("assets/cube.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 46);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png"), a);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png", std::nullopt), a);  // null flag = default
  // Without the cache a new object is loaded; the cached one stays what others get.
  auto fresh = Assets::getBitmapData("assets/cube.png", false);
  EXPECT_NE(fresh, a);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png"), a);
  // The start-up look-up hands out the very same object.
  EXPECT_EQ(std::static_pointer_cast<fw::BitmapData>(ApplicationMain::getAsset("assets/cube.png")), a);
}

// Each picture the table serves holds the pixels of the file its id names, read here by
// libpng apart from the table: a row that loads another file (the 9 for the 6, two
// pictures swapped) serves a wrong picture.
TEST_F(AssetTable, EveryPictureIsTheOneInTheFileItsIdNames) {
  const char* const kPictures[] = {
      "assets/background.png", "assets/cube.png",       "assets/foreground.png", "assets/gameOver.png",
      "assets/menu.png",       "assets/menuItem.png",   "assets/numbers/0.png",  "assets/numbers/1.png",
      "assets/numbers/2.png",  "assets/numbers/3.png",  "assets/numbers/4.png",  "assets/numbers/5.png",
      "assets/numbers/6.png",  "assets/numbers/7.png",  "assets/numbers/8.png",  "assets/numbers/9.png",
      "assets/score.png",      "assets/start.png"};
  for (const char* id : kPictures) {
    std::string why;
    const picturefile::Picture file = picturefile::read(id, &why);  // the id is the file's path
    ASSERT_FALSE(file.empty()) << why;
    const auto served = Assets::getBitmapData(id);
    ASSERT_TRUE(served) << id;
    ASSERT_EQ(served->width(), file.width) << id;
    ASSERT_EQ(served->height(), file.height) << id;
    const auto pixels = served->pixels();
    std::size_t off = 0, first = 0;
    for (std::size_t i = 0; i < file.px.size(); ++i)
      if (pixels[i] != picturefile::premultiplied(file.px[i]) && off++ == 0) first = i;
    EXPECT_EQ(off, 0u) << id << ": pixels differ from its file's, the first at ("
                       << first % static_cast<std::size_t>(file.width) << ", "
                       << first / static_cast<std::size_t>(file.width) << ")";
  }
}

TEST_F(AssetTable, MissesWriteOneExactTraceLineEveryTime) {
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the result is null
    std::string message;
  };
  const std::string bmp = "[nme.Assets] There is no BitmapData asset with an ID of ";
  std::vector<Case> cases = {
      {"unknown id", [] { return !Assets::getBitmapData("icon.png"); }, bmp + "\"icon.png\""},
      {"vector file as picture", [] { return !Assets::getBitmapData("assets/nme.svg"); },
       bmp + "\"assets/nme.svg\""},
      {"other letter case", [] { return !Assets::getBitmapData("assets/Cube.png"); },
       bmp + "\"assets/Cube.png\""},
      {"no folder", [] { return !Assets::getBitmapData("cube.png"); }, bmp + "\"cube.png\""},
      {"bytes", [] { return !Assets::getBytes("nothing"); },
       "[nme.Assets] There is no String or ByteArray asset with an ID of \"nothing\""},
      {"text goes through bytes", [] { return !Assets::getText("nothing"); },
       "[nme.Assets] There is no String or ByteArray asset with an ID of \"nothing\""},
      {"font", [] { return !Assets::getFont("assets/cube.png"); },
       "[nme.Assets] There is no Font asset with an ID of \"assets/cube.png\""},
      {"sound", [] { return !Assets::getSound("assets/cube.png"); },
       "[nme.Assets] There is no Sound asset with an ID of \"assets/cube.png\""},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {  // a miss is never remembered
      CaptureStdout();
      bool isNull = c.call();
      std::string out = GetCapturedStdout();
      EXPECT_TRUE(isNull) << c.what;
      // "Assets.cpp:LINE: message", one line.
      ASSERT_EQ(out.rfind("Assets.cpp:", 0), 0u) << c.what << ": " << out;
      auto colon = out.find(": ");
      ASSERT_NE(colon, std::string::npos) << out;
      EXPECT_GT(std::stoi(out.substr(11, colon - 11)), 0);
      EXPECT_EQ(out.substr(colon + 2), c.message + "\n") << c.what;
    }
  }
}

TEST_F(AssetTable, BytesServeEveryRowIncludingPictures) {
  auto png = Assets::getBytes("assets/cube.png");
  ASSERT_TRUE(png);
  ASSERT_GT(png->length(), 8u);
  EXPECT_EQ(png->position, 0u);
  EXPECT_EQ(png->bytes()[1], 'P');  // "\x89PNG"
  auto svg = std::static_pointer_cast<fw::ByteArray>(ApplicationMain::getAsset("assets/nme.svg"));
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->readUTFBytes(svg->length()).find("<svg"), std::string::npos);
  auto text = Assets::getText("assets/nme.svg");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("</svg>"), std::string::npos);
  EXPECT_EQ(*Assets::getResourceName("assets/start.png"), "assets/start.png");
}

TEST_F(AssetTable, StartUpLookUpIsSilentForUnknownNames) {
  for (const char* name : {"icon.png", "assets/Cube.png", "cube.png", ""}) {
    CaptureStdout();
    EXPECT_EQ(ApplicationMain::getAsset(name), nullptr) << name;
    EXPECT_EQ(GetCapturedStdout(), "") << name;
  }
  CaptureStdout();
  EXPECT_EQ(Assets::getResourceName("icon.png"), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace

namespace {

// --- the process entry -----------------------------------------------------------------

// The headless stage as the game's window: once the game stands on it, the host plays
// `script` (input, time) as the window's loop would, then closes.
class ScriptedHost : public fw::Host {
 public:
  using Script = std::function<void(platform::HeadlessHost&)>;
  explicit ScriptedHost(Script script) : script_(std::move(script)) {}
  void run(const fw::WindowSettings& settings, const std::function<void()>& onReady) override {
    headless_.run(settings, onReady);
    script_(headless_);
  }

 private:
  platform::HeadlessHost headless_;
  Script script_;
};

// A window that cannot be opened, like one without a display.
class NoWindowHost : public fw::Host {
 public:
  void run(const fw::WindowSettings&, const std::function<void()>&) override {
    throw fw::Error("Cannot open the game window: no display available");
  }
};

// The whole game inside the process entry's guard, as main() runs it; the exit code.
int runInGuard(const std::function<std::unique_ptr<fw::Host>()>& makeHost,
               std::vector<std::string>& reports) {
  platform::HeadlessHost::resetFramework();
  const int code = platform::runGame(
      makeHost, [&](const std::string& text) { reports.push_back(text); });
  initializeStatics();
  platform::HeadlessHost::resetFramework();
  return code;
}

std::function<std::unique_ptr<fw::Host>()> scripted(ScriptedHost::Script script) {
  return [script] { return std::make_unique<ScriptedHost>(script); };
}

fw::Ptr<Game> runningGame() {
  return std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
}

// An error raised at any time of the run, from wherever the framework calls back into
// code, reaches the guard: one report with its text, and exit code 1. A run that ends
// by closing the window gives 0 and reports nothing.
TEST(ProcessEntry, ErrorsFromAnyTimeOfTheRunReachTheGuard) {
  struct Case {
    const char* where;
    std::function<std::unique_ptr<fw::Host>()> makeHost;
    std::string report;  // empty: none
  };
  const Case cases[] = {
      {"the window closes", scripted([](platform::HeadlessHost& host) { host.advance(100); }), ""},
      {"before the window opens", [] { return std::make_unique<NoWindowHost>(); },
       "Cannot open the game window: no display available"},
      {"a click's listener",
       scripted([](platform::HeadlessHost& host) {
         runningGame()->foreground->getChildAt(1)->addEventListener(
             fw::MouseEvent::CLICK, [](fw::Event&) { throw std::runtime_error("click failed"); });
         host.advance(100);
         host.click(300, 395);  // the start button
       }),
       "click failed"},
      {"a timer's listener",
       scripted([](platform::HeadlessHost& host) {
         auto timer = std::make_shared<fw::Timer>(500, 1);
         timer->addEventListener(fw::TimerEvent::TIMER_COMPLETE,
                                 [](fw::Event&) { throw fw::Error("timer failed"); });
         timer->start();
         host.advance(1000);
       }),
       "timer failed"},
      {"a tween's completion",
       scripted([](platform::HeadlessHost& host) {
         tween::Actuate::tween(runningGame()->tf, 0.2, {{tween::Property::Alpha, 0.5}})
             .onComplete([] { throw std::runtime_error("tween failed"); });
         host.advance(1000);
       }),
       "tween failed"},
      {"something that is not an exception",
       scripted([](platform::HeadlessHost& host) {
         runningGame()->gameSprite->addEventListener("count_points", [](fw::Event&) { throw 42; });
         fw::Event e("count_points", true);
         host.advance(100);
         runningGame()->gameSprite->dispatchEvent(e);
       }),
       "Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<std::string> reports;
    const int code = runInGuard(c.makeHost, reports);
    EXPECT_EQ(code, c.report.empty() ? 0 : 1);
    EXPECT_EQ(reports, c.report.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.report});
  }
}

TEST(ProcessEntry, ReportIsOneLineOnStandardErrorAndTheErrorNotice) {
  std::vector<std::pair<std::string, std::string>> notices;
  testing::internal::CaptureStderr();
  platform::reportError("The delay specified is negative or not a finite number",
                        [&](const std::string& caption, const std::string& text) {
                          notices.emplace_back(caption, text);
                        });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: The delay specified is negative or not a finite number\n");
  EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::string>>{
                         {"Error", "The delay specified is negative or not a finite number"}}));
}

// A window that only notes how far the random source has come when the game asks for it.
class SeedWatchingHost : public fw::Host {
 public:
  explicit SeedWatchingHost(std::uint32_t* state) : state_(state) {}
  void run(const fw::WindowSettings&, const std::function<void()>&) override { *state_ = RandomSource::state(); }

 private:
  std::uint32_t* state_;
};

std::uint32_t clockMs() { return static_cast<std::uint32_t>(std::clock() * 1000 / CLOCKS_PER_SEC); }

// The process entry seeds the random source from this process's id and the clock, and
// throws the first value away, before anything of the game runs: the window is asked
// for with the source one step past the seed of one of the clock readings the run saw.
TEST(ProcessEntry, SeedsTheSourceFromTheProcessIdAndTheClock) {
  const auto step = [](std::uint32_t state) { return state * 214013u + 2531011u; };
  const auto pid = static_cast<std::uint32_t>(getpid());
  constexpr std::uint32_t kUnseeded = 0x5EED5EEDu;
  RandomSource::seed(kUnseeded);
  std::uint32_t state = kUnseeded;
  std::vector<std::string> reports;
  const std::uint32_t before = clockMs();
  const int code = runInGuard([&] { return std::make_unique<SeedWatchingHost>(&state); }, reports);
  const std::uint32_t after = clockMs();
  ASSERT_EQ(code, 0) << ::testing::PrintToString(reports);

  std::vector<std::uint32_t> readings;
  for (std::uint32_t ms = before; ms <= after; ++ms) {
    ASSERT_NE(step(RandomNumber::seedFor(pid, ms)), kUnseeded) << "pick another stand-in";
    if (step(RandomNumber::seedFor(pid, ms)) == state) readings.push_back(ms);
  }
  EXPECT_EQ(readings.size(), 1u) << "state " << state << " at the window, which no seed of pid " << pid
                                 << " and " << before << " to " << after << " ms gives one step on";
}

}  // namespace
