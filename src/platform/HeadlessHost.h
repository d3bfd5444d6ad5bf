#pragma once
// The game without a window, for tests: a frame buffer of the stage's size, composed by
// the same compositor as the game window's, a manual clock, and input delivered through
// the same event translation as the game window. run() builds the stage, calls onReady,
// draws the first frame and returns; the test then drives time and input.
//
//   platform::HeadlessHost::resetFramework();
//   platform::HeadlessHost host;             // installs itself, the decoder and the clock
//   fw::Lib::create(onLoaded, 800, 600, 60, 0xFFFFFF, 0, "title", nullptr);
//   host.click(100, 120);
//   host.advance(500);                        // timers, tweens and frames, as in the game
//   EXPECT_EQ(host.pixel(100, 120), 0xFFFFFFFFu);
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/FrameLoop.h"
#include "framework/Lib.h"
#include "framework/Stage.h"
#include "tween/Actuate.h"

namespace platform {

class Compositor;

class HeadlessHost : public fw::Host, private fw::LoopBackEnd {
 public:
  // Installs this host (fw::Lib::setHost), the PNG decoder and a manual clock at 0 ms.
  HeadlessHost();
  // Uninstalls the host; the clock stays frozen at the last time.
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Builds the stage, calls onReady, draws the first frame and returns at once.
  void run(const fw::WindowSettings& settings, const std::function<void()>& onReady) override;

  // --- time ---
  // The manual clock, in framework milliseconds.
  double now() const { return time_; }
  // Runs the game's frame loop (fw::FrameLoop::run) for `ms` on the manual clock, which
  // jumps wherever the loop would wait: to due timers, to tween frames (1000 / frame rate
  // apart), and, while the picture is dirty, to the first moment a frame may be drawn.
  // Queued input is delivered as the loop takes it. Ends at now() + ms, or a little later
  // when the last frame's input took longer (setInputCost).
  // Throws std::runtime_error when the loop stops making progress (e.g. a 0 ms timer
  // repeating forever).
  void advance(double ms);

  // --- input, at stage coordinates (whole pixels, as a window reports them) ---
  void move(int x, int y);
  void press(int x, int y);
  void release(int x, int y);
  // move, press, release at one point.
  void click(int x, int y);
  // The same three events put in the queue, as a window's input waits for the loop:
  // advance() delivers them, in order, as the game's loop takes its input.
  void queueClick(int x, int y);
  // Queued events not yet delivered.
  std::size_t queuedEvents() const { return queue_.size(); }
  // How long the manual clock moves on while one queued event is delivered, as if
  // handling it took that long (0 by default).
  void setInputCost(double ms) { inputCost_ = ms; }
  // The pointer leaves the window.
  void leave();
  // The window's drawing area changes size (the offscreen picture follows).
  void resize(int width, int height);

  // --- picture ---
  // The stage's pixels, 0xAARRGGBB row by row; draws first when the picture is dirty.
  std::vector<std::uint32_t> frame();
  // One pixel of the picture (draws first when dirty). Throws std::out_of_range off-stage.
  std::uint32_t pixel(int x, int y);
  // Writes frame() as a PNG file; false when it cannot be written.
  bool savePng(const std::string& path);
  // Frames this host has drawn, the first one included.
  int framesRendered() const { return frames_; }
  // With drawing off, advance() still runs timers and tweens at the same frame cadence
  // but draws nothing (long runs under the sanitizers); frame(), pixel() and savePng()
  // still draw the current picture on demand. On by default.
  void setDrawing(bool on) { drawing_ = on; }
  bool drawing() const override { return drawing_; }

  const fw::Ptr<fw::Stage>& stage() const { return stage_; }
  Compositor& renderer();

  // A clean slate for a test: no stage, root clip, timers, tickers or tweens. The clock is
  // dropped too; a live HeadlessHost puts its own clock and itself back (and needs run()
  // again, since the stage is gone).
  static void resetFramework() {
    fw::Lib::reset();
    fw::FrameLoop::reset();
    tween::Actuate::reset();
    reinstallLiveHost();
  }

 private:
  static void reinstallLiveHost();
  void install();
  void requireStage(const char* what) const;
  void ensureTarget();
  void renderNow();

  // The loop's side: the manual clock jumps instead of waiting.
  bool wait(double untilMs) override;
  void takeArrived() override;
  Input deliverNext() override;
  void draw() override { renderNow(); }

  double time_ = 0;
  int stalled_ = 0;  // waits in a row without the clock moving or input delivered
  int frames_ = 0;
  struct Queued {
    enum class Kind { Move, Press, Release } kind;
    int x, y;
  };
  std::deque<Queued> queue_;
  std::size_t arrived_ = 0;  // of the queue, the events the current frame takes
  double inputCost_ = 0;
  bool drawing_ = true;
  fw::Ptr<fw::Stage> stage_;
  // The frame, in the window surface's usual layout (0xXXRRGGBB words); rows are padded,
  // as some surfaces' are, so that a compositor that ignored the stride would show it.
  std::vector<std::uint32_t> buffer_;
  int width_ = 0, height_ = 0, strideWords_ = 0;
  std::unique_ptr<Compositor> renderer_;
};

}  // namespace platform
