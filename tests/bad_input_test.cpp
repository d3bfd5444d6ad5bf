// The game started from a folder whose pictures are missing, broken or hostile: it still
// starts and plays (the start button, a move, the score, the corner menu, the game-over
// overlay), stays small, never blocks, and says once on standard error, for each picture
// it cannot load, which file and why; without its pictures' folder it says so in one line,
// with the folder it looked in and what to do.
//
// Each case works on its own copy of assets/ in a temporary folder, made the working
// directory for the test (each test runs in a process of its own under ctest).
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <memory>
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
#include "support/PngFiles.h"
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
  // The broken file, or empty when the pictures' folder itself is gone or broken: then
  // one line about the folder stands for every picture.
  const char* file;
  // Whether the corner button keeps its picture, and so a place to click.
  bool cornerButtonShows;
};

// Test names and failures show the case by its name.
void PrintTo(const BrokenAssets& c, std::ostream* os) { *os << c.name; }

void truncate(const fs::path& file) {
  const std::string bytes = pngfiles::readAll(file);
  pngfiles::writeAll(file, bytes.substr(0, bytes.size() / 2));
}

// A case that this machine cannot set up: the test is skipped, saying why.
struct CannotBreak {
  std::string why;
};

// A file that cannot be read. Permissions do not stop the superuser (CI runs as root), so
// there the test takes the effective user id of "nobody" until it ends (TearDown gives
// root back): the file's mode then stops the game as it stops any user. Where that user
// does not exist (a rootless container maps user 0 alone), or the file can still be read
// (a user allowed to read any file), there is nothing to try.
constexpr uid_t kNobody = 65534;

std::string makeUnreadable(const fs::path& file) {
  fs::permissions(file, fs::perms::none);
  if (geteuid() == 0) {
    if (seteuid(kNobody) != 0)
      throw CannotBreak{"the superuser cannot become user " + std::to_string(kNobody) + " here (" +
                        std::strerror(errno) + "), and it reads any file"};
    std::printf("running as the superuser: the game runs as user %u, for whom %s is unreadable\n",
                kNobody, file.filename().c_str());
  }
  if (const int fd = open(file.c_str(), O_RDONLY); fd >= 0) {
    close(fd);
    throw CannotBreak{"user " + std::to_string(geteuid()) + " reads " + file.string() + " whatever its mode"};
  }
  return "permission denied";
}

// A real picture, every row written, of `width` x `height` one-bit grey pixels.
void writeRealPicture(const fs::path& file, png_uint_32 width, png_uint_32 height) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return;
  }
  png_init_io(png, out);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((width + 7) / 8, 0x55);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
}

// The game's own picture, declaring another size (and so ending early).
std::string declareSize(const fs::path& file, std::uint32_t width, std::uint32_t height) {
  pngfiles::writeAll(file, pngfiles::resized(pngfiles::readAll(file), width, height));
  return "it is " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels, more than the 16384 x 16384 the game can show";
}

std::string declareHeader(const fs::path& file, const pngfiles::Header& h) {
  pngfiles::writeAll(file, pngfiles::declared(h, 4096));
  return "it is " + std::to_string(h.width) + " x " + std::to_string(h.height) +
         " pixels, more than the 16384 x 16384 the game can show";
}

// A socket bound at the picture's path; it stays there until the folder goes.
std::string makeSocket(const fs::path& file) {
  fs::remove(file);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return "cannot make a socket";
  close(fd);
  return "it is not a regular file but a socket";
}

const BrokenAssets kCases[] = {
    {"NoAssetsFolder",
     [](const fs::path& a) {
       fs::remove_all(a);
       return std::string("there is no \"assets\" folder in ");
     },
     "", false},
    {"AssetsFolderIsASymlinkLoop",
     [](const fs::path& a) {
       fs::remove_all(a);
       fs::create_symlink("assets", a);
       return std::string("(too many levels of symbolic links)");
     },
     "", false},
    {"EmptyCubePicture",
     [](const fs::path& a) {
       std::ofstream(a / "cube.png", std::ios::trunc);
       return std::string("the file is empty");
     },
     "assets/cube.png", true},
    {"MissingCubePicture",
     [](const fs::path& a) {
       fs::remove(a / "cube.png");
       return std::string("no such file or directory");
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
    // Hostile files: sizes declared far beyond what the file holds, pictures too large to
    // show, files that are not files. None may take the memory its header asks for.
    {"ForegroundDeclaresAHugeSquare",
     [](const fs::path& a) { return declareSize(a / "foreground.png", 30000, 30000); },
     "assets/foreground.png", true},
    {"CubeDeclaresOneByAMillion",
     [](const fs::path& a) { return declareSize(a / "cube.png", 1, 1000000); }, "assets/cube.png",
     true},
    {"BackgroundDeclaresAMillionByOne",
     [](const fs::path& a) { return declareSize(a / "background.png", 1000000, 1); },
     "assets/background.png", true},
    {"GameOverDeclaresAHugeInterlacedPicture",
     [](const fs::path& a) {
       return declareHeader(a / "gameOver.png", {65535, 65535, 8, PNG_COLOR_TYPE_RGBA, true});
     },
     "assets/gameOver.png", true},
    {"MenuDeclaresAHugeSixteenBitPicture",
     [](const fs::path& a) {
       return declareHeader(a / "menu.png", {40000, 20000, 16, PNG_COLOR_TYPE_RGBA, false});
     },
     "assets/menu.png", false},
    {"RealForegroundWiderThanAnyTexture",
     [](const fs::path& a) {
       writeRealPicture(a / "foreground.png", 20000, 20000);
       return std::string("it is 20000 x 20000 pixels, more than the 16384 x 16384 the game can show");
     },
     "assets/foreground.png", true},
    {"RealBackgroundOfTooManyPixels",
     [](const fs::path& a) {
       writeRealPicture(a / "background.png", 5000, 5000);
       return std::string(
           "it is 5000 x 5000 pixels, more than the 16777216 pixels (4096 x 4096) the game can show");
     },
     "assets/background.png", true},
    {"BackgroundIsAGigabyteOfZeros",
     [](const fs::path& a) {
       fs::resize_file(a / "background.png", 0);
       fs::resize_file(a / "background.png", std::uintmax_t{1} << 30);  // sparse: no disk taken
       return std::string("the file is 1.1 GB, far larger than any picture the game can show");
     },
     "assets/background.png", true},
    {"ForegroundIsANamedPipe",
     [](const fs::path& a) {
       fs::remove(a / "foreground.png");
       mkfifo((a / "foreground.png").c_str(), 0644);
       return std::string("it is not a regular file but a named pipe");
     },
     "assets/foreground.png", true},
    {"CubeIsAFolder",
     [](const fs::path& a) {
       fs::remove(a / "cube.png");
       fs::create_directory(a / "cube.png");
       return std::string("it is not a regular file but a folder");
     },
     "assets/cube.png", true},
    {"CubeIsADevice",
     [](const fs::path& a) {
       fs::remove(a / "cube.png");
       fs::create_symlink("/dev/zero", a / "cube.png");
       return std::string("it is not a regular file but a device");
     },
     "assets/cube.png", true},
    {"ScoreIsASocket", [](const fs::path& a) { return makeSocket(a / "score.png"); },
     "assets/score.png", true},
    {"MenuItemsIsASymlinkLoop",
     [](const fs::path& a) {
       fs::remove(a / "menuItem.png");
       fs::create_symlink("menuItem.png", a / "menuItem.png");
       return std::string("too many levels of symbolic links");
     },
     "assets/menuItem.png", true},
};

// A game that blocks fails the test at once instead of holding up the suite until its
// time-out.
constexpr unsigned kBlockedSeconds = 60;

void onBlocked(int) {
  const char text[] = "\nthe game blocked: it did not finish its moves within a minute\n";
  (void)!write(STDOUT_FILENO, text, sizeof text - 1);  // standard error may be captured
  _exit(1);
}

// What a case may add to the process's memory at its peak: the whole game with its
// pictures takes far less, and a picture whose header is believed takes gigabytes.
constexpr long kPeakBoundKb = 200 * 1024;

class BadInput : public ::testing::TestWithParam<BrokenAssets> {
 protected:
  void SetUp() override {
    std::signal(SIGALRM, onBlocked);
    alarm(kBlockedSeconds);
    home_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "meldorns-bad-input-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Open to other users: an unreadable file is tried as one of them.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::copy(fs::path(MELDORNS_SOURCE_DIR) / "assets", dir_ / "assets",
             fs::copy_options::recursive);
    fs::current_path(dir_);
    // Measured from here, also when every case runs in one process.
    ASSERT_TRUE(pngfiles::restartPeak()) << "the kernel cannot start the peak over";
    startKb_ = pngfiles::residentKb();
  }
  void TearDown() override {
    alarm(0);
    if (getuid() == 0 && geteuid() != 0) {
      ASSERT_EQ(seteuid(0), 0);
    }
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
  long startKb_ = 0;
};

TEST_P(BadInput, GameStartsAndPlaysAndSaysOnceWhatIsBroken) {
  const BrokenAssets& c = GetParam();
  std::string reason;
  try {
    reason = c.breakThem(fs::path("assets"));
  } catch (const CannotBreak& e) {
    GTEST_SKIP() << e.why;
  }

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
    const std::vector<std::string> lines = linesOf(err);

    if (!*c.file) {
      // One line for the folder: where it was looked for and what to do.
      ASSERT_EQ(lines.size(), 1u) << err;
      EXPECT_EQ(lines[0].rfind("Meldorns: ", 0), 0u) << err;
      EXPECT_NE(lines[0].find(reason), std::string::npos) << err;
      const std::size_t at = lines[0].find(" in " + dir_.string());
      ASSERT_NE(at, std::string::npos) << err;
      EXPECT_NE(std::string(", ").find(lines[0][at + 4 + dir_.string().size()]), std::string::npos)
          << "the full path of the working folder, and no more: " << err;
      EXPECT_NE(lines[0].find("start the game from the folder that holds \"assets\""),
                std::string::npos)
          << err;
      // Every picture the screen asked for is blank, none read.
      EXPECT_LE(Assets::cachedBitmapData.size(), 17u);
      for (const char* id :
           {"assets/background.png", "assets/cube.png", "assets/foreground.png",
            "assets/gameOver.png", "assets/menu.png", "assets/menuItem.png", "assets/score.png",
            "assets/numbers/0.png", "assets/numbers/3.png", "assets/numbers/6.png"}) {
        ASSERT_EQ(Assets::cachedBitmapData.count(id), 1u) << id;
        EXPECT_TRUE(Assets::cachedBitmapData[id]->empty()) << id;
      }
    } else {
      // One line for the broken picture, and none for the others.
      ASSERT_EQ(lines.size(), 1u) << err;
      Said said;
      ASSERT_TRUE(parse(lines[0], said)) << "an unexpected line: " << lines[0];
      EXPECT_EQ(said.file, c.file) << err;
      EXPECT_NE(said.reason.find(reason), std::string::npos) << err;
      EXPECT_TRUE(readable(said.reason)) << err;
      EXPECT_TRUE(Assets::cachedBitmapData.at(c.file)->empty());
    }
  }
  const long grown = pngfiles::peakKb() - startKb_;
  std::printf("peak resident memory: %ld MB over the %ld MB at the start\n", grown / 1024,
              startKb_ / 1024);
  EXPECT_LT(grown, kPeakBoundKb) << "peak resident memory in kB over the start";
}

INSTANTIATE_TEST_SUITE_P(Assets, BadInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
