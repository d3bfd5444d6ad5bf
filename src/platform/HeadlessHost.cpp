/*
 * Runs the game without a window: a padded pixel buffer of the stage's size composed by a
 * Compositor, a manual clock that moves forward instead of sleeping, and mouse and window input
 * built as SDL events and passed to the same delivery code a window uses. The constructor makes
 * this the live host and installs its clock. advance() hands control to fw::FrameLoop::run, which
 * calls back wait(), takeArrived(), deliverNext() and draw() here. Reading pixels first draws the
 * stage when it is dirty, and the buffer is rebuilt whenever the stage's size changes.
 */
#include "HeadlessHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/PngCodec.h"
#include "platform/SdlEvents.h"
#include "platform/Compositor.h"

namespace platform {

namespace {

// The host that reinstallLiveHost() puts back; only that host's destructor clears it, so a newer
// host takes over from an older one.
HeadlessHost* g_live = nullptr;

// advance() gives up after this many wake-ups in a row without the clock moving.
constexpr int kMaxStalledSteps = 100000;
// Words of padding at the end of each row of the frame.
constexpr int kRowPadding = 7;

}  // namespace

HeadlessHost::HeadlessHost() {
  g_live = this;
  installImageDecoder();
  install();
}

HeadlessHost::~HeadlessHost() {
  if (g_live == this) {
    g_live = nullptr;
    fw::Lib::setHost(nullptr);
    // The installed clock captured `this`; a copy of the time keeps the framework's clock readable
    // once this object is gone.
    const double frozen = time_;
    fw::FrameLoop::setClock([frozen] { return frozen; });
  }
}

void HeadlessHost::install() {
  fw::Lib::setHost(this);
  fw::FrameLoop::setClock([this] { return time_; });
}

void HeadlessHost::reinstallLiveHost() {
  if (!g_live) return;
  g_live->install();
  // The framework reset dropped the stage, so this one and any input queued for it are let go;
  // run() is needed again.
  g_live->stage_.reset();
  g_live->queue_.clear();
  g_live->arrived_ = 0;
}

void HeadlessHost::run(const fw::WindowSettings& settings, const std::function<void()>& onReady) {
  stage_ = fw::Lib::createStage(settings);
  ensureTarget();
  onReady();
  renderNow();
}

Compositor& HeadlessHost::renderer() {
  requireStage("renderer()");
  ensureTarget();
  return *renderer_;
}

void HeadlessHost::requireStage(const char* what) const {
  if (!stage_)
    throw std::logic_error(std::string("HeadlessHost::") + what +
                           ": there is no stage; call run() (or fw::Lib::create) first");
}

// The frame has the stage's current size, like a window's drawing area.
void HeadlessHost::ensureTarget() {
  // A stage of zero width or height still gets a 1 x 1 buffer, so pixman never gets an empty
  // target.
  const int w = std::max(1, stage_->stageWidth()), h = std::max(1, stage_->stageHeight());
  // At an unchanged size the buffer stays where it is, since the compositor draws into its
  // address.
  if (renderer_ && w == width_ && h == height_) return;
  if (!renderer_) renderer_ = std::make_unique<Compositor>();
  // An 800-pixel-wide stage gets 807 words per row, a stride of 3228 bytes.
  strideWords_ = w + kRowPadding;
  buffer_.assign(static_cast<std::size_t>(strideWords_) * static_cast<std::size_t>(h), 0);
  buffer_.shrink_to_fit();
  width_ = w;
  height_ = h;
  if (!renderer_->setTarget(FrameTarget{buffer_.data(), w, h,
                                        strideWords_ * static_cast<int>(sizeof(std::uint32_t)),
                                        PIXMAN_x8r8g8b8}))
    throw std::runtime_error("HeadlessHost: cannot compose a frame of " + std::to_string(w) +
                             " x " + std::to_string(h) + " pixels");
  // The new buffer holds only zeros, so the stage must be drawn again.
  fw::Stage::markDirty();
}

void HeadlessHost::renderNow() {
  ensureTarget();
  stage_->render(*renderer_);
  ++frames_;
  fw::FrameLoop::frameDrawn();
}

void HeadlessHost::advance(double ms) {
  requireStage("advance()");
  // The negated test also rejects NaN, which fails every comparison.
  if (!(ms >= 0) || !std::isfinite(ms))
    throw std::invalid_argument("HeadlessHost::advance: the time step must be finite and >= 0");
  const double target = time_ + ms;
  stalled_ = 0;
  fw::FrameLoop::run(*stage_, *this, target);
  // Delivered input may have moved the clock past the target: from 0 with advance(16) and an input
  // cost of 20, one delivered event ends the call at 20, not 16.
  time_ = std::max(time_, target);
}

bool HeadlessHost::wait(double untilMs) {
  // Waiting input wakes the loop at once, without moving the clock.
  if (!queue_.empty()) return true;
  if (untilMs > time_) {
    stalled_ = 0;
    time_ = untilMs;
  } else if (++stalled_ > kMaxStalledSteps) {
    throw std::runtime_error("HeadlessHost::advance: the frame loop keeps waking at " +
                             std::to_string(time_) + " ms without moving on");
  }
  return false;
}

// Only events queued by now are delivered this frame; events queued while they are handled wait
// for the next frame.
void HeadlessHost::takeArrived() { arrived_ = queue_.size(); }

fw::LoopBackEnd::Input HeadlessHost::deliverNext() {
  if (arrived_ == 0 || queue_.empty()) return Input::Done;
  // Copied, since pop_front() destroys the front element.
  const Queued q = queue_.front();
  queue_.pop_front();
  --arrived_;
  stalled_ = 0;
  time_ += inputCost_;
  switch (q.kind) {
    case Queued::Kind::Move:
      move(q.x, q.y);
      break;
    case Queued::Kind::Press:
      press(q.x, q.y);
      break;
    case Queued::Kind::Release:
      release(q.x, q.y);
      break;
  }
  return Input::Delivered;
}

void HeadlessHost::move(int x, int y) {
  requireStage("move()");
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  deliverEvent(*stage_, e);
}

void HeadlessHost::press(int x, int y) {
  requireStage("press()");
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  deliverEvent(*stage_, e);
}

void HeadlessHost::release(int x, int y) {
  requireStage("release()");
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  deliverEvent(*stage_, e);
}

void HeadlessHost::click(int x, int y) {
  move(x, y);
  press(x, y);
  release(x, y);
}

void HeadlessHost::queueClick(int x, int y) {
  requireStage("queueClick()");
  queue_.push_back({Queued::Kind::Move, x, y});
  queue_.push_back({Queued::Kind::Press, x, y});
  queue_.push_back({Queued::Kind::Release, x, y});
}

void HeadlessHost::leave() {
  requireStage("leave()");
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_LEAVE;
  deliverEvent(*stage_, e);
}

void HeadlessHost::resize(int width, int height) {
  requireStage("resize()");
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = width;
  e.window.data2 = height;
  deliverEvent(*stage_, e);
}

std::vector<std::uint32_t> HeadlessHost::frame() {
  requireStage("frame()");
  ensureTarget();
  // Draws only when dirty, so reading twice in a row draws once.
  if (fw::Stage::dirty()) renderNow();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* row = buffer_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(strideWords_);
    std::uint32_t* to = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    // Forcing the top byte makes the value compare equal to 0xFFRRGGBB, whatever the compositor
    // left in it.
    for (int x = 0; x < width_; ++x) to[x] = row[x] | 0xFF000000u;  // the fourth byte is unused
  }
  return out;
}

std::uint32_t HeadlessHost::pixel(int x, int y) {
  requireStage("pixel()");
  ensureTarget();
  if (fw::Stage::dirty()) renderNow();
  // The check uses the size just ensured, so it follows the stage through resizes.
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    throw std::out_of_range("HeadlessHost::pixel: (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") is off the stage");
  return buffer_[static_cast<std::size_t>(y) * static_cast<std::size_t>(strideWords_) +
                 static_cast<std::size_t>(x)] |
         0xFF000000u;
}

bool HeadlessHost::savePng(const std::string& path) {
  // frame() draws first if dirty and drops the row padding, so the PNG receives tightly packed
  // rows.
  std::vector<std::uint32_t> pixels = frame();
  return platform::savePng(path, width_, height_, pixels);
}

}  // namespace platform
