/*
 * Installs an Xlib error handler that ignores BadWindow errors from SendEvent requests and hands
 * every other error to the handler it replaced, restoring that one on destruction.
 */
#include "StaleWakeups.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace platform {

#if defined(__linux__)

namespace {

XErrorHandler g_previous = nullptr;

int ignoreStaleWakeup(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  // With no earlier handler, other errors are dropped too.
  return g_previous ? g_previous(display, error) : 0;
}

}  // namespace

StaleWakeupsIgnored::StaleWakeupsIgnored() { g_previous = XSetErrorHandler(ignoreStaleWakeup); }

StaleWakeupsIgnored::~StaleWakeupsIgnored() {
  XSetErrorHandler(g_previous);
  g_previous = nullptr;
}

#else

StaleWakeupsIgnored::StaleWakeupsIgnored() = default;
StaleWakeupsIgnored::~StaleWakeupsIgnored() = default;

#endif

}  // namespace platform
