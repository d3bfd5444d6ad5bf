// The SDL2 + cairo + pixman back end, through the headless host every game test stands on:
// what a drawing looks like on screen, how pictures load, when frames are drawn, and
// that time and input reach the framework the way the game window delivers them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "framework/BitmapData.h"
#include "framework/DisplayObject.h"
#include "framework/Event.h"
#include "framework/Stage.h"
#include "framework/Timer.h"
#include "platform/HeadlessHost.h"
#include "platform/Memory.h"
#include "platform/PngCodec.h"
#include "platform/ReadAhead.h"
#include "platform/StandardStreams.h"
#include "platform/Compositor.h"
#include "tween/Actuate.h"

namespace {

namespace fs = std::filesystem;
using platform::HeadlessHost;

int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
int blue(std::uint32_t p) { return p & 0xFF; }

::testing::AssertionResult nearRgb(std::uint32_t p, int r, int g, int b, int tolerance) {
  if (std::abs(red(p) - r) <= tolerance && std::abs(green(p) - g) <= tolerance &&
      std::abs(blue(p) - b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << red(p) << ", " << green(p) << ", " << blue(p) << ") is not within "
         << tolerance << " of (" << r << ", " << g << ", " << b << ")";
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessHost::resetFramework();
    host_ = std::make_unique<HeadlessHost>();
  }
  void TearDown() override {
    host_.reset();
    HeadlessHost::resetFramework();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void start(int width = 120, int height = 100, std::uint32_t color = 0xFFFFFF) {
    host_->run(fw::WindowSettings{width, height, 60, color, 0, "test", nullptr}, [] {});
  }

  fw::Ptr<fw::Sprite> addBox(double x, double y, std::uint32_t color, double fillAlpha, double w,
                             double h, double ellipse = 0) {
    auto s = std::make_shared<fw::Sprite>();
    s->graphics().beginFill(color, fillAlpha);
    if (ellipse > 0)
      s->graphics().drawRoundRect(0, 0, w, h, ellipse, ellipse);
    else
      s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    s->setX(x);
    s->setY(y);
    host_->stage()->addChild(s);
    return s;
  }

  std::string tempPath(const std::string& name) {
    if (dir_.empty()) {
      std::string pattern = (fs::temp_directory_path() / "platform_test_XXXXXX").string();
      if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary directory";
      dir_ = pattern;
    }
    return (fs::path(dir_) / name).string();
  }

  std::unique_ptr<HeadlessHost> host_;
  std::string dir_;
};

// --- vector drawings ---------------------------------------------------------------------

struct FillCase {
  const char* what;
  std::uint32_t color;
  double alpha;
  int r, g, b;
};

class FillOverWhite : public PlatformTest, public ::testing::WithParamInterface<FillCase> {};

// A rounded fill's colour at its alpha over the white stage.
TEST_P(FillOverWhite, BlendsLikeStraightAlpha) {
  const FillCase& c = GetParam();
  start();
  addBox(10, 10, c.color, c.alpha, 46, 46, 8);
  EXPECT_TRUE(nearRgb(host_->pixel(33, 33), c.r, c.g, c.b, 2)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Fills, FillOverWhite,
    ::testing::Values(FillCase{"red at 0.9", 0xFF0000, 0.9, 255, 25, 25},
                      FillCase{"white at 0.7", 0xFFFFFF, 0.7, 255, 255, 255},
                      FillCase{"blue at 0.5", 0x0000FF, 0.5, 128, 128, 255},
                      FillCase{"opaque black", 0x000000, 1.0, 0, 0, 0}));

TEST_F(PlatformTest, RoundRectSitsAtItsPositionWithAntialiasedCorners) {
  start();
  addBox(10, 10, 0xFF0000, 0.9, 46, 46, 8);
  // Straight edges cover whole pixels from x = 10 to 55.
  EXPECT_TRUE(nearRgb(host_->pixel(10, 33), 255, 25, 25, 2));
  EXPECT_TRUE(nearRgb(host_->pixel(55, 33), 255, 25, 25, 2));
  EXPECT_TRUE(nearRgb(host_->pixel(9, 33), 255, 255, 255, 0));
  EXPECT_TRUE(nearRgb(host_->pixel(56, 33), 255, 255, 255, 0));
  // The corner is cut by an arc of radius 4: the corner pixel is far from the full fill,
  // and the arc passes through partly covered pixels.
  EXPECT_GT(green(host_->pixel(10, 10)), 25 + 100);
  bool partial = false;
  for (int y = 10; y < 14; ++y)
    for (int x = 10; x < 14; ++x) partial |= green(host_->pixel(x, y)) > 25 + 20 &&
                                             green(host_->pixel(x, y)) < 255 - 20;
  EXPECT_TRUE(partial);
}

TEST_F(PlatformTest, NestedOpacityMultiplies) {
  start();
  auto parent = std::make_shared<fw::Sprite>();
  parent->setAlpha(0.5);
  host_->stage()->addChild(parent);
  auto child = std::make_shared<fw::Sprite>();
  child->setAlpha(0.5);
  child->graphics().beginFill(0x000000, 1.0);
  child->graphics().drawRect(20, 20, 30, 30);
  parent->addChild(child);
  EXPECT_TRUE(nearRgb(host_->pixel(35, 35), 191, 191, 191, 3));
}

struct SubpixelCase {
  double x, scale;
  int halfColumn;  // the column the drawing's right edge cuts in half
};

class SubpixelEdges : public PlatformTest, public ::testing::WithParamInterface<SubpixelCase> {};

// Drawings are rasterized where and how large they are shown, not stretched afterwards.
TEST_P(SubpixelEdges, EdgeCoverageFollowsPositionAndScale) {
  const SubpixelCase& c = GetParam();
  start();
  auto box = addBox(c.x, 10, 0x000000, 1.0, 20, 20);
  box->setScaleX(c.scale);
  box->setScaleY(c.scale);
  EXPECT_TRUE(nearRgb(host_->pixel(c.halfColumn - 1, 15), 0, 0, 0, 2));
  EXPECT_TRUE(nearRgb(host_->pixel(c.halfColumn, 15), 128, 128, 128, 3));
  EXPECT_TRUE(nearRgb(host_->pixel(c.halfColumn + 1, 15), 255, 255, 255, 0));
}

INSTANTIATE_TEST_SUITE_P(Edges, SubpixelEdges,
                         ::testing::Values(SubpixelCase{10.5, 1.0, 30},
                                           SubpixelCase{10, 1.025, 30},
                                           SubpixelCase{4, 2.525, 54}));

TEST_F(PlatformTest, DrawingsRasterizeOnceUntilTheirShapesOrScaleChange) {
  start();
  std::vector<fw::Ptr<fw::Sprite>> cubes;
  for (int i = 0; i < 6; ++i) cubes.push_back(addBox(i * 15, 0, 0x00FF00, 1.0, 10, 10, 4));
  host_->frame();
  auto& renderer = host_->renderer();
  const auto shared = renderer.rasterizations();

  // Moving by whole pixels reuses the raster at the new place.
  cubes[0]->setX(100);
  EXPECT_TRUE(nearRgb(host_->pixel(100, 5), 0, 255, 0, 0));
  EXPECT_TRUE(nearRgb(host_->pixel(5, 5), 255, 255, 255, 0));
  EXPECT_EQ(renderer.rasterizations(), shared);

  cubes[1]->setScaleX(2);
  host_->frame();
  EXPECT_EQ(renderer.rasterizations(), shared + 1);

  cubes[2]->graphics().beginFill(0xFF0000);
  cubes[2]->graphics().drawRect(0, 0, 10, 10);
  EXPECT_TRUE(nearRgb(host_->pixel(35, 5), 255, 0, 0, 0));
  EXPECT_EQ(renderer.rasterizations(), shared + 2);
}

TEST_F(PlatformTest, IdenticalDrawingsShareOneRaster) {
  start();
  for (int i = 0; i < 6; ++i) addBox(i * 15, 0, 0x00FF00, 1.0, 10, 10, 4);
  host_->frame();
  EXPECT_EQ(host_->renderer().rasterizations(), 1u);
}

// --- memory ------------------------------------------------------------------------------

// How much of a fresh buffer is mapped in ahead of its first write: nothing of a small one,
// which comes from memory the process holds; a large one up to its first 4 MB.
TEST(Memory, FreshBuffersAreMappedInAheadUpToTheirFirstFourMegabytes) {
  constexpr std::size_t kB = 1024, MB = 1024 * 1024;
  const struct {
    std::size_t bytes, ahead;
  } cases[] = {{0, 0},           {4 * kB, 0},       {256 * kB - 1, 0},  {256 * kB, 256 * kB},
               {600 * 800 * 4, 600 * 800 * 4},       {4 * MB, 4 * MB},   {4 * MB + 1, 4 * MB},
               {1920 * 1080 * 4, 4 * MB},            {64 * MB, 4 * MB}};
  for (const auto& c : cases) EXPECT_EQ(platform::prefaultBytes(c.bytes), c.ahead) << c.bytes << " bytes";

  // And the kernel maps exactly those in: the first 4 MB of a fresh 16 MB mapping, none
  // of its last 8 MB.
  const std::size_t size = 16 * MB, page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  madvise(map, size, MADV_NOHUGEPAGE);  // pages one by one, not 2 MB at a time
#if defined(MADV_POPULATE_WRITE)
  const bool kernelMaps = madvise(map, page, MADV_POPULATE_WRITE) == 0;
#else
  const bool kernelMaps = false;
#endif
  platform::prefaultFresh(map, size);
  std::vector<unsigned char> resident(size / page);
  ASSERT_EQ(mincore(map, size, resident.data()), 0);
  munmap(map, size);
  if (!kernelMaps) GTEST_SKIP() << "this kernel does not map pages in ahead";
  std::size_t ahead = 0, beyond = 0;
  for (std::size_t i = 0; i < resident.size(); ++i) (i * page < 4 * MB ? ahead : beyond) += resident[i] & 1;
  EXPECT_EQ(ahead, 4 * MB / page);
  EXPECT_EQ(beyond, 0u);
}

// A large buffer is mapped on its own and given back whole when freed, however large the
// buffers freed before it: glibc left to itself would serve it from its heap once a
// larger one had been freed.
TEST(Memory, LargeBuffersAreMappedOnTheirOwn) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "only glibc's own allocator takes the setting";
#else
  platform::tuneMemory();
  // Through a volatile pointer, so that the compiler keeps each pair of calls.
  void* (*volatile take)(std::size_t) = malloc;
  for (std::size_t bytes : {std::size_t{8} << 20, std::size_t{300} << 10, std::size_t{2} << 20}) {
    free(take(std::size_t{16} << 20));
    const auto before = mallinfo2().hblks;
    void* p = take(bytes);
    EXPECT_EQ(mallinfo2().hblks, before + 1) << bytes << " bytes";
    free(p);
  }
#endif
}

// --- pictures ----------------------------------------------------------------------------

TEST_F(PlatformTest, PngRoundTripsAndDrawsAtNaturalSize) {
  const std::vector<std::uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                             0x80FFFFFF, 0xFF000000, 0x00000000};
  const std::string path = tempPath("tiny.png");
  ASSERT_TRUE(platform::savePng(path, 3, 2, pixels));
  auto data = fw::BitmapData::load(path);
  ASSERT_EQ(data->width(), 3);
  ASSERT_EQ(data->height(), 2);
  // Kept premultiplied; read back with straight alpha.
  EXPECT_EQ(data->pixels()[3], 0x80808080u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(data->getPixel32(i % 3, i / 3), pixels[i]) << i;

  start(40, 40, 0x808080);
  auto bitmap = std::make_shared<fw::Bitmap>(data);
  bitmap->setX(20);
  bitmap->setY(20);
  host_->stage()->addChild(bitmap);
  EXPECT_EQ(host_->pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(host_->pixel(22, 20), 0xFF0000FFu);
  EXPECT_EQ(host_->pixel(21, 21), 0xFF000000u);
  EXPECT_EQ(host_->pixel(22, 21), 0xFF808080u);  // transparent
  EXPECT_EQ(host_->pixel(23, 20), 0xFF808080u);  // beyond the picture
  EXPECT_EQ(host_->pixel(19, 20), 0xFF808080u);
}

TEST_F(PlatformTest, SmoothingBlendsAScaledEdgeAndNearestKeepsItHard) {
  auto data = std::make_shared<fw::BitmapData>(
      4, 1, std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF});
  start(40, 10, 0xFF0000);
  auto scaledRow = [&](bool smoothing) {
    auto bitmap = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::AUTO, smoothing);
    bitmap->setScaleX(3);
    bitmap->setScaleY(3);
    host_->stage()->addChild(bitmap);
    std::vector<int> row;
    for (int x = 0; x < 12; ++x) row.push_back(green(host_->pixel(x, 1)));
    host_->stage()->removeChildAt(0);
    return row;
  };
  auto between = [](int v) { return v > 10 && v < 245; };
  std::vector<int> nearest = scaledRow(false), linear = scaledRow(true);
  EXPECT_EQ(nearest, (std::vector<int>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
  EXPECT_TRUE(std::any_of(linear.begin() + 4, linear.begin() + 8, between));
}

TEST_F(PlatformTest, AlwaysSnappedPictureLandsOnWholePixels) {
  auto data = std::make_shared<fw::BitmapData>(2, 2, std::vector<std::uint32_t>(4, 0xFF000000));
  start(20, 20);
  auto bitmap = std::make_shared<fw::Bitmap>(data, fw::PixelSnapping::ALWAYS);
  bitmap->setX(5.6);
  bitmap->setY(5.4);
  host_->stage()->addChild(bitmap);
  EXPECT_EQ(host_->pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(host_->pixel(6, 5), 0xFF000000u);
  EXPECT_EQ(host_->pixel(7, 6), 0xFF000000u);
  EXPECT_EQ(host_->pixel(8, 5), 0xFFFFFFFFu);
  EXPECT_EQ(host_->pixel(6, 7), 0xFFFFFFFFu);
}

struct BrokenFileCase {
  const char* name;
  const char* reason;  // part of the reason the decoder gives
};

class BrokenPicture : public PlatformTest, public ::testing::WithParamInterface<BrokenFileCase> {
 protected:
  // Writes the named kind of broken file and returns its path ("missing" writes nothing).
  std::string makeFile(const std::string& kind) {
    std::string path = tempPath(kind + ".png");
    if (kind == "empty") {
      std::ofstream(path, std::ios::binary);
    } else if (kind == "text") {
      std::ofstream(path, std::ios::binary) << "not a picture at all\n";
    } else if (kind == "truncated") {
      std::vector<std::uint32_t> noise(32 * 32);
      for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u);
      std::string whole = tempPath("whole.png");
      EXPECT_TRUE(platform::savePng(whole, 32, 32, noise));
      std::ifstream in(whole, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(path, std::ios::binary).write(bytes.data(),
                                                  static_cast<std::streamsize>(bytes.size() / 2));
    }
    return path;
  }
};

TEST_P(BrokenPicture, GivesAnEmptyPictureAndOneLineNamingTheFile) {
  const BrokenFileCase& c = GetParam();
  const std::string path = makeFile(c.name);

  int w = 0, h = 0;
  fw::BitmapData::Pixels pixels;
  std::string reason;
  EXPECT_FALSE(platform::decodePng(path, w, h, pixels, reason));
  EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;

  ::testing::internal::CaptureStderr();
  auto data = fw::BitmapData::load(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(data->empty());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find(path), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenPicture,
                         ::testing::Values(BrokenFileCase{"missing", "no such file or directory"},
                                           BrokenFileCase{"empty", "empty"},
                                           BrokenFileCase{"text", "not a PNG image"},
                                           BrokenFileCase{"truncated", "broken PNG image"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- reading pictures ahead -----------------------------------------------------------------

// Counts the reads of each file and notes the thread of each; one of them can be made
// slow, so that the game's thread comes to it while a worker is still at it.
class CountingDecoder {
 public:
  bool operator()(const std::string& path, int& w, int& h, fw::BitmapData::Pixels& px, std::string& reason) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reads_[path];
    }
    if (path == slow_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool ok = platform::decodePng(path, w, h, px, reason);
    std::lock_guard<std::mutex> lock(mutex_);
    readers_[path].push_back(std::this_thread::get_id());
    decoded_.notify_all();
    return ok;
  }
  int reads(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_[path];
  }
  // The threads that have decoded `path`, one for each read that has ended.
  std::vector<std::thread::id> readers(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return readers_[path];
  }
  // Waits (up to 10 s) until a thread other than this one has decoded `path`.
  bool waitForWorker(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    return decoded_.wait_for(lock, std::chrono::seconds(10), [&] {
      const auto& r = readers_[path];
      return std::any_of(r.begin(), r.end(), [](std::thread::id t) { return t != std::this_thread::get_id(); });
    });
  }
  std::string slow_;

 private:
  std::mutex mutex_;
  std::condition_variable decoded_;
  std::map<std::string, int> reads_;
  std::map<std::string, std::vector<std::thread::id>> readers_;
};

std::vector<std::uint32_t> pixelsOf(const fw::BitmapData& d) { return {d.pixels().begin(), d.pixels().end()}; }

TEST_F(PlatformTest, PicturesReadAheadAreEachReadOnceAndTakenAsTheyAreAskedFor) {
  const std::string broken = tempPath("broken.png"), missing = tempPath("missing.png");
  std::ofstream(broken, std::ios::binary) << "not a picture at all\n";
  // The score label, first, is wider than high: a worker decodes it at once, and the game
  // takes it from the worker.
  const std::vector<std::string> listed = {"assets/score.png", "assets/background.png", "assets/cube.png", broken,
                                           "assets/foreground.png", missing, "assets/menu.png"};
  CountingDecoder counts;
  counts.slow_ = "assets/foreground.png";
  std::string err;
  std::shared_ptr<fw::BitmapData> score, cube, foreground, again;
  {
    platform::ReadAhead ahead(listed, std::ref(counts));
    ASSERT_TRUE(counts.waitForWorker("assets/score.png")) << "no worker decoded the first picture";
    ::testing::internal::CaptureStderr();
    // Another order than the list's, one picture asked for twice, one never.
    foreground = fw::BitmapData::load("assets/foreground.png");
    fw::BitmapData::load(missing);
    cube = fw::BitmapData::load("assets/cube.png");
    fw::BitmapData::load(broken);
    again = fw::BitmapData::load("assets/cube.png");
    fw::BitmapData::load("assets/menu.png");
    score = fw::BitmapData::load("assets/score.png");
    err = ::testing::internal::GetCapturedStderr();
  }
  for (const std::string& path : listed) EXPECT_EQ(counts.reads(path), path == "assets/cube.png" ? 2 : 1) << path;
  EXPECT_EQ(counts.reads("assets/background.png"), 1);  // read ahead, never asked for: dropped
  EXPECT_NE(counts.readers("assets/score.png").at(0), std::this_thread::get_id());

  platform::installImageDecoder();
  // The worker's picture is the one a decode gives, size and pixels.
  const auto direct = fw::BitmapData::load("assets/score.png");
  EXPECT_EQ(score->width(), direct->width());
  EXPECT_EQ(score->height(), direct->height());
  EXPECT_NE(direct->width(), direct->height());
  EXPECT_EQ(pixelsOf(*score), pixelsOf(*direct));
  EXPECT_EQ(pixelsOf(*foreground), pixelsOf(*fw::BitmapData::load("assets/foreground.png")));
  EXPECT_EQ(pixelsOf(*cube), pixelsOf(*again));
  // One line for each broken file, when the game asks for it.
  const std::size_t missingLine = err.find(missing), brokenLine = err.find(broken);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(missingLine, std::string::npos) << err;
  EXPECT_NE(brokenLine, std::string::npos) << err;
  EXPECT_LT(missingLine, brokenLine) << err;
}

// Reading ahead is only a speed-up: where the system refuses a worker thread (a process
// limit), the workers that started do the reading, and with none, the decoder in place
// reads each picture on the game's thread when it is asked for. Either way each is read
// once and comes out whole.
TEST_F(PlatformTest, AWorkerThatCannotStartLeavesItsPicturesToTheGame) {
  const std::vector<std::string> listed = {"assets/score.png", "assets/cube.png", "assets/menu.png"};
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(std::to_string(allowed) + " worker(s) may start");
    CountingDecoder counts;
    fw::BitmapData::setDecoder(std::ref(counts));
    int asked = 0;
    auto refusing = [&](std::function<void()> work) {
      if (asked++ >= allowed) throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
      return std::thread(std::move(work));
    };
    std::vector<std::shared_ptr<fw::BitmapData>> loaded;
    {
      platform::ReadAhead ahead(listed, std::ref(counts), refusing);
      for (const std::string& path : listed) loaded.push_back(fw::BitmapData::load(path));
    }
    // A second worker is asked for only where the machine has more than two cores.
    if (allowed == 0 || std::thread::hardware_concurrency() > 2) {
      EXPECT_GT(asked, allowed) << "no worker was refused";
    }
    platform::installImageDecoder();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_EQ(counts.reads(listed[i]), 1) << listed[i];
      const auto direct = fw::BitmapData::load(listed[i]);
      EXPECT_EQ(loaded[i]->width(), direct->width()) << listed[i];
      EXPECT_EQ(loaded[i]->height(), direct->height()) << listed[i];
      EXPECT_EQ(pixelsOf(*loaded[i]), pixelsOf(*direct)) << listed[i];
      if (allowed == 0) {
        EXPECT_EQ(counts.readers(listed[i]).at(0), std::this_thread::get_id()) << listed[i];
      }
    }
  }
}

// Gone before the game asked for anything: nothing said, nothing left running, and loads
// go to the decoder itself again.
TEST_F(PlatformTest, ReadAheadThatNobodyAsksIsDroppedWithoutAWord) {
  CountingDecoder counts;
  ::testing::internal::CaptureStderr();
  { platform::ReadAhead ahead({tempPath("missing.png"), "assets/menu.png"}, std::ref(counts)); }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const int before = counts.reads("assets/menu.png");
  EXPECT_FALSE(fw::BitmapData::load("assets/menu.png")->empty());
  EXPECT_EQ(counts.reads("assets/menu.png"), before + 1);
  platform::installImageDecoder();
}

// --- the standard streams -----------------------------------------------------------------

// Started with standard input, output or error closed, the process has /dev/null there
// before it opens anything: the next file it opens gets a number above 2.
TEST(StandardStreams, ClosedOnesAreOpenedOnDevNull) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    std::string names;
    for (int fd : closed) names += std::to_string(fd) + " ";
    SCOPED_TRACE("closed: " + names);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // One byte per stream: 1 when it is /dev/null, 0 otherwise; then the next file's number.
      for (int fd : closed) close(fd);
      platform::openClosedStandardStreams();
      unsigned char out[4];
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat st {};
        out[fd] = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
      }
      const int next = open("/dev/null", O_RDONLY);
      out[3] = static_cast<unsigned char>(next);
      _exit(write(report[1], out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(report[1]);
    unsigned char got[4] = {};
    const ssize_t n = read(report[0], got, sizeof got);
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(n, 4);
    for (int fd : closed) EXPECT_EQ(got[fd], 1) << "fd " << fd << " is not /dev/null";
    EXPECT_GT(got[3], 2) << "a file opened afterwards took a standard stream's number";
  }
}

// --- the loop ----------------------------------------------------------------------------

TEST_F(PlatformTest, FramesAreDrawnOnlyWhenSomethingChanged) {
  start();
  auto box = addBox(0, 0, 0x000000, 1.0, 10, 10);
  host_->advance(100);
  const int before = host_->framesRendered();
  host_->advance(1000);
  EXPECT_EQ(host_->framesRendered(), before);
  box->setX(5);
  host_->advance(100);
  EXPECT_EQ(host_->framesRendered(), before + 1);
  EXPECT_TRUE(nearRgb(host_->pixel(14, 5), 0, 0, 0, 0));
}

TEST_F(PlatformTest, TimerFiresOnTheManualClock) {
  start();
  auto timer = std::make_shared<fw::Timer>(100, 1);
  int fired = 0;
  timer->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { ++fired; });
  timer->start();
  host_->advance(99);
  EXPECT_EQ(fired, 0);
  host_->advance(1);
  EXPECT_EQ(fired, 1);
  host_->advance(1000);
  EXPECT_EQ(fired, 1);
}

// However often the picture changes, frames come at the stage's rate: one as soon as the
// rate allows, none sooner; and a frame that comes late, after input that took 10 ms to
// handle, does not push the later ones back.
TEST_F(PlatformTest, FramesComeAtTheFrameRateHoweverOftenThePictureChanges) {
  start();
  auto box = addBox(0, 0, 0x000000, 1.0, 10, 10);
  auto every = std::make_shared<fw::Timer>(3, 0);
  every->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { box->setX(box->x() == 0 ? 1 : 0); });
  every->start();
  host_->advance(100);
  int before = host_->framesRendered();
  host_->advance(1000);
  EXPECT_NEAR(host_->framesRendered() - before, 60, 1) << "changing every 3 ms";

  for (int i = 0; i < 200; ++i) host_->queueClick(50, 50);
  host_->setInputCost(10);
  before = host_->framesRendered();
  host_->advance(1000);
  EXPECT_GT(host_->queuedEvents(), 0u);
  EXPECT_NEAR(host_->framesRendered() - before, 60, 1) << "with frames late after input";
  every->stop();
}

// A click at stage point (i % 120, i / 120): what a flood of them is made of.
fw::Ptr<fw::Sprite> recordClicks(fw::Stage& stage, std::vector<int>* clicked) {
  auto whole = std::make_shared<fw::Sprite>();
  whole->graphics().beginFill(0x000000, 0.0);
  whole->graphics().drawRect(0, 0, stage.stageWidth(), stage.stageHeight());
  whole->graphics().endFill();
  whole->addEventListener(fw::MouseEvent::CLICK, [clicked, &stage](fw::Event& e) {
    const auto& m = static_cast<fw::MouseEvent&>(e);
    clicked->push_back(static_cast<int>(m.stageY) * stage.stageWidth() + static_cast<int>(m.stageX));
  });
  stage.addChild(whole);
  return whole;
}

// A flood of input waiting for the loop, each event taking its time to handle (450 ms in
// all): each frame takes its share of it and goes on to timers, tweens and drawing, so
// frames keep their rate and a timer fires on time, while every click still arrives, in
// the order sent.
TEST_F(PlatformTest, AFloodOfInputLeavesFramesAndTimersTheirTime) {
  start();
  auto box = addBox(0, 0, 0x000000, 1.0, 10, 10);
  std::vector<int> clicked;
  recordClicks(*host_->stage(), &clicked);
  tween::Actuate::tween(box, 2.0, {{tween::Property::X, 100.0}});
  auto timer = std::make_shared<fw::Timer>(100, 1);
  double firedAt = -1;
  std::size_t waitingThen = 0;
  timer->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) {
    firedAt = host_->now();
    waitingThen = host_->queuedEvents();
  });
  const double t0 = host_->now();
  timer->start();
  constexpr int kClicks = 3000;
  for (int i = 0; i < kClicks; ++i) host_->queueClick(i % 120, (i / 120) % 100);
  host_->setInputCost(0.05);

  const double interval = 1000.0 / 60;
  double lastFrameAt = host_->now(), longestGap = 0;
  int frames = host_->framesRendered();
  while (host_->queuedEvents() > 0 && host_->now() < t0 + 2000) {
    host_->advance(1);
    if (host_->framesRendered() != frames) {
      frames = host_->framesRendered();
      longestGap = std::max(longestGap, host_->now() - lastFrameAt);
      lastFrameAt = host_->now();
    }
  }
  EXPECT_EQ(host_->queuedEvents(), 0u);
  EXPECT_GE(host_->now() - t0, 3 * kClicks * 0.05) << "the flood cost no time";
  EXPECT_LE(longestGap, 2 * interval) << "a frame waited for the flood";
  EXPECT_GE(firedAt, t0 + 100);
  EXPECT_LE(firedAt, t0 + 100 + 2 * interval) << "the timer waited for the flood";
  EXPECT_GT(waitingThen, 0u) << "the flood was over before the timer's time";
  ASSERT_EQ(clicked.size(), static_cast<std::size_t>(kClicks));
  for (int i = 0; i < kClicks; ++i)
    ASSERT_EQ(clicked[static_cast<std::size_t>(i)], ((i / 120) % 100) * 120 + i % 120) << "click " << i;
}

// Input that comes in while a frame delivers its input waits for the next frame: between
// two frames' timers and tweens, only what was there when the frame began.
TEST_F(PlatformTest, InputThatComesDuringAFrameWaitsForTheNext) {
  start();
  std::vector<int> clicked;
  recordClicks(*host_->stage(), &clicked);
  // Each click brings the next one, as a player's hand might, 20 in all.
  host_->stage()->addEventListener(fw::MouseEvent::CLICK, [&](fw::Event&) {
    if (clicked.size() < 20) host_->queueClick(static_cast<int>(clicked.size()), 0);
  });
  std::vector<std::size_t> clicksAtEachFrame;
  auto every = std::make_shared<fw::Timer>(1, 0);
  every->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { clicksAtEachFrame.push_back(clicked.size()); });
  every->start();
  host_->setInputCost(1);  // a click takes 3 ms: well within a frame's share of input
  host_->queueClick(0, 0);
  host_->advance(200);
  every->stop();
  ASSERT_EQ(clicked.size(), 20u);
  for (std::size_t i = 1; i < clicksAtEachFrame.size(); ++i)
    EXPECT_LE(clicksAtEachFrame[i] - clicksAtEachFrame[i - 1], 1u) << "frame " << i;
}

TEST_F(PlatformTest, ClicksReachTheObjectUnderThePointer) {
  start();
  auto box = addBox(20, 20, 0x000000, 1.0, 30, 30);
  int clicks = 0;
  box->addEventListener(fw::MouseEvent::CLICK, [&](fw::Event&) { ++clicks; });
  host_->click(10, 10);
  EXPECT_EQ(clicks, 0);
  host_->click(35, 35);
  EXPECT_EQ(clicks, 1);
}

TEST_F(PlatformTest, ResizedStageShowsBackgroundInTheNewArea) {
  start(50, 40, 0x336699);
  addBox(0, 0, 0x000000, 1.0, 50, 40);
  host_->resize(80, 60);
  EXPECT_EQ(host_->stage()->stageWidth(), 80);
  EXPECT_EQ(host_->frame().size(), 80u * 60u);
  EXPECT_EQ(host_->pixel(49, 39), 0xFF000000u);
  EXPECT_EQ(host_->pixel(79, 59), 0xFF336699u);
}

}  // namespace
