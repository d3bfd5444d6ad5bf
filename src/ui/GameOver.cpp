#include "GameOver.h"

#include "app/Main.h"
#include "ui/Button.h"
#include "ui/MouseListener.h"
#include "ui/Veil.h"

GameOver::GameOver() {
  bg = ui::makeVeil();
  addChild(bg);

  double w0 = 0, h0 = 0;
  menuItems = ui::makePanel("assets/gameOver.png", w0, h0);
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

void GameOver::openMenu() { ui::fadeIn(bg, menuItems); }

void GameOver::hideMenu() { ui::fadeOut(bg, menuItems); }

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
