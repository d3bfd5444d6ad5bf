// Plays the real game on a real Wayland compositor, the way a player does: weston, which
// run_wayland_test.sh starts on its X11 back end with the pixman renderer inside a private
// Xvfb. The picture weston composes is read back from its X window, and XTest input
// reaches weston as a player's mouse would; weston places the game's window where it
// likes, so the driver finds it by its start screen.
//
//   wayland_driver <game executable> <repo root>
//
// Needs DISPLAY (the Xvfb) and WAYLAND_DISPLAY (weston). Twice: with the way left to the
// game, and with SDL_RENDER_DRIVER=software, which SDL 2 cannot do on Wayland: each time
// the start screen appears, START gives a board (both against the same states drawn
// headless, within 2 per channel, since the frames go through GL here), the close button
// of the window's decoration ends the game with 0, and standard error says what it must.
// Prints "ok - ..." or "FAIL - ...: ..." per check and a closing "N passed, N failed".
// Each step waits, up to a deadline, for the picture of the state it leads to. What the
// games write and the screenshots go to the run's folder, MELDORNS_RUN_DIR (with_xvfb.sh
// makes it); run by hand without it, the driver makes a folder of its own, removed when
// nothing fails.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GameScreen.h"
#include "XClient.h"
#include "board/Cube.h"
#include "support/BoardPattern.h"
#include "support/TestApp.h"

namespace {

using xclient::Clock;
using xclient::Image;
using xclient::Point;
using xclient::Rect;
using xclient::XSession;
using xclient::hex;
using xclient::sleepMs;
using namespace gamescreen;

// Frames reach weston through SDL's GL renderer: within 2 per channel of the headless ones.
constexpr int kBound = 2;
// weston's output: room for the window and its title bar wherever weston puts them.
constexpr int kOutputW = 900, kOutputH = 1100;
// libdecor's title bar over the window, and its close button at the right end of it.
constexpr Point kCloseButton{kWidth - 16, -12};

int gPassed = 0, gFailed = 0;
std::string gRunFolder;

bool check(bool good, const std::string& what, const std::string& details) {
  std::fflush(stdout);
  if (good) {
    ++gPassed;
    std::printf("ok - %s\n", what.c_str());
  } else {
    ++gFailed;
    std::fprintf(stderr, "FAIL - %s: %s\n", what.c_str(), details.c_str());
  }
  std::fflush(stdout);
  return good;
}

// The game headless from the repository root, driven into the states the window shows.
class HeadlessTwin {
 public:
  Image frame() {
    Image img;
    img.w = kWidth;
    img.h = kHeight;
    for (std::uint32_t p : app_.host().frame()) img.px.push_back(p & 0xFFFFFF);
    return img;
  }
  void click(Point p) {
    app_.host().click(p.x, p.y);
    app_.host().advance(1000);
  }
  void paint(const Board& b) {
    for (int c = 0; c < kCols; ++c)
      for (int r = 0; r < kRows; ++r)
        pattern::paint(pattern::cubeAt(r, c), Cube::COLORS[static_cast<std::size_t>(b[c][r])]);
    app_.host().advance(100);
  }

 private:
  TestApp app_;
};

bool near(std::uint32_t a, std::uint32_t b) {
  for (int sh : {16, 8, 0})
    if (std::abs(channel(a, sh) - channel(b, sh)) > kBound) return false;
  return true;
}

// Empty when every pixel of `shot` is near `twin`'s, else what differs.
std::string againstHeadless(const Image& shot, const Image& twin) {
  if (shot.empty() || !shot.covers(kWholeStage)) return "no picture of the whole stage";
  long off = 0;
  std::string first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!near(shot.at(x, y), twin.at(x, y)) && off++ == 0) {
        char where[64];
        std::snprintf(where, sizeof where, "(%d,%d) is ", x, y);
        first = where + hex(shot.at(x, y)) + " in the window, " + hex(twin.at(x, y)) + " headless";
      }
  return off == 0 ? "" : std::to_string(off) + " pixels differ by more than 2, the first at " + first;
}

// weston's own window on the X display.
Window westonWindow(XSession& x) {
  Window rootReturn, parent, found = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x.display(), x.root(), &rootReturn, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i)
    if (x.titleOf(children[i]).rfind("Weston Compositor", 0) == 0 && x.viewable(children[i])) found = children[i];
  if (children) XFree(children);
  return found;
}

// Where in weston's picture the game's window shows `frame`: the top-left corner of its
// content, or nothing.
std::optional<Point> find(const Image& output, const Image& frame) {
  std::vector<Point> probes;
  for (int y = 20; y < kHeight; y += 53)
    for (int x = 10; x < kWidth; x += 37) probes.push_back({x, y});
  for (int oy = 0; oy + kHeight <= output.h; ++oy)
    for (int ox = 0; ox + kWidth <= output.w; ++ox) {
      bool all = true;
      for (const Point& p : probes)
        if (!near(output.at(ox + p.x, oy + p.y), frame.at(p.x, p.y))) {
          all = false;
          break;
        }
      if (all) return Point{ox, oy};
    }
  return std::nullopt;
}

void pointerAway(XSession& x) {
  XTestFakeMotionEvent(x.display(), DefaultScreen(x.display()), 2500, 2500, CurrentTime);
  XSync(x.display(), False);
}

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void play(XSession& x, Window weston, const std::string& exe, const std::string& root, const std::string& asked) {
  const std::string run = asked.empty() ? "left to choose" : "SDL_RENDER_DRIVER=" + asked;
  const std::string err = gRunFolder + "/" + (asked.empty() ? "choice" : asked) + ".stderr";
  const std::string shots = gRunFolder + "/" + (asked.empty() ? "choice" : asked);
  HeadlessTwin twin;
  xclient::ChildProcess game;
  game.stderrTo(err);
  pointerAway(x);
  if (!game.start(exe, root, {"SDL_VIDEODRIVER=wayland", "SDL_RENDER_DRIVER=" + asked, "SDL_LOGGING=render=info"})) {
    check(false, run + ": the game starts", "cannot start " + exe);
    return;
  }

  // The start screen, wherever weston put the window.
  const Image start = twin.frame();
  std::optional<Point> at;
  Image output;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!at && game.running() && Clock::now() < until) {
    sleepMs(200);
    output = x.capture(weston);
    if (!output.empty()) at = find(output, start);
  }
  if (!check(at.has_value(), run + ": the start screen appears in weston",
             !game.running() ? "the game ended (" + game.describeExit() + ")"
                             : "not within 20 s (" + xclient::savePpm(output, shots + "-output.ppm") + ")")) {
    game.kill();
    return;
  }
  const Rect content{at->x, at->y, at->x + kWidth, at->y + kHeight};
  auto shot = [&] { return x.captureArea(weston, content); };
  // Reads the window's picture until `differs` finds in it the state a step leads to
  // (it gives "" then, else what the picture shows instead), for up to 10 s; the reason
  // for a picture that never shows it, with where that picture is kept.
  auto await = [&](const std::function<std::string(const Image&)>& differs, const std::string& step) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    Image last;
    std::string why = "no picture could be read";
    while (game.running()) {
      last = shot();
      why = differs(last);
      if (why.empty()) return why;
      if (Clock::now() >= end) return "not within 10 s: " + why + " (" + xclient::savePpm(last, shots + "-" + step + ".ppm") + ")";
      sleepMs(50);
    }
    return "the game ended (" + game.describeExit() + ")";
  };
  const std::string details = await([&](const Image& img) { return againstHeadless(img, start); }, "start");
  check(details.empty(), run + ": the start screen is its headless frame", details);

  // START gives a board at rest: the twin, painted with the colours read from it, draws
  // the same picture.
  x.click(weston, {at->x + kStartButton.x, at->y + kStartButton.y});
  pointerAway(x);
  twin.click(kStartButton);
  const std::string why = await(
      [&](const Image& img) {
        std::string d;
        std::optional<Board> b = readBoard(img, &d);
        if (!b) return d;
        twin.paint(*b);
        return againstHeadless(img, twin.frame());
      },
      "board");
  check(why.empty(), run + ": START gives a board, its headless frame", why);

  // The close button of the window's title bar.
  x.click(weston, {at->x + kCloseButton.x, at->y + kCloseButton.y});
  pointerAway(x);
  const bool exited = game.waitExit(10000);
  check(exited && game.exitedCleanly(), run + ": the close button ends the game with exit code 0",
        exited ? game.describeExit() : "no exit within 10 s; killed it");

  // What it said: the way taken, quietly (SDL's render log is on here), and for a way
  // asked for that Wayland cannot give, one line that says so.
  int taken = 0, other = 0;
  std::string all;
  const std::string cannot =
      "Meldorns: SDL_RENDER_DRIVER=software: the window surface cannot be had here (SDL 2 keeps no CPU framebuffer "
      "for wayland windows); the game draws through SDL's opengl renderer";
  bool said = asked.empty();
  for (const std::string& line : linesOf(err)) {
    all += line + " | ";
    if (line.rfind("INFO: Meldorns: frames reach the window through SDL's opengl renderer (wayland: ", 0) == 0)
      ++taken;
    else if (line == cannot && !said)
      said = true;
    else if (line.find("Meldorns") != std::string::npos || line.rfind("Error", 0) == 0)
      ++other;
  }
  check(taken == 1 && said && other == 0,
        run + (asked.empty() ? ": the log names GL as the way taken, and nothing else is said"
                             : ": one line says software cannot be had and GL is taken"),
        "standard error was: " + all);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game executable> <repo root>\n", argv[0]);
    return 2;
  }
  const std::string exe = xclient::absolutePath(argv[1]);
  if (exe.empty()) {
    std::fprintf(stderr, "wayland_driver: no game executable at %s\n", argv[1]);
    return 2;
  }
  const std::string root = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (chdir(root.c_str()) != 0) {
    std::fprintf(stderr, "wayland_driver: cannot enter %s\n", root.c_str());
    return 2;
  }
  bool ownFolder = false;
  if (const char* dir = std::getenv("MELDORNS_RUN_DIR"); dir && *dir) {
    gRunFolder = dir;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meldorns-wayland-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("wayland_driver: a folder for the run");
      return 2;
    }
    gRunFolder = pattern;
    ownFolder = true;
  }
  xclient::installAlarmHandler();

  XSession x;
  Window weston = 0;
  if (!x.open() || !x.hasXTest() || !(weston = westonWindow(x))) {
    check(false, "weston's window on the X display", "no X display with XTest, or no window titled \"Weston Compositor\"");
  } else {
    int w = 0, h = 0;
    x.size(weston, &w, &h);
    std::printf("# weston's output is %dx%d\n", w, h);
    alarm(90);
    play(x, weston, exe, root, "");
    alarm(90);
    play(x, weston, exe, root, "software");
    alarm(0);
  }
  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  if (ownFolder) {
    std::error_code ec;
    if (gFailed == 0)
      std::filesystem::remove_all(gRunFolder, ec);
    else
      std::printf("# screenshots and what the games wrote are kept in %s\n", gRunFolder.c_str());
  }
  return gFailed == 0 ? 0 : 1;
}
