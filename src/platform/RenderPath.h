#pragma once
// Which way the game window's frames reach the screen. Either way the compositor draws
// them on the CPU; they differ in how the finished frame is shown:
//   Software - written straight into the window surface (shared memory with the X
//              server) and shown with SDL_UpdateWindowSurface: no GL library is loaded.
//   Gpu      - copied into a streaming texture of SDL's accelerated renderer, which the
//              GPU puts on the screen.
// Where OpenGL would only be a rasterizer on the CPU (no GPU: CI, virtual machines,
// remote desktops), the GL path would cost a great deal and buy nothing.
namespace platform {

enum class RenderPath { Software, Gpu };

// Decided once SDL's video subsystem is up, before any window is made and before any GL
// library is loaded; it takes about a millisecond and prints nothing.
//
// SDL's own SDL_RENDER_DRIVER decides when it is set: "software" forces the software
// path, any other renderer name ("opengl", "opengles2", ...) the GPU path. Otherwise the
// GPU path is taken only when `hardware` asks for it and a GPU does the work:
//  - on X11, when the display connection is local (a Unix socket: not ssh forwarding or
//    a remote server), the X server offers direct rendering (its DRI3 or DRI2 extension,
//    which Xvfb, Xvnc and remote servers lack, and which Xorg gives up on when its GL
//    would be llvmpipe; or the NVIDIA driver's NV-GLX), and a render node
//    /dev/dri/renderD* is there for us to open;
//  - on Wayland or straight on the kernel's display (kmsdrm), when that render node is;
//  - never with Linux's other video drivers;
//  - always on other systems, whose accelerated renderers are the GPU's.
RenderPath chooseRenderPath(bool hardware);

}  // namespace platform
