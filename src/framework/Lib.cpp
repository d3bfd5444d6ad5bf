/*
 * Keeps one process-wide LibState that every Lib method reaches through state(). create marks
 * itself done and hands control to the installed Host, which builds the stage with createStage
 * before calling onReady. current then lazily hangs a root MovieClip from that stage.
 */
#include "Lib.h"

#include "Error.h"
#include "Stage.h"

namespace fw {

namespace {
struct LibState {
  Host* host = nullptr;
  bool created = false;
  Ptr<Stage> stage;
  Ptr<MovieClip> current;
  std::string company, file, packageName, version;
};

LibState& state() {
  static LibState s;
  return s;
}
}  // namespace

void Lib::setPackage(const std::string& company, const std::string& file,
                     const std::string& packageName, const std::string& version) {
  LibState& s = state();
  s.company = company;
  s.file = file;
  s.packageName = packageName;
  s.version = version;
}

void Lib::create(std::function<void()> onLoaded, int width, int height, double frameRate,
                 std::uint32_t color, int flags, const std::string& title,
                 std::shared_ptr<BitmapData> icon) {
  LibState& s = state();
  // created is set before run, so a call from inside onLoaded also throws.
  if (s.created) throw Error("The application window has already been created");
  if (!s.host) throw Error("No platform back end is installed to open the window");
  s.created = true;
  WindowSettings settings{width, height, frameRate, color, flags, title, std::move(icon)};
  // The lambda captures onLoaded by reference, which holds because run returns before create does.
  s.host->run(settings, [&] {
    if (onLoaded) onLoaded();
  });
}

Ptr<MovieClip> Lib::current() {
  LibState& s = state();
  // createStage resets the clip, so the first read after a new stage attaches a fresh clip to it.
  if (!s.current) {
    if (!s.stage) throw Error("The stage does not exist yet");
    s.current = std::make_shared<MovieClip>();
    s.stage->addChild(s.current);
  }
  return s.current;
}

Ptr<Stage> Lib::stage() { return state().stage; }

void Lib::setHost(Host* host) { state().host = host; }

Ptr<Stage> Lib::createStage(const WindowSettings& settings) {
  LibState& s = state();
  s.stage = std::make_shared<Stage>(settings.width, settings.height, settings.frameRate,
                                    settings.color);
  s.current.reset();
  return s.stage;
}

const std::string& Lib::company() { return state().company; }
const std::string& Lib::file() { return state().file; }
const std::string& Lib::packageName() { return state().packageName; }
const std::string& Lib::version() { return state().version; }

void Lib::reset() {
  LibState& s = state();
  // The host survives the reset, so tests need not install it again. Assigning a fresh state drops
  // the stage and clip references.
  Host* host = s.host;
  s = LibState{};
  s.host = host;
}

}  // namespace fw
