/*
 * Resets Main, Assets, CubeBuilder, CubeStrategy and Resizer statics to start values, in this
 * order.
 */
#include "Statics.h"

#include "Assets.h"
#include "Main.h"
#include "board/CubeBuilder.h"
#include "board/CubeStrategy.h"
#include "utils/Resizer.h"

void initializeStatics() {
  Main::initStatics();
  Assets::initStatics();
  CubeBuilder::initStatics();
  CubeStrategy::initStatics();
  Resizer::initStatics();
}
