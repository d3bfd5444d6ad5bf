#include "StartupPictures.h"

std::vector<std::string> startupPictures() {
  // The game screen's constructor: the score display with its first digit, the
  // background, the board's cubes, the corner menu, the game-over overlay, and last the
  // start screen.
  return {"assets/score.png",    "assets/numbers/0.png", "assets/background.png", "assets/cube.png",
          "assets/menuItem.png", "assets/menu.png",      "assets/gameOver.png",   "assets/foreground.png"};
}
