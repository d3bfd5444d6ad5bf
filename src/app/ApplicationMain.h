#pragma once
// The application's compiled-in settings and its road into the framework.
#include <memory>
#include <string>

class ApplicationMain {
 public:
  // Hands the metadata to the framework and opens the window; the whole run happens
  // inside this call.
  static void main();
  // A fixed look-up of the asset table's 19 names: the picture (or, for the vector
  // file, the bytes) of a known name; null, silently, for any other name.
  static std::shared_ptr<void> getAsset(const std::string& name);
};
