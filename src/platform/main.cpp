// The process entry: seeds the random source, starts reading the pictures the first
// frame needs, opens the game through the SDL window host, and turns any error that
// reaches this far into a message for the player.
#include <SDL.h>

#include <cstdio>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "app/ApplicationMain.h"
#include "app/Statics.h"
#include "framework/Lib.h"
#include "platform/ImageDecoder.h"
#include "platform/ReadAhead.h"
#include "platform/SdlHost.h"
#include "utils/RandomNumber.h"

namespace {

// Keeps the framework pointing at the window host exactly as long as the host lives.
class InstalledHost {
 public:
  explicit InstalledHost(fw::Host* host) { fw::Lib::setHost(host); }
  ~InstalledHost() { fw::Lib::setHost(nullptr); }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;
};

// The pictures the game builds its first frame from, in the order it asks for them:
// decoded while SDL opens the window. One missing here is only decoded when asked for.
const std::vector<std::string> kStartupPictures = {
    "assets/score.png", "assets/numbers/0.png", "assets/background.png", "assets/cube.png",
    "assets/menuItem.png", "assets/menu.png", "assets/gameOver.png", "assets/foreground.png"};

void reportError(const std::string& text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  // Without a display the box cannot be shown; standard error already has the text.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), nullptr);
}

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
  RandomNumber::seedFromProcess();
  try {
    initializeStatics();
    platform::ReadAhead readAhead(kStartupPictures, &platform::decodePng);
    platform::SdlHost host;
    InstalledHost installed(&host);
    ApplicationMain::main();
  } catch (const std::exception& e) {
    reportError(e.what());
    return 1;
  } catch (...) {
    reportError("Unknown error");
    return 1;
  }
  return 0;
}
