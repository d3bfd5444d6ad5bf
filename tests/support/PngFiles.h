#pragma once
// Hostile PNG files made by hand: chunks with their checksums, a header that declares any
// size, pixel data that ends early, and the peak memory a piece of code takes.
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pngfiles {

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A whole chunk: length, type, data and the checksum over type and data.
inline std::string chunk(const char* type, const std::string& data) {
  std::string out;
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

inline const std::string& signature() {
  static const std::string s("\x89PNG\r\n\x1a\n", 8);
  return s;
}

struct Header {
  std::uint32_t width;
  std::uint32_t height;
  int bitDepth = 8;
  int colourType = 6;  // RGBA
  bool interlaced = false;
};

inline std::string headerChunk(const Header& h) {
  std::string data;
  put32(data, h.width);
  put32(data, h.height);
  data.push_back(static_cast<char>(h.bitDepth));
  data.push_back(static_cast<char>(h.colourType));
  data.push_back(0);  // deflate
  data.push_back(0);  // adaptive filtering
  data.push_back(static_cast<char>(h.interlaced ? 1 : 0));
  return chunk("IHDR", data);
}

inline std::string deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

// A file that declares the header's size and holds `pixelBytes` bytes of pixel data (rows
// of zeros, filter bytes included) in one data chunk, then its end chunk: a file that ends
// early unless `pixelBytes` is all the picture needs. `before` goes between the header and
// the data.
inline std::string declared(const Header& h, std::size_t pixelBytes, const std::string& before = {}) {
  return signature() + headerChunk(h) + before + chunk("IDAT", deflated(std::string(pixelBytes, '\0'))) +
         chunk("IEND", "");
}

// Makes the checksum of every whole chunk right again, so that a decoder looks past it.
inline void fixChecksums(std::string& png) {
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + i])); };
    const std::uint64_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    if (at + 12 + length > png.size()) return;
    const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), static_cast<uInt>(4 + length));
    std::string field;
    put32(field, static_cast<std::uint32_t>(sum));
    png.replace(at + 8 + length, 4, field);
    at += 12 + length;
  }
}

// The game's picture with its header's size replaced, the checksum made right again.
inline std::string resized(std::string png, std::uint32_t width, std::uint32_t height) {
  std::string size;
  put32(size, width);
  put32(size, height);
  png.replace(16, 8, size);
  const std::string fixed = chunk("IHDR", png.substr(16, 13));
  png.replace(8, fixed.size(), fixed);
  return png;
}

// Peak resident memory of the process in kB, as getrusage reports it.
inline long peakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Starts the peak over from the memory the process holds now (Linux); false where the
// kernel does not offer it.
inline bool restartPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

inline long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace pngfiles
