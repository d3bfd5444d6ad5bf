#pragma once
// The game's root controller. It builds every layer of the screen directly on the stage
// (background, board holder, score, corner menu, game-over overlay, start screen, bottom
// to top), keeps the score, starts a game on the start button or on "new_game", and opens
// the game-over overlay on the board's "game_over". The Game sprite itself stays empty.
#include <cstdint>

#include "framework/DisplayObject.h"
#include "framework/Event.h"
#include "ui/GameOver.h"
#include "ui/ImageTextField.h"
#include "ui/Menu.h"

class Game : public fw::Sprite {
 public:
  Game();

  // "count_points": adds the size of the group being removed to the score.
  virtual void countPoints(fw::Event& e);
  // Sets the score, redraws the score display and places it.
  virtual void setPoints(std::int32_t p);
  // Starts a new game: the start button's click and "new_game" of the menu and overlay.
  virtual void click(fw::MouseEvent& e);
  // "game_over": fades the overlay in.
  virtual void gameOver(fw::Event& e);

  fw::Ptr<fw::Sprite> background;
  fw::Ptr<fw::Sprite> foreground;
  fw::Ptr<Menu> menu;
  fw::Ptr<GameOver> gameOverSprite;
  fw::Ptr<ImageTextField> tf;
  fw::Ptr<fw::Sprite> gameSprite;
  std::int32_t points = 0;
};
