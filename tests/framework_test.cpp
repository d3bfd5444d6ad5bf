// The display list, input, timers and tweens, without any window or renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/BitmapData.h"
#include "framework/Error.h"
#include "framework/FrameLoop.h"
#include "framework/Stage.h"
#include "framework/Timer.h"
#include "support/ManualClock.h"
#include "tween/Actuate.h"

using fw::Ptr;
using fw::Sprite;

namespace {

Ptr<Sprite> box(double x, double y, double w, double h) {
  auto s = std::make_shared<Sprite>();
  s->graphics().beginFill(0x123456, 1);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  s->setX(x);
  s->setY(y);
  return s;
}

std::shared_ptr<fw::BitmapData> picture(int w, int h) {
  return std::make_shared<fw::BitmapData>(w, h, std::vector<std::uint32_t>(w * h, 0xFF00FF00));
}

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::FrameLoop::reset();
    tween::Actuate::reset();
    clock.install();
  }
  void TearDown() override {
    tween::Actuate::reset();
    fw::FrameLoop::reset();
  }
  ManualClock clock;
};

// --- sizes ---------------------------------------------------------------------------

TEST_F(FrameworkTest, SizeIsTheExtentOfDrawingAndChildrenWithScale) {
  auto outer = std::make_shared<Sprite>();
  EXPECT_EQ(outer->width(), 0);  // empty
  outer->setWidth(100);          // ignored on an empty object
  EXPECT_EQ(outer->scaleX(), 1);

  auto inner = box(10, 20, 30, 40);
  inner->setScaleX(2);  // 60 wide, from x 10 to 70
  outer->addChild(inner);
  auto bmp = std::make_shared<fw::Bitmap>(picture(5, 5));
  bmp->setX(-5);
  bmp->setVisible(false);  // invisible children still count
  outer->addChild(bmp);
  EXPECT_DOUBLE_EQ(outer->width(), 75);   // -5 .. 70
  EXPECT_DOUBLE_EQ(outer->height(), 60);  // 0 .. 60 (bitmap from 0, inner to 60)

  outer->setScaleY(0.5);
  EXPECT_DOUBLE_EQ(outer->height(), 30);

  // Setting a size scales the object so that its extent becomes the value.
  outer->setWidth(150);
  EXPECT_DOUBLE_EQ(outer->scaleX(), 2);
  EXPECT_DOUBLE_EQ(outer->width(), 150);
  EXPECT_DOUBLE_EQ(outer->x(), 0);  // not moved
}

TEST_F(FrameworkTest, BitmapHasItsPicturesSizeAndNullDataHasNone) {
  auto b = std::make_shared<fw::Bitmap>(picture(46, 20));
  EXPECT_EQ(b->width(), 46);
  EXPECT_EQ(b->height(), 20);
  auto none = std::make_shared<fw::Bitmap>(nullptr);
  EXPECT_EQ(none->width(), 0);
  auto holder = std::make_shared<Sprite>();
  holder->addChild(none);
  EXPECT_EQ(holder->width(), 0);  // contributes nothing to its container
  auto empty = std::make_shared<fw::Bitmap>(std::make_shared<fw::BitmapData>());
  EXPECT_EQ(empty->height(), 0);
}

// Pictures keep each colour multiplied by its alpha, rounded; getPixel32 gives the colour
// back, as near as the kept value allows: the nearest of the colours that keep as it.
// A picture is shared by pointer. One moved from would keep its size without its pixels,
// and a copy or a move would hand its id to a second picture, under which renderers keep
// what they made of the first.
TEST_F(FrameworkTest, PicturesAreSharedNeverCopiedOrMoved) {
  EXPECT_FALSE(std::is_copy_constructible_v<fw::BitmapData>);
  EXPECT_FALSE(std::is_copy_assignable_v<fw::BitmapData>);
  EXPECT_FALSE(std::is_move_constructible_v<fw::BitmapData>);
  EXPECT_FALSE(std::is_move_assignable_v<fw::BitmapData>);
}

TEST_F(FrameworkTest, PictureColoursComeBackAsNearAsTheyAreKept) {
  auto kept = [](int c, int a) { return static_cast<int>(std::lround(c * a / 255.0)); };
  int worst = 0;
  for (int a = 1; a < 255; ++a)
    for (int c = 0; c < 256; ++c) {
      const std::uint32_t straight = static_cast<std::uint32_t>(a) << 24 | 0x0080FFu | static_cast<std::uint32_t>(c) << 16;
      const fw::BitmapData data(1, 1, std::vector<std::uint32_t>{straight});
      ASSERT_EQ(static_cast<int>((data.pixels()[0] >> 16) & 0xFF), kept(c, a)) << "colour " << c << " at alpha " << a;
      const std::uint32_t back = data.getPixel32(0, 0);
      const int r = static_cast<int>((back >> 16) & 0xFF);
      ASSERT_EQ(back >> 24, static_cast<std::uint32_t>(a));
      ASSERT_EQ(kept(r, a), kept(c, a)) << "colour " << c << " at alpha " << a << " came back as " << r;
      // Of the colours that keep as it, the one nearest the exact quotient.
      const double exact = kept(c, a) * 255.0 / a;
      for (int other = 0; other < 256; ++other) {
        if (kept(other, a) != kept(c, a)) continue;
        ASSERT_LE(std::abs(r - exact), std::abs(other - exact) + 1e-9) << "colour " << c << " at alpha " << a;
      }
      worst = std::max(worst, std::abs(r - c));
    }
  EXPECT_LE(worst, 128);  // at alpha 1, every colour keeps as 0 or 1
  const fw::BitmapData clear(1, 1, std::vector<std::uint32_t>{0x00FF8040u});
  EXPECT_EQ(clear.getPixel32(0, 0), 0u);
  const fw::BitmapData solid(1, 1, std::vector<std::uint32_t>{0xFF123456u});
  EXPECT_EQ(solid.getPixel32(0, 0), 0xFF123456u);
}

TEST_F(FrameworkTest, RoundRectBoundsAndCornersOfTheHitArea) {
  auto s = std::make_shared<Sprite>();
  s->graphics().beginFill(0xFFFFFF, 0.1);
  s->graphics().drawRoundRect(0, 0, 600, 95, 10, 10);
  s->graphics().endFill();
  EXPECT_EQ(s->width(), 600);
  EXPECT_EQ(s->height(), 95);
  const auto& g = s->graphics();
  EXPECT_TRUE(g.hitTest(300, 50));
  EXPECT_TRUE(g.hitTest(5, 0.5));   // top edge beside the corner
  EXPECT_FALSE(g.hitTest(0.2, 0.2));  // cut off by the corner ellipse (radius 5)
  EXPECT_FALSE(g.hitTest(600, 50));   // right edge is exclusive
}

// --- input ---------------------------------------------------------------------------

class InputTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    stage = std::make_shared<fw::Stage>(600, 800, 60, 0xFFFFFF);
  }
  // Records "<name>:<type>" for every mouse event reaching `obj`'s listeners.
  void record(const Ptr<fw::DisplayObject>& obj, const std::string& name) {
    for (const char* type : {fw::MouseEvent::MOUSE_OVER, fw::MouseEvent::MOUSE_OUT,
                             fw::MouseEvent::MOUSE_DOWN, fw::MouseEvent::MOUSE_UP,
                             fw::MouseEvent::CLICK})
      obj->addEventListener(type, [this, name](fw::Event& e) { log.push_back(name + ":" + e.type); });
  }
  Ptr<fw::Stage> stage;
  std::vector<std::string> log;
};

TEST_F(InputTest, TopmostVisibleObjectWinsAndInvisibleIsNotHit) {
  auto below = box(0, 0, 100, 100);
  auto above = box(50, 50, 100, 100);
  stage->addChild(below);
  stage->addChild(above);
  EXPECT_EQ(stage->objectUnder(75, 75), above.get());
  EXPECT_EQ(stage->objectUnder(25, 25), below.get());
  above->setVisible(false);
  EXPECT_EQ(stage->objectUnder(75, 75), below.get());
  // Within a container too, the later of two overlapping children is on top.
  auto parent = std::make_shared<Sprite>();
  auto child = box(0, 0, 100, 100);
  auto later = box(10, 10, 10, 10);
  parent->addChild(child);
  parent->addChild(later);
  stage->addChild(parent);
  EXPECT_EQ(stage->objectUnder(25, 25), child.get());
  EXPECT_EQ(stage->objectUnder(15, 15), later.get());
  // An invisible container hides everything in it from the pointer.
  parent->setVisible(false);
  EXPECT_EQ(stage->objectUnder(25, 25), below.get());
  EXPECT_EQ(stage->objectUnder(500, 500), stage.get());  // nothing: the stage itself
}

TEST_F(InputTest, HitTestingFollowsPositionAndScaleOfContainers) {
  auto parent = std::make_shared<Sprite>();
  parent->setX(100);
  parent->setScaleX(2);
  auto child = box(10, 0, 10, 10);  // on the stage: x 120 .. 140
  parent->addChild(child);
  stage->addChild(parent);
  EXPECT_EQ(stage->objectUnder(119, 5), stage.get());
  EXPECT_EQ(stage->objectUnder(121, 5), child.get());
  EXPECT_EQ(stage->objectUnder(139, 5), child.get());
  EXPECT_EQ(stage->objectUnder(141, 5), stage.get());
}

TEST_F(InputTest, ClickOnABitmapReachesItsContainerAndBubblesUp) {
  auto holder = std::make_shared<Sprite>();
  auto cube = std::make_shared<Sprite>();
  cube->setX(70);
  cube->addChild(std::make_shared<fw::Bitmap>(picture(46, 46)));
  holder->addChild(cube);
  stage->addChild(holder);
  std::vector<std::pair<fw::EventDispatcher*, fw::EventDispatcher*>> seen;
  auto note = [&](fw::Event& e) { seen.emplace_back(e.target, e.currentTarget); };
  cube->addEventListener(fw::MouseEvent::CLICK, note);
  holder->addEventListener(fw::MouseEvent::CLICK, note);
  stage->mouseMove(80, 10);
  stage->mouseDown(80, 10);
  stage->mouseUp(80, 10);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, cube.get());
  EXPECT_EQ(seen[0].second, cube.get());
  EXPECT_EQ(seen[1].first, cube.get());
  EXPECT_EQ(seen[1].second, holder.get());
}

TEST_F(InputTest, OverOutDownUpClickOrder) {
  auto a = box(0, 0, 100, 100);
  auto b = box(200, 0, 100, 100);
  stage->addChild(a);
  stage->addChild(b);
  record(a, "a");
  record(b, "b");
  stage->mouseMove(50, 50);
  stage->mouseMove(60, 50);  // same object: nothing new
  stage->mouseDown(60, 50);
  stage->mouseUp(60, 50);
  stage->mouseDown(60, 50);
  stage->mouseMove(250, 50);
  stage->mouseUp(250, 50);  // pressed on a, released on b: no click
  std::vector<std::string> expected = {"a:mouseOver", "a:mouseDown", "a:mouseUp", "a:click",
                                       "a:mouseDown", "a:mouseOut",  "b:mouseOver", "b:mouseUp"};
  EXPECT_EQ(log, expected);
}

// A listener that takes objects off the display list while the stage dispatches to them:
// each object the dispatch was going to reach still gets its event, and is freed once the
// dispatch is over. Under AddressSanitizer a freed object reached here is a hard failure.
struct RemovedDuringDispatch {
  const char* name;
  const char* removedOn;  // the event whose listener on `by` removes the target's holder
  bool byTheObjectLeft;   // the listener sits on the object the pointer leaves, else on the target
  std::vector<std::string> expected;
};

void PrintTo(const RemovedDuringDispatch& c, std::ostream* os) { *os << c.name; }

class RemovalInput : public InputTest, public ::testing::WithParamInterface<RemovedDuringDispatch> {};

TEST_P(RemovalInput, EveryObjectOfTheDispatchLivesUntilItEnds) {
  const RemovedDuringDispatch& c = GetParam();
  auto left = box(0, 0, 100, 100);
  stage->addChild(left);
  record(left, "left");
  std::weak_ptr<fw::DisplayObject> target, holder;
  {
    // Only the display list holds the target and its holder.
    auto h = std::make_shared<Sprite>();
    auto t = box(200, 0, 100, 100);
    h->addChild(t);
    stage->addChild(h);
    record(t, "target");
    record(h, "holder");
    target = t;
    holder = h;
  }
  fw::DisplayObject* by = c.byTheObjectLeft ? left.get() : target.lock().get();
  by->addEventListener(c.removedOn, [this, holder](fw::Event&) {
    if (auto h = holder.lock()) stage->removeChildAt(stage->numChildren() - 1);
  });

  stage->mouseMove(50, 50);
  stage->mouseMove(250, 50);
  stage->mouseDown(250, 50);
  stage->mouseUp(250, 50);
  log.erase(log.begin());  // left:mouseOver, the same in every case
  EXPECT_EQ(log, c.expected);
  EXPECT_TRUE(target.expired());
  EXPECT_TRUE(holder.expired());
}

const RemovedDuringDispatch kRemovals[] = {
    {"OutListenerRemovesTheObjectMovedOnto", fw::MouseEvent::MOUSE_OUT, true,
     {"left:mouseOut", "target:mouseOver", "holder:mouseOver"}},
    {"PressListenerRemovesItsObject", fw::MouseEvent::MOUSE_DOWN, false,
     {"left:mouseOut", "target:mouseOver", "holder:mouseOver", "target:mouseDown",
      "holder:mouseDown"}},
    // Off the display list after the release, it is not clicked.
    {"ReleaseListenerRemovesItsObject", fw::MouseEvent::MOUSE_UP, false,
     {"left:mouseOut", "target:mouseOver", "holder:mouseOver", "target:mouseDown",
      "holder:mouseDown", "target:mouseUp", "holder:mouseUp"}},
    {"ClickListenerRemovesItsObject", fw::MouseEvent::CLICK, false,
     {"left:mouseOut", "target:mouseOver", "holder:mouseOver", "target:mouseDown",
      "holder:mouseDown", "target:mouseUp", "holder:mouseUp", "target:click", "holder:click"}},
};

INSTANTIATE_TEST_SUITE_P(Stage, RemovalInput, ::testing::ValuesIn(kRemovals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, DirectDispatchReachesOnlyItsObjectInOrder) {
  auto parent = std::make_shared<Sprite>();
  auto child = std::make_shared<Sprite>();
  parent->addChild(child);
  std::vector<std::string> order;
  parent->addEventListener("new_game", [&](fw::Event&) { order.push_back("parent"); });
  child->addEventListener("new_game", [&](fw::Event& e) {
    order.push_back("first");
    EXPECT_EQ(e.currentTarget, child.get());
  });
  child->addEventListener("new_game", [&](fw::Event&) { order.push_back("second"); });
  fw::MouseEvent e("new_game", true);
  child->dispatchEvent(e);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(e.target, child.get());
}

// --- timers --------------------------------------------------------------------------

TEST_F(FrameworkTest, OneShotTimerFiresTimerThenCompleteOnce) {
  auto t = std::make_shared<fw::Timer>(1500, 1);
  std::vector<std::string> got;
  t->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event& e) {
    got.push_back(e.type);
    EXPECT_FALSE(t->running());  // it has stopped itself before telling
  });
  t->addEventListener(fw::TimerEvent::TIMER_COMPLETE, [&](fw::Event& e) { got.push_back(e.type); });
  t->start();
  clock.advance(1499);
  EXPECT_TRUE(got.empty());
  clock.advance(1);
  EXPECT_EQ(got, (std::vector<std::string>{"timer", "timerComplete"}));
  clock.advance(10000);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(fw::FrameLoop::runningTimers(), 0);
  EXPECT_EQ(fw::FrameLoop::nextDue(16), fw::FrameLoop::NEVER);  // idle: nothing to wake for
}

TEST_F(FrameworkTest, TimerRefusesABadDelay) {
  for (double bad : {-1.0, std::nan(""), static_cast<double>(INFINITY)}) {
    try {
      fw::Timer t(bad, 1);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const fw::Error& e) {
      EXPECT_STREQ(e.what(), "The delay specified is negative or not a finite number");
    }
  }
}

TEST_F(FrameworkTest, UnownedTimerStaysAliveWhileRunning) {
  int fired = 0;
  {
    auto t = std::make_shared<fw::Timer>(100, 1);
    t->addEventListener(fw::TimerEvent::TIMER_COMPLETE, [&](fw::Event&) { ++fired; });
    t->start();
  }  // nobody keeps it: the loop does
  clock.advance(100);
  EXPECT_EQ(fired, 1);
}

// --- tweens --------------------------------------------------------------------------

TEST_F(FrameworkTest, CubicEaseInOutCurve) {
  struct Row { double p, value; };
  for (Row r : {Row{0, 0}, Row{0.25, 0.0625}, Row{0.5, 0.5}, Row{0.75, 0.9375}, Row{1, 1}})
    EXPECT_DOUBLE_EQ(tween::Cubic::easeInOut(r.p), r.value) << "p = " << r.p;
}

TEST_F(FrameworkTest, TweenStartsFromTheValueWhenMadeAndFollowsTheCurve) {
  auto s = box(0, 100, 10, 10);
  tween::Actuate::tween(s, 0.5, {{tween::Property::Y, 200}}).ease(tween::Cubic::easeInOut);
  s->setY(100);  // unchanged start
  clock.advance(125);  // p = 0.25
  EXPECT_NEAR(s->y(), 100 + 100 * 0.0625, 1e-9);
  clock.advance(250);  // p = 0.75
  EXPECT_NEAR(s->y(), 100 + 100 * 0.9375, 1e-9);
  clock.advance(125);
  EXPECT_EQ(s->y(), 200);
  EXPECT_EQ(tween::Actuate::running(), 0);
}

TEST_F(FrameworkTest, OverwriteReplacesWithoutTheOldCallback) {
  auto s = box(0, 0, 10, 10);
  int oldDone = 0, newDone = 0;
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 0}}).onComplete([&] { ++oldDone; });
  clock.advance(100);
  double mid = s->alpha();
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 1}}).onComplete([&] { ++newDone; });
  EXPECT_EQ(tween::Actuate::runningOn(s.get()), 1);
  clock.advance(1);
  EXPECT_GE(s->alpha(), mid);  // goes on from where the old one stood
  clock.advance(300);
  EXPECT_EQ(oldDone, 0);
  EXPECT_EQ(newDone, 1);
  EXPECT_EQ(s->alpha(), 1);
  // A tween of another property is left alone.
  tween::Actuate::tween(s, 0.2, {{tween::Property::X, 50}});
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 0.5}});
  EXPECT_EQ(tween::Actuate::runningOn(s.get()), 2);
}

TEST_F(FrameworkTest, StopHaltsWhereItIsAndRunsCallbacksAtOnce) {
  auto s = box(0, 0, 10, 10);
  auto other = box(0, 0, 10, 10);
  int done = 0;
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 0}}).onComplete([&] { ++done; });
  tween::Actuate::tween(other, 0.2, {{tween::Property::Alpha, 0}});
  clock.advance(100);
  double halted = s->alpha();
  tween::Actuate::stop(s.get());
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(s->visible());  // stopping is not ending: no hiding
  clock.advance(500);
  EXPECT_EQ(s->alpha(), halted);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(other->alpha(), 0);  // other targets run on
}

TEST_F(FrameworkTest, AlphaTweensShowAndHideTheirTarget) {
  auto s = box(0, 0, 10, 10);
  s->setAlpha(0);
  s->setVisible(false);
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 1}});
  EXPECT_TRUE(s->visible());  // at once, not at the first frame
  clock.advance(200);
  bool visibleInCallback = true;
  tween::Actuate::tween(s, 0.2, {{tween::Property::Alpha, 0}}).onComplete([&] {
    visibleInCallback = s->visible();
  });
  clock.advance(100);
  EXPECT_TRUE(s->visible());  // stays shown while it fades
  clock.advance(100);
  EXPECT_FALSE(s->visible());
  EXPECT_FALSE(visibleInCallback);  // hidden before the callback runs
}

TEST_F(FrameworkTest, CallbackMayStartAndStopTweens) {
  auto s = box(0, 0, 10, 10);
  int second = 0;
  tween::Actuate::tween(s, 0.1, {{tween::Property::X, 10}}).onComplete([&] {
    tween::Actuate::tween(s, 0.1, {{tween::Property::X, 20}}).onComplete([&] { ++second; });
    tween::Actuate::stop(nullptr);
  });
  clock.advance(250);
  EXPECT_EQ(s->x(), 20);
  EXPECT_EQ(second, 1);
}

}  // namespace
