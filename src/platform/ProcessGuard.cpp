/*
 * Runs the game inside a single guard: the random source is seeded, statics are initialized, and
 * the host is made and installed in fw::Lib for exactly as long as the game runs. The PNG decoder
 * is installed, with optional read-ahead, before ApplicationMain::main; any exception becomes a
 * report and exit code 1.
 */
#include "ProcessGuard.h"

#include <SDL.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "app/ApplicationMain.h"
#include "app/Statics.h"
#include "platform/PngCodec.h"
#include "platform/ReadAhead.h"
#include "utils/RandomNumber.h"

namespace platform {

namespace {

// Keeps the framework pointing at the host exactly as long as the host is in use.
class InstalledHost {
 public:
  explicit InstalledHost(fw::Host* host) { fw::Lib::setHost(host); }
  ~InstalledHost() { fw::Lib::setHost(nullptr); }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;
};

}  // namespace

void showMessageBox(const std::string& caption, const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

void reportError(const std::string& text, const Notice& notice) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  std::fflush(stderr);
  notice("Error", text);
}

int runGame(const std::function<std::unique_ptr<fw::Host>()>& makeHost,
            const std::function<void(const std::string&)>& report,
            const std::vector<std::string>& readAhead) {
  RandomNumber::seedFromProcess();
  try {
    initializeStatics();
    std::unique_ptr<fw::Host> host = makeHost();
    // Locals are destroyed in reverse order, so ahead joins its workers and puts back its decoder
    // before the host is uninstalled, and the host is destroyed last.
    InstalledHost installed(host.get());
    installImageDecoder();
    std::optional<ReadAhead> ahead;
    // Emplaced after installImageDecoder, so that the decoder it installs in front of decodePng is
    // the one in place afterwards.
    if (!readAhead.empty()) ahead.emplace(readAhead, &decodePng);
    ApplicationMain::main();
  } catch (const std::exception& e) {
    report(e.what());
    return 1;
  } catch (...) {
    report("Unknown error");
    return 1;
  }
  return 0;
}

}  // namespace platform
