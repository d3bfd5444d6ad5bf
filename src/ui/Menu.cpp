/*
 * Builds the corner menu once and drives it by the veil's visibility: the veil starts hidden at
 * alpha 0, menuClicked opens or closes by that flag, and the close item and hideMenu share the
 * same fade. Both panel items are Buttons placed in the panel picture's unscaled pixels.
 */
#include "Menu.h"

#include "app/Assets.h"
#include "app/Main.h"
#include "ui/Button.h"
#include "ui/MouseListener.h"
#include "ui/Veil.h"

Menu::Menu() {
  bg = ui::makeVeil();
  addChild(bg);

  double w0 = 0, h0 = 0;
  menuItems = ui::makePanel("assets/menuItem.png", w0, h0);
  bg->addChild(menuItems);

  auto newGameItem = std::make_shared<Button>();
  double bw = newGameItem->width();
  double bh = newGameItem->height();
  newGameItem->setX((w0 - (bw - bw / 120)) * 0.5);
  // With bw 600 and bh 95, x = (w0 − 595) / 2 and y = (h0 − 221.67) / 2 here, and y = (h0 + 7.70)
  // / 2 for the close item, so it sits lower.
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

  // Alpha 0 so the first fadeIn rises from clear; hidden so menuClicked reads the menu as closed.
  bg->setAlpha(0);
  bg->setVisible(false);
}

void Menu::openMenu() { ui::fadeIn(bg, menuItems); }

void Menu::hideMenu() { ui::fadeOut(bg, menuItems); }

void Menu::newGame(fw::MouseEvent&) {
  // The menu is not closed here; Game's click hides it.
  fw::MouseEvent e("new_game", true);
  dispatchEvent(e);
}

void Menu::menuClicked(fw::MouseEvent&) {
  if (bg->visible())
    hideMenu();
  else
    openMenu();
}
