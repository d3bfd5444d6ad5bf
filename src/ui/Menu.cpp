#include "Menu.h"

#include "app/Assets.h"
#include "app/Main.h"
#include "tween/Actuate.h"
#include "ui/Button.h"
#include "ui/MouseListener.h"
#include "utils/Resizer.h"

Menu::Menu() {
  // The veil reaches 100 px past the stage to the right and below.
  bg = std::make_shared<fw::Sprite>();
  bg->graphics().beginFill(0xFFFFFF, 0.7);
  bg->graphics().drawRect(0, 0, Main::stageWidth + 100, Main::stageHeight + 100);
  bg->graphics().endFill();
  addChild(bg);

  menuItems = std::make_shared<fw::Sprite>();
  menuItems->addChild(std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/menuItem.png"),
                                                   fw::PixelSnapping::ALWAYS, true));
  // The items are placed in the picture's own pixels, measured before scaling.
  const double w0 = menuItems->width();
  const double h0 = menuItems->height();
  Resizer::resize(menuItems, Main::stageWidth, Main::stageHeight, "zoom");
  menuItems->setX((Main::stageWidth - menuItems->width()) * 0.5);
  menuItems->setY((Main::stageHeight - menuItems->height()) * 0.5);
  bg->addChild(menuItems);

  auto newGameItem = std::make_shared<Button>();
  double bw = newGameItem->width();
  double bh = newGameItem->height();
  newGameItem->setX((w0 - (bw - bw / 120)) * 0.5);
  newGameItem->setY((h0 - (bh + bh * 2 / 1.5)) * 0.5);
  newGameItem->addEventListener(fw::MouseEvent::CLICK,
                                ui::mouseListener([this](fw::MouseEvent& e) { newGame(e); }));
  menuItems->addChild(newGameItem);

  auto closeItem = std::make_shared<Button>();
  bw = closeItem->width();
  bh = closeItem->height();
  closeItem->setX((w0 - (bw - bw / 120)) * 0.5);
  closeItem->setY((h0 - (bh - bh * 2 / 1.85)) * 0.5);
  closeItem->addEventListener(fw::MouseEvent::CLICK, [this](fw::Event&) { hideMenu(); });
  menuItems->addChild(closeItem);

  menuButton = std::make_shared<fw::Sprite>();
  menuButton->addChild(std::make_shared<fw::Bitmap>(Assets::getBitmapData("assets/menu.png"),
                                                    fw::PixelSnapping::ALWAYS, true));
  menuButton->setX(Main::stageWidth - menuButton->width() - 5);
  menuButton->setY(Main::stageHeight - menuButton->height() - 5);
  // Beside the veil, not in it: always at full opacity and clickable over the open veil.
  addChild(menuButton);
  menuButton->addEventListener(fw::MouseEvent::CLICK,
                               ui::mouseListener([this](fw::MouseEvent& e) { menuClicked(e); }));

  bg->setAlpha(0);
  bg->setVisible(false);
}

void Menu::openMenu() {
  bg->setVisible(true);
  // A pending closing fade's handler hides the veil here; the fade in shows it again.
  tween::Actuate::stop(bg.get());
  tween::Actuate::tween(bg, 0.2, {{tween::Property::Alpha, 1}}, true).ease(tween::Cubic::easeInOut);
  tween::Actuate::tween(menuItems, 0.2, {{tween::Property::Alpha, 1}}, true)
      .ease(tween::Cubic::easeInOut);
}

void Menu::hideMenu() {
  // Stopping a closing fade runs its handler: a second close makes the veil vanish at once.
  tween::Actuate::stop(bg.get());
  tween::Actuate::tween(bg, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut)
      .onComplete([this] { bg->setVisible(false); });
  tween::Actuate::tween(menuItems, 0.2, {{tween::Property::Alpha, 0}}, true)
      .ease(tween::Cubic::easeInOut);
}

void Menu::newGame(fw::MouseEvent&) {
  fw::MouseEvent e("new_game", true);
  dispatchEvent(e);
}

void Menu::menuClicked(fw::MouseEvent&) {
  if (bg->visible())
    hideMenu();
  else
    openMenu();
}
