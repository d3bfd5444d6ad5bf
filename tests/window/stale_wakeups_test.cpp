// The game's X error handler, on a real X server: a BadWindow answer to a SendEvent (the
// wake-up SDL sends to a window that a close has just destroyed) is ignored, so that a
// player's close does not end the game with Xlib's exit(1); every other error still
// reaches the handler that was there before, and that handler is back afterwards.
// gtest first: Xlib defines macros (None, Bool) that its headers use as names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <vector>

#include "platform/StaleWakeups.h"

namespace {

struct Seen {
  int error;
  int request;
};
std::vector<Seen> g_seen;

int record(Display*, XErrorEvent* e) {
  g_seen.push_back({e->error_code, e->request_code});
  return 0;
}

class StaleWakeupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display (run under tests/window/with_xvfb.sh)";
    previous_ = XSetErrorHandler(record);
    g_seen.clear();
    // A window that is gone again: any request naming it is answered with BadWindow.
    gone_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display_, gone_);
    XSync(display_, False);
  }
  void TearDown() override {
    XSetErrorHandler(previous_);
    if (display_) XCloseDisplay(display_);
  }

  void wakeUpTheGoneWindow() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gone_;
    e.xclient.format = 32;
    XSendEvent(display_, gone_, False, NoEventMask, &e);
    XSync(display_, False);
  }

  Display* display_ = nullptr;
  XErrorHandler previous_ = nullptr;
  Window gone_ = 0;
};

TEST_F(StaleWakeupsTest, AWakeUpSentToAGoneWindowIsIgnoredAndOtherErrorsPassOn) {
  {
    platform::StaleWakeupsIgnored quiet;
    wakeUpTheGoneWindow();
    EXPECT_TRUE(g_seen.empty()) << "the BadWindow of the SendEvent reached the handler before";

    XMapWindow(display_, gone_);
    XSync(display_, False);
    ASSERT_EQ(g_seen.size(), 1u) << "an error of another request was swallowed";
    EXPECT_EQ(g_seen[0].error, BadWindow);
    EXPECT_EQ(g_seen[0].request, X_MapWindow);
  }
  g_seen.clear();
  wakeUpTheGoneWindow();
  ASSERT_EQ(g_seen.size(), 1u) << "the handler from before is not back";
  EXPECT_EQ(g_seen[0].request, X_SendEvent);
}

}  // namespace
