// What the programs that drive a real game window share: the X connection, finding a
// window by title, screenshots, XTest clicks, closing through WM_DELETE_WINDOW, and the
// child process whose exit is waited for. Used by the window test (tests/window) and by
// the process measurements (bench/process_bench.cpp).
//
// Header only, on Xlib and XTest: a program that includes it links x11 and xtst.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace xclient {

struct Point {
  int x, y;
};
struct Rect {
  int x0, y0, x1, y1;  // half-open: x0 <= x < x1
};

using Clock = std::chrono::steady_clock;

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Polls `done` every `stepMs` until it holds or `timeoutMs` passed.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 50) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    sleepMs(stepMs);
  }
}

inline std::string hex(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

// ---------------------------------------------------------------------------------------
// A screenshot: 0xRRGGBB per pixel.

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;

  bool empty() const { return px.empty(); }
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  bool covers(const Rect& r) const { return r.x1 <= w && r.y1 <= h; }

  // Number of differing pixels in `r`; the whole rectangle counts when either image is short of it.
  long differences(const Image& other, const Rect& r) const {
    if (!covers(r) || !other.covers(r)) return static_cast<long>(r.x1 - r.x0) * (r.y1 - r.y0);
    long n = 0;
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) n += at(x, y) != other.at(x, y);
    return n;
  }
  bool same(const Image& other, const Rect& r) const { return differences(other, r) == 0; }
};

// Binary PPM: every image viewer or `convert` reads it, and it needs no library.
// Returns the path, with a note when nothing could be written.
inline std::string savePpm(const Image& img, const std::string& path) {
  if (img.empty()) return path + " (no picture)";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path + " (cannot write)";
  std::fprintf(f, "P6\n%d %d\n255\n", img.w, img.h);
  std::vector<unsigned char> row(static_cast<std::size_t>(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      std::uint32_t p = img.at(x, y);
      row[3 * x] = static_cast<unsigned char>(p >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return path;
}

// ---------------------------------------------------------------------------------------
// The program under test, as a child process.

// The pid of the running child, for a SIGALRM handler that must kill it on the way out.
inline volatile sig_atomic_t gChildPid = 0;

// Kills the child and exits with 1: installed on SIGALRM, so that whatever hangs, the
// driver gives up within the time it set with alarm().
inline void killChildAndExit(int) {
  const char msg[] = "FAIL - ran out of time; killing the program under test\n";
  ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
  (void)ignored;
  if (gChildPid > 0) kill(gChildPid, SIGKILL);
  _exit(1);
}

inline void installAlarmHandler() {
  struct sigaction sa{};
  sa.sa_handler = killChildAndExit;
  sigaction(SIGALRM, &sa, nullptr);
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { kill(); }

  // For the next start(): its standard error goes to the end of this file rather than
  // to ours.
  void stderrTo(std::string path) { stderrPath_ = std::move(path); }
  // The next start() closes these file descriptors in the child before the program runs
  // (standard input, output or error closed, as `2>&-` does).
  void closeInChild(std::vector<int> fds) { closeInChild_ = std::move(fds); }

  // Starts `exe` (no arguments) in the directory `dir`, with the environment variables
  // `env` ("NAME=VALUE"; "NAME=" takes NAME out of its environment).
  bool start(const std::string& exe, const std::string& dir, const std::vector<std::string>& env = {}) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (!stderrPath_.empty()) {
        const int fd = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO) close(fd);
      }
      for (int fd : closeInChild_) close(fd);
      for (const std::string& e : env) {
        const std::size_t eq = e.find('=');
        const std::string name = e.substr(0, eq);
        if (eq == std::string::npos || eq + 1 == e.size())
          unsetenv(name.c_str());
        else
          setenv(name.c_str(), e.c_str() + eq + 1, 1);
      }
      if (chdir(dir.c_str()) != 0) {
        std::perror("chdir for the program under test");
        _exit(127);
      }
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      std::perror("exec of the program under test");
      _exit(127);
    }
    gChildPid = pid_;
    return true;
  }

  pid_t pid() const { return pid_; }

  // True while the process has not exited; collects its status once it has.
  bool running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = status;
      gChildPid = 0;
    }
    return !exited_;
  }

  // Waits for the exit; kills the process and returns false when it does not come in time.
  bool waitExit(int timeoutMs) {
    if (waitFor([this] { return !running(); }, timeoutMs, 20)) return true;
    kill();
    return false;
  }

  void kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    exited_ = true;
    gChildPid = 0;
  }

  std::string describeExit() const {
    if (!exited_) return "still running";
    if (WIFEXITED(status_)) return "exit code " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return std::string("killed by signal ") + strsignal(WTERMSIG(status_));
    return "ended with status " + std::to_string(status_);
  }
  bool exitedCleanly() const { return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

 private:
  pid_t pid_ = -1;
  std::vector<int> closeInChild_;
  bool exited_ = false;
  int status_ = 0;
  std::string stderrPath_;
};

// ---------------------------------------------------------------------------------------
// The X side.

// The code of the last X error; windows may vanish while the tree is walked, and a capture
// may miss, so callers clear it, make their request, sync and look.
inline int gXError = 0;
inline int recordXError(Display*, XErrorEvent* e) {
  gXError = e->error_code;
  return 0;
}

class XSession {
 public:
  XSession() = default;
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession() {
    if (dpy_) XCloseDisplay(dpy_);
  }

  // Connects to $DISPLAY.
  bool open() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return false;
    XSetErrorHandler(recordXError);
    root_ = DefaultRootWindow(dpy_);
    netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    netWmPid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    return true;
  }

  Display* display() const { return dpy_; }
  Window root() const { return root_; }

  bool hasXTest() {
    int ev, err, major, minor;
    return XTestQueryExtension(dpy_, &ev, &err, &major, &minor);
  }

  // A mapped window titled `title`; one owned by `pid` when the window says whose it is.
  Window findWindow(const std::string& title, pid_t pid) {
    XSync(dpy_, False);
    Window found = 0;
    walk(root_, [&](Window w) {
      if (found || titleOf(w) != title) return;
      long owner = pidOf(w);
      if (owner != 0 && owner != pid) return;
      if (!viewable(w)) return;
      found = w;
    });
    return found;
  }

  bool viewable(Window w) {
    XWindowAttributes a;
    gXError = 0;
    return XGetWindowAttributes(dpy_, w, &a) && !gXError && a.map_state == IsViewable;
  }

  bool size(Window w, int* width, int* height) {
    XWindowAttributes a;
    gXError = 0;
    if (!XGetWindowAttributes(dpy_, w, &a) || gXError) return false;
    *width = a.width;
    *height = a.height;
    return true;
  }

  void move(Window w, int x, int y) {
    XMoveWindow(dpy_, w, x, y);
    XSync(dpy_, False);
  }
  // With `sync` false the request is only flushed, so that many can be sent in a burst.
  void resize(Window w, int width, int height, bool sync = true) {
    XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (sync)
      XSync(dpy_, False);
    else
      XFlush(dpy_);
  }

  // The window's picture, or an empty image when it cannot be read.
  Image capture(Window w) {
    int width, height;
    if (!size(w, &width, &height)) return {};
    return captureArea(w, {0, 0, width, height});
  }

  // Part of the window's picture, `r` in window coordinates; the result is r's size.
  Image captureArea(Window w, const Rect& r) {
    Image img;
    const int width = r.x1 - r.x0, height = r.y1 - r.y0;
    if (width <= 0 || height <= 0) return img;
    gXError = 0;
    XImage* xi = XGetImage(dpy_, w, r.x0, r.y0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                           AllPlanes, ZPixmap);
    XSync(dpy_, False);
    if (!xi) return img;
    if (gXError) {
      XDestroyImage(xi);
      return img;
    }
    img.w = width;
    img.h = height;
    img.px.resize(static_cast<std::size_t>(width) * height);
    const int rs = shiftOf(xi->red_mask), gs = shiftOf(xi->green_mask), bs = shiftOf(xi->blue_mask);
    const int rb = bitsOf(xi->red_mask), gb = bitsOf(xi->green_mask), bb = bitsOf(xi->blue_mask);
    const bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst && rs == 16 && gs == 8 && bs == 0 &&
                        rb == 8 && gb == 8 && bb == 8;
    for (int y = 0; y < height; ++y) {
      if (direct) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(xi->data + static_cast<long>(y) * xi->bytes_per_line);
        for (int x = 0; x < width; ++x) img.px[static_cast<std::size_t>(y) * width + x] = row[x] & 0xFFFFFF;
      } else {
        for (int x = 0; x < width; ++x) {
          unsigned long p = XGetPixel(xi, x, y);
          std::uint32_t rgb = widen((p & xi->red_mask) >> rs, rb) << 16 | widen((p & xi->green_mask) >> gs, gb) << 8 |
                              widen((p & xi->blue_mask) >> bs, bb);
          img.px[static_cast<std::size_t>(y) * width + x] = rgb;
        }
      }
    }
    XDestroyImage(xi);
    return img;
  }

  // An 8-bit-a-channel picture as this display's default visual shows it: each channel cut
  // to the visual's bits (as a frame converted for the screen is) and widened again as
  // capture() widens it. The picture itself on a 24-bit display.
  Image asShown(const Image& img) {
    const Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
    const int rb = bitsOf(v->red_mask), gb = bitsOf(v->green_mask), bb = bitsOf(v->blue_mask);
    if (rb >= 8 && gb >= 8 && bb >= 8) return img;
    Image out = img;
    auto cut = [](std::uint32_t c, int bits) { return bits >= 8 ? c : widen(c >> (8 - bits), bits); };
    for (std::uint32_t& p : out.px)
      p = cut((p >> 16) & 0xFF, rb) << 16 | cut((p >> 8) & 0xFF, gb) << 8 | cut(p & 0xFF, bb);
    return out;
  }

  // A left click at window coordinates, through the XTest pointer. `holdMs` is the pause
  // after the move and again between press and release, as a hand would leave.
  void click(Window w, Point p, int holdMs = 40) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, root_, p.x, p.y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
    XSync(dpy_, False);
    if (holdMs > 0) sleepMs(holdMs);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XSync(dpy_, False);
    if (holdMs > 0) sleepMs(holdMs);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XSync(dpy_, False);
  }

  // What a window manager sends when the user clicks the close box.
  void requestClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = wmProtocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(wmDelete_);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XSync(dpy_, False);
  }

  // The window's title: _NET_WM_NAME, else WM_NAME; empty when it has none.
  std::string titleOf(Window w) {
    std::string title;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    gXError = 0;
    if (XGetWindowProperty(dpy_, w, netWmName_, 0, 1024, False, utf8_, &type, &format, &count, &after, &data) ==
            Success &&
        !gXError && data && type == utf8_ && format == 8)
      title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    gXError = 0;
    if (XFetchName(dpy_, w, &name) && !gXError && name) title = name;
    if (name) XFree(name);
    return title;
  }

  // The _NET_WM_PID the window declares, or 0.
  long pidOf(Window w) {
    long pid = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    gXError = 0;
    if (XGetWindowProperty(dpy_, w, netWmPid_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        !gXError && data && type == XA_CARDINAL && format == 32 && count == 1)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

 private:
  static int bitsOf(unsigned long mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
  }
  // A channel of `bits` bits as 8: fewer bits repeat into the low ones (31 of 5 bits is
  // 255), more are cut (1023 of 10 bits is 255).
  static std::uint32_t widen(unsigned long value, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<std::uint32_t>(value >> (bits - 8)) & 0xFF;
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | static_cast<std::uint32_t>(value);
    return (out >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFF;
  }

  static int shiftOf(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return s;
  }

  void walk(Window w, const std::function<void(Window)>& visit) {
    visit(w);
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned n = 0;
    gXError = 0;
    if (!XQueryTree(dpy_, w, &rootReturn, &parent, &children, &n) || gXError) return;
    std::vector<Window> kids(children, children + n);
    if (children) XFree(children);
    for (Window k : kids) walk(k, visit);
  }

  Display* dpy_ = nullptr;
  Window root_ = 0;
  Atom netWmName_ = 0, netWmPid_ = 0, utf8_ = 0, wmProtocols_ = 0, wmDelete_ = 0;
};

// Starts `exe` in `dir` (with `env`, as ChildProcess::start takes it) and waits up to
// `timeoutMs` for its mapped window titled `title`.
// Returns the window, or 0 with the reason in `why` (the process is killed then, unless it
// already ended on its own).
//
// SDL maps a first window and, on its way to a GL renderer, destroys it and maps a new
// one; so a window counts only once it has been the one found for `stableMs`.
inline Window launchAndFind(XSession& x, ChildProcess& child, const std::string& exe, const std::string& dir,
                            const std::string& title, int timeoutMs, std::string* why, int stableMs = 300,
                            const std::vector<std::string>& env = {}) {
  if (!child.start(exe, dir, env)) {
    *why = "cannot start " + exe;
    return 0;
  }
  Window win = 0, candidate = 0;
  Clock::time_point since;
  bool found = waitFor(
      [&] {
        if (!child.running()) return true;
        Window w = x.findWindow(title, child.pid());
        if (w != candidate) {
          candidate = w;
          since = Clock::now();
        }
        if (candidate && msSince(since) >= stableMs) win = candidate;
        return win != 0;
      },
      timeoutMs, 20);
  if (!child.running()) {
    *why = "the program ended before showing a window (" + child.describeExit() + ")";
    return 0;
  }
  if (!found) {
    child.kill();
    *why = "no mapped window titled \"" + title + "\" within " + std::to_string(timeoutMs / 1000) + " s";
    return 0;
  }
  return win;
}

// Closes `w` as a player does and waits for the process; true when it exits with 0.
// `why` gets how it ended, or what went wrong.
inline bool closeAndWait(XSession& x, ChildProcess& child, Window w, int timeoutMs, std::string* why) {
  if (!child.running()) {
    *why = "the program was already gone (" + child.describeExit() + ")";
    return false;
  }
  x.requestClose(w);
  if (!child.waitExit(timeoutMs)) {
    *why = "no exit within " + std::to_string(timeoutMs / 1000) + " s of WM_DELETE_WINDOW; killed it";
    return false;
  }
  *why = child.describeExit();
  return child.exitedCleanly();
}

// Makes a relative executable path absolute (the programs run in another directory);
// empty when there is no such file.
inline std::string absolutePath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (!resolved) return "";
  std::string s = resolved;
  std::free(resolved);
  return s;
}

}  // namespace xclient
