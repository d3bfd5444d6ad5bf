// What the game costs as a process in a real window, side by side in one run: the game
// presenting where the CPU draws (SDL_RENDER_DRIVER=software), the game through SDL's GL
// renderer (SDL_RENDER_DRIVER=opengl), a bare SDL2 window opened the same two ways
// (bench/bare_window.cpp), and, given --today, another build of the game as it starts by
// itself (to hold the figures against the build before a change).
//
//   process_bench <repo root> <game> <bare_window> [--runs N] [--storm ROUNDS] [--today <game>]
//                 [--start-up-only 1]
//
// Needs DISPLAY, an X server with XDamage and XTest, and no window manager (run it through
// bench/run_process_bench.sh, which starts a private Xvfb). Each program is started `runs`
// times (5 by default), in turn; the table shows the medians:
//  - exec to the first frame, and, for a game, to the first frame that is not one flat
//    colour (its start screen);
//  - resident memory once settled, and after 20 moves;
//  - the start button's click to the next frame, and a move's click to its first frame;
//  - CPU for one 0.5 s fall (all threads, from the click until the cubes have landed),
//    and frames per second during it;
//  - frames and CPU over 5 idle seconds after the moves.
// Then, once per game, a storm of input: ROUNDS rounds (10 by default, 0 for none) of
// 2000 clicks at random points and 50 resizes, sent without waiting; resident memory
// after each round, once the window is back at 600 x 800 and the game has settled.
//
// With --start-up-only 1 each run ends once the program has settled: many runs of the
// first figures in little time.
//
// Exits 1 when a program could not be measured or did not exit with 0 on WM_DELETE_WINDOW;
// a missed goal is only shown. The first run of each program leaves its first frame and
// its last picture in /tmp/meldorns-bench-<program>-*.ppm.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "window/DamageWatch.h"
#include "window/GameScreen.h"
#include "window/XClient.h"

namespace {

using xclient::Clock;
using xclient::DamageWatch;
using xclient::msSince;

constexpr int kIdleMs = 5000;
constexpr int kSettleMs = 1000;
constexpr int kMoves = 20;
// From a move's click until its cubes have surely landed (the fall takes 500 ms).
constexpr int kFallWatchMs = 700;
constexpr int kStormClicks = 2000;
constexpr int kStormResizes = 50;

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

// CPU time used so far by all of the process's threads, in ms, or -1: the scheduler's
// own count in nanoseconds (/proc/PID/task/*/schedstat), not the 10 ms ticks of stat.
double cpuMs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return -1;
  double ns = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    double running = 0;
    if (in >> running) ns += running;
  }
  closedir(dir);
  return ns / 1e6;
}

// ---------------------------------------------------------------------------------------
// The programs and one run of one.

struct Program {
  std::string name;   // in the table
  std::string tag;    // in screenshot names
  std::string exe;
  std::vector<std::string> env;
  bool game;
};

struct Run {
  double startupMs = NAN;    // exec to the first frame
  double contentMs = NAN;    // exec to the first frame that is not one flat colour
  double rssMb = NAN;        // settled
  double movedRssMb = NAN;   // after the moves
  double startClickMs = NAN;  // the start click to the next frame
  double moveClickMs = NAN;  // a move's click to its first frame (median of the moves)
  double fallCpuMs = NAN;    // median of the moves
  double fallFps = NAN;      // median of the moves
  double idleCpu = NAN;      // % of one core over 5 idle seconds after the moves
  double idleFrames = NAN;
  int moves = 0;
  bool clean = false;
  std::string exit;
};

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double d) { return std::isnan(d); }), v.end());
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void parkPointer(xclient::XSession& x) {
  XTestFakeMotionEvent(x.display(), DefaultScreen(x.display()), 2500, 2500, CurrentTime);
  XSync(x.display(), False);
}

// Frames per second over the frames of one fall (at least three of them).
double framesPerSecond(const std::vector<double>& frames) {
  if (frames.size() < 3) return NAN;
  return 1000.0 * static_cast<double>(frames.size() - 1) / (frames.back() - frames.front());
}

// Plays `kMoves` moves: each a click on a group of three or more read from the screen,
// watched until its cubes have landed. A board left without a group is replaced through
// the game-over overlay's button. Returns false when the board cannot be read.
bool playMoves(xclient::XSession& x, DamageWatch& watch, xclient::ChildProcess& child, Window win, Run* run,
               std::string* why) {
  std::vector<double> cpu, fps, latency;
  for (int move = 0; move < kMoves; ++move) {
    std::optional<gamescreen::Board> board = gamescreen::readBoard(x.capture(win), why);
    if (!board) return false;
    std::vector<xclient::Point> group = gamescreen::findGroup(*board);
    if (group.empty()) {
      // No group left: the game-over overlay fades in 1.5 s after the last move.
      watch.pump(2000);
      x.click(win, gamescreen::kCloseItem);
      watch.pump(kSettleMs);
      --move;
      if (++run->moves > 4 * kMoves) {
        *why = "no group to play in many new boards";
        return false;
      }
      continue;
    }
    watch.takeFrames();
    const double before = cpuMs(child.pid());
    x.click(win, gamescreen::cubeCentre(group.front().x, group.front().y), 0);
    const double clicked = watch.nowMs();
    watch.pump(kFallWatchMs);
    const double after = cpuMs(child.pid());
    const std::vector<double> frames = watch.takeFrames();
    if (frames.empty()) {
      *why = "a click on a group of " + std::to_string(group.size()) + " changed nothing on the screen";
      return false;
    }
    latency.push_back(frames.front() - clicked);
    fps.push_back(framesPerSecond(frames));
    if (before >= 0 && after >= 0) cpu.push_back(after - before);
    watch.pump(100);
  }
  run->moveClickMs = median(latency);
  run->fallCpuMs = median(cpu);
  run->fallFps = median(fps);
  return true;
}

// Measures one run; `shots` names the screenshots to keep for a human (none when empty).
bool measure(xclient::XSession& x, DamageWatch& watch, const Program& p, const std::string& root,
             const std::string& shots, bool startUpOnly, Run* run, std::string* why) {
  parkPointer(x);
  xclient::ChildProcess child;
  const std::string title = p.game ? "Mel-dorns" : "Mel-dorns bare";
  const auto started = Clock::now();
  watch.reset(title, started, p.game);
  if (!child.start(p.exe, root, p.env)) {
    *why = "cannot start " + p.exe;
    return false;
  }
  if (!watch.waitUntil([&] { return watch.firstFrameMs() >= 0; }, 15000, child)) {
    *why = child.running() ? "no frame in a window titled \"" + title + "\" within 15 s"
                           : "it ended before its first frame (" + child.describeExit() + ")";
    child.kill();
    return false;
  }
  run->startupMs = watch.firstFrameMs();
  const Window win = watch.window();
  if (p.game) watch.waitUntil([&] { return watch.contentMs() >= 0; }, 15000, child);
  if (p.game) run->contentMs = watch.contentMs();
  if (!shots.empty()) xclient::savePpm(watch.firstImage(), shots + "-first-frame.ppm");

  watch.pump(kSettleMs);
  run->rssMb = static_cast<double>(residentKb(child.pid())) / 1024.0;

  bool good = !startUpOnly;
  if (p.game && good) {
    watch.takeFrames();
    x.click(win, gamescreen::kStartButton, 0);
    const double clicked = watch.nowMs();
    watch.pump(kSettleMs);
    const std::vector<double> frames = watch.takeFrames();
    if (frames.empty()) {
      *why = "the start button's click changed nothing on the screen";
      good = false;
    } else {
      run->startClickMs = frames.front() - clicked;
      good = playMoves(x, watch, child, win, run, why);
      watch.pump(kSettleMs);
      run->movedRssMb = static_cast<double>(residentKb(child.pid())) / 1024.0;
    }
  }
  if (good) {
    watch.takeFrames();
    const double before = cpuMs(child.pid());
    const auto t = Clock::now();
    watch.pump(kIdleMs);
    const double after = cpuMs(child.pid());
    run->idleFrames = static_cast<double>(watch.takeFrames().size());
    if (before >= 0 && after >= 0) run->idleCpu = 100.0 * (after - before) / msSince(t);
  }
  if (!shots.empty()) xclient::savePpm(x.capture(win), shots + "-last.ppm");

  run->clean = xclient::closeAndWait(x, child, win, 10000, &run->exit);
  watch.pump(50);  // the window's destruction, before the next program starts
  return good || startUpOnly;
}

// The storm: resident memory (MB) after each round, or empty with `why`.
std::vector<double> storm(xclient::XSession& x, DamageWatch& watch, const Program& p, const std::string& root,
                          int rounds, std::string* why) {
  std::vector<double> rss;
  parkPointer(x);
  xclient::ChildProcess child;
  watch.reset("Mel-dorns", Clock::now(), false);
  if (!child.start(p.exe, root, p.env) ||
      !watch.waitUntil([&] { return watch.firstFrameMs() >= 0; }, 15000, child)) {
    *why = "the game did not show its window";
    child.kill();
    return {};
  }
  const Window win = watch.window();
  watch.pump(kSettleMs);
  x.click(win, gamescreen::kStartButton);
  std::mt19937 dice(20261216);
  for (int round = 0; round < rounds && child.running(); ++round) {
    int w = gamescreen::kWidth, h = gamescreen::kHeight;
    for (int i = 0; i < kStormClicks; ++i) {
      if (i % (kStormClicks / kStormResizes) == 0) {
        w = 100 + static_cast<int>(dice() % 1900);
        h = 100 + static_cast<int>(dice() % 1900);
        x.resize(win, w, h, false);
      }
      const xclient::Point at{static_cast<int>(dice() % static_cast<unsigned>(w)),
                              static_cast<int>(dice() % static_cast<unsigned>(h))};
      x.click(win, at, 0);
      if (i % 100 == 0) watch.pump(0);  // keep the damage events from piling up
    }
    x.resize(win, gamescreen::kWidth, gamescreen::kHeight);
    watch.pump(3000);
    rss.push_back(static_cast<double>(residentKb(child.pid())) / 1024.0);
  }
  std::string exit;
  if (!xclient::closeAndWait(x, child, win, 10000, &exit)) {
    *why = "WM_DELETE_WINDOW after the storm: " + exit;
    return {};
  }
  watch.pump(50);
  return rss;
}

// ---------------------------------------------------------------------------------------
// The table.

std::string number(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

struct Column {
  const char* head;
  double Run::*field;
  int decimals;
};

const Column kColumns[] = {
    {"first frame ms", &Run::startupMs, 0},     {"start screen ms", &Run::contentMs, 0},
    {"RSS MB", &Run::rssMb, 1},                 {"after 20 moves", &Run::movedRssMb, 1},
    {"start click ms", &Run::startClickMs, 0},  {"move click ms", &Run::moveClickMs, 0},
    {"CPU/fall ms", &Run::fallCpuMs, 0},        {"fps in fall", &Run::fallFps, 1},
    {"idle frames", &Run::idleFrames, 0},       {"idle CPU %", &Run::idleCpu, 2},
};

double figure(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  return median(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <repo root> <game> <bare_window> [--runs N] [--storm ROUNDS] [--today <game>]\n",
                 argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string game = xclient::absolutePath(argv[2]);
  const std::string bare = xclient::absolutePath(argv[3]);
  int runs = 5, rounds = 10;
  bool startUpOnly = false;
  std::string today;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") runs = std::atoi(argv[i + 1]);
    else if (flag == "--storm") rounds = std::atoi(argv[i + 1]);
    else if (flag == "--today") today = xclient::absolutePath(argv[i + 1]);
    else if (flag == "--start-up-only") startUpOnly = std::atoi(argv[i + 1]) != 0;
    else {
      std::fprintf(stderr, "process_bench: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (game.empty() || bare.empty() || runs < 1 || rounds < 0 || (argc % 2 == 1)) {
    std::fprintf(stderr, "process_bench: no such executable, a run count below 1, or an option without value\n");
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

  std::vector<Program> programs = {
      {"game, drawn in software", "game-software", game, {"SDL_RENDER_DRIVER=software"}, true},
      {"game, through GL", "game-gl", game, {"SDL_RENDER_DRIVER=opengl"}, true},
      {"bare window, no GL", "bare-software", bare, {"SDL_RENDER_DRIVER=software"}, false},
      {"bare window, GL", "bare-gl", bare, {"SDL_RENDER_DRIVER=opengl"}, false},
  };
  if (!today.empty()) programs.push_back({"today's game, as it starts", "today", today, {"SDL_RENDER_DRIVER="}, true});
  enum { kSoftware, kGl, kBareSoftware, kBareGl, kToday };

  std::vector<std::vector<Run>> measured(programs.size());
  bool good = true;
  // Taking the programs in turn spreads any drift of the machine over all of them.
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      const Program& p = programs[k];
      Run r;
      alarm(120);
      const bool ok = measure(x, watch, p, root, i > 0 ? "" : "/tmp/meldorns-bench-" + p.tag, startUpOnly, &r, &why);
      alarm(0);
      if (!ok) {
        std::fprintf(stderr, "process_bench: run %d of the %s: %s\n", i + 1, p.name.c_str(), why.c_str());
        good = false;
      }
      if (!r.clean) {
        std::fprintf(stderr, "process_bench: run %d of the %s: WM_DELETE_WINDOW ended it with %s\n", i + 1,
                     p.name.c_str(), r.exit.c_str());
        good = false;
      }
      if (ok) measured[k].push_back(r);
    }
  }

  std::printf("\nmedians of %d runs each, on %s\n\n%-28s", runs, getenv("DISPLAY") ? getenv("DISPLAY") : "?", "program");
  for (const Column& c : kColumns) std::printf(" %15s", c.head);
  std::printf("\n");
  for (std::size_t k = 0; k < programs.size(); ++k) {
    std::printf("%-28s", programs[k].name.c_str());
    for (const Column& c : kColumns) std::printf(" %15s", number(figure(measured[k], c.field), c.decimals).c_str());
    std::printf("\n");
  }

  // The goals, from the medians.
  auto f = [&](int k, double Run::*field) { return k < static_cast<int>(programs.size()) ? figure(measured[k], field) : NAN; };
  const int yardstick = today.empty() ? kGl : kToday;
  const char* yardstickName = today.empty() ? "the GL path" : "today's game";
  struct Goal {
    std::string what;
    double value, limit;
    bool atMost;
  };
  const Goal goals[] = {
      {"first frame, beyond the bare window without GL (ms)", f(kSoftware, &Run::startupMs) - f(kBareSoftware, &Run::startupMs), 70, true},
      {"first frame, against the game through GL (x)", f(kSoftware, &Run::startupMs) / f(kGl, &Run::startupMs), 0.4, true},
      {"resident memory, beyond the bare window without GL (MB)", f(kSoftware, &Run::rssMb) - f(kBareSoftware, &Run::rssMb), 20, true},
      {"resident memory, growth over 20 moves (MB)", f(kSoftware, &Run::movedRssMb) - f(kSoftware, &Run::rssMb), 1, true},
      {std::string("CPU for one fall, against ") + yardstickName + " (x)", f(kSoftware, &Run::fallCpuMs) / f(yardstick, &Run::fallCpuMs), 0.1, true},
      {"frames per second during a fall", f(kSoftware, &Run::fallFps), 58, false},
      {"idle frames", f(kSoftware, &Run::idleFrames), 0, true},
      {"idle CPU (% of a core)", f(kSoftware, &Run::idleCpu), 0.5, true},
  };
  std::printf("\n%-58s %10s %8s\n", "goal (the game drawn in software)", "measured", "");
  for (const Goal& g : goals) {
    std::string verdict = std::isnan(g.value) ? "-" : (g.atMost ? g.value <= g.limit : g.value >= g.limit) ? "met" : "MISSED";
    std::printf("%-58s %10s   %s %s: %s\n", g.what.c_str(), number(g.value, 2).c_str(), g.atMost ? "<=" : ">=",
                number(g.limit, g.limit < 1 ? 1 : 0).c_str(), verdict.c_str());
  }

  std::printf("\nevery run, in order: first frame ms / start screen ms\n");
  for (std::size_t k = 0; k < programs.size(); ++k) {
    std::printf("  %-28s", programs[k].name.c_str());
    for (const Run& r : measured[k]) std::printf(" %s/%s", number(r.startupMs, 0).c_str(), number(r.contentMs, 0).c_str());
    std::printf("\n");
  }

  if (rounds > 0 && !startUpOnly) {
    std::printf("\nstorm: %d rounds of %d clicks at random points and %d resizes, sent without waiting;\n"
                "resident memory (MB) after each round, back at 600 x 800 and settled\n",
                rounds, kStormClicks, kStormResizes);
    for (std::size_t k = 0; k < programs.size(); ++k) {
      if (!programs[k].game) continue;
      alarm(60 + 20 * rounds);
      std::vector<double> rss = storm(x, watch, programs[k], root, rounds, &why);
      alarm(0);
      std::printf("  %-28s", programs[k].name.c_str());
      if (rss.empty()) {
        std::printf(" not measured: %s\n", why.c_str());
        good = false;
        continue;
      }
      for (double m : rss) std::printf(" %6.1f", m);
      std::printf("   last - first: %+.1f\n", rss.back() - rss.front());
    }
  }
  return good ? 0 : 1;
}
