/*
 * Loads a whole file into a ByteArray and reads text from its read position, never past the end.
 */
#include "ByteArray.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace fw {

std::shared_ptr<ByteArray> ByteArray::readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "Meldorns: cannot read \"%s\": %s\n", path.c_str(), std::strerror(errno));
    return std::make_shared<ByteArray>();
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  return std::make_shared<ByteArray>(std::move(bytes));
}

std::string ByteArray::readUTFBytes(std::size_t length) {
  // position is public and may lie past the end; clamping it keeps bytes_.size() - position from
  // wrapping. With 10 bytes and position 12, n becomes 0.
  if (position > bytes_.size()) position = bytes_.size();
  std::size_t n = std::min(length, bytes_.size() - position);
  std::string text(reinterpret_cast<const char*>(bytes_.data()) + position, n);
  position += n;
  return text;
}

}  // namespace fw
