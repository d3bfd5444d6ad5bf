#pragma once
// Raw bytes of a file, with a read position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // The whole file, read position at the start; an unreadable file gives an empty array
  // and one line on standard error.
  static std::shared_ptr<ByteArray> readFile(const std::string& path);

  std::size_t length() const { return bytes_.size(); }
  std::size_t position = 0;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // `length` bytes from the read position as UTF-8 text; the position advances.
  std::string readUTFBytes(std::size_t length);

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace fw
