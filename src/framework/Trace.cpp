/*
 * Prints the message after the source file's base name and line, flushing so the output appears at
 * once.
 */
#include "Trace.h"

#include <cstdio>
#include <cstring>

namespace fw {

void trace(std::string_view message, const PosInfos& pos) {
  const char* file = pos.fileName ? pos.fileName : "?";
  // Only '/' separators are stripped from the path.
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::printf("%s:%d: %.*s\n", file, pos.lineNumber, static_cast<int>(message.size()),
              message.data());
  std::fflush(stdout);
}

}  // namespace fw
