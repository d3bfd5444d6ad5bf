#include "Assets.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/Trace.h"

std::map<std::string, std::shared_ptr<fw::BitmapData>> Assets::cachedBitmapData;
bool Assets::initialized = false;
std::map<std::string, std::string> Assets::resourceNames;
std::map<std::string, std::string> Assets::resourceTypes;

namespace {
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

const std::string* lookup(const std::map<std::string, std::string>& m, const std::string& id) {
  auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

std::string quoted(const std::string& id) { return "\"" + id + "\""; }

// Every picture lies in this folder, looked for in the folder the game runs in.
constexpr const char* kFolder = "assets";

enum class Folder { Unchecked, Present, Absent };
Folder g_folder = Folder::Unchecked;

// Whether the pictures' folder is there, looked at once, at the first picture. Without it
// one line says where it was looked for and what to do, and stands for every picture,
// each left blank unread: a line per picture would only say the same thing again.
bool folderPresent() {
  if (g_folder != Folder::Unchecked) return g_folder == Folder::Present;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(kFolder, ec);
  g_folder = fs::is_directory(status) ? Folder::Present : Folder::Absent;
  if (g_folder == Folder::Present) return true;

  std::error_code cwdError;
  std::string here = fs::current_path(cwdError).string();
  if (cwdError) here = "the folder the game was started in";
  const std::string todo = std::string("start the game from the folder that holds \"") + kFolder + "\"";
  if (status.type() == fs::file_type::not_found) {
    std::fprintf(stderr, "Meldorns: there is no \"%s\" folder in %s, so every picture is left blank; %s\n",
                 kFolder, here.c_str(), todo.c_str());
  } else if (ec) {
    std::string why = ec.message();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    std::fprintf(stderr, "Meldorns: cannot open the \"%s\" folder in %s (%s), so every picture is left blank; %s\n",
                 kFolder, here.c_str(), why.c_str(), todo.c_str());
  } else {
    std::fprintf(stderr, "Meldorns: \"%s\" in %s is not a folder, so every picture is left blank; %s\n",
                 kFolder, here.c_str(), todo.c_str());
  }
  return false;
}
}  // namespace

void Assets::initialize() {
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
  if (kind && *kind == "image") {
    if (cache) {
      auto it = cachedBitmapData.find(id);
      if (it != cachedBitmapData.end()) return it->second;
    }
    auto data = folderPresent() ? fw::BitmapData::load(resourceNames[id])
                                : std::make_shared<fw::BitmapData>();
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
  if (!bytes) return std::nullopt;
  return bytes->readUTFBytes(bytes->length());
}

void Assets::initStatics() {
  cachedBitmapData.clear();
  initialized = false;
  resourceNames.clear();
  resourceTypes.clear();
  g_folder = Folder::Unchecked;
}
