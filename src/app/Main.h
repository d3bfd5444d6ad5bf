#pragma once
// The main class: records the stage and one snapshot of its size, then puts the game
// screen on it.
#include <memory>

#include "framework/Stage.h"

class Game;

class Main {
 public:
  static fw::Ptr<fw::Stage> stage;
  static int stageWidth;
  static int stageHeight;

  static void main();
  Main();

  std::shared_ptr<Game> game;

  static void initStatics();
};
