#pragma once
// The compiled-in asset table: asset ids to files under assets/, each picture read and
// decoded once and then shared by every caller for the rest of the run.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "framework/BitmapData.h"
#include "framework/ByteArray.h"
#include "framework/Media.h"

class Assets {
 public:
  static std::map<std::string, std::shared_ptr<fw::BitmapData>> cachedBitmapData;
  static bool initialized;
  static std::map<std::string, std::string> resourceNames;
  static std::map<std::string, std::string> resourceTypes;

  static void initialize();
  static const std::string* getResourceName(const std::string& id);
  // `useCache` left out (or null) means true.
  static std::shared_ptr<fw::BitmapData> getBitmapData(const std::string& id,
                                                       std::optional<bool> useCache = std::nullopt);
  static std::shared_ptr<fw::ByteArray> getBytes(const std::string& id);
  static std::shared_ptr<fw::Font> getFont(const std::string& id);
  static std::shared_ptr<fw::Sound> getSound(const std::string& id);
  static std::optional<std::string> getText(const std::string& id);

  // Back to the state at program start.
  static void initStatics();
};
