/*
 * Registers the package metadata and opens the window through the framework, whose load callback
 * runs Main::main. It also maps a fixed list of asset names to loaded assets through Assets.
 */
#include "ApplicationMain.h"

#include <array>

#include "Assets.h"
#include "Main.h"
#include "framework/Lib.h"

namespace {
constexpr std::array<const char*, 19> kAssetNames = {
    "assets/background.png", "assets/cube.png",       "assets/foreground.png",
    "assets/gameOver.png",   "assets/menu.png",       "assets/menuItem.png",
    "assets/nme.svg",        "assets/numbers/0.png",  "assets/numbers/1.png",
    "assets/numbers/2.png",  "assets/numbers/3.png",  "assets/numbers/4.png",
    "assets/numbers/5.png",  "assets/numbers/6.png",  "assets/numbers/7.png",
    "assets/numbers/8.png",  "assets/numbers/9.png",  "assets/score.png",
    "assets/start.png",
};
}  // namespace

std::shared_ptr<void> ApplicationMain::getAsset(const std::string& name) {
  // A linear scan over the 19 names. An unknown name falls through to null without reaching
  // Assets, so no trace line is printed.
  for (const char* known : kAssetNames) {
    if (name != known) continue;
    // The one vector file goes to Assets as raw bytes. Every other known name is a picture, which
    // Assets decodes and caches.
    if (name == "assets/nme.svg") return Assets::getBytes(name);
    return Assets::getBitmapData(name);
  }
  return nullptr;
}

void ApplicationMain::main() {
  fw::Lib::setPackage("Mel-dorns by its developers", "Meldorns", "org.meldorns.game", "1.0.0");
  // A plain function: no captured state.
  auto onLoaded = [] { Main::main(); };
  auto icon = std::static_pointer_cast<fw::BitmapData>(getAsset("icon.png"));
  fw::Lib::create(onLoaded, 600, 800, 60, 0xFFFFFF, fw::Lib::RESIZABLE | fw::Lib::HARDWARE,
                  "Mel-dorns", icon);
}
