#pragma once
// One line on standard output: "File.cpp:LINE: message".
#include <string>
#include <string_view>

namespace fw {

struct PosInfos {
  const char* fileName;
  int lineNumber;
  const char* className;
  const char* methodName;
};

void trace(std::string_view message, const PosInfos& pos);

}  // namespace fw

// Position information of the trace call itself.
#define FW_TRACE(message, className, methodName) \
  ::fw::trace((message), ::fw::PosInfos{__FILE__, __LINE__, (className), (methodName)})
