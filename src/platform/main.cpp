// The process entry: the game in the SDL window, inside the guard that turns any error
// that reaches this far into a message for the player (src/platform/Entry.h).
#include <memory>
#include <string>

#include "platform/Entry.h"
#include "platform/SdlHost.h"

int main(int argc, char** argv) {
  // The game takes no command-line arguments.
  (void)argc;
  (void)argv;
  return platform::runGame([] { return std::make_unique<platform::SdlHost>(); },
                           [](const std::string& text) { platform::reportError(text); });
}
