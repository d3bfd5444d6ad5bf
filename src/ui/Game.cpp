/*
 * Builds the screen as stage children in drawing order, so each later layer covers the earlier
 * ones, and wires three entry points: the board's events arriving at gameSprite update the score
 * or open the overlay, and the start button and both "new_game" events all go through click. The
 * score lives in points and reaches the screen only through setPoints, which also re-places tf.
 */
#include "Game.h"

#include <string>

#include "app/Assets.h"
#include "app/Main.h"
#include "board/CubeBuilder.h"
#include "board/CubeStrategy.h"
#include "ui/Button.h"
#include "ui/MouseListener.h"
#include "utils/Resizer.h"

Game::Game() {
  tf = std::make_shared<ImageTextField>();
  tf->setY(5);
  setPoints(0);

  background = std::make_shared<fw::Sprite>();
  background->addChild(std::make_shared<fw::Bitmap>(
      Assets::getBitmapData("assets/background.png"), fw::PixelSnapping::ALWAYS, true));
  // Hidden behind the start screen until click shows it.
  background->setVisible(false);
  Resizer::resize(background, Main::stageWidth, Main::stageHeight, "zoom");
  // Centred horizontally only; the top edge stays at the stage's top.
  background->setX((Main::stageWidth - background->width()) * 0.5);
  Main::stage->addChild(background);

  gameSprite = std::make_shared<fw::Sprite>();
  Main::stage->addChild(gameSprite);
  gameSprite->addEventListener("game_over", [this](fw::Event& e) { gameOver(e); });
  gameSprite->addEventListener("count_points", [this](fw::Event& e) { countPoints(e); });
  CubeBuilder::instance()->createCubes(gameSprite);

  Main::stage->addChild(tf);

  menu = std::make_shared<Menu>();
  menu->addEventListener("new_game", ui::mouseListener([this](fw::MouseEvent& e) { click(e); }));
  Main::stage->addChild(menu);

  gameOverSprite = std::make_shared<GameOver>();
  gameOverSprite->addEventListener("new_game",
                                   ui::mouseListener([this](fw::MouseEvent& e) { click(e); }));
  Main::stage->addChild(gameOverSprite);

  foreground = std::make_shared<fw::Sprite>();
  foreground->addChild(std::make_shared<fw::Bitmap>(
      Assets::getBitmapData("assets/foreground.png"), fw::PixelSnapping::ALWAYS, true));
  // The start button is placed against the picture's natural size, so it scales and
  // moves with the picture.
  const double W = foreground->width();
  const double H = foreground->height();
  Resizer::resize(foreground, Main::stageWidth, Main::stageHeight, "zoom");
  foreground->setX((Main::stageWidth - foreground->width()) * 0.5);
  Main::stage->addChild(foreground);

  auto startButton = std::make_shared<Button>();
  const double bw = startButton->width();
  const double bh = startButton->height();
  // With the 600 by 95 button, x = (W − 566.67) / 2 and y = (H − 104.5) / 2, in the picture's
  // unscaled pixels.
  startButton->setX((W - (bw - bw / 18)) * 0.5);
  startButton->setY((H - (bh + bh / 10)) * 0.5);
  startButton->addEventListener(fw::MouseEvent::CLICK,
                                ui::mouseListener([this](fw::MouseEvent& e) { click(e); }));
  foreground->addChild(startButton);
}

void Game::countPoints(fw::Event&) {
  // Read during the board's own dispatch, before its next search replaces the group.
  points += static_cast<std::int32_t>(CubeStrategy::sameGroupCubeArray.size());
  setPoints(points);
}

void Game::setPoints(std::int32_t p) {
  points = p;
  tf->setText(std::to_string(p));
  // The right margin is 80 px; if the text then passes the recorded stage width, the margin
  // becomes 120 px, and this is not checked again. With stageWidth 600 and a 100 px wide field, x
  // is 520 and the right edge 620, so x becomes 480.
  tf->setX(Main::stageWidth - 80);
  if (Main::stageWidth < tf->x() + tf->width()) tf->setX(Main::stageWidth - 120);
}

void Game::click(fw::MouseEvent&) {
  // Every start path lands here; each hideMenu starts a fade even on an overlay that is already
  // closed.
  CubeBuilder::instance()->play();
  foreground->setVisible(false);
  menu->hideMenu();
  gameOverSprite->hideMenu();
  background->setVisible(true);
  setPoints(0);
}

void Game::gameOver(fw::Event&) { gameOverSprite->openMenu(); }
