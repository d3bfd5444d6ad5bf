#include "VideoStart.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Error.h"

#if defined(__unix__)
#include <unistd.h>
#endif

namespace platform {

namespace {

// Standard error goes to an unlinked scratch file while alive; released, it goes back
// where it went, and what was held is passed on or dropped. Where standard error is
// closed, or no scratch file can be had, nothing is held.
class HeldStandardError {
 public:
  HeldStandardError() {
#if defined(__unix__)
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0) return;
    file_ = std::tmpfile();
    if (!file_ || dup2(fileno(file_), STDERR_FILENO) < 0) {
      if (file_) std::fclose(file_);
      file_ = nullptr;
      close(saved_);
      saved_ = -1;
    }
#endif
  }
  ~HeldStandardError() { release(true); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  void release(bool passOn) {
#if defined(__unix__)
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (passOn) {
      std::rewind(file_);
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) std::fwrite(buffer, 1, n, stderr);
      std::fflush(stderr);
    }
    std::fclose(file_);
    file_ = nullptr;
#else
    (void)passOn;
#endif
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The displays that were looked for, as the player set them.
std::string displaysTried(const std::function<const char*(const char*)>& environment) {
  auto value = [&](const char* name) -> std::string {
    const char* v = environment(name);
    return v ? v : "";
  };
  const std::string x = value("DISPLAY"), wayland = value("WAYLAND_DISPLAY");
  if (x.empty() && wayland.empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  std::string tried = x.empty() ? "DISPLAY is not set" : "DISPLAY=" + x + " cannot be opened";
  if (wayland.empty()) return tried + ", WAYLAND_DISPLAY is not set";
  tried += ", WAYLAND_DISPLAY=" + wayland + " cannot be opened";
  if (value("XDG_RUNTIME_DIR").empty()) tried += " (XDG_RUNTIME_DIR is not set)";
  return tried;
}

}  // namespace

std::string videoStartError(const std::string& sdlError, const std::string& driverAsked,
                            const std::function<const char*(const char*)>& environment) {
  // SDL says these two when no video driver found its display; anything else comes from
  // a driver that found one and could not start (memory, a thread, the server's answer).
  if (sdlError != "No available video device" && !endsWith(sdlError, " not available"))
    return "Cannot open the game window: SDL could not start its video (" + sdlError + ")";
  std::string tried = displaysTried(environment);
  if (!driverAsked.empty()) tried += "; SDL_VIDEODRIVER=" + driverAsked + " is not available";
  return "Cannot open the game window: no display available (" + tried + ")";
}

void startVideo() {
  HeldStandardError held;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string error = SDL_GetError();
    held.release(false);
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    throw fw::Error(videoStartError(error, asked ? asked : "", [](const char* name) { return std::getenv(name); }));
  }
  // Without a display SDL quietly starts a driver that shows nothing; the game would
  // then run invisibly. Accept those drivers only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible && !(asked && *asked)) {
    const std::string name = driver;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    held.release(false);
    throw fw::Error("Cannot open the game window: no display available (" +
                    displaysTried([](const char* n) { return std::getenv(n); }) + "; SDL could start only its \"" +
                    name + "\" video driver)");
  }
  held.release(true);
}

std::optional<SDL_LogPriority> renderLogPriority(const char* logging) {
  if (!logging) return std::nullopt;
  auto priority = [](std::string text) -> std::optional<SDL_LogPriority> {
    static const char* const names[] = {"verbose", "debug", "info", "warn", "error", "critical"};
    for (int i = 0; i < 6; ++i)
      if (SDL_strcasecmp(text.c_str(), names[i]) == 0) return static_cast<SDL_LogPriority>(SDL_LOG_PRIORITY_VERBOSE + i);
    if (SDL_strcasecmp(text.c_str(), "quiet") == 0) return SDL_NUM_LOG_PRIORITIES;
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
      const int n = std::atoi(text.c_str());
      if (n >= SDL_LOG_PRIORITY_VERBOSE && n <= SDL_NUM_LOG_PRIORITIES) return static_cast<SDL_LogPriority>(n);
    }
    return std::nullopt;
  };
  const std::string all = logging;
  // A lone priority is every category's.
  if (all.find('=') == std::string::npos) return priority(all);
  // The render category's own entry holds over one for every category ("*").
  std::optional<SDL_LogPriority> render, anyCategory;
  for (std::size_t start = 0; start <= all.size();) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string entry = all.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string category = entry.substr(0, eq);
    const std::optional<SDL_LogPriority> p = priority(entry.substr(eq + 1));
    if (!p) continue;
    if (!render && (SDL_strcasecmp(category.c_str(), "render") == 0 || category == std::to_string(SDL_LOG_CATEGORY_RENDER)))
      render = p;
    if (!anyCategory && category == "*") anyCategory = p;
  }
  return render ? render : anyCategory;
}

}  // namespace platform
