// The PNG decoder against SDL_image, which decoded the game's pictures before: every
// picture in assets/, and a file of every kind PNG allows, must give the same pixels,
// and a damaged file the same outcome.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/BitmapData.h"
#include "platform/ImageDecoder.h"

namespace {

namespace fs = std::filesystem;

struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
  std::string reason;
};

Decoded ours(const std::string& path) {
  Decoded d;
  fw::BitmapData::Pixels pixels;
  d.ok = platform::decodePng(path, d.width, d.height, pixels, d.reason);
  if (d.ok)
    d.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(d.width) * d.height);
  return d;
}

// What the game used to do: SDL_image's surface, converted to ARGB8888, and its colours
// premultiplied as pictures are now kept.
Decoded sdlImage(const std::string& path) {
  Decoded d;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return d;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return d;
  d.ok = true;
  d.width = argb->w;
  d.height = argb->h;
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(argb->pixels) +
                                                             static_cast<std::size_t>(y) * argb->pitch);
    d.pixels.insert(d.pixels.end(), row, row + argb->w);
  }
  SDL_FreeSurface(argb);
  for (std::uint32_t& p : d.pixels) p = fw::BitmapData::premultiply(p);
  return d;
}

::testing::AssertionResult samePixels(const Decoded& got, const Decoded& want) {
  if (!got.ok) return ::testing::AssertionFailure() << "not decoded: " << got.reason;
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << got.width << "x" << got.height << " instead of "
                                         << want.width << "x" << want.height;
  for (std::size_t i = 0; i < want.pixels.size(); ++i)
    if (got.pixels[i] != want.pixels[i]) {
      char text[128];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %08X instead of %08X",
                    i % static_cast<std::size_t>(want.width), i / static_cast<std::size_t>(want.width),
                    got.pixels[i], want.pixels[i]);
      return ::testing::AssertionFailure() << text;
    }
  return ::testing::AssertionSuccess();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "meldorns-decoder-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// --- the game's own pictures ------------------------------------------------------------

TEST(ImageDecoder, EveryGamePictureGivesSdlImagesPixels) {
  ASSERT_TRUE(fs::is_directory("assets")) << "run from the repository root";
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator("assets")) {
    if (entry.path().extension() != ".png") continue;
    const std::string path = entry.path().string();
    const Decoded want = sdlImage(path);
    ASSERT_TRUE(want.ok) << path;
    EXPECT_TRUE(samePixels(ours(path), want)) << path;
    ++checked;
  }
  EXPECT_GE(checked, 18);
}

// --- damaged files ------------------------------------------------------------------------

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the chunk of the given type starts (its length field), or npos.
std::size_t chunkAt(const std::string& png, const char* type) {
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[at + i]); };
    const std::size_t length = (std::size_t{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (png.compare(at + 4, 4, type) == 0) return at;
    at += 12 + length;
  }
  return std::string::npos;
}

struct Damage {
  const char* name;
  std::string (*apply)(std::string png);
  bool loads;  // what SDL_image made of it, and so what the game has always done
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const Damage kDamages[] = {
    {"NoEndChunk", [](std::string png) { return png.substr(0, chunkAt(png, "IEND")); }, true},
    {"CutInHalf", [](std::string png) { return png.substr(0, png.size() / 2); }, false},
    {"CutInsideTheHeader", [](std::string png) { return png.substr(0, 20); }, false},
    {"PixelDataFailsItsChecksum",
     [](std::string png) {
       png[chunkAt(png, "IDAT") + 8 + 10] ^= 0x55;
       return png;
     },
     false},
    {"HeaderFailsItsChecksum",
     [](std::string png) {
       png[chunkAt(png, "IHDR") + 8 + 3] ^= 0x01;
       return png;
     },
     false},
    {"BackgroundChunkFailsItsChecksum",  // an ancillary chunk: dropped, the picture stays
     [](std::string png) {
       png[chunkAt(png, "bKGD") + 8] ^= 0x01;
       return png;
     },
     true},
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, LoadsOrNotAsItAlwaysHas) {
  const Damage& d = GetParam();
  const std::string whole = readAll("assets/cube.png");
  ASSERT_NE(chunkAt(whole, "bKGD"), std::string::npos) << "run from the repository root";
  TempDir dir;
  const std::string path = dir.file("damaged.png");
  std::ofstream(path, std::ios::binary) << d.apply(whole);

  const Decoded want = sdlImage(path);
  ASSERT_EQ(want.ok, d.loads) << "SDL_image no longer does what this test expects of it";
  const Decoded got = ours(path);
  if (d.loads) {
    EXPECT_TRUE(samePixels(got, want));
  } else {
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.reason.rfind("broken PNG image (", 0), 0u) << got.reason;
    EXPECT_EQ(got.reason.find("libpng"), std::string::npos) << got.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Cube, DamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// --- every kind of PNG ------------------------------------------------------------------

enum class Transparency { None, OneColour, Alpha };

struct Kind {
  const char* name;
  int colourType;
  int bitDepth;
  bool interlaced;
  Transparency tRNS;  // a tRNS chunk: one transparent colour or index, or (palette) any alpha
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// One sample of a row as stored: `index` counts samples across the row.
unsigned sampleAt(const std::vector<png_byte>& row, std::size_t index, int bitDepth) {
  if (bitDepth == 16) return (row[2 * index] << 8) | row[2 * index + 1];
  if (bitDepth == 8) return row[index];
  const std::size_t bit = index * static_cast<std::size_t>(bitDepth);
  return (row[bit / 8] >> (8 - bitDepth - static_cast<int>(bit % 8))) & ((1u << bitDepth) - 1);
}

// A stored sample as 8 bits: the high byte of 16, low depths spread over 0..255.
unsigned eightBits(unsigned sample, int bitDepth) {
  if (bitDepth == 16) return sample >> 8;
  return sample * 255 / ((1u << bitDepth) - 1);
}

// Writes a 37 x 23 picture of the kind, random samples from a fixed seed, with the tRNS
// colour (if any) at the start of every row. `meaning` is what the file says each pixel
// is, worked out here from the samples written. False when libpng refuses.
bool writeKind(const std::string& path, const Kind& k, std::vector<std::uint32_t>& meaning) {
  constexpr png_uint_32 kWidth = 37, kHeight = 23;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, k.bitDepth, k.colourType,
               k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);

  std::mt19937 dice(static_cast<unsigned>(k.colourType * 100 + k.bitDepth));
  const int entries = k.colourType == PNG_COLOR_TYPE_PALETTE ? 1 << k.bitDepth : 0;
  png_color palette[256];
  png_byte alphas[256];
  for (int i = 0; i < entries; ++i) {
    palette[i] = {static_cast<png_byte>(dice()), static_cast<png_byte>(dice()),
                  static_cast<png_byte>(dice())};
    alphas[i] = k.tRNS == Transparency::Alpha ? static_cast<png_byte>(dice()) : 255;
  }
  if (entries) {
    palette[1] = palette[0];  // same colour as the transparent entry: it must stay opaque
    if (k.tRNS == Transparency::OneColour) alphas[0] = 0;
    png_set_PLTE(png, info, palette, entries);
    if (k.tRNS != Transparency::None) {
      // The last two entries have no alpha in the file: they are opaque.
      const int listed = entries > 4 ? entries - 2 : entries;
      for (int i = listed; i < entries; ++i) alphas[i] = 255;
      png_set_tRNS(png, info, alphas, listed, nullptr);
    }
  }

  const int channels = k.colourType == PNG_COLOR_TYPE_RGB          ? 3
                       : k.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : k.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
  const std::size_t rowBytes = (kWidth * channels * k.bitDepth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(kHeight, std::vector<png_byte>(rowBytes));
  for (auto& row : rows)
    for (png_byte& b : row) b = static_cast<png_byte>(dice());

  if (k.tRNS != Transparency::None && !entries) {
    // One colour is transparent: the first pixel of each row has it.
    png_color_16 key{};
    const int top = (1 << k.bitDepth) - 1;
    key.gray = static_cast<png_uint_16>(dice() & top);
    key.red = static_cast<png_uint_16>(dice() & top);
    key.green = static_cast<png_uint_16>(dice() & top);
    key.blue = static_cast<png_uint_16>(dice() & top);
    png_set_tRNS(png, info, nullptr, 0, &key);
    for (auto& row : rows) {
      const png_uint_16 samples[3] = {channels == 1 ? key.gray : key.red, key.green, key.blue};
      if (k.bitDepth == 16) {
        for (int c = 0; c < channels; ++c) {
          row[2 * c] = static_cast<png_byte>(samples[c] >> 8);
          row[2 * c + 1] = static_cast<png_byte>(samples[c] & 0xFF);
        }
      } else if (k.bitDepth == 8) {
        for (int c = 0; c < channels; ++c) row[c] = static_cast<png_byte>(samples[c]);
      } else {  // grey below 8 bits: the sample is in the first byte's top bits
        const int shift = 8 - k.bitDepth;
        row[0] = static_cast<png_byte>((row[0] & ((1 << shift) - 1)) | (key.gray << shift));
      }
    }
  }

  meaning.clear();
  if (entries) {
    for (const auto& row : rows)
      for (png_uint_32 x = 0; x < kWidth; ++x) {
        const unsigned i = sampleAt(row, x, k.bitDepth);
        const png_color& c = palette[i];
        meaning.push_back(static_cast<std::uint32_t>(alphas[i]) << 24 | c.red << 16 |
                          c.green << 8 | c.blue);
      }
  } else {
    png_color_16p key = nullptr;
    if (k.tRNS != Transparency::None) png_get_tRNS(png, info, nullptr, nullptr, &key);
    const bool grey = channels <= 2;
    for (const auto& row : rows)
      for (png_uint_32 x = 0; x < kWidth; ++x) {
        unsigned raw[4];
        for (int c = 0; c < channels; ++c) raw[c] = sampleAt(row, x * channels + c, k.bitDepth);
        const unsigned r = eightBits(raw[0], k.bitDepth);
        const unsigned g = grey ? r : eightBits(raw[1], k.bitDepth);
        const unsigned b = grey ? r : eightBits(raw[2], k.bitDepth);
        unsigned a = 255;
        if (channels == 2 || channels == 4) a = eightBits(raw[channels - 1], k.bitDepth);
        if (key && (grey ? raw[0] == key->gray
                         : raw[0] == key->red && raw[1] == key->green && raw[2] == key->blue))
          a = 0;
        meaning.push_back(a << 24 | r << 16 | g << 8 | b);
      }
  }

  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_info(png, info);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

constexpr int kGrey = PNG_COLOR_TYPE_GRAY, kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA,
              kRgb = PNG_COLOR_TYPE_RGB, kRgba = PNG_COLOR_TYPE_RGB_ALPHA,
              kPalette = PNG_COLOR_TYPE_PALETTE;
using T = Transparency;

const std::vector<Kind> kKinds = {
    {"Grey1", kGrey, 1, false, T::None},
    {"Grey2", kGrey, 2, false, T::None},
    {"Grey4", kGrey, 4, false, T::None},
    {"Grey8", kGrey, 8, false, T::None},
    {"Grey16", kGrey, 16, false, T::None},
    {"GreyAlpha8", kGreyAlpha, 8, false, T::None},
    {"GreyAlpha16", kGreyAlpha, 16, false, T::None},
    {"Rgb8", kRgb, 8, false, T::None},
    {"Rgb16", kRgb, 16, false, T::None},
    {"Rgba8", kRgba, 8, false, T::None},
    {"Rgba16", kRgba, 16, false, T::None},
    {"Palette1", kPalette, 1, false, T::None},
    {"Palette2", kPalette, 2, false, T::None},
    {"Palette4", kPalette, 4, false, T::None},
    {"Palette8", kPalette, 8, false, T::None},
    {"Palette8OneTransparent", kPalette, 8, false, T::OneColour},
    {"Palette4OneTransparent", kPalette, 4, false, T::OneColour},
    {"Palette8Alpha", kPalette, 8, false, T::Alpha},
    {"Palette2Alpha", kPalette, 2, false, T::Alpha},
    {"Rgb8OneTransparent", kRgb, 8, false, T::OneColour},
    {"Rgb16OneTransparent", kRgb, 16, false, T::OneColour},
    {"Grey4OneTransparent", kGrey, 4, false, T::OneColour},
    {"Grey8OneTransparent", kGrey, 8, false, T::OneColour},
    {"Grey16OneTransparent", kGrey, 16, false, T::OneColour},
    {"InterlacedRgba8", kRgba, 8, true, T::None},
    {"InterlacedRgb16", kRgb, 16, true, T::None},
    {"InterlacedPalette4", kPalette, 4, true, T::None},
    {"InterlacedGrey1", kGrey, 1, true, T::None},
};

// SDL_image gets two kinds wrong, and there only the file is the yardstick: grey with a
// tRNS colour (its colours come out scrambled) and 16-bit samples with a tRNS colour (it
// compares the colour's low byte with the pixels' high byte, so the wrong pixels go
// transparent). No picture of the game is of either kind.
std::vector<Kind> kindsSdlImageDecodes() {
  std::vector<Kind> kinds;
  for (const Kind& k : kKinds)
    if (!(k.tRNS == T::OneColour && (k.colourType == kGrey || k.bitDepth == 16)))
      kinds.push_back(k);
  return kinds;
}

class EveryKind : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    path_ = dir_.file(std::string(GetParam().name) + ".png");
    ASSERT_TRUE(writeKind(path_, GetParam(), meaning_));
  }

  TempDir dir_;
  std::string path_;
  std::vector<std::uint32_t> meaning_;
};

TEST_P(EveryKind, GivesWhatTheFileSays) {
  Decoded want;
  want.ok = true;
  want.width = 37;
  want.height = 23;
  // Kept premultiplied, each pixel once (an interlaced file passes over its rows often).
  for (std::uint32_t p : meaning_) want.pixels.push_back(fw::BitmapData::premultiply(p));
  EXPECT_TRUE(samePixels(ours(path_), want));
}

class KindSdlImageDecodes : public EveryKind {};

TEST_P(KindSdlImageDecodes, GivesSdlImagesPixels) {
  const Decoded want = sdlImage(path_);
  ASSERT_TRUE(want.ok) << "SDL_image cannot decode it: " << IMG_GetError();
  EXPECT_TRUE(samePixels(ours(path_), want));
}

auto kindName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Png, EveryKind, ::testing::ValuesIn(kKinds), kindName);
INSTANTIATE_TEST_SUITE_P(Png, KindSdlImageDecodes, ::testing::ValuesIn(kindsSdlImageDecodes()),
                         kindName);

}  // namespace
