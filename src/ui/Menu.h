#pragma once
// The corner menu: a picture button 5 px inside the bottom-right corner of the stage that
// opens and closes a translucent white veil. The veil carries the centred panel with two
// items: the upper one raises "new_game", the lower one closes the menu. Whether the menu
// is open is the veil's visibility alone (true also while either fade runs).
#include "framework/DisplayObject.h"
#include "framework/Event.h"

class Menu : public fw::Sprite {
 public:
  Menu();

  virtual void hideMenu();
  virtual void openMenu();
  virtual void newGame(fw::MouseEvent& e);
  virtual void menuClicked(fw::MouseEvent& e);

  fw::Ptr<fw::Sprite> bg;
  fw::Ptr<fw::Sprite> menuButton;
  fw::Ptr<fw::Sprite> menuItems;
};
