#include "GameOver.h"

#include "app/Assets.h"
#include "app/Main.h"
#include "tween/Actuate.h"
#include "ui/Button.h"
#include "ui/MouseListener.h"
#include "utils/Resizer.h"

GameOver::GameOver() {
  bg = std::make_shared<fw::Sprite>();
  bg->graphics().beginFill(0xFFFFFF, 0.7);
  bg->graphics().drawRect(0, 0, Main::stageWidth + 100, Main::stageHeight + 100);
  bg->graphics().endFill();
  addChild(bg);

  menuItems = std::make_shared<fw::Sprite>();
  menuItems->addChild(std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/gameOver.png"),
                                                   fw::PixelSnapping::ALWAYS, true));
  const double w0 = menuItems->width();
  const double h0 = menuItems->height();
  Resizer::resize(menuItems, Main::stageWidth, Main::stageHeight, "zoom");
  menuItems->setX((Main::stageWidth - menuItems->width()) * 0.5);
  menuItems->setY((Main::stageHeight - menuItems->height()) * 0.5);
  bg->addChild(menuItems);

  // Placed in the picture's unscaled pixels, where the menu puts its lower item; added
  // after the centring so it takes no part in measuring the panel.
  auto button = std::make_shared<Button>();
  const double bw = button->width();
  const double bh = button->height();
  button->setX((w0 - (bw - bw / 120)) * 0.5);
  button->setY((h0 - (bh - bh * 2 / 1.85)) * 0.5);
  button->addEventListener(fw::MouseEvent::CLICK,
                           ui::mouseListener([this](fw::MouseEvent& e) { newGame(e); }));
  menuItems->addChild(button);
}

void GameOver::openMenu() {
  bg->setVisible(true);
  tween::Actuate::stop(bg.get());
  tween::Actuate::tween(bg, 0.2, {{tween::Property::Alpha, 1}}, true).ease(tween::Cubic::easeInOut);
  tween::Actuate::tween(menuItems, 0.2, {{tween::Property::Alpha, 1}}, true)
      .ease(tween::Cubic::easeInOut);
}

void GameOver::hideMenu() {
  tween::Actuate::stop(bg.get());
  tween::Actuate::tween(bg, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut)
      .onComplete([this] { bg->setVisible(false); });
  tween::Actuate::tween(menuItems, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut);
}

void GameOver::newGame(fw::MouseEvent&) {
  // The listener starts the new game and hides this overlay.
  fw::MouseEvent e("new_game", true);
  dispatchEvent(e);
}

void GameOver::menuClicked(fw::MouseEvent&) {
  if (bg->visible())
    hideMenu();
  else
    openMenu();
}
