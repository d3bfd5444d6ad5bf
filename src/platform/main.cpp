// The process entry: the game in the SDL window, inside the guard that turns any error
// that reaches this far into a message for the player (src/platform/ProcessGuard.h), with the
// pictures its first frame needs read while the window opens.
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/StartupPictures.h"
#include "platform/ProcessGuard.h"
#include "platform/SdlHost.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
  // Before anything opens a file or a socket.
  platform::openClosedStandardStreams();
  // The game takes no command-line arguments.
  (void)argc;
  (void)argv;
#if defined(__GLIBC__)
  // Buffers of a quarter megabyte or more (pictures, frames of each window size, the GL
  // driver's copies of them) are mapped on their own and given back whole when freed.
  // glibc would otherwise raise this bound to the largest buffer freed so far and serve
  // the next ones from its heap, which a storm of resizes leaves tens of megabytes larger.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  return platform::runGame([] { return std::make_unique<platform::SdlHost>(); },
                           [](const std::string& text) { platform::reportError(text); }, startupPictures());
}
