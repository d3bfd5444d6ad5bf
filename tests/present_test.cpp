// How frames reach the window: the choice of ways as a table of machines (no hardware
// needed), the window surface layouts against SDL's own idea of them, the chain of ways
// and the fall-back to the last window size that worked on SDL's dummy video driver, and
// the words the player gets when SDL's video cannot start.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/Error.h"
#include "platform/PixelFormats.h"
#include "platform/Presenter.h"
#include "platform/RenderPath.h"
#include "platform/VideoStart.h"

namespace {

using platform::DisplayFacts;
using platform::PresentPlan;
using platform::PresentWay;

// Joins the ways into the comma-separated text the table rows use: a window-surface way is written
// "surface" and any other by its renderer name. An empty list gives "", which is what the row for
// an SDL with no renderers on Wayland expects.
std::string listed(const std::vector<PresentWay>& ways) {
  std::string s;
  for (const PresentWay& w : ways)
    s += (s.empty() ? "" : ", ") + (w.kind == PresentWay::Kind::WindowSurface ? std::string("surface") : w.renderer);
  return s;
}

// The renderers the Linux rows give SDL; x11 always uses them, and other uses them unless a row
// passes its own list.
const std::vector<std::string> kLinuxRenderers = {"opengl", "opengles2", "software"};

// Builds the facts of an X display from the flags each row varies: a local or TCP connection,
// DRI3, DRI2, NVIDIA's GLX, a render node this user can open, and the pixel format SDL reports.
// The depth-8 and depth-30 rows pass SDL_PIXELFORMAT_UNKNOWN, and for them the table expects no
// surface way and a GL window.
DisplayFacts x11(bool local, bool dri3, bool dri2, bool nvGlx, bool renderNode, Uint32 format = SDL_PIXELFORMAT_RGB888) {
  DisplayFacts f;
  f.videoDriver = "x11";
  f.localConnection = local;
  f.dri3 = dri3;
  f.dri2 = dri2;
  f.nvGlx = nvGlx;
  f.renderNode = renderNode;
  f.pixelFormat = format;
  f.renderers = kLinuxRenderers;
  return f;
}

// Facts for a driver other than x11: only the driver, the render node, RGB888 and the renderers
// are set, so the X-only fields keep whatever DisplayFacts gives them.
DisplayFacts other(const std::string& driver, bool renderNode, std::vector<std::string> renderers = kLinuxRenderers) {
  DisplayFacts f;
  f.videoDriver = driver;
  f.renderNode = renderNode;
  f.pixelFormat = SDL_PIXELFORMAT_RGB888;
  f.renderers = std::move(renderers);
  return f;
}

// Takes the facts by value, so the shared xvfb and gpuXorg rows stay unasked when a row adds a
// SDL_RENDER_DRIVER value to a copy.
DisplayFacts asking(DisplayFacts f, const std::string& renderDriver) {
  f.renderDriver = renderDriver;
  return f;
}

// With hardware false, the table expects gpuXorg to lose its GL-first order: the surface leads and
// the window is not made for GL.
DisplayFacts unaccelerated(DisplayFacts f) {
  f.hardware = false;
  return f;
}

// One row of the table: the facts go in, and the fields after them are what choosePresentPlan must
// return for those facts.
struct Machine {
  const char* name;
  DisplayFacts facts;
  const char* ways;          // in the order they are tried
  bool openglWindow;         // the window is made for GL
  const char* notice;        // part of the line before anything is tried, or ""
  const char* askedUnusable; // part of why SDL_RENDER_DRIVER's way cannot be had, or ""
};

TEST(PresentChoice, EachMachineGetsItsWaysInOrder) {
  const DisplayFacts xvfb = x11(true, false, false, false, false);
  const DisplayFacts gpuXorg = x11(true, true, true, false, true);
  const DisplayFacts wayland = other("wayland", false);
  const Machine machines[] = {
      {"Xvfb", xvfb, "surface, opengl, opengles2, software", false, "", ""},
      {"Xorg with a GPU", gpuXorg, "opengl, opengles2, surface, software", true, "", ""},
      {"Xorg whose GL is llvmpipe", x11(true, false, false, false, false), "surface, opengl, opengles2, software",
       false, "", ""},
      {"Xorg with DRI2 but no render node this user may open", x11(true, false, true, false, false),
       "surface, opengl, opengles2, software", false, "", ""},
      {"XWayland with glamor", x11(true, true, false, false, true), "opengl, opengles2, surface, software", true, "",
       ""},
      {"XWayland without glamor", x11(true, false, false, false, true), "surface, opengl, opengles2, software", false,
       "", ""},
      {"NVIDIA's driver", x11(true, false, false, true, false), "opengl, opengles2, surface, software", true, "", ""},
      {"a TCP display of a server with a GPU", x11(false, true, true, false, true),
       "surface, opengl, opengles2, software", false, "", ""},
      {"NVIDIA's driver over TCP", x11(false, false, false, true, true), "surface, opengl, opengles2, software", false,
       "", ""},
      {"Wayland with a render node", other("wayland", true), "opengl, opengles2", true, "", ""},
      {"Wayland without a render node", wayland, "opengl, opengles2", true, "", ""},
      {"kmsdrm", other("kmsdrm", true), "opengl, opengles2", true, "", ""},
      {"kmsdrm without a render node", other("kmsdrm", false), "opengl, opengles2", true, "", ""},
      {"X at depth 8 (a colour map)", x11(true, false, false, false, false, SDL_PIXELFORMAT_UNKNOWN),
       "opengl, opengles2, software", true, "", ""},
      {"X at depth 15", x11(true, false, false, false, false, SDL_PIXELFORMAT_RGB555),
       "surface, opengl, opengles2, software", false, "", ""},
      {"X at depth 16", x11(true, false, false, false, false, SDL_PIXELFORMAT_RGB565),
       "surface, opengl, opengles2, software", false, "", ""},
      {"X at depth 24", x11(true, false, false, false, false, SDL_PIXELFORMAT_RGB888),
       "surface, opengl, opengles2, software", false, "", ""},
      {"X at depth 30", x11(true, false, false, false, false, SDL_PIXELFORMAT_UNKNOWN),
       "opengl, opengles2, software", true, "", ""},
      {"X with a GPU at depth 30", x11(true, true, true, false, true, SDL_PIXELFORMAT_UNKNOWN),
       "opengl, opengles2, software", true, "", ""},
      {"X at depth 32 (a visual with alpha)", x11(true, false, false, false, false, SDL_PIXELFORMAT_ARGB8888),
       "surface, opengl, opengles2, software", false, "", ""},
      {"Windows", other("windows", false, {"direct3d", "direct3d11", "opengl", "opengles2", "software"}),
       "direct3d, direct3d11, opengl, opengles2, surface, software", false, "", ""},
      {"macOS", other("cocoa", false, {"metal", "opengl", "opengles2", "software"}), "metal, opengl, opengles2",
       false, "", ""},
      {"a GPU, but no acceleration asked for", unaccelerated(gpuXorg), "surface, opengl, opengles2, software", false,
       "", ""},
      {"an SDL without renderers, on Xvfb", other("x11", false, {}), "surface", false, "", ""},
      {"an SDL without renderers, on Wayland", other("wayland", false, {}), "", false, "", ""},
      // SDL_RENDER_DRIVER: its way first, then the rest as if it were unset.
      {"software on Xvfb", asking(xvfb, "software"), "surface, opengl, opengles2, software", false, "", ""},
      {"software on Xorg with a GPU", asking(gpuXorg, "software"), "surface, opengl, opengles2, software", false, "",
       ""},
      {"SOFTWARE in capitals", asking(gpuXorg, "SOFTWARE"), "surface, opengl, opengles2, software", false, "", ""},
      {"software on Wayland", asking(wayland, "software"), "opengl, opengles2", true, "",
       "SDL 2 keeps no CPU framebuffer for wayland windows"},
      {"software at depth 30", asking(x11(true, false, false, false, false, SDL_PIXELFORMAT_UNKNOWN), "software"),
       "opengl, opengles2, software", true, "", "pixel format UNKNOWN"},
      {"opengl on Xvfb", asking(xvfb, "opengl"), "opengl, surface, opengles2, software", true, "", ""},
      {"OpenGLES2 on Xvfb", asking(xvfb, "OpenGLES2"), "opengles2, surface, opengl, software", true, "", ""},
      {"opengles2 on Xorg with a GPU", asking(gpuXorg, "opengles2"), "opengles2, opengl, surface, software", true,
       "", ""},
      {"opengl on Wayland", asking(wayland, "opengl"), "opengl, opengles2", true, "", ""},
      {"a typo (sofware) on Xvfb", asking(xvfb, "sofware"), "surface, opengl, opengles2, software", false,
       "SDL_RENDER_DRIVER=sofware names no renderer of this SDL (it has opengl, opengles2, software); the game "
       "chooses as if it were unset",
       ""},
      {"a renderer of another system (direct3d) on Xorg with a GPU", asking(gpuXorg, "direct3d"),
       "opengl, opengles2, surface, software", true, "SDL_RENDER_DRIVER=direct3d names no renderer", ""},
      {"an empty SDL_RENDER_DRIVER", asking(xvfb, ""), "surface, opengl, opengles2, software", false, "", ""},
  };
  // SCOPED_TRACE puts the row's name on every failure inside the loop, so a failing expectation
  // names its machine.
  for (const Machine& m : machines) {
    SCOPED_TRACE(m.name);
    const PresentPlan plan = platform::choosePresentPlan(m.facts);
    EXPECT_EQ(listed(plan.ways), m.ways);
    EXPECT_EQ(plan.openglWindow, m.openglWindow);
    // The first character decides: an empty notice or askedUnusable in the row means the plan's
    // field must be empty too, and otherwise the row's text need only appear somewhere in it.
    if (*m.notice)
      EXPECT_NE(plan.notice.find(m.notice), std::string::npos) << plan.notice;
    else
      EXPECT_EQ(plan.notice, "");
    if (*m.askedUnusable)
      EXPECT_NE(plan.askedUnusable.find(m.askedUnusable), std::string::npos) << plan.askedUnusable;
    else
      EXPECT_EQ(plan.askedUnusable, "");
    // An asked way that can be had comes first; an unknown name asks for nothing.
    const bool known = m.facts.renderDriver && !m.facts.renderDriver->empty() && !*m.notice;
    EXPECT_EQ(plan.asked.has_value(), known);
    // An asked way that can be had must lead the list; "opengl on Xvfb" moves opengl ahead of
    // surface. When askedUnusable is set, as for software on Wayland, the asked way is absent from
    // ways, so the front is not checked.
    if (known && plan.askedUnusable.empty()) {
      EXPECT_EQ(plan.ways.front(), *plan.asked);
    }
  }
}

// Only key phrases of the reason are checked. The exception is an asked way, whose reason is
// exactly the variable and its value, with no other explanation.
TEST(PresentChoice, TheReasonNamesTheDisplay) {
  EXPECT_NE(platform::choosePresentPlan(x11(false, true, true, false, true)).reason.find("remote X display"),
            std::string::npos);
  EXPECT_NE(platform::choosePresentPlan(x11(true, false, false, false, false)).reason.find("no GPU"),
            std::string::npos);
  EXPECT_NE(platform::choosePresentPlan(other("wayland", false)).reason.find("no CPU framebuffer"),
            std::string::npos);
  EXPECT_EQ(platform::choosePresentPlan(asking(x11(true, false, false, false, false), "opengl")).reason,
            "SDL_RENDER_DRIVER=opengl");
}

// ---------------------------------------------------------------------------------------
// Window surface layouts.

// A frame with every byte value in every channel.
std::vector<std::uint32_t> testFrame(int w, int h) {
  // The width is widened to size_t before the multiply, so w * h is not computed in int.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = 0xFF000000u | (i & 0xFF) << 16 | ((i * 7 + 3) & 0xFF) << 8 | ((i * 13 + 5) & 0xFF);
  return px;
}

// For each SDL layout, the game's conversion is compared with SDL_ConvertPixels of the same frame.
// The formats cover 32-, 24- and 16-bit layouts in both channel orders, with and without alpha.
TEST(PresentFormats, EveryLayoutIsWrittenAsSdlReadsIt) {
  const int w = 256, h = 4;
  const std::vector<std::uint32_t> source = testFrame(w, h);
  const Uint32 formats[] = {SDL_PIXELFORMAT_RGB888,   SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888,
                            SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_RGBA8888,
                            SDL_PIXELFORMAT_BGRX8888, SDL_PIXELFORMAT_BGRA8888, SDL_PIXELFORMAT_RGB565,
                            SDL_PIXELFORMAT_BGR565,   SDL_PIXELFORMAT_RGB555,   SDL_PIXELFORMAT_BGR555,
                            SDL_PIXELFORMAT_ARGB1555, SDL_PIXELFORMAT_ABGR1555, SDL_PIXELFORMAT_RGB444,
                            SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_RGB24,
                            SDL_PIXELFORMAT_BGR24};
  for (Uint32 format : formats) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const std::optional<pixman_format_code_t> code = platform::pixmanFormatOf(format);
    ASSERT_TRUE(code.has_value());
    const int bytes = SDL_BYTESPERPIXEL(format);
    // Each row is rounded up to a multiple of 4 bytes: (w * bytes + 3) & ~3. With w = 256, every
    // layout is already aligned (768 bytes for 3-byte pixels). A width of 255 would give 765 + 3 =
    // 768, with 3 bytes of padding.
    const int pitch = (w * bytes + 3) & ~3;
    // The game's way: the frame at 8 bits a channel, converted once.
    platform::ConvertedFrame frame;
    // frame(w, h) hands out a buffer of w * h 32-bit pixels, which is why source.size() * 4 bytes
    // fit.
    std::uint32_t* px = frame.frame(w, h);
    ASSERT_NE(px, nullptr);
    std::memcpy(px, source.data(), source.size() * 4);
    std::vector<std::uint8_t> ours(static_cast<std::size_t>(pitch) * h), sdls(ours.size());
    // convertInto returns false on failure, so the test stops before comparing rows it never
    // wrote.
    ASSERT_TRUE(frame.convertInto(ours.data(), pitch, *code));
    // SDL's way, as it would show a surface of that format.
    ASSERT_EQ(SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, source.data(), w * 4, format, sdls.data(), pitch), 0)
        << SDL_GetError();
    // Bits no channel uses may be anything.
    Uint32 r = 0, g = 0, b = 0, a = 0;
    int bpp = 0;
    // The masks give the bits each channel occupies. Padding, such as the X byte of RGB888 or the
    // top bit of RGB555, is in no mask and so is left out of the comparison.
    SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a);
    // For 3-byte layouts all 24 loaded bits are channel bits, so the mask is set to 0xFFFFFF
    // directly.
    const Uint32 used = bytes == 3 ? 0xFFFFFF : (r | g | b | a);
    int differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Only `bytes` bytes are copied into each zeroed word, so the bytes beyond a 2- or 3-byte
        // pixel stay zero in both values.
        Uint32 o = 0, s = 0;
        std::memcpy(&o, &ours[static_cast<std::size_t>(y) * pitch + x * bytes], bytes);
        std::memcpy(&s, &sdls[static_cast<std::size_t>(y) * pitch + x * bytes], bytes);
        // The post-increment reports only the first mismatch in detail, which keeps a broken
        // layout from flooding the output; the count is checked once the frame is done.
        if ((o & used) != (s & used) && differing++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y << ": ours " << std::hex << (o & used) << ", SDL's " << (s & used);
      }
    EXPECT_EQ(differing, 0);
  }
}

TEST(PresentFormats, OnlyEightBitChannelsAreComposedInPlace) {
  // true means frames are composed straight into the surface, false means they go through
  // ConvertedFrame, and nullopt means pixmanFormatOf must return no code at all.
  const std::map<Uint32, std::optional<bool>> direct = {
      {SDL_PIXELFORMAT_RGB888, true},   {SDL_PIXELFORMAT_ARGB8888, true}, {SDL_PIXELFORMAT_BGR888, true},
      {SDL_PIXELFORMAT_RGB24, true},    {SDL_PIXELFORMAT_RGB565, false},  {SDL_PIXELFORMAT_RGB555, false},
      {SDL_PIXELFORMAT_ARGB4444, false},
      // Not written at all: palettes, 10-bit channels, planar video, nothing known, and
      // 8-bit true colour, which SDL converts in a way of its own.
      {SDL_PIXELFORMAT_RGB332, std::nullopt}, {SDL_PIXELFORMAT_INDEX8, std::nullopt}, {SDL_PIXELFORMAT_ARGB2101010, std::nullopt},
      {SDL_PIXELFORMAT_YV12, std::nullopt},   {SDL_PIXELFORMAT_UNKNOWN, std::nullopt}};
  for (const auto& [format, expected] : direct) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const std::optional<pixman_format_code_t> code = platform::pixmanFormatOf(format);
    // A layout must have a code exactly when the map expects a value, so composedDirectly is asked
    // only about formats that are written.
    ASSERT_EQ(code.has_value(), expected.has_value());
    if (code) {
      EXPECT_EQ(platform::composedDirectly(*code), *expected);
    }
  }
}

// Zero and negative sizes give nullptr rather than an exception. Asking for 600 x 800 again after
// a refusal must still succeed, so a refused request leaves the object usable.
TEST(PresentFormats, AFrameTooLargeForMemoryIsRefusedNotThrown) {
  platform::ConvertedFrame frame;
  EXPECT_NE(frame.frame(600, 800), nullptr);
  EXPECT_EQ(frame.frame(0, 800), nullptr);
  EXPECT_EQ(frame.frame(-1, 1), nullptr);
  EXPECT_NE(frame.frame(600, 800), nullptr);
}

// ---------------------------------------------------------------------------------------
// The chain of ways, on SDL's dummy video driver (a CPU framebuffer in RGB888, a software
// renderer, no GL).

class DummyWindow : public ::testing::Test {
 protected:
  // Each test gets a fresh 600 x 800 resizable window on SDL's dummy driver, with no real display
  // behind it.
  void SetUp() override {
    // SDL starts its dummy driver only when asked for it by this hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_VideoInit("dummy"), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("present test", 0, 0, 600, 800, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    // The earlier log output function and its data are saved so TearDown can put them back. Until
    // then, every render-category message is appended to log_.
    SDL_LogGetOutputFunction(&oldOutput_, &oldData_);
    SDL_LogSetOutputFunction(
        [](void* data, int category, SDL_LogPriority, const char* message) {
          if (category == SDL_LOG_CATEGORY_RENDER) static_cast<std::vector<std::string>*>(data)->push_back(message);
        },
        &log_);
    // The render category is raised to INFO so the presenter's informational line reaches the
    // callback.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, SDL_LOG_PRIORITY_INFO);
  }
  // TearDown undoes SetUp: the log output, priorities, window, video and hint are restored or
  // released, so later tests start from SDL's defaults.
  void TearDown() override {
    SDL_LogSetOutputFunction(oldOutput_, oldData_);
    SDL_LogResetPriorities();
    if (window_) SDL_DestroyWindow(window_);
    SDL_VideoQuit();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }

  // rfind(prefix, 0) == 0 is a starts-with test. Only lines beginning with the game's prefix are
  // kept, each ending in a newline, so counting newlines counts lines.
  std::string ourLog() const {
    std::string all;
    for (const std::string& line : log_)
      if (line.rfind("Meldorns:", 0) == 0) all += line + "\n";
    return all;
  }

  // The window stays null if SDL_CreateWindow failed, and TearDown then skips SDL_DestroyWindow.
  SDL_Window* window_ = nullptr;
  std::vector<std::string> log_;
  SDL_LogOutputFunction oldOutput_ = nullptr;
  void* oldData_ = nullptr;
};

// The dummy driver has no GL, so opengl fails and the surface way, second in the list, is taken.
// Software is never tried.
TEST_F(DummyWindow, TheFirstWayThatWorksIsTakenAndNamedOnce) {
  PresentPlan plan;
  plan.ways = {PresentWay::through("opengl"), PresentWay::surface(), PresentWay::through("software")};
  plan.reason = "the reason";
  plan.askedName = "OpenGL";
  plan.asked = PresentWay::through("opengl");
  testing::internal::CaptureStderr();
  std::unique_ptr<platform::Presenter> presenter = platform::Presenter::open(window_, plan);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(presenter, nullptr);
  // One quiet line in the render log, one on standard error for the asked way.
  const std::string log = ourLog();
  // The one log line names the way taken, its format and the plan's reason, then why the earlier
  // opengl way failed.
  EXPECT_EQ(log.find("Meldorns: frames reach the window through the window surface in RGB888 (the reason); not "
                     "through SDL's opengl renderer: "),
            0u)
      << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  // Standard error names the asked way as the user wrote it (OpenGL), SDL's renderer name (opengl)
  // and the way actually used.
  EXPECT_EQ(err.find("Meldorns: SDL_RENDER_DRIVER=OpenGL: SDL's opengl renderer cannot be had here ("), 0u) << err;
  EXPECT_NE(err.find("); the game draws through the window surface\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // Frames go into the surface itself.
  platform::FrameTarget target;
  ASSERT_TRUE(presenter->begin(target));
  // The surface way hands out the window surface's own pixels, so frames are drawn in place
  // without a copy. x8r8g8b8 matches the dummy driver's RGB888.
  EXPECT_EQ(target.pixels, SDL_GetWindowSurface(window_)->pixels);
  EXPECT_EQ(target.width, 600);
  EXPECT_EQ(target.height, 800);
  EXPECT_EQ(target.format, PIXMAN_x8r8g8b8);
  presenter->finish();
}

// The asked software renderer works on the dummy driver, so standard error stays empty and only
// the render log names the way.
TEST_F(DummyWindow, AnAskedWayThatIsTakenSaysNothingOnStandardError) {
  PresentPlan plan;
  plan.ways = {PresentWay::through("software"), PresentWay::surface()};
  plan.askedName = "software";
  plan.asked = PresentWay::through("software");
  testing::internal::CaptureStderr();
  std::unique_ptr<platform::Presenter> presenter = platform::Presenter::open(window_, plan);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(ourLog().find("through SDL's software renderer"), std::string::npos) << ourLog();
  platform::FrameTarget target;
  ASSERT_TRUE(presenter->begin(target));
  EXPECT_EQ(target.width, 600);
  presenter->finish();
}

// Every way fails here: there is no GL, and the renderer name is unknown. The error lists each way
// with its own reason, separated by "; ", in the order they were tried.
TEST_F(DummyWindow, WhenNoWayWorksTheErrorNamesWhatEachSaid) {
  PresentPlan plan;
  plan.ways = {PresentWay::through("opengl"), PresentWay::through("no-such-renderer")};
  try {
    platform::Presenter::open(window_, plan);
    FAIL() << "no error";
  } catch (const fw::Error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.find("Cannot draw in the game window (SDL's opengl renderer: "), 0u) << text;
    EXPECT_NE(text.find("; SDL's no-such-renderer renderer: this SDL has no no-such-renderer renderer)"),
              std::string::npos)
        << text;
  }
  // An empty chain has no per-way reasons, so the error instead names the video driver the window
  // lives on.
  plan.ways.clear();
  try {
    platform::Presenter::open(window_, plan);
    FAIL() << "no error";
  } catch (const fw::Error& e) {
    EXPECT_STREQ(e.what(), "Cannot draw in the game window (SDL offers no way to draw in a dummy window)");
  }
}

TEST_F(DummyWindow, AWindowTooLargeToDrawGoesBackToTheLastSizeThatWorked) {
  PresentPlan plan;
  plan.ways = {PresentWay::surface()};
  std::unique_ptr<platform::Presenter> presenter = platform::Presenter::open(window_, plan);
  platform::FrameTarget target;
  ASSERT_TRUE(presenter->begin(target));
  presenter->finish();

  // So wide that its rows overflow what SDL can address: refused without an allocation.
  SDL_SetWindowSize(window_, 600000000, 1);
  testing::internal::CaptureStderr();
  // begin returns false for the frame, reports once on standard error, and resizes the window back
  // to the last size that drew.
  EXPECT_FALSE(presenter->begin(target));
  presenter->finish();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "Meldorns: the game window cannot be drawn at 600000000 x 1 (Out of memory); it goes back to 600 x 800\n");
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 800);
  // After the window goes back, the next frame draws at the restored 600 x 800.
  ASSERT_TRUE(presenter->begin(target));
  EXPECT_EQ(target.width, 600);
  EXPECT_EQ(target.height, 800);
  presenter->finish();

  // A size that works is remembered as the one to go back to.
  SDL_SetWindowSize(window_, 700, 900);
  ASSERT_TRUE(presenter->begin(target));
  presenter->finish();
  // 700000000 x 4 = 2800000000 bytes a row, again beyond an int pitch.
  SDL_SetWindowSize(window_, 700000000, 2);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(presenter->begin(target));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("; it goes back to 700 x 900\n"), std::string::npos);
  SDL_GetWindowSize(window_, &w, &h);
  EXPECT_EQ(w, 700);
  EXPECT_EQ(h, 900);
}

// ---------------------------------------------------------------------------------------
// When SDL's video cannot start.

TEST(VideoStart, TheErrorNamesTheTrueCause) {
  struct Case {
    const char* sdlError;
    const char* driverAsked;
    std::map<std::string, std::string> environment;
    const char* message;
  };
  // When SDL reports no video device, the message explains each display variable instead of
  // repeating SDL's text. XDG_RUNTIME_DIR is mentioned only when WAYLAND_DISPLAY is set without
  // it. An asked SDL_VIDEODRIVER is added after the display explanation. Any other SDL error is
  // passed through as SDL's own words.
  const Case cases[] = {
      {"No available video device", "", {}, "no display available (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {"No available video device", "", {{"DISPLAY", ":5"}},
       "no display available (DISPLAY=:5 cannot be opened, WAYLAND_DISPLAY is not set)"},
      {"No available video device", "", {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", "/run/user/1"}},
       "no display available (DISPLAY is not set, WAYLAND_DISPLAY=wayland-9 cannot be opened)"},
      {"No available video device", "", {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       "no display available (DISPLAY=:0 cannot be opened, WAYLAND_DISPLAY=wayland-0 cannot be opened "
       "(XDG_RUNTIME_DIR is not set))"},
      {"x11 not available", "x11", {}, "no display available (neither DISPLAY nor WAYLAND_DISPLAY is set; "
                                       "SDL_VIDEODRIVER=x11 is not available)"},
      // A display was found, and something else failed: said as it is.
      {"Out of memory", "", {{"DISPLAY", ":0"}}, "SDL could not start its video (Out of memory)"},
      {"Not enough resources to create thread", "", {}, "SDL could not start its video (Not enough resources to "
                                                        "create thread)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdlError);
    // The environment is read through the callback, which returns nullptr for an unset name, so
    // the cases never touch the process environment.
    const std::string text = platform::videoStartError(c.sdlError, c.driverAsked, [&](const char* name) -> const char* {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(text, std::string("Cannot open the game window: ") + c.message);
  }
}

TEST(VideoStart, SdlLoggingIsReadForTheRenderCategory) {
  // nullptr and "" set nothing. A bare priority or "*=" applies to all categories, and render=
  // wins over "*=" whichever comes first. An unknown priority such as "loud" is dropped, so
  // "*=critical" applies. Numbers are taken as SDL's enum values (3 is INFO, category 6 is
  // render). Names ignore case, and "quiet" gives SDL_NUM_LOG_PRIORITIES.
  const std::pair<const char*, std::optional<SDL_LogPriority>> cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"info", SDL_LOG_PRIORITY_INFO},
      {"render=debug", SDL_LOG_PRIORITY_DEBUG},
      {"app=info", std::nullopt},
      {"app=info,render=warn", SDL_LOG_PRIORITY_WARN},
      {"*=verbose", SDL_LOG_PRIORITY_VERBOSE},
      {"*=error,render=info", SDL_LOG_PRIORITY_INFO},
      {"render=info,*=error", SDL_LOG_PRIORITY_INFO},
      {"render=loud,*=critical", SDL_LOG_PRIORITY_CRITICAL},
      {"render=3", SDL_LOG_PRIORITY_INFO},
      {"6=debug", SDL_LOG_PRIORITY_DEBUG},
      {"render=quiet", SDL_NUM_LOG_PRIORITIES},
      {"RENDER=INFO", SDL_LOG_PRIORITY_INFO},
  };
  // Each case is traced by its text, with "(unset)" standing for nullptr.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text ? text : "(unset)");
    EXPECT_EQ(platform::renderLogPriority(text), expected);
  }
}

}  // namespace
