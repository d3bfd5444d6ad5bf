#pragma once
// How the game window's frames reach the screen, decided in one place. The compositor
// draws every frame on the CPU whichever way is taken; the ways differ in how the
// finished frame is shown:
//   the window surface - memory SDL shares with the display (the X server's shared
//                        memory) and shows with SDL_UpdateWindowSurface: no GL library
//                        is loaded. SDL 2 has one only where its video driver keeps a CPU
//                        framebuffer (x11, windows, ...), never on wayland or kmsdrm.
//   an SDL renderer    - the frame is copied into a streaming texture of one of SDL's
//                        renderers ("opengl", "opengles2", ..., "software"), which puts
//                        it on the screen: the GPU's way where a GPU does the work.
// Where OpenGL would only be a rasterizer on the CPU (no GPU: CI, virtual machines,
// remote desktops), the GL way costs a great deal and buys nothing, so the window surface
// comes first there.
//
// The facts are gathered once SDL's video is up, before the window is made and before any
// GL library is loaded; the choice is a plain function of them, an ordered list of ways
// that ends with every renderer SDL can make on this window. The first that works is used
// (Presenter::open).
#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PresentWay {
  enum class Kind { WindowSurface, Renderer };
  Kind kind = Kind::WindowSurface;
  std::string renderer;  // SDL's name of the renderer, for Kind::Renderer

  static PresentWay surface() { return {}; }
  static PresentWay through(std::string name) { return {Kind::Renderer, std::move(name)}; }
  bool operator==(const PresentWay&) const = default;
  // "the window surface", "SDL's opengl renderer"
  std::string describe() const;
  // A renderer that draws with OpenGL, which wants a window made for it.
  bool opengl() const;
};

// What the choice depends on.
struct DisplayFacts {
  std::string videoDriver;  // SDL's: "x11", "wayland", "kmsdrm", "windows", ...
  bool hardware = true;     // the game asks for hardware-accelerated drawing
  // On x11: the connection is a local socket (not TCP: ssh forwarding, a remote server);
  // the server renders directly (its DRI3 or DRI2 extension, which Xvfb, Xvnc and remote
  // servers lack and which Xorg gives up on when its GL would be llvmpipe), or runs
  // NVIDIA's driver (NV-GLX).
  bool localConnection = false;
  bool dri3 = false, dri2 = false, nvGlx = false;
  // A GPU's render node /dev/dri/renderD* that this user may open (without the right
  // group, Mesa too falls back to drawing on the CPU).
  bool renderNode = false;
  // The pixel format of the display's windows, as SDL sees it.
  Uint32 pixelFormat = SDL_PIXELFORMAT_UNKNOWN;
  // The renderers this SDL has, in its own order of preference.
  std::vector<std::string> renderers;
  // SDL_RENDER_DRIVER, when it is set to something.
  std::optional<std::string> renderDriver;
};

struct PresentPlan {
  std::vector<PresentWay> ways;  // tried in this order; the first that works is used
  bool openglWindow = false;     // the first way draws with GL: the window is made for it
  std::string reason;            // why this order, for the line that names the way taken
  // A line for standard error before anything is tried (an unknown SDL_RENDER_DRIVER).
  std::string notice;
  // The way SDL_RENDER_DRIVER asks for, and why it cannot be had here when that is known
  // before trying (then it is not among `ways`).
  std::string askedName;  // SDL_RENDER_DRIVER as it is written
  std::optional<PresentWay> asked;
  std::string askedUnusable;
};

PresentPlan choosePresentPlan(const DisplayFacts& facts);

// Reads the facts from SDL (its video subsystem up) and, on x11, from a connection of our
// own to the same display, closed again at once. Takes about a millisecond, prints nothing.
DisplayFacts gatherDisplayFacts(bool hardware);

}  // namespace platform
