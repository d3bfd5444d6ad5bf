// The real game in a real X window, started and played where a process has little to
// work with or is pushed hard, the way a player's machine can do it:
//
//   M. started with standard input, output or error closed (`2>&-`), from a folder
//      without assets/ (so that lines are written): the closed streams are /dev/null in
//      the game, and a close through WM_DELETE_WINDOW ends it with exit code 0;
//   N. its own worker threads refused, as a process limit refuses them (an LD_PRELOAD
//      shim, refuse_threads.cpp, fails std::thread's pthread_create with EAGAIN), and
//      then every thread: the game starts, shows its start screen as drawn headless,
//      plays a move and closes with exit code 0;
//   O. a flood of input: 10,000 clicks on the board sent without waiting: frames keep
//      coming while the game plays the moves among them, and when one leaves no group,
//      the game-over overlay fades in on time, 1.5 s after it.
//
//   sturdy_driver <game executable> <repo root> <refuse_threads shim> [scenarios, e.g. MO]
//
// Needs DISPLAY, with XTest and DAMAGE, and no window manager (with_xvfb.sh gives one).
// Prints "ok - ..." or "FAIL - ...: ..." per check, a closing "N passed, N failed" line,
// and exits 0 only when nothing failed.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DamageWatch.h"
#include "GameScreen.h"
#include "XClient.h"
#include "support/TestApp.h"

namespace {

namespace fs = std::filesystem;
using xclient::Clock;
using xclient::DamageWatch;
using xclient::Image;
using xclient::Point;
using xclient::XSession;
using xclient::sleepMs;
using namespace gamescreen;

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

// What the game's file descriptor `fd` is open on ("" when it is not open).
std::string openOn(pid_t pid, int fd) {
  std::error_code ec;
  const fs::path target = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
  return ec ? "" : target.string();
}

void parkPointer(XSession& x) {
  XTestFakeMotionEvent(x.display(), DefaultScreen(x.display()), 2500, 2500, CurrentTime);
  XSync(x.display(), False);
}

// The headless twin of the start screen: the game drawn by its own code, from `root`.
Image headlessStartScreen() {
  TestApp app;
  const std::vector<std::uint32_t> f = app.host().frame();
  Image img;
  img.w = kWidth;
  img.h = kHeight;
  for (std::uint32_t p : f) img.px.push_back(p & 0xFFFFFF);
  return img;
}

// Waits until two screenshots 300 ms apart are equal; empty when that takes over 10 s.
Image settle(XSession& x, xclient::ChildProcess& game, Window win, int minMs = 300) {
  sleepMs(minMs);
  Image previous = x.capture(win);
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end && game.running()) {
    sleepMs(300);
    Image current = x.capture(win);
    if (!current.empty() && current.w == previous.w && current.h == previous.h && current.px == previous.px) return current;
    previous = std::move(current);
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// M. Closed standard streams.

void closedStreamsScenario(XSession& x, const std::string& exe, const std::string& emptyDir,
                           const std::vector<int>& closed) {
  std::string names;
  for (int fd : closed) {
    if (!names.empty()) names += ' ';
    names += std::to_string(fd);
    names += fd == 0 ? "<&-" : ">&-";
  }
  const std::string what = "M: started with " + names + " from a folder without assets/";
  parkPointer(x);
  xclient::ChildProcess game;
  game.closeInChild(closed);
  std::string why;
  const Window win = xclient::launchAndFind(x, game, exe, emptyDir, "Mel-dorns", 15000, &why);
  if (!check(win != 0, what + ", the game opens its window", why)) return;
  std::string details;
  for (int fd : closed) {
    const std::string on = openOn(game.pid(), fd);
    if (on != "/dev/null" && details.empty())
      details = "its fd " + std::to_string(fd) + " is open on " + (on.empty() ? "nothing" : on);
  }
  check(details.empty(), what + ", the closed streams are /dev/null in the game", details);
  settle(x, game, win);
  // A blocked close would hang here: the deadline turns it into a failure.
  check(xclient::closeAndWait(x, game, win, 10000, &why), what + ", WM_DELETE_WINDOW ends it with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// N. Worker threads refused.

// How many threads the shim refused, from its log.
int refusedThreads(const std::string& log) {
  std::ifstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind("refused", 0) == 0;
  return n;
}

struct Refusal {
  const char* what;
  const char* threads;  // MELDORNS_REFUSE_THREADS
  int letThrough;       // MELDORNS_REFUSE_AFTER
};

const Refusal kRefusals[] = {
    {"N: with every worker thread refused", "std", 0},
    {"N: with the second worker thread refused", "std", 1},
    // Drawn in software, the game needs no thread at all, SDL's included. (The GL driver
    // has threads of its own, beyond the game.)
    {"N: with every thread refused, SDL's too", "all", 0},
};

void refusedThreadsScenario(XSession& x, const std::string& exe, const std::string& root, const std::string& shim,
                            const std::string& runDir, const Refusal& refusal, const Image& twin) {
  const std::string what = refusal.what;
  const std::string log = runDir + "/refused-" + refusal.threads + "-" + std::to_string(refusal.letThrough) + ".log";
  parkPointer(x);
  xclient::ChildProcess game;
  std::string why;
  const Window win = xclient::launchAndFind(
      x, game, exe, root, "Mel-dorns", 15000, &why, 300,
      {"LD_PRELOAD=" + shim, std::string("MELDORNS_REFUSE_THREADS=") + refusal.threads,
       "MELDORNS_REFUSE_AFTER=" + std::to_string(refusal.letThrough), "MELDORNS_REFUSED_LOG=" + log,
       "SDL_RENDER_DRIVER=software"});
  if (!check(win != 0, what + ", the game opens its window", why)) return;
  x.move(win, 0, 0);
  const int refused = refusedThreads(log);
  if (refused == 0) {
    // One worker only where the machine has two cores or fewer: nothing to refuse.
    skip(what, "the game started no thread of that kind here");
    xclient::closeAndWait(x, game, win, 10000, &why);
    return;
  }
  const Image start = settle(x, game, win);
  std::string details;
  if (start.empty() || !start.covers(kWholeStage))
    details = game.running() ? "the picture never settled" : "the game ended (" + game.describeExit() + ")";
  else if (!start.same(twin, kWholeStage))
    details = std::to_string(start.differences(twin, kWholeStage)) + " pixels differ from the headless start screen";
  check(details.empty(), what + ", the start screen is its headless frame", details);

  x.click(win, kStartButton);
  Image board = settle(x, game, win, 500);
  std::optional<Board> before = readBoard(board, &why);
  std::vector<Point> group = before ? findGroup(*before) : std::vector<Point>{};
  details.clear();
  if (!before) {
    details = why;
  } else if (group.empty()) {
    skip(what + ", a move", "the board has no group of three");
  } else {
    x.click(win, cubeCentre(group.front().x, group.front().y));
    std::optional<Board> after = readBoard(settle(x, game, win, 700), &why);
    details = !after ? why : *after == *before ? "the board did not change" : checkFall(*before, *after, group);
    check(details.empty(), what + ", a click on a group removes it and the rest falls", details);
  }
  check(xclient::closeAndWait(x, game, win, 10000, &why), what + ", WM_DELETE_WINDOW ends it with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// O. A flood of input.

constexpr int kFloodClicks = 10000;
// Floods sent, one after another, until one of them has played a move that left no group.
constexpr int kFloodRounds = 3;
// The longest the game may go without a frame while it plays the flood's moves. A frame
// takes the input that came before it for at most half a frame interval (8 ms), then
// draws: frames come every 17 ms where the machine is free. The bound leaves room for a
// loaded 2-core machine that gives the game a fraction of a core beside the X server,
// which turns the flood into events while the game reads them.
constexpr double kFrameGapBoundMs = 500;
// The game-over overlay starts to fade in 1.5 s after the move that left no group, whose
// falls end 0.5 s after it: between the falls' last frame and the overlay's first one
// lie 1000 ms, less the part of a frame by which the last fall frame came late, plus the
// part of one by which the timer's frame comes late. The allowance is two frames and
// the same room for a loaded machine.
constexpr double kTimerGapMs = 1000;
constexpr double kTimerAllowanceMs = 2 * 1000.0 / 60 + 150;

// Sends the clicks without waiting for anything: the requests go out as Xlib's buffer
// fills, and the X server turns them into the game's input as it reads them.
void sendFlood(XSession& x, Window win, const std::vector<Point>& points) {
  Display* d = x.display();
  for (Point p : points) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, win, x.root(), p.x, p.y, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
  }
  XFlush(d);
}

std::string ms(double v) { return std::to_string(static_cast<long>(std::lround(v))) + " ms"; }

void floodScenario(XSession& x, const std::string& exe, const std::string& root) {
  const std::string what = "O: a flood of " + std::to_string(kFloodClicks) + " clicks on the board sent without waiting";
  // Frames are watched on a connection and a thread of their own: sending the flood
  // blocks while the X server reads it, and the frames drawn meanwhile count.
  XSession seen;
  std::string why;
  if (!seen.open()) {
    fail(what, "cannot open a second connection to the X display");
    return;
  }
  DamageWatch watch(seen);
  if (!watch.open(&why)) {
    skip(what, why);
    return;
  }
  parkPointer(x);
  xclient::ChildProcess game;
  watch.reset("Mel-dorns", Clock::now(), false);
  if (!game.start(exe, root) || !watch.waitUntil([&] { return watch.firstFrameMs() >= 0; }, 15000, game)) {
    fail(what, "the game showed no window (" + game.describeExit() + ")");
    game.kill();
    return;
  }
  const Window win = watch.window();
  x.move(win, 0, 0);
  watch.pump(1000);
  x.click(win, kStartButton);
  watch.pump(1500);

  // Row by row over the whole board: every group is played within one pass. A move that
  // leaves no group ends the game until the overlay shows and a click of a later pass
  // lands on its button.
  std::vector<Point> points;
  for (int i = 0; i < kFloodClicks; ++i) points.push_back(cubeCentre(i % kCols, (i / kCols) % kRows));
  watch.takeFrames();
  std::mutex mutex;
  std::vector<double> seenFrames;
  std::atomic<bool> watching{true};
  std::thread watcher([&] {
    while (watching) {
      watch.pump(20);
      const std::vector<double> more = watch.takeFrames();
      std::lock_guard<std::mutex> lock(mutex);
      seenFrames.insert(seenFrames.end(), more.begin(), more.end());
    }
  });
  // A flood, and another while none of them brought the game to its end.
  std::string details;
  int waits = 0;
  for (int round = 0; round < kFloodRounds && details.empty() && waits == 0 && game.running(); ++round) {
    const double sent = watch.nowMs();
    sendFlood(x, win, points);
    XSync(x.display(), False);
    // From here on the game has all of its input.
    const double handed = watch.nowMs();
    // Until the game has gone quiet: 4 s without a frame, or 60 s in all.
    const auto end = Clock::now() + std::chrono::seconds(60);
    std::vector<double> frames;
    while (Clock::now() < end && game.running()) {
      sleepMs(100);
      std::lock_guard<std::mutex> lock(mutex);
      frames.clear();
      std::copy_if(seenFrames.begin(), seenFrames.end(), std::back_inserter(frames), [&](double f) { return f >= sent; });
      if (watch.nowMs() - std::max(handed, frames.empty() ? 0.0 : frames.back()) > 4000) break;
    }
    std::printf("# the X server took the flood in %s; %zu frames came in the %s after\n", ms(handed - sent).c_str(),
                frames.size(), ms(frames.empty() ? 0.0 : frames.back() - sent).c_str());
    // Frames keep coming while the game plays the moves: one follows another within the
    // bound, the first within it of the moment the game had all its input, but where the
    // game-over timer holds the next frame back.
    for (std::size_t i = 0; i < frames.size() && details.empty(); ++i) {
      const double from = i == 0 ? handed : frames[i - 1];
      const double gap = frames[i] - from;
      if (gap <= kFrameGapBoundMs) continue;
      if (std::abs(gap - kTimerGapMs) <= kTimerAllowanceMs) {
        ++waits;
        std::printf("# the game-over timer held the frames back for %s\n", ms(gap).c_str());
      } else {
        details = "no frame for " + ms(gap) + ", from " + ms(from - sent) + " after the flood began";
      }
    }
    if (frames.empty()) details = "no frame came in the 4 s after the game had all its input";
  }
  watching = false;
  watcher.join();
  if (!game.running()) {
    fail(what, "the game ended (" + game.describeExit() + ")");
    return;
  }
  check(details.empty(), what + ": frames keep coming, never more than " + ms(kFrameGapBoundMs) +
                             " apart but for the game-over timer's wait", details);
  if (details.empty()) {
    if (waits == 0)
      skip(what + ": the game-over timer", "no move of " + std::to_string(kFloodRounds) +
                                                " floods left the board without a group");
    else
      ok(what + ": the game-over overlay fades in on time, 1.5 s after the move that left no group");
  }
  check(xclient::closeAndWait(x, game, win, 10000, &why), what + ", WM_DELETE_WINDOW then ends it with exit code 0",
        why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <game executable> <repo root> <refuse_threads shim> [scenarios, e.g. MO]\n", argv[0]);
    return 2;
  }
  const std::string exe = xclient::absolutePath(argv[1]);
  const std::string shim = xclient::absolutePath(argv[3]);
  if (exe.empty() || shim.empty()) {
    std::fprintf(stderr, "sturdy_driver: no game at %s or no shim at %s\n", argv[1], argv[3]);
    return 2;
  }
  const std::string root = argv[2];
  const std::string only = argc == 5 ? argv[4] : "MNO";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (chdir(root.c_str()) != 0) {
    std::fprintf(stderr, "sturdy_driver: cannot enter %s\n", root.c_str());
    return 2;
  }
  xclient::installAlarmHandler();
  // The flood's frames are watched from a thread of their own.
  XInitThreads();
  XSession x;
  if (!x.open() || !x.hasXTest()) {
    fail("connect to an X display with XTest", std::string("DISPLAY=") + (getenv("DISPLAY") ? getenv("DISPLAY") : ""));
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
    return 1;
  }
  // A folder for this run: the empty folder the game starts from, the shim's logs. Inside
  // with_xvfb.sh's run folder when there is one (it goes or stays with the whole run),
  // else one of the driver's own, removed again when every check passes.
  std::string runDir;
  bool ownRunDir = false;
  if (const char* dir = std::getenv("MELDORNS_RUN_DIR"); dir && *dir) {
    runDir = std::string(dir) + "/sturdy";
    fs::create_directory(runDir);
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meldorns-sturdy-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("sturdy_driver: mkdtemp");
      return 2;
    }
    runDir = pattern;
    ownRunDir = true;
  }
  const std::string emptyDir = runDir + "/empty";
  fs::create_directory(emptyDir);

  if (only.find('M') != std::string::npos)
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{1}, std::vector<int>{0, 1, 2}}) {
      alarm(40);
      closedStreamsScenario(x, exe, emptyDir, closed);
    }
  if (only.find('N') != std::string::npos) {
    const Image twin = headlessStartScreen();
    for (const Refusal& refusal : kRefusals) {
      alarm(60);
      refusedThreadsScenario(x, exe, root, shim, runDir, refusal, twin);
    }
  }
  if (only.find('O') != std::string::npos) {
    alarm(120);
    floodScenario(x, exe, root);
  }
  alarm(0);

  if (gFailed == 0) {
    if (ownRunDir) fs::remove_all(runDir);
  } else {
    std::printf("# the run's folder is kept: %s\n", runDir.c_str());
  }
  if (gSkipped)
    std::printf("%d passed, %d failed, %d skipped\n", gPassed, gFailed, gSkipped);
  else
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}
