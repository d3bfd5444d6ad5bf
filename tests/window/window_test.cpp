// Plays the real game in a real X window, the way a player does: it starts the executable,
// finds its window by title, clicks with XTest, reads the picture back with XGetImage and
// closes the window through the window manager protocol.
//
//   window_driver <game executable> <repo root>
//
// Needs DISPLAY (run_window_test.sh starts an Xvfb for it). Prints "ok - ..." or
// "FAIL - ...: ..." per check, a closing "N passed, N failed" line, and exits 0 only when
// nothing failed. Screenshots go to /tmp/meldorns-window-*.ppm for a human to look at.
//
// Besides a short game (A to G) it abuses the window: closing it during a fall (H), sizes
// from 100x100 to 2000x2000 (I), resizes in a burst with clicks between them (J), and
// closing it while the menu fades in or out (K). Each game must end with exit code 0.
// Last (L), started with SDL_RENDER_DRIVER unset, it must find no GPU on this X server.
//
// WINDOW_SCENARIOS=short runs instead the short play that other displays get (S: the
// window opens on its start screen, START gives a board, the close ends with 0) and a
// window made larger than memory allows (M). WINDOW_EXPECT_PATH names the way a game left
// to choose must take here ("software" or "opengl"), for the same checks as
// SDL_RENDER_DRIVER gets. On a display of fewer than 8 bits a channel, the headless
// frames are cut to the display's bits before they are compared.
//
// SDL_RENDER_DRIVER says which way the game presents ("software": into the window surface,
// "opengl" and the like: through SDL's GL renderer), and the test holds it to that way:
// the libraries the game maps, and the start screen, a board and the open menu against
// the same states drawn headless here by the same compositor (identical where the CPU
// presents; within 2 per channel through GL).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
using xclient::waitFor;
using namespace gamescreen;

std::string saveShot(const Image& img, const std::string& name) {
  return xclient::savePpm(img, "/tmp/meldorns-window-" + name + ".ppm");
}

// ---------------------------------------------------------------------------------------
// The way the game presents, and the same states drawn headless.

struct RenderPath {
  std::string driver;  // SDL_RENDER_DRIVER as the game gets it
  bool software() const { return driver == "software"; }
  bool known() const { return !driver.empty(); }
  // How far a window pixel may be from the headless one, per channel.
  int bound() const { return software() ? 0 : 2; }
};

RenderPath gPath;
xclient::XSession* gX = nullptr;  // for the headless frames as this display shows them
std::string gRunFolder;           // what a run writes besides screenshots; kept on failure

// The GL, EGL and LLVM libraries a process has mapped, one name each, from /proc/PID/maps.
std::vector<std::string> glLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.rfind("libGL", 0) != 0 && name.rfind("libEGL", 0) != 0 && name.rfind("libLLVM", 0) != 0) continue;
    if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
  }
  return found;
}

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) {
    if (!all.empty()) all += ", ";
    all += n;
  }
  return all;
}

// The game started headless from the repository root (the driver's working folder),
// driven into the states the window shows.
class HeadlessTwin {
 public:
  Image frame() {
    const std::vector<std::uint32_t> f = app_.host().frame();
    Image img;
    img.w = kWidth;
    img.h = kHeight;
    for (std::uint32_t p : f) img.px.push_back(p & 0xFFFFFF);
    return img;
  }
  void click(Point p) {
    app_.host().click(p.x, p.y);
    app_.host().advance(1000);
  }
  // The colours the window's board shows, cube by cube.
  void paint(const Board& b) {
    for (int c = 0; c < kCols; ++c)
      for (int r = 0; r < kRows; ++r)
        pattern::paint(pattern::cubeAt(r, c), Cube::COLORS[static_cast<std::size_t>(b[c][r])]);
    app_.host().advance(100);
  }

 private:
  TestApp app_;
};

// Empty when every pixel of `shot` is within gPath.bound() of `twin`'s, else what differs.
std::string againstHeadless(const Image& shot, const Image& headless) {
  const Image twin = gX ? gX->asShown(headless) : headless;
  if (shot.empty() || !shot.covers(kWholeStage)) return "no picture of the whole stage";
  long off = 0;
  int worst = 0;
  std::string first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int d = 0;
      for (int sh : {16, 8, 0}) d = std::max(d, std::abs(channel(shot.at(x, y), sh) - channel(twin.at(x, y), sh)));
      worst = std::max(worst, d);
      if (d <= gPath.bound()) continue;
      if (off++ == 0) {
        char where[64];
        std::snprintf(where, sizeof where, "(%d,%d) is ", x, y);
        first = where + hex(shot.at(x, y)) + " in the window, " + hex(twin.at(x, y)) + " headless";
      }
    }
  if (off == 0) return "";
  return std::to_string(off) + " pixels differ by more than " + std::to_string(gPath.bound()) + " (at most " +
         std::to_string(worst) + "), the first at " + first;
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

// ---------------------------------------------------------------------------------------
// One run of the game: its process, its window and what is done to them.

class Session {
 public:
  Session(XSession& x, const std::string& exe, const std::string& root, std::string name,
          std::vector<std::string> env = {})
      : x_(x), exe_(exe), root_(root), name_(std::move(name)), env_(std::move(env)) {}

  // Starts the game and waits for its window; the game is killed when none comes.
  bool launch(std::string* why) {
    // The pointer waits far from where the window opens, so that nothing starts hovered.
    XTestFakeMotionEvent(x_.display(), DefaultScreen(x_.display()), 2500, 2500, CurrentTime);
    XSync(x_.display(), False);
    win_ = xclient::launchAndFind(x_, game_, exe_, root_, "Mel-dorns", 15000, why, 300, env_);
    if (!win_) return false;
    // A window manager would place the window; here it goes to the corner so that a larger
    // window still lies inside the screen, where it can be read back.
    x_.move(win_, 0, 0);
    return true;
  }

  Window window() const { return win_; }
  pid_t pid() const { return game_.pid(); }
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

  void click(Point p, int holdMs = 40) { x_.click(win_, p, holdMs); }
  void resize(int w, int h, bool sync = true) { x_.resize(win_, w, h, sync); }
  std::string save(const Image& img, const std::string& step) { return saveShot(img, name_ + "-" + step); }

  // Closes the window as a player does and waits for the process; true when it exits with 0.
  bool closeAndWait(std::string* why) { return xclient::closeAndWait(x_, game_, win_, 10000, why); }

  void kill() { game_.kill(); }
  // To set how the game is started, before launch().
  xclient::ChildProcess& process() { return game_; }

 private:
  XSession& x_;
  std::string exe_, root_, name_;
  std::vector<std::string> env_;
  xclient::ChildProcess game_;
  Window win_ = 0;
};

// Whether the game maps the GL libraries as its way of presenting has it.
void checkLibraries(Session& s, const std::string& step) {
  if (!gPath.known()) {
    skip(step + ": the libraries the game maps", "SDL_RENDER_DRIVER is not set");
    return;
  }
  const std::vector<std::string> gl = glLibraries(s.pid());
  const std::string names = joined(gl);
  if (gPath.software())
    check(gl.empty(), step + ": drawing in software maps no GL, EGL or LLVM library", "it maps " + names);
  else
    check(!gl.empty(), step + ": drawing through " + gPath.driver + " maps the GL libraries",
          "it maps none of libGL, libEGL, libLLVM");
}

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

  checkLibraries(s, "A");
  HeadlessTwin twin;
  Image startScreen = s.settle(300);
  s.save(startScreen, "start-screen");
  check(againstHeadless(startScreen, twin.frame()).empty(), "A: the start screen is its headless frame",
        againstHeadless(startScreen, twin.frame()));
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
  if (started) {
    twin.click(kStartButton);
    twin.paint(st.board);
    std::string details = againstHeadless(st.picture, twin.frame());
    check(details.empty(), "B: the board is its headless frame", details);
    // The open menu: the veil over the cubes and the panel picture.
    s.click(kMenuButton);
    Image veiled = s.settle(300);
    s.save(veiled, "menu-over-board");
    twin.click(kMenuButton);
    details = againstHeadless(veiled, twin.frame());
    check(details.empty(), "B: the open menu over the board is its headless frame", details);
    s.click(kCloseItem);
    s.settle(300);
  }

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
  checkLibraries(s, "G");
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


// ---------------------------------------------------------------------------------------
// Scenario 3: extreme window sizes, then a move to show the game still plays.

// Empty when every pixel of `img` outside the stage (with a margin for the artwork that
// reaches past it) is white; else the first one that is not.
std::string whiteBeyondStage(const Image& img) {
  for (int y = 0; y < img.h; ++y)
    for (int x = y < kHeight + 100 ? kWidth + 100 : 0; x < img.w; ++x)
      if (img.at(x, y) != 0xFFFFFF)
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") beyond the content is " +
               hex(img.at(x, y)) + ", not white";
  return "";
}

void extremeSizesScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "extreme-sizes");
  std::string why;
  if (!s.launch(&why)) {
    fail("I: a game opens its window", why);
    return;
  }
  s.settle(300);
  Started st;
  if (!startWithGroup(s, &st, &why)) {
    fail("I: the game starts with a group to play", why);
    s.closeAndWait(&why);
    return;
  }
  const Image before = st.picture;

  // Far smaller than the stage: the window shows its top-left corner, unscaled.
  s.resize(100, 100);
  bool resized = s.waitSize(100, 100);
  Image tiny = s.settle(300);
  s.save(tiny, "100x100");
  std::string details;
  if (!s.alive()) details = "the game ended (" + s.exitText() + ")";
  else if (!resized) details = "the window did not become 100x100";
  else if (tiny.empty()) details = "the picture never settled";
  else if (!tiny.same(before, {0, 0, 100, 100})) details = firstDifference(before, tiny, {0, 0, 100, 100});
  check(details.empty(), "I: at 100x100 the game lives on and shows the stage's corner unscaled", details);

  // Far larger: the whole stage in the corner, white around it.
  s.resize(2000, 2000);
  resized = s.waitSize(2000, 2000);
  Image huge = s.settle(300);
  s.save(huge, "2000x2000");
  details.clear();
  if (!s.alive()) details = "the game ended (" + s.exitText() + ")";
  else if (!resized) details = "the window did not become 2000x2000";
  else if (huge.empty() || !huge.covers({0, 0, 2000, 2000})) details = "the picture never settled";
  else if (!huge.same(before, kWholeStage)) details = firstDifference(before, huge, kWholeStage);
  else details = whiteBeyondStage(huge);
  check(details.empty(), "I: at 2000x2000 the stage sits unscaled in the corner on white", details);

  s.resize(kWidth, kHeight);
  resized = s.waitSize(kWidth, kHeight);
  Image back = s.settle(300);
  s.save(back, "back");
  details.clear();
  if (!s.alive()) details = "the game ended (" + s.exitText() + ")";
  else if (!resized || back.empty()) details = "the window did not come back to 600x800 and settle";
  else if (!back.same(before, kWholeStage)) details = firstDifference(before, back, kWholeStage);
  check(details.empty(), "I: back at 600x800 the picture is as before", details);

  // The clicks still land where the cubes are drawn.
  s.click(cubeCentre(st.group.front().x, st.group.front().y));
  Image after = s.settle(700);
  s.save(after, "after-move");
  std::optional<Board> b = readBoard(after, &why);
  std::string fall = !b ? why : checkFall(st.board, *b, st.group);
  if (b && *b == st.board) fall = "the board did not change";
  check(fall.empty(), "I: after the resizes a click on a group still removes it", fall);

  check(s.closeAndWait(&why), "I: WM_DELETE_WINDOW after the resizes ends the game with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 4: a burst of resizes, with clicks on the board and the menu button between
// them, none waiting for the game to catch up.

void resizeBurstScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "resize-burst");
  std::string why;
  if (!s.launch(&why)) {
    fail("J: a game opens its window", why);
    return;
  }
  s.settle(300);
  Started st;
  if (!startWithGroup(s, &st, &why)) {
    fail("J: the game starts with a group to play", why);
    s.closeAndWait(&why);
    return;
  }
  // Sizes around and far from the stage's; a click lands on whatever is under the pointer,
  // the root window when the window is too small to hold the point.
  const Point sizes[] = {{100, 100}, {2000, 2000}, {599, 801}, {300, 1200}, {1500, 400},
                         {600, 800}, {1, 1},       {1024, 768}, {640, 820},  {2000, 100}};
  const Point targets[] = {cubeCentre(st.group.front().x, st.group.front().y), kMenuButton, cubeCentre(4, 7),
                           kMenuButton, cubeCentre(0, 13), cubeCentre(9, 0)};
  int step = 0;
  for (int round = 0; round < 4; ++round)
    for (Point size : sizes) {
      s.resize(size.x, size.y, false);
      s.click(targets[step++ % std::size(targets)], 5);
    }
  s.resize(kWidth, kHeight);
  const bool resized = s.waitSize(kWidth, kHeight);
  Image settled = s.settle(700);
  s.save(settled, "settled");
  std::string details;
  if (!s.alive()) details = "the game ended (" + s.exitText() + ")";
  else if (!resized) details = "the window did not come back to 600x800";
  else if (settled.empty()) details = "the picture kept changing for 10 s";
  check(details.empty(), "J: after " + std::to_string(step) + " resizes and clicks the game lives and settles",
        details);
  check(s.closeAndWait(&why), "J: WM_DELETE_WINDOW after the burst ends the game with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 5: the window is closed while the corner menu fades in, and while it fades out.

void closeDuringMenuFadeScenario(XSession& x, const std::string& exe, const std::string& root, bool opening) {
  const std::string what = opening ? "K: closing the window while the menu fades in"
                                   : "K: closing the window while the menu fades out";
  Session s(x, exe, root, opening ? "close-in-fade-in" : "close-in-fade-out");
  std::string why;
  if (!s.launch(&why)) {
    fail(what, "no window: " + why);
    return;
  }
  s.settle(300);
  s.click(kStartButton);
  const Image board = s.settle(500);
  if (board.empty()) {
    fail(what, "the board never settled");
    s.closeAndWait(&why);
    return;
  }
  // The pictures before and after the fade, where known.
  Image from = board, to;
  if (!opening) {
    s.click(kMenuButton);
    from = s.settle(300);
    to = board;
    s.click(kCloseItem);
  } else {
    s.click(kMenuButton);
  }
  // The fade takes 0.2 s; the close comes about halfway. The picture of that moment is
  // kept, and a note says so when it shows no fade going on (on a very slow machine).
  sleepMs(100);
  const Image moment = s.shot();
  s.save(moment, "at-close");
  if (!moment.empty() && (moment.same(from, kBoardArea) || (!to.empty() && moment.same(to, kBoardArea))))
    std::printf("# %s: the picture at the close shows no fade in progress\n", what.c_str());
  check(s.closeAndWait(&why), what + " ends the game with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 6: the game started as a player starts it, with no SDL_RENDER_DRIVER, on an X
// server without direct rendering (as Xvfb is): it must find no GPU there and draw in
// software, with no GL library loaded.

void ownChoiceScenario(XSession& x, const std::string& exe, const std::string& root) {
  const std::string what = "L: left to choose on an X server without direct rendering, it draws in software";
  int opcode = 0, event = 0, error = 0;
  if (XQueryExtension(x.display(), "DRI3", &opcode, &event, &error) ||
      XQueryExtension(x.display(), "DRI2", &opcode, &event, &error)) {
    skip(what, "this X server renders directly");
    return;
  }
  Session s(x, exe, root, "own-choice", {"SDL_RENDER_DRIVER="});
  std::string why;
  if (!s.launch(&why)) {
    fail(what, "no window: " + why);
    return;
  }
  s.settle(300);
  const std::vector<std::string> gl = glLibraries(s.pid());
  const std::string names = joined(gl);
  check(gl.empty(), what, "it maps " + names);
  check(s.closeAndWait(&why), "L: WM_DELETE_WINDOW ends it with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 7: the short play on other displays.

void shortScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "short");
  std::string why;
  if (!check(s.launch(&why), "S: a window titled \"Mel-dorns\" appears", why)) return;
  checkLibraries(s, "S");
  HeadlessTwin twin;
  Image startScreen = s.settle(300);
  s.save(startScreen, "start-screen");
  std::string details = againstHeadless(startScreen, twin.frame());
  check(details.empty(), "S: the start screen is its headless frame", details);
  Started st;
  const bool started = startWithGroup(s, &st, &why);
  s.save(st.firstPicture, "after-start");
  check(started, "S: the start button shows a board of five colours with a group of 3+", why);
  if (started) {
    twin.click(kStartButton);
    twin.paint(st.board);
    details = againstHeadless(st.picture, twin.frame());
    check(details.empty(), "S: the board is its headless frame", details);
  }
  check(s.closeAndWait(&why), "S: WM_DELETE_WINDOW ends the game with exit code 0", why);
}

// ---------------------------------------------------------------------------------------
// Scenario 8: the window made larger than memory allows (the running game's address space
// held to 100 MB above what it uses, a frame of 8000 x 8000 needing 256 MB): one line,
// and the window goes back to the last size that worked, showing what it showed.

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void tooLargeScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "too-large");
  const std::string err = gRunFolder + "/too-large.stderr";
  s.process().stderrTo(err);
  std::string why;
  if (!s.launch(&why)) {
    fail("M: a game opens its window", why);
    return;
  }
  const Image before = s.settle(300);
  unsigned long usedKb = 0;
  {
    std::ifstream status("/proc/" + std::to_string(s.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) usedKb = std::stoul(line.substr(7));
  }
  const rlimit limit{(usedKb + 100 * 1024) * 1024, (usedKb + 100 * 1024) * 1024};
  if (usedKb == 0 || prlimit(s.pid(), RLIMIT_AS, &limit, nullptr) != 0) {
    fail("M: the game's address space is held to 100 MB above what it uses", std::strerror(errno));
    s.closeAndWait(&why);
    return;
  }
  s.resize(8000, 8000);
  const bool back = s.waitSize(kWidth, kHeight) || s.waitSize(kWidth, kHeight);
  const Image after = s.settle(300);
  s.save(after, "back");
  std::string details;
  if (!s.alive()) details = "the game ended (" + s.exitText() + ")";
  else if (!back) details = "the window did not come back to 600x800";
  else if (after.empty() || before.empty()) details = "the picture never settled";
  else if (!after.same(before, kWholeStage)) details = firstDifference(before, after, kWholeStage);
  check(details.empty(), "M: a window larger than memory allows goes back to 600x800 and shows the game", details);
  int said = 0;
  std::string all;
  for (const std::string& line : linesOf(err)) {
    all += line + " | ";
    if (line.find("Meldorns: the game window cannot be drawn at 8000 x 8000 (") == 0 &&
        line.find("); it goes back to 600 x 800") != std::string::npos)
      ++said;
  }
  check(said == 1, "M: one line on standard error says so", "standard error was: " + all);
  check(s.closeAndWait(&why), "M: WM_DELETE_WINDOW then ends the game with exit code 0", why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game executable> <repo root>\n", argv[0]);
    return 2;
  }
  // The game runs in the repo root, so a relative path to it is made absolute first.
  const std::string exe = xclient::absolutePath(argv[1]);
  if (exe.empty()) {
    std::fprintf(stderr, "window_driver: no game executable at %s\n", argv[1]);
    return 2;
  }
  const std::string root = argv[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The headless twin finds the pictures in assets/ from here, as the game does.
  if (chdir(root.c_str()) != 0) {
    std::fprintf(stderr, "window_driver: cannot enter %s\n", root.c_str());
    return 2;
  }
  if (const char* driver = std::getenv("SDL_RENDER_DRIVER")) gPath.driver = driver;
  std::printf("# SDL_RENDER_DRIVER=%s\n", gPath.known() ? gPath.driver.c_str() : "(not set)");
  if (const char* expected = std::getenv("WINDOW_EXPECT_PATH"); expected && !gPath.known()) {
    gPath.driver = expected;
    std::printf("# left to choose, the game must draw %s\n", gPath.software() ? "in software" : "through GL");
  }
  const char* scenarios = std::getenv("WINDOW_SCENARIOS");
  const bool shortRun = scenarios && std::string(scenarios) == "short";
  char folder[] = "/tmp/meldorns-window-run-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("window_driver: a folder for the run");
    return 2;
  }
  gRunFolder = folder;

  // Whatever hangs, the game is killed and the driver gives up.
  xclient::installAlarmHandler();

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

  gX = &x;
  if (shortRun) {
    alarm(90);
    shortScenario(x, exe, root);
    // Only where the CPU presents: the GL driver reserves more address space than the
    // limit at start-up already, whatever the window's size.
    if (gPath.software()) {
      alarm(60);
      tooLargeScenario(x, exe, root);
    }
    alarm(0);
    std::printf("%d passed, %d failed%s\n", gPassed, gFailed,
                gSkipped ? (", " + std::to_string(gSkipped) + " skipped").c_str() : "");
    if (gFailed == 0)
      std::filesystem::remove_all(gRunFolder);
    else
      std::printf("# what the games wrote is kept in %s\n", gRunFolder.c_str());
    return gFailed == 0 ? 0 : 1;
  }
  alarm(120);
  playScenario(x, exe, root);
  alarm(60);
  closeDuringFallScenario(x, exe, root);
  alarm(90);
  extremeSizesScenario(x, exe, root);
  alarm(90);
  resizeBurstScenario(x, exe, root);
  alarm(60);
  closeDuringMenuFadeScenario(x, exe, root, true);
  alarm(60);
  closeDuringMenuFadeScenario(x, exe, root, false);
  if (gPath.software()) {  // once, of the two runs
    alarm(60);
    ownChoiceScenario(x, exe, root);
  }
  alarm(0);

  if (gSkipped)
    std::printf("%d passed, %d failed, %d skipped\n", gPassed, gFailed, gSkipped);
  else
    std::printf("%d passed, %d failed\n", gPassed, gFailed);
  std::filesystem::remove_all(gRunFolder);  // nothing of this run is written there
  return gFailed == 0 ? 0 : 1;
}
