#include "HeadlessHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/ImageDecoder.h"
#include "platform/SdlEvents.h"
#include "platform/SdlRenderer.h"

namespace platform {

namespace {

HeadlessHost* g_live = nullptr;

// advance() gives up after this many wake-ups in a row without the clock moving.
constexpr int kMaxStalledSteps = 100000;

}  // namespace

HeadlessHost::HeadlessHost() {
  g_live = this;
  installImageDecoder();
  install();
}

HeadlessHost::~HeadlessHost() {
  releaseTarget();
  if (g_live == this) {
    g_live = nullptr;
    fw::Lib::setHost(nullptr);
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
  g_live->stage_.reset();
}

void HeadlessHost::run(const fw::WindowSettings& settings, const std::function<void()>& onReady) {
  stage_ = fw::Lib::createStage(settings);
  ensureTarget();
  onReady();
  renderNow();
}

SdlRenderer& HeadlessHost::renderer() {
  requireStage("renderer()");
  ensureTarget();
  return *renderer_;
}

void HeadlessHost::requireStage(const char* what) const {
  if (!stage_)
    throw std::logic_error(std::string("HeadlessHost::") + what +
                           ": there is no stage; call run() (or fw::Lib::create) first");
}

void HeadlessHost::releaseTarget() {
  renderer_.reset();
  if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
  sdlRenderer_ = nullptr;
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
}

// The offscreen picture has the stage's current size, like a window's drawing area.
void HeadlessHost::ensureTarget() {
  int w = std::max(1, stage_->stageWidth()), h = std::max(1, stage_->stageHeight());
  if (surface_ && surface_->w == w && surface_->h == h) return;
  releaseTarget();
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface_)
    throw std::runtime_error(std::string("HeadlessHost: cannot make the offscreen picture (") +
                             SDL_GetError() + ")");
  sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!sdlRenderer_) {
    std::string why = SDL_GetError();
    releaseTarget();
    throw std::runtime_error("HeadlessHost: cannot make the offscreen renderer (" + why + ")");
  }
  renderer_ = std::make_unique<SdlRenderer>(sdlRenderer_);
  fw::Stage::markDirty();
}

void HeadlessHost::renderNow() {
  ensureTarget();
  stage_->render(*renderer_);
  // Drawing is queued by SDL; the picture is complete once the queue is flushed.
  SDL_RenderFlush(sdlRenderer_);
  ++frames_;
  lastFrame_ = time_;
}

double HeadlessHost::frameInterval() const {
  double fps = stage_->frameRate();
  return (fps > 0 && std::isfinite(fps)) ? 1000.0 / fps : 1000.0 / 60.0;
}

void HeadlessHost::advance(double ms) {
  requireStage("advance()");
  if (!(ms >= 0) || !std::isfinite(ms))
    throw std::invalid_argument("HeadlessHost::advance: the time step must be finite and >= 0");
  const double target = time_ + ms;
  int stalled = 0;
  for (;;) {
    const double interval = frameInterval();
    double due = fw::FrameLoop::nextDue(interval);
    // Waking for a changed picture only draws it; timers and tweens do not depend on it.
    if (drawing_ && fw::Stage::dirty()) due = std::min(due, lastFrame_ + interval);
    if (due > target) break;
    double t = std::max(due, time_);
    if (t > time_) {
      stalled = 0;
    } else if (++stalled > kMaxStalledSteps) {
      throw std::runtime_error("HeadlessHost::advance: the frame loop keeps waking at " +
                               std::to_string(time_) + " ms without moving on");
    }
    time_ = t;
    if (time_ >= fw::FrameLoop::nextDue(interval)) fw::FrameLoop::runDue(interval);
    if (drawing_ && fw::Stage::dirty() && time_ >= lastFrame_ + interval) renderNow();
  }
  time_ = target;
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
  if (fw::Stage::dirty()) renderNow();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(surface_->w) *
                                 static_cast<std::size_t>(surface_->h));
  const auto* base = static_cast<const unsigned char*>(surface_->pixels);
  for (int y = 0; y < surface_->h; ++y)
    std::memcpy(out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_->w),
                base + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_->pitch),
                static_cast<std::size_t>(surface_->w) * sizeof(std::uint32_t));
  return out;
}

std::uint32_t HeadlessHost::pixel(int x, int y) {
  requireStage("pixel()");
  ensureTarget();
  if (fw::Stage::dirty()) renderNow();
  if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h)
    throw std::out_of_range("HeadlessHost::pixel: (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") is off the stage");
  const auto* row = static_cast<const unsigned char*>(surface_->pixels) +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_->pitch);
  std::uint32_t p;
  std::memcpy(&p, row + static_cast<std::size_t>(x) * sizeof p, sizeof p);
  return p;
}

bool HeadlessHost::savePng(const std::string& path) {
  std::vector<std::uint32_t> pixels = frame();
  return platform::savePng(path, surface_->w, surface_->h, pixels);
}

}  // namespace platform
