/*
 * Runs once the framework has loaded. It keeps the current stage as a shared pointer, snapshots
 * its size for Cube and CubeBuilder to size from, sets no scaling with top-left alignment, then
 * adds a Game.
 */
#include "Main.h"

#include "framework/Lib.h"
#include "ui/Game.h"

fw::Ptr<fw::Stage> Main::stage;
int Main::stageWidth = 0;
int Main::stageHeight = 0;

void Main::main() { Main m; }

Main::Main() {
  fw::Stage* s = fw::Lib::current()->stage();
  stage = std::static_pointer_cast<fw::Stage>(s->shared_from_this());
  stageWidth = stage->stageWidth();
  stageHeight = stage->stageHeight();
  stage->setScaleMode(fw::StageScaleMode::NO_SCALE);
  stage->setAlign(fw::StageAlign::TOP_LEFT);
  game = std::make_shared<Game>();
  stage->addChild(game);
}

void Main::initStatics() {
  stage.reset();
  stageWidth = 0;
  stageHeight = 0;
}
