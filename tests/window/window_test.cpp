// Plays the real game in a real X window, the way a player does: it starts the executable,
// finds its window by title, clicks with XTest, reads the picture back with XGetImage and
// closes the window through the window manager protocol.
//
//   window_driver <game executable> <repo root>
//
// Needs DISPLAY (run_window_test.sh starts an Xvfb for it). Prints "ok - ..." or
// "FAIL - ...: ..." per check, a closing "N passed, N failed" line, and exits 0 only when
// nothing failed. Screenshots go to /tmp/meldorns-window-*.ppm for a human to look at.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// What the game looks like, in stage (= window) pixels.

constexpr int kWidth = 600;
constexpr int kHeight = 800;
constexpr int kCols = 10;
constexpr int kRows = 14;
constexpr int kCube = 46;
constexpr int kBoardX = 70;
constexpr int kBoardY = 78;

struct Point {
  int x, y;
};
struct Rect {
  int x0, y0, x1, y1;  // half-open: x0 <= x < x1
};

constexpr Rect kBoardArea{kBoardX, kBoardY, kBoardX + kCols * kCube, kBoardY + kRows * kCube};
constexpr Rect kScoreArea{470, 0, 600, 35};
constexpr Rect kWholeStage{0, 0, kWidth, kHeight};
constexpr Point kStartButton{300, 395};
constexpr Point kMenuButton{575, 775};
constexpr Point kNewGameItem{300, 336};
constexpr Point kCloseItem{300, 451};    // also the game-over overlay's button
constexpr Point kProbe{300, 100};        // any content pixel that must not move on a resize

Point cubeCentre(int col, int row) { return {kBoardX + kCube * col + kCube / 2, kBoardY + kCube * row + kCube / 2}; }

// The five cube colours. Cubes are drawn slightly translucent under a faint overlay, so a
// centre pixel is near one of them, not equal.
constexpr std::array<std::uint32_t, 5> kCubeColours{0xFF0000, 0x00FF00, 0x0000FF, 0xF0F0F0, 0x0F0F0F};
constexpr const char* kCubeColourNames[5] = {"red", "green", "blue", "grey", "black"};
// Largest per-channel distance still taken as that colour.
constexpr int kColourTolerance = 40;

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

std::string hex(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

// Index of the nearest cube colour, or -1 when the pixel is far from all of them.
int classify(std::uint32_t rgb) {
  int best = -1;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 5; ++i) {
    int d = 0;
    for (int s : {16, 8, 0}) d = std::max(d, std::abs(channel(rgb, s) - channel(kCubeColours[i], s)));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return bestDistance <= kColourTolerance ? best : -1;
}

using Board = std::array<std::array<int, kRows>, kCols>;  // [col][row], row 0 at the top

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
  bool identical(const Image& other) const { return w == other.w && h == other.h && px == other.px; }
};

// Binary PPM: every image viewer or `convert` reads it, and it needs no library.
std::string savePpm(const Image& img, const std::string& name) {
  std::string path = "/tmp/meldorns-window-" + name + ".ppm";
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

std::optional<Board> readBoard(const Image& img, std::string* why) {
  if (!img.covers(kBoardArea)) {
    *why = "no picture of the board";
    return std::nullopt;
  }
  Board b{};
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      Point p = cubeCentre(c, r);
      b[c][r] = classify(img.at(p.x, p.y));
      if (b[c][r] < 0) {
        *why = "cube (" + std::to_string(c) + "," + std::to_string(r) + ") centre " + hex(img.at(p.x, p.y)) +
               " is none of the five cube colours";
        return std::nullopt;
      }
    }
  return b;
}

// The cells of the same-coloured group (left/right/up/down) around (col,row).
std::vector<Point> groupAt(const Board& b, int col, int row) {
  std::vector<Point> cells;
  std::array<std::array<bool, kRows>, kCols> seen{};
  std::vector<Point> todo{{col, row}};
  seen[col][row] = true;
  while (!todo.empty()) {
    Point p = todo.back();
    todo.pop_back();
    cells.push_back(p);
    const Point around[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
    for (Point q : around) {
      if (q.x < 0 || q.x >= kCols || q.y < 0 || q.y >= kRows || seen[q.x][q.y]) continue;
      if (b[q.x][q.y] != b[col][row]) continue;
      seen[q.x][q.y] = true;
      todo.push_back(q);
    }
  }
  return cells;
}

// Some group of three or more, as board cells; empty when the board has none.
std::vector<Point> findGroup(const Board& b) {
  for (int c = 0; c < kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      std::vector<Point> g = groupAt(b, c, r);
      if (g.size() >= 3) return g;
    }
  return {};
}

// After the group `removed` went, each column keeps its other cubes in order at the bottom,
// with as many new cubes above them as it lost. Returns an empty string when `after` is such
// a board, else what is wrong.
std::string checkFall(const Board& before, const Board& after, const std::vector<Point>& removed) {
  for (int c = 0; c < kCols; ++c) {
    std::vector<int> kept;
    for (int r = 0; r < kRows; ++r) {
      bool gone = std::any_of(removed.begin(), removed.end(), [&](Point p) { return p.x == c && p.y == r; });
      if (!gone) kept.push_back(before[c][r]);
    }
    const int fresh = kRows - static_cast<int>(kept.size());
    for (int r = fresh; r < kRows; ++r)
      if (after[c][r] != kept[r - fresh])
        return "column " + std::to_string(c) + " row " + std::to_string(r) + " is " + kCubeColourNames[after[c][r]] +
               ", expected " + kCubeColourNames[kept[r - fresh]] + " (the cube that should have fallen there)";
  }
  return "";
}

// ---------------------------------------------------------------------------------------
// Reporting.

int gPassed = 0, gFailed = 0, gSkipped = 0;

void ok(const std::string& what) {
  ++gPassed;
  std::printf("ok - %s\n", what.c_str());
  std::fflush(stdout);
}
void fail(const std::string& what, const std::string& details) {
  ++gFailed;
  // On standard error, in order with the "ok" lines since both are flushed at once.
  std::fflush(stdout);
  std::fprintf(stderr, "FAIL - %s: %s\n", what.c_str(), details.c_str());
}
void skip(const std::string& what, const std::string& reason) {
  ++gSkipped;
  std::printf("skip - %s: %s\n", what.c_str(), reason.c_str());
  std::fflush(stdout);
}
bool check(bool good, const std::string& what, const std::string& details) {
  if (good)
    ok(what);
  else
    fail(what, details);
  return good;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Clock = std::chrono::steady_clock;

// Polls `done` every `stepMs` until it holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 50) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    sleepMs(stepMs);
  }
}

// ---------------------------------------------------------------------------------------
// The game process.

volatile sig_atomic_t gGamePid = 0;

// The last line of defence: whatever hangs, the game is killed and the driver gives up.
void onAlarm(int) {
  const char msg[] = "FAIL - the window test ran out of time; killing the game\n";
  ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
  (void)ignored;
  if (gGamePid > 0) kill(gGamePid, SIGKILL);
  _exit(1);
}

class GameProcess {
 public:
  bool start(const std::string& exe, const std::string& root) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(root.c_str()) != 0) {
        std::perror("window_driver: chdir to the repo root");
        _exit(127);
      }
      execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
      std::perror("window_driver: exec of the game");
      _exit(127);
    }
    gGamePid = pid_;
    return true;
  }

  pid_t pid() const { return pid_; }

  // True while the process has not exited; collects its status once it has.
  bool running() {
    if (exited_) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = status;
      gGamePid = 0;
    }
    return !exited_;
  }

  // Waits for the exit; kills the game and returns false when it does not come in time.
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
    gGamePid = 0;
  }

  std::string describeExit() const {
    if (!exited_) return "still running";
    if (WIFEXITED(status_)) return "exit code " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return std::string("killed by signal ") + strsignal(WTERMSIG(status_));
    return "ended with status " + std::to_string(status_);
  }
  bool exitedCleanly() const { return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }

  ~GameProcess() { kill(); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// ---------------------------------------------------------------------------------------
// The X side.

int gXError = 0;
int onXError(Display*, XErrorEvent* e) {
  // Windows may vanish while the tree is walked, and a capture may miss; the caller looks at this.
  gXError = e->error_code;
  return 0;
}

class XSession {
 public:
  bool open() {
    dpy_ = XOpenDisplay(nullptr);
    if (!dpy_) return false;
    XSetErrorHandler(onXError);
    root_ = DefaultRootWindow(dpy_);
    netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    netWmPid_ = XInternAtom(dpy_, "_NET_WM_PID", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    return true;
  }
  ~XSession() {
    if (dpy_) XCloseDisplay(dpy_);
  }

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
      XWindowAttributes a;
      gXError = 0;
      if (!XGetWindowAttributes(dpy_, w, &a) || gXError || a.map_state != IsViewable) return;
      found = w;
    });
    return found;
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
  void resize(Window w, int width, int height) {
    XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
  }

  Image capture(Window w) {
    Image img;
    int width, height;
    if (!size(w, &width, &height)) return img;
    gXError = 0;
    XImage* xi = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                           ZPixmap);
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
    const bool direct = xi->bits_per_pixel == 32 && xi->byte_order == LSBFirst && rs == 16 && gs == 8 && bs == 0;
    for (int y = 0; y < height; ++y) {
      if (direct) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(xi->data + static_cast<long>(y) * xi->bytes_per_line);
        for (int x = 0; x < width; ++x) img.px[static_cast<std::size_t>(y) * width + x] = row[x] & 0xFFFFFF;
      } else {
        for (int x = 0; x < width; ++x) {
          unsigned long p = XGetPixel(xi, x, y);
          std::uint32_t rgb = static_cast<std::uint32_t>(((p & xi->red_mask) >> rs) << 16 |
                                                         ((p & xi->green_mask) >> gs) << 8 |
                                                         ((p & xi->blue_mask) >> bs));
          img.px[static_cast<std::size_t>(y) * width + x] = rgb;
        }
      }
    }
    XDestroyImage(xi);
    return img;
  }

  // A left click at window coordinates, through the XTest pointer.
  void click(Window w, Point p) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, root_, p.x, p.y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
    XSync(dpy_, False);
    sleepMs(40);
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XSync(dpy_, False);
    sleepMs(40);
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

 private:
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

  Display* dpy_ = nullptr;
  Window root_ = 0;
  Atom netWmName_ = 0, netWmPid_ = 0, utf8_ = 0, wmProtocols_ = 0, wmDelete_ = 0;
};

// ---------------------------------------------------------------------------------------
// One run of the game: its process, its window and what is done to them.

class Session {
 public:
  Session(XSession& x, const std::string& exe, const std::string& root, std::string name)
      : x_(x), exe_(exe), root_(root), name_(std::move(name)) {}

  // Starts the game and waits for its window; the game is killed when none comes.
  bool launch(std::string* why) {
    if (!game_.start(exe_, root_)) {
      *why = "cannot start the game process";
      return false;
    }
    bool found = waitFor(
        [&] {
          if (!game_.running()) return true;
          win_ = x_.findWindow("Mel-dorns", game_.pid());
          return win_ != 0;
        },
        15000, 100);
    if (!game_.running()) {
      *why = "the game ended before showing a window (" + game_.describeExit() + ")";
      return false;
    }
    if (!found) {
      game_.kill();
      *why = "no mapped window titled \"Mel-dorns\" within 15 s";
      return false;
    }
    // A window manager would place the window; here it goes to the corner so that a larger
    // window still lies inside the screen, where it can be read back.
    x_.move(win_, 0, 0);
    return true;
  }

  Window window() const { return win_; }
  bool alive() { return game_.running(); }
  std::string exitText() const { return game_.describeExit(); }

  Image shot() { return x_.capture(win_); }

  // Waits `minMs` (so the game has reacted), then until two screenshots 300 ms apart are
  // equal; returns that picture, or an empty one when it never settles within 10 s.
  Image settle(int minMs = 150) {
    sleepMs(minMs);
    Image previous = shot();
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      sleepMs(300);
      if (!game_.running()) return {};
      Image current = shot();
      if (!current.empty() && current.identical(previous)) return current;
      previous = std::move(current);
    }
    return {};
  }

  // Waits until the window reports the given size.
  bool waitSize(int w, int h) {
    return waitFor(
        [&] {
          int cw = 0, ch = 0;
          return x_.size(win_, &cw, &ch) && cw == w && ch == h;
        },
        5000);
  }

  void click(Point p) { x_.click(win_, p); }
  void resize(int w, int h) { x_.resize(win_, w, h); }
  std::string save(const Image& img, const std::string& step) { return savePpm(img, name_ + "-" + step); }

  // Closes the window as a player does and waits for the process; true when it exits with 0.
  bool closeAndWait(std::string* why) {
    if (!game_.running()) {
      *why = "the game was already gone (" + game_.describeExit() + ")";
      return false;
    }
    x_.requestClose(win_);
    if (!game_.waitExit(10000)) {
      *why = "the game did not exit within 10 s of WM_DELETE_WINDOW; killed it";
      return false;
    }
    *why = game_.describeExit();
    return game_.exitedCleanly();
  }

  void kill() { game_.kill(); }

 private:
  XSession& x_;
  std::string exe_, root_, name_;
  GameProcess game_;
  Window win_ = 0;
};

// Starts a new game from the corner menu and returns the settled picture.
Image newGameFromMenu(Session& s) {
  s.click(kMenuButton);
  s.settle();
  s.click(kNewGameItem);
  return s.settle(300);
}

struct Started {
  Image picture;
  Board board{};
  std::vector<Point> group;
  Image firstPicture;  // right after the start button, before any new game
};

// Clicks the start button and finds a board with a group of three or more, starting new
// games from the menu (up to five times) while the board has none.
bool startWithGroup(Session& s, Started* out, std::string* why) {
  s.click(kStartButton);
  Image img = s.settle(500);
  out->firstPicture = img;
  for (int attempt = 0;; ++attempt) {
    if (img.empty()) {
      *why = s.alive() ? "the picture never settled" : "the game ended (" + s.exitText() + ")";
      return false;
    }
    std::optional<Board> b = readBoard(img, why);
    if (!b) {
      *why += " (" + s.save(img, "unreadable-board") + ")";
      return false;
    }
    std::vector<Point> g = findGroup(*b);
    if (!g.empty()) {
      out->picture = img;
      out->board = *b;
      out->group = g;
      return true;
    }
    if (attempt == 5) {
      *why = "no group of three in six new boards (" + s.save(img, "no-group") + ")";
      return false;
    }
    img = newGameFromMenu(s);
  }
}

std::string firstDifference(const Image& a, const Image& b, const Rect& r) {
  if (!a.covers(r) || !b.covers(r)) return "a picture is missing";
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (a.at(x, y) != b.at(x, y))
        return std::to_string(a.differences(b, r)) + " pixels differ, first at (" + std::to_string(x) + "," +
               std::to_string(y) + "): " + hex(a.at(x, y)) + " then " + hex(b.at(x, y));
  return "no difference";
}

// ---------------------------------------------------------------------------------------
// Scenario 1: a whole short game, A to G.

void playScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "play");
  std::string why;

  // A. The window, its size, and no scaling of the content on a resize.
  if (!check(s.launch(&why), "A: a window titled \"Mel-dorns\" appears", why)) {
    for (const char* what : {"A: window size", "B", "C", "D", "E", "F", "G"}) skip(what, "no window");
    return;
  }
  int w = 0, h = 0;
  x.size(s.window(), &w, &h);
  check(w == kWidth && h == kHeight, "A: the window is 600x800",
        "it is " + std::to_string(w) + "x" + std::to_string(h));

  Image startScreen = s.settle(300);
  s.save(startScreen, "start-screen");
  if (startScreen.empty() || !startScreen.covers(kWholeStage)) {
    fail("A: the start screen settles", s.alive() ? "the picture kept changing for 10 s" : s.exitText());
  } else {
    s.resize(700, 900);
    bool resized = s.waitSize(700, 900);
    Image big = s.settle(300);
    s.save(big, "resized-700x900");
    std::string details;
    if (!resized || !big.covers({0, 0, 700, 900})) {
      details = "the window did not become 700x900";
    } else {
      for (int y = 810; y < 890 && details.empty(); ++y)
        for (int x2 = 610; x2 < 690 && details.empty(); ++x2)
          if (big.at(x2, y) != 0xFFFFFF)
            details = "pixel (" + std::to_string(x2) + "," + std::to_string(y) + ") beyond the content is " +
                      hex(big.at(x2, y)) + ", not white";
      if (details.empty() && big.at(kProbe.x, kProbe.y) != startScreen.at(kProbe.x, kProbe.y))
        details = "pixel (300,100) was " + hex(startScreen.at(kProbe.x, kProbe.y)) + " and is " +
                  hex(big.at(kProbe.x, kProbe.y)) + " in the larger window";
    }
    check(details.empty(), "A: a larger window shows the content unscaled on white", details);
    s.resize(kWidth, kHeight);
    s.waitSize(kWidth, kHeight);
    s.settle(300);
  }

  // B. The start button opens a board, which has a group to play.
  Started st;
  bool started = startWithGroup(s, &st, &why);
  s.save(st.firstPicture, "after-start");
  if (started && st.firstPicture.same(startScreen, kBoardArea)) {
    started = false;
    why = "the board area still shows the start screen";
  }
  check(started, "B: the start button shows a board of five colours with a group of 3+", why);

  // C. A click on the group removes it: the column contents fall, and the score changes.
  Image beforeMenu;
  Board boardBeforeMenu{};
  bool playedMove = false;
  if (!started) {
    skip("C: a click on a group", "no board to play");
  } else {
    Point target = cubeCentre(st.group.front().x, st.group.front().y);
    s.click(target);
    Image after = s.settle(700);
    s.save(after, "after-move");
    std::optional<Board> b = readBoard(after, &why);
    if (!b) {
      fail("C: a click on a group of " + std::to_string(st.group.size()) + " removes it",
           (after.empty() ? std::string("the picture never settled") : why) + " (" + s.save(after, "after-move") + ")");
    } else {
      std::string fall = checkFall(st.board, *b, st.group);
      if (*b == st.board) fall = "the board did not change";
      check(fall.empty(), "C: a click on a group of " + std::to_string(st.group.size()) + " removes it and the rest falls",
            fall);
      check(!after.same(st.picture, kScoreArea), "C: the score display changes", "the score area is unchanged");
      playedMove = true;
      // A board with no group left ends the game; its overlay's button starts the next one.
      if (findGroup(*b).empty()) {
        std::printf("# the move left no group; starting the next game from the game-over overlay\n");
        s.click(kCloseItem);
        after = s.settle(500);
        b = readBoard(after, &why);
      }
      if (b) {
        beforeMenu = after;
        boardBeforeMenu = *b;
      }
    }
  }

  // D. The corner menu veils the board; "close" takes the veil away again.
  if (beforeMenu.empty()) {
    skip("D: the corner menu", playedMove ? "no readable board after the move" : "no move played");
  } else {
    s.click(kMenuButton);
    Image veiled = s.settle(300);
    s.save(veiled, "menu-open");
    std::string details;
    if (veiled.empty()) details = "the picture never settled";
    // Rows above and below the menu's panel, where only the veil lies over the cubes.
    for (int r : {0, 1, 10, 11, 12, 13}) {
      for (int c = 0; c < kCols && details.empty(); ++c) {
        Point p = cubeCentre(c, r);
        std::uint32_t px = veiled.at(p.x, p.y);
        if (std::min({channel(px, 16), channel(px, 8), channel(px, 0)}) < 178 || px == beforeMenu.at(p.x, p.y))
          details = "cube (" + std::to_string(c) + "," + std::to_string(r) + ") centre went from " +
                    hex(beforeMenu.at(p.x, p.y)) + " to " + hex(px) + ", not veiled light";
      }
    }
    check(details.empty(), "D: the corner menu veils the board", details);
    s.click(kCloseItem);
    Image closed = s.settle(300);
    s.save(closed, "menu-closed");
    check(closed.same(beforeMenu, kBoardArea), "D: \"close\" shows the board as it was",
          closed.empty() ? "the picture never settled" : firstDifference(beforeMenu, closed, kBoardArea));
  }

  // E. "new game" from the menu: a fresh board and the score back at the start.
  if (!started) {
    skip("E: new game from the menu", "the game never started");
  } else {
    Image reference = beforeMenu.empty() ? st.picture : beforeMenu;
    std::optional<Board> old = readBoard(reference, &why);
    Image fresh = newGameFromMenu(s);
    s.save(fresh, "new-game");
    check(fresh.same(st.firstPicture, kScoreArea), "E: \"new game\" puts the score back to 0",
          fresh.empty() ? "the picture never settled" : firstDifference(st.firstPicture, fresh, kScoreArea));
    std::optional<Board> b = readBoard(fresh, &why);
    check(b && old && *b != *old, "E: \"new game\" deals a new board",
          !b ? why : "the board colours are the same as before");
  }

  // F. Resizing the window moves nothing.
  {
    Image before = s.settle(100);
    s.resize(800, 1000);
    bool resized = s.waitSize(800, 1000);
    Image big = s.settle(300);
    s.save(big, "resized-800x1000");
    s.resize(kWidth, kHeight);
    s.waitSize(kWidth, kHeight);
    Image back = s.settle(300);
    std::string details;
    if (before.empty() || back.empty()) details = "the picture never settled";
    else if (!resized) details = "the window did not become 800x1000";
    else if (!big.same(before, kWholeStage)) details = "while larger: " + firstDifference(before, big, kWholeStage);
    else if (!back.same(before, kWholeStage)) details = "after resizing back: " + firstDifference(before, back, kWholeStage);
    check(details.empty(), "F: resizing to 800x1000 and back moves nothing", details);
  }

  // G. Closing the window ends the game cleanly.
  check(s.closeAndWait(&why), "G: WM_DELETE_WINDOW ends the game with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 2: the window is closed while cubes are falling.

void closeDuringFallScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "close-in-fall");
  std::string why;
  if (!s.launch(&why)) {
    fail("H: a second game opens its window", why);
    return;
  }
  s.settle(300);
  Started st;
  if (!startWithGroup(s, &st, &why)) {
    fail("H: a second game starts with a group to play", why);
    s.closeAndWait(&why);
    return;
  }
  s.click(cubeCentre(st.group.front().x, st.group.front().y));
  sleepMs(100);
  check(s.closeAndWait(&why), "H: closing the window during a fall ends the game with exit code 0", why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game executable> <repo root>\n", argv[0]);
    return 2;
  }
  // The game runs in the repo root, so a relative path to it is made absolute first.
  char* resolved = realpath(argv[1], nullptr);
  if (!resolved) {
    std::fprintf(stderr, "window_driver: no game executable at %s\n", argv[1]);
    return 2;
  }
  const std::string exe = resolved;
  std::free(resolved);
  const std::string root = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  struct sigaction sa{};
  sa.sa_handler = onAlarm;
  sigaction(SIGALRM, &sa, nullptr);

  XSession x;
  if (!x.open()) {
    fail("connect to the X display", std::string("cannot open DISPLAY=") + (getenv("DISPLAY") ? getenv("DISPLAY") : ""));
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    return 1;
  }
  if (!x.hasXTest()) {
    fail("the X server has the XTEST extension", "it does not; no input can be sent");
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    return 1;
  }

  alarm(120);
  playScenario(x, exe, root);
  alarm(60);
  closeDuringFallScenario(x, exe, root);
  alarm(0);

  if (gSkipped)
    std::printf("%d passed, %d failed, %d skipped\n", gPassed, gFailed, gSkipped);
  else
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}
