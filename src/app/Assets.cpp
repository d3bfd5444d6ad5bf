/*
 * Maps asset ids to files and kinds from a fixed table that is filled lazily by the first getter
 * call, then hands out pictures, bytes, fonts, sounds or text by id. Pictures are cached by id
 * unless the caller opts out, so cached callers share one BitmapData. An unknown id or a wrong
 * kind gives a trace line and null (nullopt for text). initStatics empties every map, and the next
 * call refills them.
 */
#include "Assets.h"

#include "framework/Trace.h"

std::map<std::string, std::shared_ptr<fw::BitmapData>> Assets::cachedBitmapData;
bool Assets::initialized = false;
std::map<std::string, std::string> Assets::resourceNames;
std::map<std::string, std::string> Assets::resourceTypes;

namespace {
// One table row: the asset id and its kind, "image" or "asset" here. The getters also test for
// "font", "sound" and "music".
struct Row {
  const char* id;
  const char* kind;
};

// Every id is also the file's path, relative to the folder the game runs in.
constexpr Row kTable[] = {
    {"assets/background.png", "image"}, {"assets/cube.png", "image"},
    {"assets/foreground.png", "image"}, {"assets/gameOver.png", "image"},
    {"assets/menu.png", "image"},       {"assets/menuItem.png", "image"},
    {"assets/nme.svg", "asset"},        {"assets/numbers/0.png", "image"},
    {"assets/numbers/1.png", "image"},  {"assets/numbers/2.png", "image"},
    {"assets/numbers/3.png", "image"},  {"assets/numbers/4.png", "image"},
    {"assets/numbers/5.png", "image"},  {"assets/numbers/6.png", "image"},
    {"assets/numbers/7.png", "image"},  {"assets/numbers/8.png", "image"},
    {"assets/numbers/9.png", "image"},  {"assets/score.png", "image"},
    {"assets/start.png", "image"},
};

// Points into the map's value, or is null when the id is absent. The pointer stays valid until
// initStatics clears the map.
const std::string* lookup(const std::map<std::string, std::string>& m, const std::string& id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

std::string quoted(const std::string& id) { return "\"" + id + "\""; }
}  // namespace

void Assets::initialize() {
  // Later calls return at once, so every getter can call this first.
  if (initialized) return;
  for (const Row& row : kTable) {
    resourceNames[row.id] = row.id;
    resourceTypes[row.id] = row.kind;
  }
  initialized = true;
}

const std::string* Assets::getResourceName(const std::string& id) {
  initialize();
  return lookup(resourceNames, id);
}

std::shared_ptr<fw::BitmapData> Assets::getBitmapData(const std::string& id,
                                                      std::optional<bool> useCache) {
  bool cache = useCache.value_or(true);
  initialize();
  const std::string* kind = lookup(resourceTypes, id);
  // assets/nme.svg has kind "asset", so here it falls through to the trace and null; only getBytes
  // serves it.
  if (kind && *kind == "image") {
    if (cache) {
      auto it = cachedBitmapData.find(id);
      if (it != cachedBitmapData.end()) return it->second;
    }
    // resourceNames[id] inserts nothing here: the kind lookup found the id, and both maps hold the
    // same keys. With useCache false, each call loads afresh and stores nothing.
    auto data = fw::BitmapData::load(resourceNames[id]);
    if (cache) cachedBitmapData[id] = data;
    return data;
  }
  FW_TRACE("[nme.Assets] There is no BitmapData asset with an ID of " + quoted(id), "Assets",
           "getBitmapData");
  return nullptr;
}

std::shared_ptr<fw::ByteArray> Assets::getBytes(const std::string& id) {
  initialize();
  if (const std::string* path = lookup(resourceNames, id)) return fw::ByteArray::readFile(*path);
  FW_TRACE("[nme.Assets] There is no String or ByteArray asset with an ID of " + quoted(id),
           "Assets", "getBytes");
  return nullptr;
}

std::shared_ptr<fw::Font> Assets::getFont(const std::string& id) {
  initialize();
  const std::string* kind = lookup(resourceTypes, id);
  if (kind && *kind == "font") return std::make_shared<fw::Font>(resourceNames[id]);
  FW_TRACE("[nme.Assets] There is no Font asset with an ID of " + quoted(id), "Assets",
           "getFont");
  return nullptr;
}

std::shared_ptr<fw::Sound> Assets::getSound(const std::string& id) {
  initialize();
  const std::string* kind = lookup(resourceTypes, id);
  if (kind && (*kind == "sound" || *kind == "music")) {
    fw::URLRequest request(resourceNames[id]);
    return std::make_shared<fw::Sound>(&request, nullptr, *kind == "music");
  }
  FW_TRACE("[nme.Assets] There is no Sound asset with an ID of " + quoted(id), "Assets",
           "getSound");
  return nullptr;
}

std::optional<std::string> Assets::getText(const std::string& id) {
  auto bytes = getBytes(id);
  // An unknown id gives nullopt after getBytes has traced. Otherwise the whole byte array is read
  // as UTF-8.
  if (!bytes) return std::nullopt;
  return bytes->readUTFBytes(bytes->length());
}

void Assets::initStatics() {
  cachedBitmapData.clear();
  initialized = false;
  resourceNames.clear();
  resourceTypes.clear();
}
