#pragma once
// What a picture drawn with smoothing shows at a stage pixel, worked out here: the
// pixel's centre is mapped into the picture, which is sampled bilinearly between the four
// nearest texel centres, with the picture's edge texels repeated outward, in
// premultiplied colour. The weights come in steps of 1/128, as pixman's filter takes them.
#include <cmath>
#include <cstdint>

namespace smoothed {

// Premultiplied colour, 0 to 255 per channel.
struct Colour {
  double a, r, g, b;
};

// `at(u, v)` gives the texel (u, v) of a `width` by `height` picture as premultiplied
// 0xAARRGGBB; the picture is shown at `scale` with its top-left corner at stage
// (left, top). The result is what stage pixel (x, y) shows of it.
template <typename At>
Colour sample(const At& at, int width, int height, double scale, double left, double top, int x, int y) {
  const double u = (x + 0.5 - left) / scale - 0.5, v = (y + 0.5 - top) / scale - 0.5;
  const double u0 = std::floor(u), v0 = std::floor(v);
  const double wu = std::floor((u - u0) * 128) / 128, wv = std::floor((v - v0) * 128) / 128;
  auto clampTo = [](double i, int n) { return static_cast<int>(i < 0 ? 0 : i > n - 1 ? n - 1 : i); };
  const int ua = clampTo(u0, width), ub = clampTo(u0 + 1, width);
  const int va = clampTo(v0, height), vb = clampTo(v0 + 1, height);
  Colour c{0, 0, 0, 0};
  auto add = [&](int tu, int tv, double w) {
    const std::uint32_t p = at(tu, tv);
    c.a += w * ((p >> 24) & 0xFF);
    c.r += w * ((p >> 16) & 0xFF);
    c.g += w * ((p >> 8) & 0xFF);
    c.b += w * (p & 0xFF);
  };
  add(ua, va, (1 - wu) * (1 - wv));
  add(ub, va, wu * (1 - wv));
  add(ua, vb, (1 - wu) * wv);
  add(ub, vb, wu * wv);
  return c;
}

}  // namespace smoothed
