#include "RenderPath.h"

#include <algorithm>
#include <cstring>

#include "platform/PixelFormats.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

bool sameName(const std::string& a, const std::string& b) { return SDL_strcasecmp(a.c_str(), b.c_str()) == 0; }

// Video drivers of SDL 2 that keep a CPU framebuffer for a window. The others (wayland,
// kmsdrm, cocoa, ...) would make one out of a renderer, which the host forbids.
bool keepsFramebuffer(const std::string& driver) {
  for (const char* d : {"x11", "windows", "haiku", "riscos", "os2", "emscripten", "offscreen", "dummy"})
    if (driver == d) return true;
  return false;
}

// Systems whose accelerated renderers are the GPU's.
bool alwaysGpu(const std::string& driver) {
  for (const char* d : {"windows", "winrt", "cocoa", "uikit", "android"})
    if (driver == d) return true;
  return false;
}

}  // namespace

std::string PresentWay::describe() const {
  return kind == Kind::WindowSurface ? "the window surface" : "SDL's " + renderer + " renderer";
}

bool PresentWay::opengl() const {
  return kind == Kind::Renderer && renderer.rfind("opengl", 0) == 0;
}

PresentPlan choosePresentPlan(const DisplayFacts& f) {
  PresentPlan plan;
  const std::string& driver = f.videoDriver;

  // The window surface, when SDL keeps one for this driver in a layout pixman writes.
  std::string noSurface;
  if (!keepsFramebuffer(driver))
    noSurface = "SDL 2 keeps no CPU framebuffer for " + driver + " windows";
  else if (!pixmanFormatOf(f.pixelFormat))
    noSurface = "the display's pixel format " + pixelFormatName(f.pixelFormat) + " is not one the game writes";

  bool gpu = false;
  std::string why;
  if (!f.hardware) {
    why = "the game asks for no acceleration";
  } else if (driver == "x11") {
    const bool direct = ((f.dri3 || f.dri2) && f.renderNode) || f.nvGlx;
    gpu = f.localConnection && direct;
    why = !f.localConnection ? "a remote X display: GL would be indirect or on the CPU"
          : !direct          ? "the X server renders on no GPU: GL would draw on the CPU"
                             : "the X server renders on a GPU";
  } else if (driver == "wayland" || driver == "kmsdrm") {
    gpu = f.renderNode;
    why = gpu ? "a GPU's render node is there" : "no GPU's render node: GL draws on the CPU";
  } else if (alwaysGpu(driver)) {
    gpu = true;
    why = "its accelerated renderers are the GPU's";
  } else {
    why = "no GPU is known to " + driver;
  }

  // SDL's renderers, the accelerated ones first, in SDL's order. Its software renderer
  // draws into the window surface and so comes last, and only where that surface can be.
  std::vector<PresentWay> renderers;
  for (const std::string& name : f.renderers)
    if (!sameName(name, "software")) renderers.push_back(PresentWay::through(name));
  if (keepsFramebuffer(driver))
    for (const std::string& name : f.renderers)
      if (sameName(name, "software")) renderers.push_back(PresentWay::through(name));

  std::vector<PresentWay> ways;
  if (noSurface.empty() && !gpu) ways.push_back(PresentWay::surface());
  auto firstSoftware = std::find_if(renderers.begin(), renderers.end(), [](const PresentWay& w) {
    return sameName(w.renderer, "software");
  });
  ways.insert(ways.end(), renderers.begin(), firstSoftware);
  if (noSurface.empty() && gpu) ways.push_back(PresentWay::surface());
  ways.insert(ways.end(), firstSoftware, renderers.end());
  plan.reason = driver + ": " + why + (noSurface.empty() ? "" : "; " + noSurface);

  // SDL_RENDER_DRIVER: "software" is the window surface, SDL's own name for the way that
  // loads no GL; any other name of SDL's is that renderer.
  if (f.renderDriver && !f.renderDriver->empty()) {
    const std::string& asked = *f.renderDriver;
    plan.askedName = asked;
    std::optional<PresentWay> way;
    if (sameName(asked, "software")) {
      way = PresentWay::surface();
    } else {
      for (const std::string& name : f.renderers)
        if (sameName(name, asked)) way = PresentWay::through(name);
    }
    if (!way) {
      std::string offered;
      for (const std::string& name : f.renderers) offered += (offered.empty() ? "" : ", ") + name;
      plan.notice = "SDL_RENDER_DRIVER=" + asked + " names no renderer of this SDL (it has " +
                    (offered.empty() ? std::string("none") : offered) + "); the game chooses as if it were unset";
    } else {
      plan.asked = way;
      auto at = std::find(ways.begin(), ways.end(), *way);
      if (way->kind == PresentWay::Kind::WindowSurface && !noSurface.empty()) {
        plan.askedUnusable = noSurface;
      } else {
        if (at != ways.end()) ways.erase(at);
        ways.insert(ways.begin(), *way);
        plan.reason = "SDL_RENDER_DRIVER=" + asked;
      }
    }
  }

  plan.ways = std::move(ways);
  plan.openglWindow = !plan.ways.empty() && plan.ways.front().opengl();
  return plan;
}

#if defined(__linux__)

namespace {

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
void readX11(DisplayFacts& f) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  f.localConnection = getsockname(ConnectionNumber(display), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                      address.ss_family == AF_UNIX;
  int opcode = 0, event = 0, error = 0;
  auto has = [&](const char* name) { return XQueryExtension(display, name, &opcode, &event, &error) != 0; };
  f.dri3 = has("DRI3");
  f.dri2 = has("DRI2");
  f.nvGlx = has("NV-GLX");
  XCloseDisplay(display);
}

}  // namespace

#endif

DisplayFacts gatherDisplayFacts(bool hardware) {
  DisplayFacts f;
  f.hardware = hardware;
  if (const char* driver = SDL_GetCurrentVideoDriver()) f.videoDriver = driver;
#if defined(__linux__)
  f.renderNode = renderNodeUsable();
  if (f.videoDriver == "x11") readX11(f);
#endif
  // A window without GL gets the display's own visual, whose format this is.
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) f.pixelFormat = mode.format;
  const int count = SDL_GetNumRenderDrivers();
  for (int i = 0; i < count; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name) f.renderers.push_back(info.name);
  }
  if (const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER); asked && *asked) f.renderDriver = asked;
  return f;
}

}  // namespace platform
