#pragma once
// The application's entry into the framework: metadata, window creation, the root clip.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DisplayObject.h"

namespace fw {

class BitmapData;
class Stage;

struct WindowSettings {
  int width = 0;
  int height = 0;
  double frameRate = 60;
  std::uint32_t color = 0xFFFFFF;
  int flags = 0;
  std::string title;
  std::shared_ptr<BitmapData> icon;
};

// A platform back end: opens the window described by `settings`, builds the stage with
// Lib::createStage, calls `onReady` once, runs the loop until the window closes.
class Host {
 public:
  virtual ~Host() = default;
  virtual void run(const WindowSettings& settings, const std::function<void()>& onReady) = 0;
};

class Lib {
 public:
  static constexpr int FULLSCREEN = 1;
  static constexpr int BORDERLESS = 2;
  static constexpr int RESIZABLE = 4;
  static constexpr int HARDWARE = 8;
  static constexpr int VSYNC = 16;
  static constexpr int HW_AA = 32;

  static void setPackage(const std::string& company, const std::string& file,
                         const std::string& packageName, const std::string& version);
  // Runs the whole application inside the call; throws fw::Error on a second call
  // or when no platform back end is installed.
  static void create(std::function<void()> onLoaded, int width, int height, double frameRate,
                     std::uint32_t color, int flags, const std::string& title,
                     std::shared_ptr<BitmapData> icon);

  // The root clip; the first read creates it and adds it to the stage.
  static Ptr<MovieClip> current();
  static Ptr<Stage> stage();

  static void setHost(Host* host);
  // Used by hosts: makes the stage that the display list hangs from.
  static Ptr<Stage> createStage(const WindowSettings& settings);

  static const std::string& company();
  static const std::string& file();
  static const std::string& packageName();
  static const std::string& version();

  // Drops the stage, the root clip and the once-only state of create (tests start afresh).
  static void reset();
};

}  // namespace fw
