// The process entry: the game in the SDL window, inside the guard that turns any error
// that reaches this far into a message for the player (src/platform/ProcessGuard.h), with the
// pictures its first frame needs read while the window opens.
#include <memory>
#include <string>

#include "app/StartupPictures.h"
#include "platform/Memory.h"
#include "platform/ProcessGuard.h"
#include "platform/SdlHost.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  // Before anything opens a file or a socket.
  platform::openClosedStandardStreams();
  // The game takes no command-line arguments.
  (void)argc;
  (void)argv;
  platform::tuneMemory();
  return platform::runGame([] { return std::make_unique<platform::SdlHost>(); },
                           [](const std::string& text) { platform::reportError(text); }, startupPictures());
}
