#pragma once
// The game-over overlay: a translucent white veil over the stage holding the centred
// game-over picture with one button that raises "new_game". Unlike the corner menu it has
// no corner button, its one button starts a new game, and it starts out shown (it lies
// under the start screen at launch and fades out with the first game).
#include "framework/DisplayObject.h"
#include "framework/Event.h"

class GameOver : public fw::Sprite {
 public:
  GameOver();

  virtual void hideMenu();
  virtual void openMenu();
  virtual void newGame(fw::MouseEvent& e);
  // Toggles the overlay; the game itself never calls it.
  virtual void menuClicked(fw::MouseEvent& e);

  fw::Ptr<fw::Sprite> bg;
  fw::Ptr<fw::Sprite> menuItems;
};
