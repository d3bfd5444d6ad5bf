// The process entry: the game in the SDL window, inside the guard that turns any error
// that reaches this far into a message for the player (src/platform/ProcessGuard.h), with the
// pictures its first frame needs read while the window opens.
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
#if defined(__GLIBC__)
  // Buffers of a quarter megabyte or more (pictures, frames of each window size, the GL
  // driver's copies of them) are mapped on their own and given back whole when freed.
  // glibc would otherwise raise this bound to the largest buffer freed so far and serve
  // the next ones from its heap, which a storm of resizes leaves tens of megabytes larger.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  return platform::runGame([] { return std::make_unique<platform::SdlHost>(); },
                           [](const std::string& text) { platform::reportError(text); }, kStartupPictures);
}
