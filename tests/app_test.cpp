// Start-up and the asset table, on the headless stage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/ApplicationMain.h"
#include "app/Assets.h"
#include "app/Main.h"
#include "framework/Lib.h"
#include "support/TestApp.h"
#include "ui/Game.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(StartUp, RecordsTheStageSizeOnceAndPutsTheGameOnTop) {
  TestApp app;
  ASSERT_TRUE(Main::stage);
  EXPECT_EQ(Main::stage, fw::Lib::stage());
  EXPECT_EQ(Main::stageWidth, 600);
  EXPECT_EQ(Main::stageHeight, 800);
  EXPECT_EQ(Main::stage->scaleMode(), fw::StageScaleMode::NO_SCALE);
  EXPECT_EQ(Main::stage->align(), fw::StageAlign::TOP_LEFT);
  EXPECT_EQ(fw::Lib::file(), "Meldorns");
  EXPECT_EQ(fw::Lib::version(), "1.0.0");

  // Bottom to top: the root clip, the game's layers, and last the game object itself.
  const auto& kids = Main::stage->children();
  ASSERT_GE(kids.size(), 2u);
  EXPECT_EQ(kids.front(), fw::Lib::current());
  EXPECT_NE(std::dynamic_pointer_cast<Game>(kids.back()), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Game>(kids.back())->numChildren(), 0)
      << "the game object itself holds nothing";

  // A resize changes the live stage, never the snapshot.
  app.host().resize(800, 1000);
  EXPECT_EQ(Main::stage->stageWidth(), 800);
  EXPECT_EQ(Main::stageWidth, 600);
  EXPECT_EQ(Main::stageHeight, 800);
}

TEST(StartUp, WindowCanBeCreatedOnlyOnce) {
  TestApp app;
  EXPECT_THROW(ApplicationMain::main(), std::exception);
}

class AssetTable : public ::testing::Test {
 protected:
  TestApp app;
};

TEST_F(AssetTable, EachPictureIsReadOnceAndShared) {
  auto a = Assets::getBitmapData("assets/cube.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 46);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png"), a);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png", std::nullopt), a);  // null flag = default
  // Without the cache a new object is loaded; the cached one stays what others get.
  auto fresh = Assets::getBitmapData("assets/cube.png", false);
  EXPECT_NE(fresh, a);
  EXPECT_EQ(Assets::getBitmapData("assets/cube.png"), a);
  // The start-up look-up hands out the very same object.
  EXPECT_EQ(std::static_pointer_cast<fw::BitmapData>(ApplicationMain::getAsset("assets/cube.png")), a);
}

TEST_F(AssetTable, MissesWriteOneExactTraceLineEveryTime) {
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the result is null
    std::string message;
  };
  const std::string bmp = "[nme.Assets] There is no BitmapData asset with an ID of ";
  std::vector<Case> cases = {
      {"unknown id", [] { return !Assets::getBitmapData("icon.png"); }, bmp + "\"icon.png\""},
      {"vector file as picture", [] { return !Assets::getBitmapData("assets/nme.svg"); },
       bmp + "\"assets/nme.svg\""},
      {"other letter case", [] { return !Assets::getBitmapData("assets/Cube.png"); },
       bmp + "\"assets/Cube.png\""},
      {"no folder", [] { return !Assets::getBitmapData("cube.png"); }, bmp + "\"cube.png\""},
      {"bytes", [] { return !Assets::getBytes("nothing"); },
       "[nme.Assets] There is no String or ByteArray asset with an ID of \"nothing\""},
      {"text goes through bytes", [] { return !Assets::getText("nothing"); },
       "[nme.Assets] There is no String or ByteArray asset with an ID of \"nothing\""},
      {"font", [] { return !Assets::getFont("assets/cube.png"); },
       "[nme.Assets] There is no Font asset with an ID of \"assets/cube.png\""},
      {"sound", [] { return !Assets::getSound("assets/cube.png"); },
       "[nme.Assets] There is no Sound asset with an ID of \"assets/cube.png\""},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {  // a miss is never remembered
      CaptureStdout();
      bool isNull = c.call();
      std::string out = GetCapturedStdout();
      EXPECT_TRUE(isNull) << c.what;
      // "Assets.cpp:LINE: message", one line.
      ASSERT_EQ(out.rfind("Assets.cpp:", 0), 0u) << c.what << ": " << out;
      auto colon = out.find(": ");
      ASSERT_NE(colon, std::string::npos) << out;
      EXPECT_GT(std::stoi(out.substr(11, colon - 11)), 0);
      EXPECT_EQ(out.substr(colon + 2), c.message + "\n") << c.what;
    }
  }
}

TEST_F(AssetTable, BytesServeEveryRowIncludingPictures) {
  auto png = Assets::getBytes("assets/cube.png");
  ASSERT_TRUE(png);
  ASSERT_GT(png->length(), 8u);
  EXPECT_EQ(png->position, 0u);
  EXPECT_EQ(png->bytes()[1], 'P');  // "\x89PNG"
  auto svg = std::static_pointer_cast<fw::ByteArray>(ApplicationMain::getAsset("assets/nme.svg"));
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->readUTFBytes(svg->length()).find("<svg"), std::string::npos);
  auto text = Assets::getText("assets/nme.svg");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("</svg>"), std::string::npos);
  EXPECT_EQ(*Assets::getResourceName("assets/start.png"), "assets/start.png");
}

TEST_F(AssetTable, StartUpLookUpIsSilentForUnknownNames) {
  for (const char* name : {"icon.png", "assets/Cube.png", "cube.png", ""}) {
    CaptureStdout();
    EXPECT_EQ(ApplicationMain::getAsset(name), nullptr) << name;
    EXPECT_EQ(GetCapturedStdout(), "") << name;
  }
  CaptureStdout();
  EXPECT_EQ(Assets::getResourceName("icon.png"), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace
