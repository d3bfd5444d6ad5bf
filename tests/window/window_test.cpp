// Plays the real game in a real X window, the way a player does: it starts the executable,
// finds its window by title, clicks with XTest, reads the picture back with XGetImage and
// closes the window through the window manager protocol.
//
//   window_driver <game executable> <repo root>
//
// Needs DISPLAY (run_window_test.sh starts an Xvfb for it). Prints "ok - ..." or
// "FAIL - ...: ..." per check, a closing "N passed, N failed" line, and exits 0 only when
// nothing failed. Screenshots of every step go to the run's folder, MELDORNS_RUN_DIR
// (with_xvfb.sh makes it, and keeps it only when the run fails); run by hand without it,
// the driver makes a folder of its own under $TMPDIR and names it when a check fails.
//
// Each step waits for the picture of the state it leads to, read again and again until it
// shows or ten seconds have passed: a board at rest is one that the headless game,
// painted with the colours read from the window, draws the same; a veil or a resize is
// the headless game's picture, or the one from before, in the window's new size. A frame
// from the middle of a fall or a fade never passes for one, however long the game stalls.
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
#include <stdlib.h>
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
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GameScreen.h"
#include "XClient.h"
#include "app/Main.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "support/BoardPattern.h"
#include "support/TestApp.h"
#include "ui/Game.h"

namespace {

using xclient::Clock;
using xclient::Image;
using xclient::Point;
using xclient::Rect;
using xclient::XSession;
using xclient::hex;
using xclient::sleepMs;
using xclient::msSince;
using namespace gamescreen;

// The folder of this run (see main): its screenshots, and what the games write.
std::string gRunDir;

std::string saveShot(const Image& img, const std::string& name) {
  return xclient::savePpm(img, gRunDir + "/" + name + ".ppm");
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
// driven into the states the window shows: it gets the window's clicks, and the colours
// that the window's board shows.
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
  // The window's click, and the time the game takes to come to rest after it.
  void click(Point p) {
    app_.host().click(p.x, p.y);
    app_.host().advance(1000);
    // Whether a move leaves no group is for the window's board to say, not for the colours
    // that come in here: the overlay is opened here only when the window's board has none.
    CubeBuilder::stopGameOverTimers();
    painted_.reset();
  }
  // The pointer leaves the window.
  void leave() {
    app_.host().leave();
    app_.host().advance(100);
  }
  // The colours the window's board shows, cube by cube.
  void paint(const Board& b) {
    if (painted_ && *painted_ == b) return;
    for (int c = 0; c < kCols; ++c)
      for (int r = 0; r < kRows; ++r)
        pattern::paint(pattern::cubeAt(r, c), Cube::COLORS[static_cast<std::size_t>(b[c][r])]);
    app_.host().advance(100);
    painted_ = b;
  }
  // The game-over overlay, as the window shows it after a move that left no group.
  void openOverlay() {
    game().gameOverSprite->openMenu();
    app_.host().advance(1000);
  }

 private:
  Game& game() {
    return *std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
  }

  TestApp app_;
  std::optional<Board> painted_;
};

// Empty when every pixel of `shot` is within gPath.bound() of `twin`'s, else what differs;
// the pixels in `unknown` are not compared.
std::string againstHeadless(const Image& shot, const Image& headless, const Rect& unknown = {0, 0, 0, 0}) {
  const Image twin = gX ? gX->asShown(headless) : headless;
  if (shot.empty() || !shot.covers(kWholeStage)) return "no picture of the whole stage";
  long off = 0;
  int worst = 0;
  std::string first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (x >= unknown.x0 && x < unknown.x1 && y >= unknown.y0 && y < unknown.y1) continue;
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

// Whether every pixel of `a` in `r` is within gPath.bound() of `b`'s.
bool near(const Image& a, const Image& b, const Rect& r) {
  if (!a.covers(r) || !b.covers(r)) return false;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      for (int sh : {16, 8, 0})
        if (std::abs(channel(a.at(x, y), sh) - channel(b.at(x, y), sh)) > gPath.bound()) return false;
  return true;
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
// What the picture of a step must show.

// Empty when the picture shows the state a step leads to, else what it shows instead.
using Expectation = std::function<std::string(const Image&)>;

// How long a step may take to show its state, and how often the picture is read till then.
constexpr int kDeadlineMs = 10000;
constexpr int kPollMs = 50;
// Where the picture before a step already shows the state it leads to (a window that
// shrinks back to a size it had), the game is given this long to draw its own first.
constexpr int kReactMs = 300;

std::string sizeOf(const Image& img, int w, int h) {
  if (img.w == w && img.h == h) return "";
  return "the window is " + std::to_string(img.w) + "x" + std::to_string(img.h) + ", not " + std::to_string(w) +
         "x" + std::to_string(h);
}

// The twin's picture as it is now, in a 600x800 window.
Expectation looksLike(HeadlessTwin& twin) {
  return [want = twin.frame()](const Image& img) {
    std::string d = sizeOf(img, kWidth, kHeight);
    return d.empty() ? againstHeadless(img, want) : d;
  };
}

// A game in play at rest, in a 600x800 window: the colours at the cubes' centres are a
// board (left in `board`), and the twin painted with it draws the same picture, the score
// too unless `scoreKnown` is false. Mid-fall a cube is off its place, mid-fade a veil
// between its two looks, and the picture differs.
Expectation boardAtRest(HeadlessTwin& twin, Board* board = nullptr, bool scoreKnown = true) {
  return [&twin, board, scoreKnown](const Image& img) {
    std::string d = sizeOf(img, kWidth, kHeight);
    if (!d.empty()) return d;
    std::optional<Board> b = readBoard(img, &d);
    if (!b) return d;
    twin.paint(*b);
    d = againstHeadless(img, twin.frame(), scoreKnown ? Rect{0, 0, 0, 0} : kScoreArea);
    if (d.empty() && board) *board = *b;
    return d;
  };
}

std::string firstDifference(const Image& a, const Image& b, const Rect& r);

// The stage as it was in `before`, in a window now w x h (as much of the stage as it
// shows), and whatever `more` asks of the rest.
Expectation stageAsBefore(const Image& before, int w, int h, const Expectation& more = {}) {
  return [&before, w, h, more](const Image& img) {
    std::string d = sizeOf(img, w, h);
    if (!d.empty()) return d;
    const Rect shown{0, 0, std::min(w, kWidth), std::min(h, kHeight)};
    if (!img.same(before, shown)) return firstDifference(before, img, shown);
    return more ? more(img) : std::string();
  };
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

  // Reads the window's picture until `expected` finds in it the state the step leads to,
  // and returns that picture, saved as `step`. A picture that only stops changing for a
  // while (a stall mid-fall) is waited past. At the deadline it gives up: an empty
  // picture, and `why` says what the last one showed instead and where it is saved.
  // `reactMs` is waited first where the picture before the step already shows its state.
  Image await(const Expectation& expected, const std::string& step, std::string* why, int reactMs = 0) {
    if (reactMs > 0) sleepMs(reactMs);
    const auto end = Clock::now() + std::chrono::milliseconds(kDeadlineMs);
    Image last;
    std::string differs = "no picture of the window could be read";
    for (;;) {
      if (!game_.running()) {
        *why = "the game ended (" + game_.describeExit() + ")";
        return {};
      }
      Image img = shot();
      if (!img.empty()) {
        differs = expected(img);
        // Through GL a picture may be 2 off its headless twin, and so may the last frames
        // of a fade: the state counts once the next picture is that same one.
        if (differs.empty() && gPath.bound() > 0) {
          sleepMs(kPollMs);
          Image next = shot();
          if (next.w != img.w || next.h != img.h || next.px != img.px) {
            differs = "the picture still changes";
            img = std::move(next);
          }
        }
        if (differs.empty()) {
          save(img, step);
          return img;
        }
        last = std::move(img);
      }
      if (Clock::now() >= end) break;
      sleepMs(kPollMs);
    }
    *why = "not within " + std::to_string(kDeadlineMs / 1000) + " s: " + differs + " (" + save(last, step) + ")";
    return {};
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

// Starts a new game from the corner menu; returns the picture of the new board at rest,
// left in `board`, or an empty one with the reason in `why`.
Image newGameFromMenu(Session& s, HeadlessTwin& twin, Board* board, std::string* why) {
  s.click(kMenuButton);
  twin.click(kMenuButton);
  if (s.await(looksLike(twin), "menu-for-new-game", why).empty()) return {};
  s.click(kNewGameItem);
  twin.click(kNewGameItem);
  return s.await(boardAtRest(twin, board), "new-game", why);
}

struct Started {
  Image picture;
  Board board{};
  std::vector<Point> group;
  Image firstPicture;  // right after the start button, before any new game
};

// Clicks the start button and finds a board with a group of three or more, starting new
// games from the menu (up to five times) while the board has none.
bool startWithGroup(Session& s, HeadlessTwin& twin, Started* out, std::string* why) {
  s.click(kStartButton);
  twin.click(kStartButton);
  Board b{};
  Image img = s.await(boardAtRest(twin, &b), "after-start", why);
  out->firstPicture = img;
  for (int attempt = 0;; ++attempt) {
    if (img.empty()) return false;
    std::vector<Point> g = findGroup(b);
    if (!g.empty()) {
      out->picture = img;
      out->board = b;
      out->group = g;
      return true;
    }
    if (attempt == 5) {
      *why = "no group of three in six new boards (" + s.save(img, "no-group") + ")";
      return false;
    }
    img = newGameFromMenu(s, twin, &b, why);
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

// Empty when every pixel of `img` in `r` is white, else the first one that is not.
std::string whiteIn(const Image& img, const Rect& r) {
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      if (img.at(x, y) != 0xFFFFFF)
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") beyond the content is " +
               hex(img.at(x, y)) + ", not white";
  return "";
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
  const Image startScreen = s.await(looksLike(twin), "start-screen", &why);
  if (check(!startScreen.empty(), "A: the start screen is its headless frame", why)) {
    s.resize(700, 900);
    const Image big = s.await(stageAsBefore(startScreen, 700, 900,
                                            [](const Image& img) { return whiteIn(img, {610, 810, 690, 890}); }),
                              "resized-700x900", &why);
    check(!big.empty(), "A: a larger window shows the content unscaled on white", why);
    s.resize(kWidth, kHeight);
    s.await(stageAsBefore(startScreen, kWidth, kHeight), "back-to-600x800", &why, kReactMs);
  }

  // B. The start button opens a board, which has a group to play, as drawn headless.
  Started st;
  bool started = startWithGroup(s, twin, &st, &why);
  if (started && st.firstPicture.same(startScreen, kBoardArea)) {
    started = false;
    why = "the board area still shows the start screen";
  }
  check(started, "B: the start button shows a board of five colours with a group of 3+, its headless frame", why);
  if (started) {
    // The open menu: the veil over the cubes and the panel picture.
    s.click(kMenuButton);
    twin.click(kMenuButton);
    const Image veiled = s.await(looksLike(twin), "menu-over-board", &why);
    check(!veiled.empty(), "B: the open menu over the board is its headless frame", why);
    s.click(kCloseItem);
    twin.click(kCloseItem);
    s.await(looksLike(twin), "menu-closed-over-board", &why);
  }

  // C. A click on the group removes it: the column contents fall, and the score changes.
  Image beforeMenu;
  Board boardBeforeMenu{};
  bool playedMove = false;
  if (!started) {
    skip("C: a click on a group", "no board to play");
  } else {
    const Point target = cubeCentre(st.group.front().x, st.group.front().y);
    s.click(target);
    twin.click(target);  // the same group goes there, and the score grows alike
    Board b{};
    Image after = s.await(boardAtRest(twin, &b), "after-move", &why);
    if (after.empty()) {
      fail("C: a click on a group of " + std::to_string(st.group.size()) + " removes it", why);
    } else {
      std::string fall = checkFall(st.board, b, st.group);
      if (b == st.board) fall = "the board did not change";
      check(fall.empty(), "C: a click on a group of " + std::to_string(st.group.size()) + " removes it and the rest falls",
            fall);
      check(!after.same(st.picture, kScoreArea), "C: the score display changes", "the score area is unchanged");
      playedMove = true;
      // A board with no group left ends the game; its overlay's button starts the next one.
      if (findGroup(b).empty()) {
        std::printf("# the move left no group; starting the next game from the game-over overlay\n");
        twin.openOverlay();
        if (!s.await(looksLike(twin), "game-over", &why).empty()) {
          s.click(kCloseItem);
          twin.click(kCloseItem);
          after = s.await(boardAtRest(twin, &b), "after-game-over", &why);
        } else {
          after = {};
        }
      }
      if (!after.empty()) {
        beforeMenu = after;
        boardBeforeMenu = b;
      }
    }
  }

  // D. The corner menu veils the board; "close" takes the veil away again.
  if (beforeMenu.empty()) {
    skip("D: the corner menu", playedMove ? "no board at rest after the move" : "no move played");
  } else {
    s.click(kMenuButton);
    twin.click(kMenuButton);
    const Image veiled = s.await(looksLike(twin), "menu-open", &why);
    std::string details;
    if (veiled.empty()) details = why;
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
    twin.click(kCloseItem);
    const Image closed = s.await(looksLike(twin), "menu-closed", &why);
    check(!closed.empty() && closed.same(beforeMenu, kBoardArea), "D: \"close\" shows the board as it was",
          closed.empty() ? why : firstDifference(beforeMenu, closed, kBoardArea));
  }

  // E. "new game" from the menu: a fresh board and the score back at the start.
  if (!started) {
    skip("E: new game from the menu", "the game never started");
  } else {
    const Board old = beforeMenu.empty() ? st.board : boardBeforeMenu;
    Board b{};
    const Image fresh = newGameFromMenu(s, twin, &b, &why);
    check(!fresh.empty() && fresh.same(st.firstPicture, kScoreArea), "E: \"new game\" puts the score back to 0",
          fresh.empty() ? why : firstDifference(st.firstPicture, fresh, kScoreArea));
    check(!fresh.empty() && b != old, "E: \"new game\" deals a new board",
          fresh.empty() ? why : "the board colours are the same as before");
  }

  // F. Resizing the window moves nothing.
  {
    std::string details;
    const Image before = s.await(boardAtRest(twin), "before-resize", &why);
    if (before.empty()) {
      details = why;
    } else {
      s.resize(800, 1000);
      const Image big = s.await(stageAsBefore(before, 800, 1000), "resized-800x1000", &why);
      if (big.empty()) details = "while larger: " + why;
      s.resize(kWidth, kHeight);
      const Image back = s.await(stageAsBefore(before, kWidth, kHeight), "back-from-800x1000", &why, kReactMs);
      if (details.empty() && back.empty()) details = "after resizing back: " + why;
    }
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
  HeadlessTwin twin;
  s.await(looksLike(twin), "start-screen", &why);
  Started st;
  if (!startWithGroup(s, twin, &st, &why)) {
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
  std::string d = whiteIn(img, {kWidth + 100, 0, img.w, kHeight + 100});
  return d.empty() ? whiteIn(img, {0, kHeight + 100, img.w, img.h}) : d;
}

void extremeSizesScenario(XSession& x, const std::string& exe, const std::string& root) {
  Session s(x, exe, root, "extreme-sizes");
  std::string why;
  if (!s.launch(&why)) {
    fail("I: a game opens its window", why);
    return;
  }
  HeadlessTwin twin;
  s.await(looksLike(twin), "start-screen", &why);
  Started st;
  if (!startWithGroup(s, twin, &st, &why)) {
    fail("I: the game starts with a group to play", why);
    s.closeAndWait(&why);
    return;
  }
  const Image before = st.picture;

  // Far smaller than the stage: the window shows its top-left corner, unscaled.
  s.resize(100, 100);
  Image tiny = s.await(stageAsBefore(before, 100, 100), "100x100", &why, kReactMs);
  check(!tiny.empty(), "I: at 100x100 the game lives on and shows the stage's corner unscaled", why);

  // Far larger: the whole stage in the corner, white around it.
  s.resize(2000, 2000);
  Image huge = s.await(stageAsBefore(before, 2000, 2000, whiteBeyondStage), "2000x2000", &why);
  check(!huge.empty(), "I: at 2000x2000 the stage sits unscaled in the corner on white", why);

  s.resize(kWidth, kHeight);
  Image back = s.await(stageAsBefore(before, kWidth, kHeight), "back", &why, kReactMs);
  check(!back.empty(), "I: back at 600x800 the picture is as before", why);

  // The clicks still land where the cubes are drawn.
  const Point target = cubeCentre(st.group.front().x, st.group.front().y);
  s.click(target);
  twin.click(target);
  Board b{};
  Image after = s.await(boardAtRest(twin, &b), "after-move", &why);
  std::string fall = after.empty() ? why : checkFall(st.board, b, st.group);
  if (!after.empty() && b == st.board) fall = "the board did not change";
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
  HeadlessTwin twin;
  s.await(looksLike(twin), "start-screen", &why);
  Started st;
  if (!startWithGroup(s, twin, &st, &why)) {
    fail("J: the game starts with a group to play", why);
    s.closeAndWait(&why);
    return;
  }
  // The open menu's look, beside the board above its items, where the board does not show.
  twin.click(kMenuButton);
  const Image menuOpen = gX ? gX->asShown(twin.frame()) : twin.frame();
  twin.click(kMenuButton);
  constexpr Rect kBesideTheBoard{0, 0, 60, 280};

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
  // The pointer goes, so that nothing stays lit under it.
  XTestFakeMotionEvent(x.display(), DefaultScreen(x.display()), 2500, 2500, CurrentTime);
  XSync(x.display(), False);
  twin.leave();
  // The burst leaves the menu open or closed, and a score of its own: the game comes to
  // rest on a board, the menu closed by its corner button where it is open.
  auto lastClose = Clock::now() - std::chrono::seconds(10);
  const Expectation atRest = boardAtRest(twin, nullptr, false);
  const Image settled = s.await(
      [&](const Image& img) {
        const std::string d = atRest(img);
        if (!d.empty() && img.w == kWidth && img.h == kHeight && near(img, menuOpen, kBesideTheBoard) &&
            msSince(lastClose) > 1000) {
          s.click(kMenuButton);
          lastClose = Clock::now();
        }
        return d;
      },
      "settled", &why);
  check(!settled.empty(), "J: after " + std::to_string(step) + " resizes and clicks the game lives and comes to rest",
        why);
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
  HeadlessTwin twin;
  s.await(looksLike(twin), "start-screen", &why);
  s.click(kStartButton);
  twin.click(kStartButton);
  const Image board = s.await(boardAtRest(twin), "board", &why);
  if (board.empty()) {
    fail(what, "no board at rest: " + why);
    s.closeAndWait(&why);
    return;
  }
  // The pictures before and after the fade, where known.
  Image from = board, to;
  if (!opening) {
    s.click(kMenuButton);
    twin.click(kMenuButton);
    from = s.await(looksLike(twin), "menu-open", &why);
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
  if (!moment.empty() && ((!from.empty() && moment.same(from, kBoardArea)) || (!to.empty() && moment.same(to, kBoardArea))))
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
  HeadlessTwin twin;
  s.await(looksLike(twin), "start-screen", &why);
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
  const Image startScreen = s.await(looksLike(twin), "start-screen", &why);
  check(!startScreen.empty(), "S: the start screen is its headless frame", why);
  Started st;
  const bool started = startWithGroup(s, twin, &st, &why);
  check(started, "S: the start button shows a board of five colours with a group of 3+, its headless frame", why);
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
  const std::string err = gRunDir + "/too-large.stderr";
  s.process().stderrTo(err);
  std::string why;
  if (!s.launch(&why)) {
    fail("M: a game opens its window", why);
    return;
  }
  HeadlessTwin twin;
  const Image before = s.await(looksLike(twin), "start-screen", &why);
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
  std::string details;
  if (before.empty()) {
    details = "no start screen before the resize: " + why;
  } else {
    // The server takes the new size at once; the game gives the old one back.
    s.resize(8000, 8000);
    if (s.await(stageAsBefore(before, kWidth, kHeight), "back", &why).empty()) details = why;
  }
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
  // The run's folder: with_xvfb.sh's, or else one of the driver's own, removed again when
  // every check passes.
  bool ownRunDir = false;
  if (const char* dir = std::getenv("MELDORNS_RUN_DIR"); dir && *dir) {
    gRunDir = dir;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/meldorns-window-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "window_driver: cannot make a folder for the run\n");
      return 2;
    }
    gRunDir = pattern;
    ownRunDir = true;
  }
  std::printf("# SDL_RENDER_DRIVER=%s\n", gPath.known() ? gPath.driver.c_str() : "(not set)");
  if (const char* expected = std::getenv("WINDOW_EXPECT_PATH"); expected && !gPath.known()) {
    gPath.driver = expected;
    std::printf("# left to choose, the game must draw %s\n", gPath.software() ? "in software" : "through GL");
  }
  const char* scenarios = std::getenv("WINDOW_SCENARIOS");
  const bool shortRun = scenarios && std::string(scenarios) == "short";
  // The closing line; the driver's own folder goes when nothing failed.
  const auto finish = [&] {
    if (gSkipped)
      std::printf("%d passed, %d failed, %d skipped\n", gPassed, gFailed, gSkipped);
    else
      std::printf("%d passed, %d failed\n", gPassed, gFailed);
    if (ownRunDir) {
      std::error_code ec;
      if (gFailed == 0)
        std::filesystem::remove_all(gRunDir, ec);
      else
        std::fprintf(stderr, "# what this run left to look at is kept in %s\n", gRunDir.c_str());
    }
    return gFailed == 0 ? 0 : 1;
  };

  // Whatever hangs, the game is killed and the driver gives up.
  xclient::installAlarmHandler();

  XSession x;
  if (!x.open()) {
    fail("connect to the X display", std::string("cannot open DISPLAY=") + (getenv("DISPLAY") ? getenv("DISPLAY") : ""));
    return finish();
  }
  if (!x.hasXTest()) {
    fail("the X server has the XTEST extension", "it does not; no input can be sent");
    return finish();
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
    return finish();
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

  return finish();
}
