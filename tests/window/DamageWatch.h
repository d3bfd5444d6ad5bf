// Watching what reaches the screen: when each frame a program presents in its window
// comes, seen through the X server's DAMAGE extension. Shared by the process benchmark
// and the window tests; header only, on Xlib, XTest and Xdamage (link x11, xtst, xdamage).
#pragma once

#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "XClient.h"

namespace xclient {

// Frames are seen with XDamage rather than by polling XGetImage: a poll would add its own
// period to every time measured, and a damage event says when the server drew, to the
// millisecond, and also marks each frame that follows. Every top-level window is given a
// damage object the moment it is created (SubstructureNotify on the root), before its
// program can draw in it; SDL may make and destroy a window on its way to a GL renderer,
// so the one measured is whichever carries the title when it is drawn in. Mapping a window
// also damages it (the server paints its background, black here), so a damage event marks
// the first frame only once the window holds a pixel that is not that background.

// Damage events this close together come from one presented frame (the game presents at
// most 60 frames a second, 16.7 ms apart).
constexpr double kSameFrameMs = 4;

class DamageWatch {
 public:
  explicit DamageWatch(xclient::XSession& x) : x_(x), dpy_(x.display()) {}

  bool open(std::string* why) {
    int error = 0;
    if (!XDamageQueryExtension(dpy_, &eventBase_, &error)) {
      *why = "the X server has no DAMAGE extension";
      return false;
    }
    int major = 1, minor = 1;
    XDamageQueryVersion(dpy_, &major, &minor);
    XSelectInput(dpy_, x_.root(), SubstructureNotifyMask);
    XSync(dpy_, False);
    return true;
  }

  // Forgets the last program's windows; called before each start. With `content`, the
  // first frame that is not one flat colour is looked for too.
  void reset(const std::string& title, Clock::time_point started, bool content) {
    pump(0);
    title_ = title;
    started_ = started;
    window_ = 0;
    firstFrameMs_ = contentMs_ = -1;
    lookForContent_ = content;
    frames_.clear();
    lastDamageMs_ = -1e9;
  }

  // Handles the events that come within `ms` (at least those already queued).
  void pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        handle(e);
      }
      const int left = static_cast<int>(std::ceil(std::chrono::duration<double, std::milli>(end - Clock::now()).count()));
      if (left <= 0) return;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, left);
    }
  }

  // Pumps until `done` or `timeoutMs` passed or the child ended.
  template <typename Done>
  bool waitUntil(Done done, int timeoutMs, xclient::ChildProcess& child) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && Clock::now() < end && child.running()) pump(5);
    return done();
  }

  Window window() const { return window_; }
  double firstFrameMs() const { return firstFrameMs_; }
  double contentMs() const { return contentMs_; }
  const xclient::Image& firstImage() const { return firstImage_; }
  double nowMs() const { return msSince(started_); }
  // When each frame presented in the measured window since the last call came (ms since
  // the start), the first frame not among them.
  std::vector<double> takeFrames() {
    pump(0);
    std::vector<double> f;
    f.swap(frames_);
    return f;
  }

 private:
  void handle(const XEvent& e) {
    if (e.type == CreateNotify && e.xcreatewindow.parent == x_.root()) {
      xclient::gXError = 0;
      XDamageCreate(dpy_, e.xcreatewindow.window, XDamageReportNonEmpty);
      return;
    }
    if (e.type != eventBase_ + XDamageNotify) return;
    const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
    const double at = msSince(started_);
    // Take the damage away, so that the next drawing sends the next event.
    xclient::gXError = 0;
    XDamageSubtract(dpy_, d.damage, None, None);
    if (window_ == 0) {
      if (x_.titleOf(d.drawable) != title_ || !x_.viewable(d.drawable)) return;
      xclient::Image img = x_.capture(d.drawable);
      if (std::none_of(img.px.begin(), img.px.end(), [](std::uint32_t p) { return p != 0; })) return;
      window_ = d.drawable;
      firstFrameMs_ = at;
      lastDamageMs_ = at;
      noteContent(img, at);
      firstImage_ = std::move(img);
      return;  // the first frame is not counted among those that follow it
    }
    if (d.drawable != window_) return;
    if (at - lastDamageMs_ > kSameFrameMs) frames_.push_back(at);
    lastDamageMs_ = at;
    if (lookForContent_ && contentMs_ < 0) noteContent(x_.capture(window_), at);
  }

  void noteContent(const xclient::Image& img, double at) {
    if (!lookForContent_ || contentMs_ >= 0 || img.empty()) return;
    if (std::any_of(img.px.begin(), img.px.end(), [&](std::uint32_t p) { return p != img.px[0]; })) contentMs_ = at;
  }

  xclient::XSession& x_;
  Display* dpy_;
  int eventBase_ = 0;
  std::string title_;
  Clock::time_point started_;
  Window window_ = 0;
  double firstFrameMs_ = -1, contentMs_ = -1;
  bool lookForContent_ = false;
  double lastDamageMs_ = -1e9;
  std::vector<double> frames_;
  xclient::Image firstImage_;
};

}  // namespace xclient
