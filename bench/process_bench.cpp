// What the game costs as a process, next to a bare SDL2 window opened the same way
// (bench/bare_window.cpp): time to the first picture, resident memory, CPU and frames
// while idle, and, for the game, the same once a board is dealt.
//
//   process_bench <game executable> <bare_window executable> <repo root> [runs]
//
// Needs DISPLAY, an X server with XDamage and XTest, and no window manager (run it through
// bench/run_process_bench.sh, which starts a private Xvfb). Each program is started
// `runs` times (5 by default); the table shows the medians. Exits 1 when a program could
// not be measured or did not exit with 0 on WM_DELETE_WINDOW; a missed goal is only shown.
// The first run of each leaves its pictures in /tmp/meldorns-bench-{game,bare}-*.ppm.
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "window/XClient.h"

namespace {

using xclient::Clock;
using xclient::msSince;

constexpr xclient::Point kStartButton{300, 395};
constexpr int kIdleMs = 5000;
constexpr int kSettleMs = 1000;
// Damage events this close together come from one presented frame (the game presents at
// most 60 frames a second, 16.7 ms apart).
constexpr double kSameFrameMs = 4;

// ---------------------------------------------------------------------------------------
// /proc

// Resident memory in kB, or -1.
long residentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// CPU time used so far by all the process's threads (utime + stime), in ms, or -1.
// The kernel counts in clock ticks (10 ms at 100 Hz): over 5 s that is 0.2 % a tick.
double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses; the fields after it are plain.
  std::size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string f;
  double utime = -1, stime = -1;
  // After the name: state is field 3, utime field 14, stime field 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::strtod(f.c_str(), nullptr);
    if (i == 15) stime = std::strtod(f.c_str(), nullptr);
  }
  if (utime < 0 || stime < 0) return -1;
  return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---------------------------------------------------------------------------------------
// Watching what reaches the screen.
//
// The first picture is found with XDamage rather than by polling XGetImage: a poll would
// add its own period to every time measured, and a damage event says when the server
// drew, to the millisecond, and also counts each frame that follows. Every top-level
// window is given a damage object the moment it is created (SubstructureNotify on the
// root), before its program can draw in it; SDL creates and destroys a window or two on
// its way to a GL renderer, so the one measured is whichever carries the title when it is
// drawn in. Mapping a window also damages it (the server paints its background, black
// here), so a damage event marks the first frame only once the window holds a pixel that
// is not that background.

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

  // Forgets the last program's windows; called before each start.
  void reset(const std::string& title, Clock::time_point started) {
    pump(0);
    title_ = title;
    started_ = started;
    window_ = 0;
    firstFrameMs_ = -1;
    frames_ = 0;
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

  // Pumps until the first frame was seen or `timeoutMs` passed.
  bool waitFirstFrame(int timeoutMs, xclient::ChildProcess& child) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (firstFrameMs_ < 0 && Clock::now() < end && child.running()) pump(20);
    return firstFrameMs_ >= 0;
  }

  Window window() const { return window_; }
  double firstFrameMs() const { return firstFrameMs_; }
  const xclient::Image& firstImage() const { return firstImage_; }
  // Frames presented in the measured window since the last call.
  int takeFrames() {
    pump(0);
    int n = frames_;
    frames_ = 0;
    return n;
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
      if (x_.titleOf(d.drawable) != title_ || !x_.viewable(d.drawable) || !drawn(d.drawable)) return;
      window_ = d.drawable;
      firstFrameMs_ = at;
      lastDamageMs_ = at;
      return;  // the first frame is not counted among those that follow it
    }
    if (d.drawable != window_) return;
    if (at - lastDamageMs_ > kSameFrameMs) ++frames_;
    lastDamageMs_ = at;
  }

  // True when the window holds a pixel that is not the black the server maps it with;
  // keeps that picture as the first frame's.
  bool drawn(Window w) {
    xclient::Image img = x_.capture(w);
    if (std::none_of(img.px.begin(), img.px.end(), [](std::uint32_t p) { return p != 0; })) return false;
    firstImage_ = std::move(img);
    return true;
  }

  xclient::XSession& x_;
  Display* dpy_;
  int eventBase_ = 0;
  std::string title_;
  Clock::time_point started_;
  Window window_ = 0;
  double firstFrameMs_ = -1;
  double lastDamageMs_ = -1e9;
  int frames_ = 0;
  xclient::Image firstImage_;
};

// ---------------------------------------------------------------------------------------
// One run of one program.

struct Run {
  double startupMs = NAN;   // exec to the first frame
  double rssMb = NAN;       // once settled
  double settleFrames = NAN;  // frames in the second after the first one
  double idleCpu = NAN;     // % of one core over 5 idle seconds
  double idleFrames = NAN;
  double playCpu = NAN;     // the game only: the same after the start button
  double playFrames = NAN;
  double startFrames = NAN;  // frames in the second after the start click
  bool clean = false;
  std::string exit;
};

// CPU (% of one core) and frames over `ms` of leaving the program alone.
void idle(DamageWatch& watch, pid_t pid, int ms, double* cpu, double* frames) {
  watch.takeFrames();
  const double before = cpuMs(pid);
  const auto t = Clock::now();
  watch.pump(ms);
  const double after = cpuMs(pid);
  const double elapsed = msSince(t);
  *frames = watch.takeFrames();
  if (before >= 0 && after >= 0) *cpu = 100.0 * (after - before) / elapsed;
}

// Measures one run; `shots` names the screenshots to keep for a human (none when empty).
bool measure(xclient::XSession& x, DamageWatch& watch, const std::string& exe, const std::string& dir,
             const std::string& title, bool isGame, const std::string& shots, Run* run, std::string* why) {
  // The pointer waits outside the window, where no program sees it.
  XTestFakeMotionEvent(x.display(), DefaultScreen(x.display()), 0, 0, CurrentTime);
  XSync(x.display(), False);

  xclient::ChildProcess child;
  const auto started = Clock::now();
  watch.reset(title, started);
  if (!child.start(exe, dir)) {
    *why = "cannot start " + exe;
    return false;
  }
  if (!watch.waitFirstFrame(15000, child)) {
    *why = child.running() ? "no frame in a window titled \"" + title + "\" within 15 s"
                           : "it ended before its first frame (" + child.describeExit() + ")";
    child.kill();
    return false;
  }
  run->startupMs = watch.firstFrameMs();
  const Window win = watch.window();
  if (!shots.empty()) xclient::savePpm(watch.firstImage(), shots + "-first-frame.ppm");

  watch.takeFrames();
  watch.pump(kSettleMs);
  run->settleFrames = watch.takeFrames();
  run->rssMb = static_cast<double>(residentKb(child.pid())) / 1024.0;
  idle(watch, child.pid(), kIdleMs, &run->idleCpu, &run->idleFrames);

  if (!shots.empty()) xclient::savePpm(x.capture(win), shots + "-settled.ppm");

  if (isGame) {
    x.click(win, kStartButton);
    watch.pump(kSettleMs);
    run->startFrames = watch.takeFrames();
    idle(watch, child.pid(), kIdleMs, &run->playCpu, &run->playFrames);
    if (!shots.empty()) xclient::savePpm(x.capture(win), shots + "-after-start.ppm");
  }

  run->clean = xclient::closeAndWait(x, child, win, 10000, &run->exit);
  watch.pump(50);  // the window's destruction, before the next program starts
  if (isGame && run->startFrames == 0) {
    // Then the figures "after start" describe the start screen, not a board.
    *why = "the start button click changed nothing on the screen";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// The table.

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> column(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  return v;
}

std::string number(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string signedNumber(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.*f", decimals, v);
  return buf;
}

std::string allRuns(const std::vector<double>& v, int decimals) {
  std::string s;
  for (double d : v) {
    if (!s.empty()) s += ' ';
    s += number(d, decimals);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <game executable> <bare_window executable> <repo root> [runs]\n", argv[0]);
    return 2;
  }
  const std::string game = xclient::absolutePath(argv[1]);
  const std::string bare = xclient::absolutePath(argv[2]);
  const std::string root = argv[3];
  const int runs = argc == 5 ? std::atoi(argv[4]) : 5;
  if (game.empty() || bare.empty() || runs < 1) {
    std::fprintf(stderr, "process_bench: no such executable, or a run count below 1\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  xclient::installAlarmHandler();

  xclient::XSession x;
  if (!x.open()) {
    std::fprintf(stderr, "process_bench: cannot open DISPLAY=%s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
    return 1;
  }
  std::string why;
  DamageWatch watch(x);
  if (!x.hasXTest() || !watch.open(&why)) {
    std::fprintf(stderr, "process_bench: %s\n", why.empty() ? "the X server has no XTEST extension" : why.c_str());
    return 1;
  }

  std::vector<Run> gameRuns, bareRuns;
  bool good = true;
  // Alternating the two programs spreads any drift of the machine over both.
  for (int i = 0; i < runs; ++i) {
    for (bool isGame : {true, false}) {
      Run r;
      alarm(60);
      // The first run of each keeps its pictures, for a look at what was measured.
      const std::string shots = i > 0 ? "" : isGame ? "/tmp/meldorns-bench-game" : "/tmp/meldorns-bench-bare";
      const bool measured = isGame ? measure(x, watch, game, root, "Mel-dorns", true, shots, &r, &why)
                                   : measure(x, watch, bare, root, "Mel-dorns bare", false, shots, &r, &why);
      alarm(0);
      const char* name = isGame ? "game" : "bare window";
      if (!measured) {
        std::fprintf(stderr, "process_bench: run %d of the %s: %s\n", i + 1, name, why.c_str());
        good = false;
        continue;
      }
      if (!r.clean) {
        std::fprintf(stderr, "process_bench: run %d of the %s: WM_DELETE_WINDOW ended it with %s\n", i + 1, name,
                     r.exit.c_str());
        good = false;
      }
      (isGame ? gameRuns : bareRuns).push_back(r);
    }
  }

  struct Row {
    const char* figure;
    double Run::*field;
    int decimals;
    bool gameOnly;
    const char* goal;
    // Whether the goal is met, from the game's and the bare window's medians.
    bool (*met)(double game, double bare);
  };
  const Row rows[] = {
      {"start-up: exec to first frame (ms)", &Run::startupMs, 1, false, "within 50 ms of bare",
       [](double g, double b) { return g - b <= 50; }},
      {"resident memory, settled (MB)", &Run::rssMb, 1, false, "within 15 MB of bare",
       [](double g, double b) { return g - b <= 15; }},
      {"frames in the 1 s after the first", &Run::settleFrames, 0, false, "", nullptr},
      {"idle 5 s: CPU (% of a core)", &Run::idleCpu, 2, false, "under 1 %",
       [](double g, double) { return g < 1; }},
      {"idle 5 s: frames presented", &Run::idleFrames, 0, false, "0", [](double g, double) { return g == 0; }},
      {"frames in the 1 s after start click", &Run::startFrames, 0, true, "", nullptr},
      {"after start, idle 5 s: CPU (%)", &Run::playCpu, 2, true, "under 1 %",
       [](double g, double) { return g < 1; }},
      {"after start, idle 5 s: frames", &Run::playFrames, 0, true, "0", [](double g, double) { return g == 0; }},
  };

  std::printf("\nmedians of %d runs each (game %zu measured, bare window %zu)\n\n", runs, gameRuns.size(),
              bareRuns.size());
  std::printf("%-36s %10s %10s %11s   %-22s %s\n", "figure", "game", "bare", "difference", "goal", "");
  std::printf("%s\n", std::string(100, '-').c_str());
  for (const Row& row : rows) {
    const double g = median(column(gameRuns, row.field));
    const double b = row.gameOnly ? NAN : median(column(bareRuns, row.field));
    std::string verdict;
    if (row.met && !std::isnan(g) && (row.gameOnly || !std::isnan(b)) )
      verdict = row.met(g, b) ? "met" : "MISSED";
    std::printf("%-36s %10s %10s %11s   %-22s %s\n", row.figure, number(g, row.decimals).c_str(),
                number(b, row.decimals).c_str(),
                row.gameOnly ? "-" : signedNumber(g - b, row.decimals).c_str(), row.goal, verdict.c_str());
  }
  int gameClean = 0, bareClean = 0;
  for (const Run& r : gameRuns) gameClean += r.clean;
  for (const Run& r : bareRuns) bareClean += r.clean;
  std::printf("%-36s %10s %10s %11s   %-22s %s\n", "exit code 0 on WM_DELETE_WINDOW",
              (std::to_string(gameClean) + "/" + std::to_string(runs)).c_str(),
              (std::to_string(bareClean) + "/" + std::to_string(runs)).c_str(), "-", "every run",
              gameClean == runs && bareClean == runs ? "met" : "MISSED");

  std::printf("\nevery run, in order\n");
  for (const Row& row : rows) {
    std::printf("  %-36s game: %s\n", row.figure, allRuns(column(gameRuns, row.field), row.decimals).c_str());
    if (!row.gameOnly)
      std::printf("  %-36s bare: %s\n", "", allRuns(column(bareRuns, row.field), row.decimals).c_str());
  }
  return good ? 0 : 1;
}
