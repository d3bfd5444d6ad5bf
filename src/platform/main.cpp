// The process entry: the game in the SDL window, inside the guard that turns any error
// that reaches this far into a message for the player (src/platform/ProcessGuard.h), with the
// pictures its first frame needs read while the window opens.
#include <memory>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/ProcessGuard.h"
#include "platform/SdlHost.h"

namespace {

// The pictures the game builds its first frame from, in the order it asks for them. One
// missing here is only decoded when asked for.
const std::vector<std::string> kStartupPictures = {
    "assets/score.png", "assets/numbers/0.png", "assets/background.png", "assets/cube.png",
    "assets/menuItem.png", "assets/menu.png", "assets/gameOver.png", "assets/foreground.png"};

}  // namespace

int main(int argc, char** argv) {
  // The game takes no command-line arguments.
  (void)argc;
  (void)argv;
  platform::tuneMemory();
  return platform::runGame([] { return std::make_unique<platform::SdlHost>(); },
                           [](const std::string& text) { platform::reportError(text); }, kStartupPictures);
}
