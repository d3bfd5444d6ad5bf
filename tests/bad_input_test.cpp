// The game started from a folder whose pictures are missing or broken: it still starts
// and plays (the start button, a move, the score, the corner menu, the game-over overlay),
// and says once on standard error, for each picture it cannot load, which file and why.
//
// Each case works on its own copy of assets/ in a temporary folder, made the working
// directory for the test (each test runs in a process of its own under ctest).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Assets.h"
#include "app/Main.h"
#include "board/Cube.h"
#include "board/CubeBuilder.h"
#include "framework/DisplayObject.h"
#include "platform/HeadlessHost.h"
#include "support/BoardPattern.h"
#include "support/TestApp.h"
#include "ui/Game.h"
#include "utils/RandomNumber.h"

namespace fs = std::filesystem;

namespace {

using pattern::cubeAt;
using pattern::paint;
using pattern::paintWithoutGroups;
using pattern::seedForThreeDifferentColours;

constexpr int kRows = 14;

fw::Ptr<Game> theGame() {
  return std::dynamic_pointer_cast<Game>(Main::stage->getChildAt(Main::stage->numChildren() - 1));
}

// Where an object's content lies on the stage.
fw::Rect onStage(const fw::DisplayObject& o) {
  fw::Rect r = o.localBounds();
  for (const fw::DisplayObject* p = &o; p && p->parent(); p = p->parent())
    r = fw::Transform{}.then(p->x(), p->y(), p->scaleX(), p->scaleY()).apply(r);
  return r;
}

void clickMiddleOf(platform::HeadlessHost& host, const fw::DisplayObject& o) {
  const fw::Rect r = onStage(o);
  ASSERT_FALSE(r.empty);
  host.click(static_cast<int>(std::floor(r.x + r.width / 2)),
             static_cast<int>(std::floor(r.y + r.height / 2)));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// What a broken picture makes the game say: the file and the reason in plain words.
struct Said {
  std::string file;
  std::string reason;
};

// Reads one line of the loader; false when it is not such a line.
bool parse(const std::string& line, Said& said) {
  const std::string lead = "Meldorns: cannot load image \"";
  const std::string tail = "; it is left blank";
  if (line.rfind(lead, 0) != 0 || line.size() < lead.size() + tail.size() ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::size_t close = line.find("\": ", lead.size());
  if (close == std::string::npos) return false;
  said.file = line.substr(lead.size(), close - lead.size());
  said.reason = line.substr(close + 3, line.size() - tail.size() - close - 3);
  return true;
}

// A reason a player can read: words, no library's own prefixes or codes.
bool readable(const std::string& reason) {
  for (const char* noise : {"libpng", "SDL_", "IMG_", "0x", "errno", "(null)"})
    if (reason.find(noise) != std::string::npos) return false;
  return !reason.empty();
}

struct BrokenAssets {
  const char* name;
  // Breaks the copy in `assets`; returns what the reason must say.
  std::function<std::string(const fs::path& assets)> breakThem;
  // The broken file, or empty when every picture is gone.
  const char* file;
  // Whether the corner button keeps its picture, and so a place to click.
  bool cornerButtonShows;
};

// Test names and failures show the case by its name.
void PrintTo(const BrokenAssets& c, std::ostream* os) { *os << c.name; }

void truncate(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
}

// A file that cannot be read. Permissions do not stop the superuser (CI runs as root), so
// there a folder of the file's name stands in: it cannot be read as a picture either.
std::string makeUnreadable(const fs::path& file) {
  fs::permissions(file, fs::perms::none);
  if (std::ifstream(file, std::ios::binary).good()) {
    std::printf("running as the superuser: a folder stands in for the unreadable %s\n",
                file.filename().c_str());
    fs::remove(file);
    fs::create_directory(file);
    return "it is a directory, not an image file";
  }
  return "cannot read the file (Permission denied)";
}

const BrokenAssets kCases[] = {
    {"NoAssetsFolder", [](const fs::path& a) { fs::remove_all(a); return std::string("file not found"); },
     "", false},
    {"EmptyCubePicture",
     [](const fs::path& a) {
       std::ofstream(a / "cube.png", std::ios::trunc);
       return std::string("the file is empty");
     },
     "assets/cube.png", true},
    {"TruncatedBackground",
     [](const fs::path& a) {
       truncate(a / "background.png");
       return std::string("broken PNG image");
     },
     "assets/background.png", true},
    {"TextAsGameOverPicture",
     [](const fs::path& a) {
       std::ofstream(a / "gameOver.png", std::ios::trunc) << "GAME OVER\nThis is not a picture.\n";
       return std::string("not a PNG image");
     },
     "assets/gameOver.png", true},
    {"UnreadableMenuItems", [](const fs::path& a) { return makeUnreadable(a / "menuItem.png"); },
     "assets/menuItem.png", true},
};

class BadInput : public ::testing::TestWithParam<BrokenAssets> {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "meldorns-bad-input-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::copy(fs::path(MELDORNS_SOURCE_DIR) / "assets", dir_ / "assets",
             fs::copy_options::recursive);
    fs::current_path(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::current_path(home_, ec);
    if (!dir_.empty()) {
      // A file made unreadable must be writable again to go.
      for (const auto& entry : fs::recursive_directory_iterator(dir_, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
      fs::remove_all(dir_, ec);
    }
  }

  fs::path home_;
  fs::path dir_;
};

TEST_P(BadInput, GameStartsAndPlaysAndSaysOnceWhatIsBroken) {
  const BrokenAssets& c = GetParam();
  const std::string reason = c.breakThem(fs::path("assets"));

  ::testing::internal::CaptureStderr();
  std::string err;
  {
    TestApp app;
    auto& host = app.host();
    Game& game = *theGame();

    // The start button, wherever the start picture put it.
    clickMiddleOf(host, *game.foreground->getChildAt(1));
    host.advance(250);
    EXPECT_FALSE(game.foreground->visible());
    EXPECT_TRUE(game.background->visible());
    EXPECT_FALSE(game.gameOverSprite->bg->visible());

    // A move of three, with another group left so that the game goes on.
    paintWithoutGroups();
    for (int col = 7; col < 10; ++col) paint(cubeAt(kRows - 1, col), 0x0A0A0A);
    for (int col = 0; col < 3; ++col) paint(cubeAt(kRows - 1, col), 0x010101);
    clickMiddleOf(host, *cubeAt(kRows - 1, 1));
    EXPECT_EQ(game.points, 3);
    EXPECT_EQ(game.tf->numberSprite->numChildren(), 1);
    host.advance(600);

    // The corner menu opens and its lower item closes it.
    if (c.cornerButtonShows) {
      clickMiddleOf(host, *game.menu->menuButton);
      host.advance(250);
      EXPECT_TRUE(game.menu->bg->visible());
      EXPECT_EQ(game.menu->bg->alpha(), 1);
      clickMiddleOf(host, *game.menu->menuItems->getChildAt(2));
      host.advance(250);
      EXPECT_FALSE(game.menu->bg->visible());
    }

    // A move that leaves no group of three: the overlay comes, and its button starts a
    // new game.
    paintWithoutGroups();
    for (int col = 3; col < 6; ++col) paint(cubeAt(kRows - 1, col), 0x020202);
    seedForThreeDifferentColours();
    clickMiddleOf(host, *cubeAt(kRows - 1, 4));
    EXPECT_EQ(game.points, 6);
    host.advance(1750);
    EXPECT_TRUE(game.gameOverSprite->bg->visible());
    EXPECT_EQ(game.gameOverSprite->bg->alpha(), 1);
    clickMiddleOf(host, *game.gameOverSprite->menuItems->getChildAt(1));
    EXPECT_EQ(game.points, 0);
    host.advance(250);
    EXPECT_FALSE(game.gameOverSprite->bg->visible());
    EXPECT_EQ(host.frame().size(), 600u * 800u);

    err = ::testing::internal::GetCapturedStderr();

    // One line per broken picture the game asked for, each once.
    std::set<std::string> broken;
    if (*c.file) {
      broken.insert(c.file);
    } else {
      for (const auto& [id, picture] : Assets::cachedBitmapData) broken.insert(id);
      EXPECT_LE(broken.size(), 17u);
      // The pictures of the screen as built, and the digits the score showed.
      for (const char* id :
           {"assets/background.png", "assets/cube.png", "assets/foreground.png",
            "assets/gameOver.png", "assets/menu.png", "assets/menuItem.png", "assets/score.png",
            "assets/numbers/0.png", "assets/numbers/3.png", "assets/numbers/6.png"})
        EXPECT_EQ(broken.count(id), 1u) << id;
    }
    std::map<std::string, int> told;
    for (const std::string& line : linesOf(err)) {
      Said said;
      ASSERT_TRUE(parse(line, said)) << "an unexpected line: " << line;
      ++told[said.file];
      EXPECT_NE(said.reason.find(reason), std::string::npos) << line;
      EXPECT_TRUE(readable(said.reason)) << line;
    }
    for (const std::string& file : broken) EXPECT_EQ(told[file], 1) << file << "\n" << err;
    EXPECT_EQ(told.size(), broken.size()) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
