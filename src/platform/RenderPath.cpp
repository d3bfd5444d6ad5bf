#include "RenderPath.h"

#include <SDL.h>

#include <cstring>
#include <string>

#if defined(__linux__)
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#if defined(__linux__)

// A GPU's render node that this user may open (without the right group, Mesa too would
// fall back to drawing on the CPU).
bool renderNodeUsable() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool usable = false;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string("/dev/dri/") + entry->d_name;
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      usable = true;
      break;
    }
  }
  closedir(dir);
  return usable;
}

// Asked on a connection of our own to the display SDL uses, closed again at once.
bool x11DirectRendering() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const bool local =
      getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
      address.ss_family == AF_UNIX;
  int opcode = 0, event = 0, error = 0;
  auto has = [&](const char* name) { return XQueryExtension(display, name, &opcode, &event, &error) != 0; };
  const bool direct = local && (((has("DRI3") || has("DRI2")) && renderNodeUsable()) || has("NV-GLX"));
  XCloseDisplay(display);
  return direct;
}

#endif

}  // namespace

RenderPath chooseRenderPath(bool hardware) {
  const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (forced && *forced)
    return SDL_strcasecmp(forced, "software") == 0 ? RenderPath::Software : RenderPath::Gpu;
  if (!hardware) return RenderPath::Software;
#if defined(__linux__)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return RenderPath::Software;
  if (std::strcmp(driver, "x11") == 0)
    return x11DirectRendering() ? RenderPath::Gpu : RenderPath::Software;
  if (std::strcmp(driver, "wayland") == 0 || std::strcmp(driver, "kmsdrm") == 0)
    return renderNodeUsable() ? RenderPath::Gpu : RenderPath::Software;
  return RenderPath::Software;
#else
  return RenderPath::Gpu;
#endif
}

}  // namespace platform
