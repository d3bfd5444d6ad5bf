// The game screen's widgets on a headless stage, driven through the real input path:
// the button, the score display, the corner menu and the game-over overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Assets.h"
#include "app/Main.h"
#include "app/Statics.h"
#include "framework/BitmapData.h"
#include "framework/Lib.h"
#include "platform/HeadlessHost.h"
#include "support/Curve.h"
#include "tween/Actuate.h"
#include "ui/Button.h"
#include "ui/GameOver.h"
#include "ui/ImageTextField.h"
#include "ui/Menu.h"

namespace {

std::shared_ptr<fw::BitmapData> picture(int w, int h, std::uint32_t argb = 0xFF203040) {
  return std::make_shared<fw::BitmapData>(w, h, std::vector<std::uint32_t>(w * h, argb));
}

// A sprite under the widgets that counts the clicks reaching it.
struct ClickTarget {
  fw::Ptr<fw::Sprite> sprite = std::make_shared<fw::Sprite>();
  int clicks = 0;
  explicit ClickTarget(std::uint32_t colour = 0x808080, int width = 600, int height = 800) {
    sprite->graphics().beginFill(colour, 1);
    sprite->graphics().drawRect(0, 0, width, height);
    sprite->graphics().endFill();
    sprite->addEventListener(fw::MouseEvent::CLICK, [this](fw::Event&) { ++clicks; });
  }
};

// A 600 x 800 headless stage recorded as the game's stage, without the game on it.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessHost::resetFramework();
    initializeStatics();
    host = std::make_unique<platform::HeadlessHost>();
    fw::Lib::create(
        [] {
          Main::stage = fw::Lib::stage();
          Main::stageWidth = Main::stage->stageWidth();
          Main::stageHeight = Main::stage->stageHeight();
        },
        600, 800, 60, 0xFFFFFF, 0, "widgets", nullptr);
  }
  void TearDown() override {
    host.reset();
    platform::HeadlessHost::resetFramework();
    initializeStatics();
  }

  // Replaces a picture of the asset table for this test (the table caches by id).
  static void usePicture(const std::string& id, std::shared_ptr<fw::BitmapData> data) {
    Assets::cachedBitmapData[id] = std::move(data);
  }

  // A veil and its panel, from the moment their fade starts: both stay shown and fade
  // together from `from` to `to` along the cubic curve of 0.2 s, sampled at a quarter and
  // at three quarters of it. Leaves the clock 150 ms after the start.
  void expectFadeTogether(const fw::Sprite& veil, const fw::Sprite& panel, double from,
                          double to) {
    const double start = host->now();
    for (double at : {50.0, 150.0}) {
      host->advance(start + at - host->now());
      SCOPED_TRACE(testing::Message() << at << " ms into the fade");
      EXPECT_TRUE(veil.visible());
      EXPECT_TRUE(panel.visible()) << "the panel and its buttons go with the veil";
      EXPECT_TRUE(curve::onCubicCurve(veil.alpha(), from, to, at, 200)) << "the veil";
      EXPECT_TRUE(curve::onCubicCurve(panel.alpha(), from, to, at, 200)) << "the panel";
    }
  }

  std::unique_ptr<platform::HeadlessHost> host;
};

// --- Button ---------------------------------------------------------------------------

class ButtonTest : public WidgetTest {};

TEST_F(ButtonTest, BrightensOnOverAndDownAndRestsOnOutOnly) {
  auto button = std::make_shared<Button>();
  ASSERT_EQ(button->width(), 600);  // the owners place it by this size
  ASSERT_EQ(button->height(), 95);
  button->setY(100);  // covers y 100 to 195
  int clicks = 0;
  button->addEventListener(fw::MouseEvent::CLICK, [&](fw::Event&) { ++clicks; });
  Main::stage->addChild(button);
  EXPECT_DOUBLE_EQ(button->alpha(), 0.1);

  enum Act { Move, Press, Release, Click, Leave };
  struct Step {
    Act act;
    int x, y;
    double alpha;
  };
  const Step steps[] = {
      {Move, 300, 400, 0.1},     // elsewhere
      {Move, 300, 150, 0.2},     // over
      {Press, 300, 150, 0.2},    // down while over
      {Release, 300, 150, 0.2},  // release changes nothing
      {Move, 310, 160, 0.2},     // still over
      {Move, 300, 50, 0.1},      // out
      {Press, 300, 50, 0.1},     // pressing elsewhere
      {Release, 300, 50, 0.1},
      {Press, 200, 120, 0.2},    // pressing straight onto it
      {Release, 200, 300, 0.1},  // released off it: out
      {Click, 400, 180, 0.2},    // a click leaves the hover look
      {Leave, 0, 0, 0.1},        // the pointer leaves the window
  };
  for (const Step& s : steps) {
    switch (s.act) {
      case Move: host->move(s.x, s.y); break;
      case Press: host->press(s.x, s.y); break;
      case Release: host->release(s.x, s.y); break;
      case Click: host->click(s.x, s.y); break;
      case Leave: host->leave(); break;
    }
    EXPECT_DOUBLE_EQ(button->alpha(), s.alpha) << "after step to (" << s.x << ", " << s.y << ")";
  }
  EXPECT_EQ(clicks, 2);  // the press and release at (300, 150), and the last step
}

TEST_F(ButtonTest, HidingTheParentKeepsTheButtonsOwnAlpha) {
  auto holder = std::make_shared<fw::Sprite>();
  auto button = std::make_shared<Button>();
  holder->addChild(button);
  Main::stage->addChild(holder);
  host->move(300, 50);
  ASSERT_DOUBLE_EQ(button->alpha(), 0.2);
  holder->setVisible(false);
  holder->setVisible(true);
  EXPECT_DOUBLE_EQ(button->alpha(), 0.2);
  EXPECT_DOUBLE_EQ(holder->alpha(), 1);
}

// Each pointer event sets its look by itself. Through real input a press always comes
// after the hover, so only a direct dispatch shows that a press alone brightens a resting
// button.
TEST_F(ButtonTest, EachPointerEventSetsItsLookOnItsOwn) {
  auto button = std::make_shared<Button>();
  struct Step {
    const char* type;
    double alpha;
  };
  const Step steps[] = {
      {"mouseDown", 0.2}, {"mouseUp", 0.2}, {"click", 0.2},     {"mouseOut", 0.1},
      {"mouseUp", 0.1},   {"click", 0.1},   {"mouseMove", 0.1}, {"mouseOver", 0.2},
      {"mouseDown", 0.2}, {"mouseOut", 0.1},
  };
  for (const Step& step : steps) {
    fw::MouseEvent e(step.type);
    button->dispatchEvent(e);
    EXPECT_DOUBLE_EQ(button->alpha(), step.alpha) << "after " << step.type;
  }
}

// Live over its rounded rectangle only: the corners that the 10-pixel corner ellipse cuts
// off take neither the hover nor the click; the edges between them do.
TEST_F(ButtonTest, RoundedCornersAreNotLive) {
  auto button = std::make_shared<Button>();
  button->setX(100);  // covers x 100 to 700, y 100 to 195
  button->setY(100);
  int clicks = 0;
  button->addEventListener(fw::MouseEvent::CLICK, [&](fw::Event&) { ++clicks; });
  Main::stage->addChild(button);
  struct Point {
    int x, y;
    bool live;
  };
  const Point points[] = {
      {100, 100, false}, {101, 101, false}, {102, 102, true},  // top left
      {699, 100, false}, {697, 102, true},                     // top right
      {100, 194, false}, {102, 192, true},                     // bottom left
      {699, 194, false}, {697, 192, true},                     // bottom right
      {400, 101, true},  {101, 147, true},                     // edges
  };
  for (const Point& p : points) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    host->move(300, 50);
    ASSERT_DOUBLE_EQ(button->alpha(), 0.1);
    host->move(p.x, p.y);
    EXPECT_DOUBLE_EQ(button->alpha(), p.live ? 0.2 : 0.1);
    const int before = clicks;
    host->click(p.x, p.y);
    EXPECT_EQ(clicks - before, p.live ? 1 : 0);
  }
}

// --- ImageTextField -----------------------------------------------------------------

class ImageTextFieldTest : public WidgetTest {
 protected:
  static std::vector<double> digitXs(const ImageTextField& field) {
    std::vector<double> xs;
    for (int i = 0; i < field.numberSprite->numChildren(); ++i)
      xs.push_back(field.numberSprite->getChildAt(i)->x());
    return xs;
  }
};

TEST_F(ImageTextFieldTest, LaysTheDigitsOutInOneRowAfterTheLabel) {
  // The game's pictures: a 62-pixel label and 11-pixel digits.
  struct Row {
    const char* text;
    std::vector<double> xs;
    double width;
  };
  const Row rows[] = {
      {"0", {0}, 73},
      {"14", {0, 11}, 84},
      {"", {}, 62},
      {"127", {0, 11, 22}, 95},
      {"1-4", {0, 11, 11}, 84},  // no picture for '-': it takes no room
  };
  auto field = std::make_shared<ImageTextField>();
  EXPECT_EQ(field->width(), 62);  // the label alone until the first text
  for (const Row& r : rows) {
    field->setText(r.text);
    SCOPED_TRACE(std::string("text \"") + r.text + "\"");
    EXPECT_EQ(field->numberSprite->x(), 62);
    EXPECT_EQ(field->numberSprite->y(), 0);
    EXPECT_EQ(digitXs(*field), r.xs);
    EXPECT_EQ(field->width(), r.width);
  }
}

TEST_F(ImageTextFieldTest, EachTextReplacesTheRow) {
  auto field = std::make_shared<ImageTextField>();
  field->setText("14");
  field->setText("14");
  EXPECT_EQ(field->numberSprite->numChildren(), 2);
  field->setText("127");
  EXPECT_EQ(field->width(), 95);
  field->setText("5");  // narrower again
  EXPECT_EQ(field->numberSprite->numChildren(), 1);
  EXPECT_EQ(field->width(), 73);
}

TEST_F(ImageTextFieldTest, FollowsThePicturesOwnWidths) {
  usePicture("assets/score.png", picture(33, 24));
  usePicture("assets/numbers/1.png", picture(5, 24));
  usePicture("assets/numbers/4.png", picture(20, 24));
  auto field = std::make_shared<ImageTextField>();
  field->setText("14");
  EXPECT_EQ(field->numberSprite->x(), 33);
  EXPECT_EQ(digitXs(*field), (std::vector<double>{0, 5}));
  field->setText("41");
  EXPECT_EQ(digitXs(*field), (std::vector<double>{0, 20}));
  EXPECT_EQ(field->width(), 58);
}

TEST_F(ImageTextFieldTest, CharacterWithoutAPictureWritesOneTraceLine) {
  auto field = std::make_shared<ImageTextField>();
  testing::internal::CaptureStdout();
  field->setText("1-4");
  const std::string out = testing::internal::GetCapturedStdout();
  // "Assets.cpp:LINE: message", for the '-' alone; the digits are found.
  const std::string message =
      "[nme.Assets] There is no BitmapData asset with an ID of \"assets/numbers/-.png\"\n";
  EXPECT_EQ(out.rfind("Assets.cpp:", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  ASSERT_GE(out.size(), message.size()) << out;
  EXPECT_EQ(out.substr(out.size() - message.size()), message);
}

TEST_F(ImageTextFieldTest, WithoutTheLabelPictureTheRowStartsAtZero) {
  usePicture("assets/score.png", nullptr);
  auto field = std::make_shared<ImageTextField>();
  field->setText("7");
  EXPECT_EQ(field->numberSprite->x(), 0);
  EXPECT_EQ(field->width(), 11);
}

// --- panel placement, shared by the menu and the overlay -----------------------------

TEST_F(WidgetTest, PanelsAreCentredAndTheirButtonsPlacedInPicturePixels) {
  struct Row {
    int w, h;                       // the panel picture
    double panelX, panelY;          // the scaled panel on the stage
    double panelW, panelH;
    double itemX, upperY, lowerY;   // the items in picture pixels
  };
  const Row rows[] = {
      // The game's own picture is shown at 20 / 23, to the stage's height, 10 px past each side.
      {713, 920, -10, 0, 620, 800, 59, 349.1667, 463.8514},
      // A 600 x 800 picture is zoomed to 600 x 750 and centred vertically.
      {600, 800, 0, 25, 600, 750, 2.5, 189.1667 + 100, 303.8514 + 100},
      {500, 400, -180, 0, 960, 800, -47.5, 89.1667, 203.8514},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    usePicture("assets/menuItem.png", picture(r.w, r.h));
    usePicture("assets/gameOver.png", picture(r.w, r.h));
    auto menu = std::make_shared<Menu>();
    auto over = std::make_shared<GameOver>();
    for (const auto& panel : {menu->menuItems, over->menuItems}) {
      EXPECT_NEAR(panel->x(), r.panelX, 1e-3);
      EXPECT_NEAR(panel->y(), r.panelY, 1e-3);
      // The buttons reach past the picture: measure the picture alone.
      EXPECT_NEAR(panel->getChildAt(0)->width() * panel->scaleX(), r.panelW, 1e-3);
      EXPECT_NEAR(panel->getChildAt(0)->height() * panel->scaleY(), r.panelH, 1e-3);
    }
    ASSERT_EQ(menu->menuItems->numChildren(), 3);
    EXPECT_NEAR(menu->menuItems->getChildAt(1)->x(), r.itemX, 1e-3);
    EXPECT_NEAR(menu->menuItems->getChildAt(1)->y(), r.upperY, 1e-3);
    EXPECT_NEAR(menu->menuItems->getChildAt(2)->x(), r.itemX, 1e-3);
    EXPECT_NEAR(menu->menuItems->getChildAt(2)->y(), r.lowerY, 1e-3);
    ASSERT_EQ(over->menuItems->numChildren(), 2);
    EXPECT_NEAR(over->menuItems->getChildAt(1)->x(), r.itemX, 1e-3);
    EXPECT_NEAR(over->menuItems->getChildAt(1)->y(), r.lowerY, 1e-3);
  }
}

// Each veil covers the recorded stage and 100 px beyond it to the right and below: there
// it shows the board through 70 % white and takes its clicks. The window may grow past
// that; the veil does not follow it.
TEST_F(WidgetTest, VeilsReachOneHundredPixelsPastTheRecordedStageAndNoFurther) {
  struct Widget {
    const char* name;
    std::function<fw::Ptr<fw::Sprite>()> make;  // shown when made
  };
  const Widget widgets[] = {
      {"menu",
       [] {
         auto menu = std::make_shared<Menu>();
         menu->openMenu();
         return menu;
       }},
      {"overlay", [] { return std::make_shared<GameOver>(); }},
  };
  for (const Widget& w : widgets) {
    SCOPED_TRACE(w.name);
    ClickTarget board(0x0F0F0F, 1000, 1200);
    Main::stage->addChild(board.sprite);
    fw::Ptr<fw::Sprite> widget = w.make();  // made on the 600 x 800 stage, as in the game
    Main::stage->addChild(widget);
    host->resize(1000, 1200);
    host->advance(250);

    struct Point {
      int x, y;
      bool veiled;
    };
    // Beyond the panel's picture (620 x 800 from x -10), so the veil alone is there.
    const Point points[] = {{650, 850, true},  {699, 899, true},  {701, 850, false},
                            {650, 901, false}, {800, 1000, false}};
    for (const Point& p : points) {
      SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
      const std::uint32_t px = host->pixel(p.x, p.y);
      // 0.7 * 255 + 0.3 * 15 = 183 under the veil; the board's 15 beside it.
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>((px >> shift) & 0xFF), p.veiled ? 183 : 15, 2);
      const int before = board.clicks;
      host->click(p.x, p.y);
      EXPECT_EQ(board.clicks - before, p.veiled ? 0 : 1);
    }
    Main::stage->removeChildAt(Main::stage->numChildren() - 1);
    Main::stage->removeChildAt(Main::stage->numChildren() - 1);
    host->resize(600, 800);
  }
}

TEST_F(WidgetTest, PanelsWithoutTheirPicturesAreStillBuilt) {
  usePicture("assets/menuItem.png", nullptr);
  usePicture("assets/gameOver.png", nullptr);
  auto menu = std::make_shared<Menu>();
  auto over = std::make_shared<GameOver>();
  EXPECT_EQ(menu->menuItems->numChildren(), 3);
  EXPECT_EQ(over->menuItems->numChildren(), 2);
  EXPECT_EQ(over->menuItems->scaleX(), 1);
  EXPECT_TRUE(over->bg->visible());
}

// --- Menu ---------------------------------------------------------------------------

class MenuTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Main::stage->addChild(board.sprite);
    menu = std::make_shared<Menu>();
    menu->addEventListener("new_game", [this](fw::Event&) { ++newGames; });
    Main::stage->addChild(menu);
  }

  void clickCorner() { host->click(575, 775); }
  void clickUpperItem() { host->click(300, 336); }
  void clickLowerItem() { host->click(300, 450); }

  bool isOpen() const { return menu->bg->visible(); }
  double veilAlpha() const { return menu->bg->alpha(); }
  double panelAlpha() const { return menu->menuItems->alpha(); }
  // Closed for good: no fade left that could change what shows.
  void expectClosed() {
    EXPECT_FALSE(menu->bg->visible());
    EXPECT_FALSE(menu->menuItems->visible());
    EXPECT_EQ(veilAlpha(), 0);
    EXPECT_EQ(panelAlpha(), 0);
  }
  void expectOpen() {
    EXPECT_TRUE(menu->bg->visible());
    EXPECT_TRUE(menu->menuItems->visible());
    EXPECT_EQ(veilAlpha(), 1);
    EXPECT_EQ(panelAlpha(), 1);
  }

  ClickTarget board;
  fw::Ptr<Menu> menu;
  int newGames = 0;
};

TEST_F(MenuTest, StartsClosedWithTheCornerButtonInsideTheCorner) {
  EXPECT_FALSE(menu->bg->visible());
  EXPECT_EQ(veilAlpha(), 0);
  EXPECT_EQ(panelAlpha(), 1);
  EXPECT_EQ(menu->menuButton->x() + menu->menuButton->width(), 595);
  EXPECT_EQ(menu->menuButton->y() + menu->menuButton->height(), 795);
  EXPECT_EQ(menu->getChildAt(1), menu->menuButton);  // above the veil
  // The closed menu leaves the board free.
  host->click(300, 400);
  EXPECT_EQ(board.clicks, 1);
}

TEST_F(MenuTest, CornerButtonOpensAndClosesWithFades) {
  // Closed once first, as every new game does: until then the panel is still at alpha 1.
  menu->hideMenu();
  host->advance(250);

  clickCorner();
  EXPECT_TRUE(isOpen());  // at once
  expectFadeTogether(*menu->bg, *menu->menuItems, 0, 1);
  host->advance(100);
  expectOpen();

  clickCorner();
  EXPECT_TRUE(isOpen());  // the veil stays up while it fades
  expectFadeTogether(*menu->bg, *menu->menuItems, 1, 0);
  host->advance(100);
  expectClosed();
  EXPECT_EQ(newGames, 0);
}

TEST_F(MenuTest, ClickDuringTheOpeningFadeTurnsItBack) {
  clickCorner();
  host->advance(100);
  const double reached = veilAlpha();
  ASSERT_GT(reached, 0);
  ASSERT_LT(reached, 1);
  clickCorner();
  host->advance(100);  // a full 0.2 s from where it was: still fading
  EXPECT_TRUE(isOpen());
  EXPECT_LT(veilAlpha(), reached);
  EXPECT_GT(veilAlpha(), 0);
  host->advance(150);
  expectClosed();
}

TEST_F(MenuTest, ClickDuringTheClosingFadeVanishesAtOnceThenReopens) {
  clickCorner();
  host->advance(250);
  clickCorner();
  host->advance(50);
  ASSERT_TRUE(isOpen());
  clickCorner();
  EXPECT_FALSE(isOpen());  // gone within the click, no fade
  host->advance(50);
  EXPECT_FALSE(isOpen());

  // The hidden veil's fade is still running; the next click opens normally.
  clickCorner();
  EXPECT_TRUE(isOpen());
  host->advance(250);
  expectOpen();
}

TEST_F(MenuTest, TheOpenVeilTakesTheClicksOverTheBoard) {
  clickCorner();
  host->advance(250);
  host->click(300, 150);  // on the veil, outside the items
  host->click(590, 10);
  EXPECT_EQ(board.clicks, 0);
  EXPECT_EQ(newGames, 0);
  expectOpen();
  // The corner button is above the veil and still reacts.
  clickCorner();
  host->advance(250);
  expectClosed();
  host->click(300, 150);
  EXPECT_EQ(board.clicks, 1);
}

TEST_F(MenuTest, UpperItemRaisesOneNewGameAndLowerItemCloses) {
  clickCorner();
  host->advance(250);

  std::vector<std::string> seen;
  menu->addEventListener("new_game", [&](fw::Event& e) {
    seen.push_back(e.type);
    EXPECT_NE(dynamic_cast<fw::MouseEvent*>(&e), nullptr);
    EXPECT_TRUE(e.bubbles);
    EXPECT_EQ(e.target, menu.get());
  });
  clickUpperItem();
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(seen.size(), 1u);
  host->advance(250);
  expectOpen();  // closing is the game's business on "new_game"

  clickLowerItem();
  host->advance(250);
  expectClosed();
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(board.clicks, 0);
}

TEST_F(MenuTest, HideOnAClosedMenuChangesNothingVisible) {
  menu->hideMenu();  // as every new game does
  EXPECT_FALSE(isOpen());
  host->advance(250);
  expectClosed();  // the panel, at 1 since construction, has faded unseen
  menu->openMenu();
  menu->openMenu();  // again on an opening menu: still one fade to 1
  host->advance(250);
  expectOpen();
}

TEST_F(MenuTest, OpenVeilIsSeventyPercentWhiteOverTheBoard) {
  // The board at the darkest cube colour.
  board.sprite->graphics().clear();
  board.sprite->graphics().beginFill(0x0F0F0F, 1);
  board.sprite->graphics().drawRect(0, 0, 600, 800);
  board.sprite->graphics().endFill();
  ASSERT_EQ(host->pixel(300, 100), 0xFF0F0F0Fu);  // closed: the board shows

  clickCorner();
  host->advance(250);
  // 0.7 * 255 + 0.3 * 15 = 183 in each channel, where the panel picture is clear.
  const std::uint32_t p = host->pixel(300, 100);
  for (int shift : {16, 8, 0}) EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), 183, 2);
}

// --- GameOver -----------------------------------------------------------------------

class GameOverTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Main::stage->addChild(board.sprite);
    over = std::make_shared<GameOver>();
    over->addEventListener("new_game", [this](fw::Event&) { ++newGames; });
    Main::stage->addChild(over);
  }
  void expectShown() {
    EXPECT_TRUE(over->bg->visible());
    EXPECT_TRUE(over->menuItems->visible());
    EXPECT_EQ(over->bg->alpha(), 1);
    EXPECT_EQ(over->menuItems->alpha(), 1);
  }
  void expectHidden() {
    EXPECT_FALSE(over->bg->visible());
    EXPECT_FALSE(over->menuItems->visible());
    EXPECT_EQ(over->bg->alpha(), 0);
    EXPECT_EQ(over->menuItems->alpha(), 0);
  }

  ClickTarget board;
  fw::Ptr<GameOver> over;
  int newGames = 0;
};

TEST_F(GameOverTest, StartsShownAndFadesOutAndInAlongTheCurve) {
  expectShown();
  over->hideMenu();
  expectFadeTogether(*over->bg, *over->menuItems, 1, 0);
  host->advance(100);
  expectHidden();

  over->openMenu();
  EXPECT_TRUE(over->bg->visible());  // at once
  expectFadeTogether(*over->bg, *over->menuItems, 0, 1);
  host->advance(100);
  expectShown();
}

TEST_F(GameOverTest, HideTransitions) {
  over->hideMenu();  // fading out
  host->advance(100);
  over->hideMenu();  // again while fading out: gone at once
  EXPECT_FALSE(over->bg->visible());
  host->advance(250);
  expectHidden();

  over->hideMenu();  // on a hidden overlay: nothing shows
  EXPECT_FALSE(over->bg->visible());
  host->advance(250);
  expectHidden();

  over->openMenu();
  host->advance(100);  // fading in
  const double reached = over->bg->alpha();
  over->hideMenu();
  host->advance(100);
  EXPECT_TRUE(over->bg->visible());
  EXPECT_LT(over->bg->alpha(), reached);
  host->advance(150);
  expectHidden();
}

TEST_F(GameOverTest, ButtonRaisesExactlyOneNewGameAndTheVeilNothing) {
  host->click(300, 450);
  EXPECT_EQ(newGames, 1);
  expectShown();  // the overlay waits for its owner to hide it

  host->click(300, 150);  // the veil, above and below the button
  host->click(300, 700);
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(board.clicks, 0);

  over->hideMenu();
  host->advance(250);
  host->click(300, 450);  // hidden: the click reaches what lies beneath
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(board.clicks, 1);
}

TEST_F(GameOverTest, MenuClickedTogglesByTheVeilsVisibility) {
  fw::MouseEvent e(fw::MouseEvent::CLICK);
  over->menuClicked(e);  // shown: hide
  host->advance(100);
  over->menuClicked(e);  // visible while fading out: hide again, at once
  EXPECT_FALSE(over->bg->visible());
  over->menuClicked(e);  // hidden: open
  EXPECT_TRUE(over->bg->visible());
  host->advance(250);
  expectShown();
}

}  // namespace
