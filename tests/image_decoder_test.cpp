// The PNG decoder against SDL_image, which decoded the game's pictures before: every
// picture in assets/, and a file of every kind PNG allows, must give the same pixels,
// and a damaged file the same outcome.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/BitmapData.h"
#include "platform/PngCodec.h"
#include "support/PictureFile.h"
#include "support/PngFiles.h"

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

using picturefile::premultiplied;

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
  for (std::uint32_t& p : d.pixels) p = premultiplied(p);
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

// A folder of the test's own, gone when the test is, unless it is to be kept to show
// what failed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "meldorns-decoder-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty() && !kept_) fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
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

// --- hostile files -----------------------------------------------------------------------

// Files whose header the decoder accepts, but which hold far less than it promises, or far
// more besides the pixels: the memory a decode takes follows what the file really holds.
struct Hostile {
  const char* name;
  std::string (*make)();
  const char* reason;  // what the refusal says, or empty when the picture loads
};

void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Memory a decode may add to the process at its peak: a few rows, the decoder's own
// buffers, and the sanitizers' bookkeeping. Each file here asks for 64 MB or more.
constexpr long kDecodeBoundKb = 16 * 1024;

std::string textChunks() {
  // Each comment unpacks to 7.9 MB of text; libpng would keep every one of them.
  const std::string comment = pngfiles::chunk(
      "zTXt", std::string("Comment\0\0", 9) + pngfiles::deflated(std::string(7900000, 'a')));
  std::string many;
  for (int i = 0; i < 40; ++i) many += comment;
  return pngfiles::declared({16, 16}, 16 * (16 * 4 + 1), many);
}

const Hostile kHostile[] = {
    {"LargestSquareEndsAfterTenRows",
     [] { return pngfiles::declared({4096, 4096}, 10 * (4096 * 4 + 1)); }, "broken PNG image ("},
    {"WidestEndsAfterTenRows",
     [] { return pngfiles::declared({16384, 1024}, 10 * (16384 * 4 + 1)); }, "broken PNG image ("},
    {"TallestEndsAfterTenRows",
     [] { return pngfiles::declared({1024, 16384}, 10 * (1024 * 4 + 1)); }, "broken PNG image ("},
    {"LargestInterlacedSixteenBitEndsEarly",
     [] { return pngfiles::declared({4096, 4096, 16, PNG_COLOR_TYPE_RGBA, true}, 200000); },
     "broken PNG image ("},
    {"SmallPictureUnderGigabytesOfText", textChunks, ""},
};

class HostileFile : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, TakesNoMoreMemoryThanItHolds) {
  const Hostile& h = GetParam();
  TempDir dir;
  const std::string path = dir.file("hostile.png");
  pngfiles::writeAll(path, h.make());

  ASSERT_TRUE(pngfiles::restartPeak()) << "the kernel cannot start the peak over";
  const long before = pngfiles::residentKb();
  const Decoded got = ours(path);
  const long grown = pngfiles::peakKb() - before;
  EXPECT_LT(grown, kDecodeBoundKb) << "peak kB over the memory held before";
  if (*h.reason) {
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.reason.rfind(h.reason, 0), 0u) << got.reason;
  } else {
    EXPECT_TRUE(got.ok) << got.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Png, HostileFile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a short fuzz run ---------------------------------------------------------------------

// The game's own pictures, mutated a few thousand times from a fixed seed: reshaped into
// other kinds of PNG, bits flipped, fields set to edge values, headers rewritten, files
// cut short or spliced, and most checksums made right again so that libpng reads on. Every
// input gives a picture within the limits, with the pixels libpng's simplified API reads
// from the same bytes, or a one-line reason where that API too finds no picture (or one
// too large for the game); never a crash or a sanitizer's report, and no decode takes
// more memory than kDecodeBoundKb. tests/fuzz/ holds the long run.
std::uint32_t edgeValue(std::mt19937& dice) {
  static const std::uint32_t kValues[] = {0,     1,     2,     255,   256,   4095,  4096,
                                          4097,  16383, 16384, 16385, 30000, 65535, 65536,
                                          0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  return kValues[dice() % std::size(kValues)];
}

// The picture's bytes as the pixels of another header: another size, bit depth, colour
// type or interlacing, with just the data it needs, valid filter bytes and, where the
// colour type takes them, a palette and a transparent colour. libpng then decodes it
// through that kind's own path, which byte mutations alone seldom reach.
std::string reshaped(const std::string& png, std::mt19937& dice) {
  static const int kKinds[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                                  {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  const auto& kind = kKinds[dice() % std::size(kKinds)];
  const auto side = [&] { return static_cast<std::uint32_t>(1 + dice() % 64); };
  const pngfiles::Header h{side(), side(), kind[1], kind[0], dice() % 2 == 0};
  const int channels = h.colourType == 2 ? 3 : h.colourType == 4 ? 2 : h.colourType == 6 ? 4 : 1;
  std::size_t from = dice() % png.size();
  const auto next = [&] { return png[from++ % png.size()]; };
  std::string raw;
  for (int pass = 0; pass < (h.interlaced ? 7 : 1); ++pass) {
    const std::uint32_t width = h.interlaced ? PNG_PASS_COLS(h.width, pass) : h.width;
    const std::uint32_t height = h.interlaced ? PNG_PASS_ROWS(h.height, pass) : h.height;
    if (width == 0) continue;
    const std::size_t rowBytes = (std::size_t{width} * channels * h.bitDepth + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
      raw.push_back(static_cast<char>(dice() % 5));
      for (std::size_t i = 0; i < rowBytes; ++i) raw.push_back(next());
    }
  }
  const auto bytes = [&](std::size_t n) {
    std::string out;
    while (out.size() < n) out.push_back(next());
    return out;
  };
  std::string chunks;
  const std::size_t entries = 1 + dice() % (1u << std::min(h.bitDepth, 8));
  if (h.colourType == 3) chunks += pngfiles::chunk("PLTE", bytes(3 * entries));
  if (dice() % 2 && (h.colourType == 0 || h.colourType == 2 || h.colourType == 3))
    chunks += pngfiles::chunk("tRNS", bytes(h.colourType == 0 ? 2 : h.colourType == 2 ? 6 : entries));
  return pngfiles::signature() + pngfiles::headerChunk(h) + chunks +
         pngfiles::chunk("IDAT", pngfiles::deflated(raw)) + pngfiles::chunk("IEND", "");
}

void mutate(std::string& png, std::mt19937& dice) {
  const auto at = [&](std::size_t room) {
    return png.size() > room ? dice() % (png.size() - room) : 0;
  };
  switch (dice() % 6) {
    case 0:
      if (!png.empty()) png[at(0)] ^= static_cast<char>(1 << (dice() % 8));
      break;
    case 1:
      if (!png.empty()) png[at(0)] = static_cast<char>(edgeValue(dice));
      break;
    case 2:
      if (png.size() >= 4) {
        std::string field;
        pngfiles::put32(field, edgeValue(dice));
        png.replace(at(4), 4, field);
      }
      break;
    case 3:  // the header: width, height, or one of depth, colour type, compression, filter, interlace
      if (png.size() >= 29) {
        const std::size_t field = dice() % 7;
        if (field < 2) {
          std::string value;
          pngfiles::put32(value, dice() % 2 ? edgeValue(dice) : dice() % 20000);
          png.replace(16 + 4 * field, 4, value);
        } else {
          png[24 + field - 2] = static_cast<char>(dice() % 2 ? dice() % 17 : edgeValue(dice));
        }
      }
      break;
    case 4:
      png.resize(at(0));
      break;
    case 5: {  // a stretch of the file again somewhere else
      const std::size_t from = at(0);
      const std::size_t length = std::min<std::size_t>(png.size() - from, 1 + dice() % 64);
      png.insert(at(0), png.substr(from, length));
      break;
    }
  }
}

// The chunks by which a file asks for gamma or colour-space correction, which the game
// does not apply: without them libpng's simplified API reads each pixel as the file holds
// it, as the game does. A file whose chunks cannot be walked is left as it is.
std::string withoutColourSpace(const std::string& png) {
  if (png.size() < 8) return png;
  std::string out = png.substr(0, 8);
  for (std::size_t at = 8; at < png.size();) {
    if (at + 12 > png.size()) return png;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[at + i]); };
    const std::size_t length = (std::size_t{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
    if (length > png.size() - at - 12) return png;
    const std::string type = png.substr(at + 4, 4);
    if (type != "gAMA" && type != "sRGB" && type != "iCCP" && type != "cHRM") out += png.substr(at, 12 + length);
    at += 12 + length;
  }
  return out;
}

// Whether the game shows a picture of this size at all.
bool fitsTheGame(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= platform::kMaxPictureSide && height <= platform::kMaxPictureSide &&
         width * height <= platform::kMaxPicturePixels;
}

// The same bytes read by libpng's simplified API, a road through libpng of its own, for a
// picture whose header declares a size the game shows (for a larger one only the size is
// read). 8-bit pictures come as the game keeps them (premultiplied 0xAARRGGBB); 16-bit
// samples as they are, in its linear form (its 8-bit form of an interlaced 16-bit file is
// wrong in libpng 1.6.39), premultiplied 0xAAAARRRRGGGGBBBB. The buffers are used again
// from one input to the next, and never filled beforehand: a header may declare far more
// rows than the file holds.
class Simplified {
 public:
  bool ok = false;
  bool sixteenBit = false;
  std::uint32_t width = 0, height = 0;
  std::string reason;

  void read(const std::string& bytes) {
    const std::string png = withoutColourSpace(bytes);
    ok = false;
    width = height = 0;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      width = image.width;
      height = image.height;
      sixteenBit = png.size() > 24 && png[24] == 16;  // the header's bit depth
      if (fitsTheGame(width, height)) {
        const std::size_t count = std::size_t{width} * height;
        image.format = sixteenBit ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_BGRA;
        ok = png_image_finish_read(&image, nullptr, room(count * 4 * (sixteenBit ? 2 : 1)), 0, nullptr) != 0;
        if (ok && !sixteenBit) {
          auto* p = reinterpret_cast<std::uint32_t*>(buffer_.get());
          for (std::size_t i = 0; i < count; ++i)
            if (p[i] < 0xFF000000u) p[i] = premultiplied(p[i]);
        }
      }
    }
    reason = image.message;
    png_image_free(&image);
  }

  // The pixels, of the kind the header's bit depth gave.
  const std::uint32_t* eight() { return reinterpret_cast<std::uint32_t*>(buffer_.get()); }
  std::uint64_t sixteen(std::size_t i) const {
    const auto* s = reinterpret_cast<const std::uint16_t*>(buffer_.get()) + 4 * i;
    return std::uint64_t{s[3]} << 48 | std::uint64_t{s[0]} << 32 | std::uint64_t{s[1]} << 16 | s[2];
  }

 private:
  void* room(std::size_t bytes) {
    if (bytes > capacity_) {
      buffer_.reset(new std::uint64_t[(bytes + 7) / 8]);
      capacity_ = bytes;
    }
    return buffer_.get();
  }
  std::unique_ptr<std::uint64_t[]> buffer_;
  std::size_t capacity_ = 0;
};

// Empty when the game's pixels are libpng's; else where they differ. The game keeps the
// high byte of a 16-bit sample and premultiplies in 8 bits: its alpha is exactly the high
// byte of libpng's, an opaque colour exactly the high byte, and a translucent one lies
// within 2 of libpng's premultiplied colour brought to 8 bits.
std::string againstSimplified(const Decoded& got, Simplified& want) {
  if (static_cast<std::uint32_t>(got.width) != want.width || static_cast<std::uint32_t>(got.height) != want.height)
    return std::to_string(got.width) + " x " + std::to_string(got.height) + " pixels, libpng's " +
           std::to_string(want.width) + " x " + std::to_string(want.height);
  const std::size_t count = got.pixels.size();
  if (!want.sixteenBit && std::memcmp(got.pixels.data(), want.eight(), 4 * count) == 0) return "";
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = got.pixels[i];
    bool same = true;
    char libpngs[32];
    if (!want.sixteenBit) {
      same = p == want.eight()[i];
      std::snprintf(libpngs, sizeof libpngs, "%08X", want.eight()[i]);
    } else {
      const std::uint64_t w = want.sixteen(i);
      const unsigned alpha = static_cast<unsigned>(w >> 48);
      same = (p >> 24) == alpha >> 8;
      for (int c = 0; c < 3; ++c) {
        const int ours = static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
        const unsigned theirs = static_cast<unsigned>((w >> (32 - 16 * c)) & 0xFFFF);
        same = same && (alpha == 0xFFFF ? ours == static_cast<int>(theirs >> 8)
                                        : std::abs(ours - std::lround(theirs / 257.0)) <= 2);
      }
      std::snprintf(libpngs, sizeof libpngs, "%016llX", static_cast<unsigned long long>(w));
    }
    if (!same) {
      char text[128];
      std::snprintf(text, sizeof text, "pixel (%zu, %zu) is %08X, libpng's %s",
                    i % static_cast<std::size_t>(got.width), i / static_cast<std::size_t>(got.width), p, libpngs);
      return text;
    }
  }
  return "";
}

TEST(DecoderFuzz, MutatedGamePicturesGiveAPictureOrAReason) {
  ASSERT_TRUE(fs::is_directory("assets")) << "run from the repository root";
  std::vector<std::string> small, large;  // the full-screen pictures are the slow ones
  for (const auto& entry : fs::recursive_directory_iterator("assets"))
    if (entry.path().extension() == ".png")
      (fs::file_size(entry.path()) < 8192 ? small : large).push_back(pngfiles::readAll(entry.path()));
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(large.empty());
  ASSERT_TRUE(pngfiles::restartPeak()) << "the kernel cannot start the peak over";

  constexpr int kInputs = 3000;
  std::mt19937 dice(20261216);
  TempDir dir;
  const std::string path = dir.file("mutated.png");
  int decoded = 0;
  Simplified want;  // its buffers serve every input
  for (int i = 0; i < kInputs; ++i) {
    std::string png = dice() % 32 ? small[dice() % small.size()] : large[dice() % large.size()];
    const bool reshape = dice() % 3 == 0;
    if (reshape) png = reshaped(png, dice);
    for (int n = static_cast<int>(dice() % 4) + (reshape ? 0 : 1); n > 0; --n) mutate(png, dice);
    if (dice() % 4) pngfiles::fixChecksums(png);
    pngfiles::writeAll(path, png);

    pngfiles::restartPeak();
    const long before = pngfiles::residentKb();
    const Decoded got = ours(path);
    const long grown = pngfiles::peakKb() - before;

    // The input that failed stays in the run's folder, which is then kept.
    const auto keep = [&] {
      dir.keep();
      return "input " + std::to_string(i) + ", kept as " + path;
    };
    EXPECT_LT(grown, kDecodeBoundKb) << keep();
    want.read(png);
    if (got.ok) {
      ++decoded;
      EXPECT_TRUE(fitsTheGame(got.width, got.height)) << got.width << " x " << got.height << ", " << keep();
      if (want.ok) {
        const std::string differs = againstSimplified(got, want);
        EXPECT_EQ(differs, "") << keep();
      } else {
        ADD_FAILURE() << "decoded, but libpng's simplified API refuses it (" << want.reason << "), " << keep();
      }
    } else {
      EXPECT_FALSE(got.reason.empty()) << keep();
      EXPECT_EQ(got.reason.find('\n'), std::string::npos) << got.reason << ", " << keep();
      // Refused where libpng reads no picture either, or one of a size the game does not
      // show (which is not read).
      EXPECT_FALSE(want.ok) << "refused (" << got.reason << "), but libpng's simplified API reads the "
                            << want.width << " x " << want.height << " picture, " << keep();
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d mutated inputs: %d decoded, %d refused\n", kInputs, decoded, kInputs - decoded);
  // Some mutations leave a picture whole: the run reaches the pixels, not only the header.
  EXPECT_GT(decoded, kInputs / 100);
}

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
  for (std::uint32_t p : meaning_) want.pixels.push_back(premultiplied(p));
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
