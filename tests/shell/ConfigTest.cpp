/*
 * Checks how ReadConfig turns ini text into a TConfig, what WriteConfig puts back, where the
 * settings file is placed and when menu images are on by default. Most reading cases go through
 * ReadFrom, which writes a scratch config.ini and returns the filled TConfig. Custom colours take
 * another way: ReadConfig puts them in the global CustomColors, so their test ignores the returned
 * value. CustomColors and ScreenBitsPerPixel outlive a test, so the tests that set them end by
 * zeroing them.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/IniFiles.h"
#include "shell/Config.h"
#include "tests/common/TestSupport.h"

namespace {

struct IniCase {
  const char* lines;
  std::function<void(const TConfig&)> check;
};

TConfig ReadFrom(const std::string& text) {
  const std::string dir = testsupport::MakeScratchDir("cfg");
  testsupport::WriteFileBytes(dir + "/config.ini", text);
  TIniFile ini(dir + "/config.ini");
  TConfig c;
  ReadConfig(ini, c);
  return c;
}

}  // namespace

TEST(Config, ValueRules) {
  const IniCase cases[] = {
      {"[Display]\ngrIconSize=24\ngrIconBPP=-3\n", [](const TConfig& c) {
         // A size of 24 is refused and becomes 32, yet the next case keeps -2, so a negative size
         // is not wrong in itself.
         EXPECT_EQ(c.grIconSize, 32);
         EXPECT_EQ(c.grIconBPP, 32);
       }},
      {"[Display]\ngrIconSize=-2\n", [](const TConfig& c) { EXPECT_EQ(c.grIconSize, -2); }},
      {"[Cfg]\nxpmchartype=const\n",
       [](const TConfig& c) { EXPECT_EQ(c.xpmchartype, "static const unsigned"); }},
      {"[Cfg]\nxpmchartype=static\n", [](const TConfig& c) { EXPECT_EQ(c.xpmchartype, "static"); }},
      {"[Color]\nTransparencyStyle=0\n",
       [](const TConfig& c) { EXPECT_EQ(c.Transparency, 0x8E6A55u); }},
      {"[Color]\nTransparency=clRed\n", [](const TConfig& c) {
         // Without a style the transparency keys are not read.
         EXPECT_EQ(c.TransparencyStyle, 3);
         EXPECT_EQ(c.Transparency, 0xFFFFFFu);
       }},
      {"[Color]\nBack1bpp=$000000FF\nBack4bpp=clBlue\nBack8bpp=$20000000\nWorkSpace=junk\n",
       [](const TConfig& c) {
         EXPECT_EQ(c.Back1bpp, 0xFFu);
         // Colours are 0x00BBGGRR, so blue is the high one of the three bytes.
         EXPECT_EQ(c.Back4bpp, 0xFF0000u);
         EXPECT_EQ(c.Back8bpp, 0xC0C0C0u);  // the default marker
         EXPECT_EQ(c.WorkSpace, clAppWorkSpace);
       }},
      {"[Cfg]\nNewIconW=0\nNewIconH=0\nNewIconBPP=0\nIconMask=\n", [](const TConfig& c) {
         EXPECT_EQ(c.NewIconW, 32);
         EXPECT_EQ(c.NewIconH, 32);
         EXPECT_EQ(c.NewIconBPP, 24);
         EXPECT_EQ(c.IconMask, DefaultIconMask);
         EXPECT_EQ(c.CurMask, DefaultCurMask);
       }},
      {"[Stat]\nCountStart=-7\n", [](const TConfig& c) { EXPECT_EQ(c.CountStart, 1); }},
      {"[Cfg]\nSaveWinSize=0\n[Display]\nPreviewAreaHeight=99\n",
       [](const TConfig& c) { EXPECT_EQ(c.PreviewAreaHeight, 0); }},
  };
  for (const auto& c : cases) c.check(ReadFrom(c.lines));
}

// The 120 digits are two for each of entries 0 to 59. With 118 the array is left alone, which the
// fill with 7 makes visible; with 120 characters that are not hex digits the entries become 0.
TEST(Config, CustomColoursNeedExactlyTheirHexDigits) {
  CustomColors.fill(7);
  ReadFrom("[Cfg]\nPalAdd=" + std::string(118, 'A') + "\n");
  EXPECT_EQ(CustomColors[0], 7);
  ReadFrom("[Cfg]\nPalAdd=" + std::string(120, 'z') + "\n");
  EXPECT_EQ(CustomColors[0], 0);
  EXPECT_EQ(CustomColors[59], 0);
  ReadFrom("[Cfg]\nPalAdd=" + std::string(120, 'F') + "\n");
  EXPECT_EQ(CustomColors[30], 0xFF);
  CustomColors.fill(0);
}

TEST(Config, RoundTripKeepsForeignKeys) {
  const std::string dir = testsupport::MakeScratchDir("cfgtrip");
  testsupport::WriteFileBytes(dir + "/config.ini", "[NewImage]\nPreset=3\n");
  TIniFile ini(dir + "/config.ini");
  TConfig c;
  c.Grid = false;
  c.ResampleFilter = 2;
  c.Back1bpp = 0;
  c.LastOpen = "/pics/a.png";
  c.HarvestDir = "C:\\icons\\";
  WriteConfig(ini, c);
  TConfig back;
  ReadConfig(ini, back);
  EXPECT_FALSE(back.Grid);
  EXPECT_EQ(back.ResampleFilter, 2);
  EXPECT_EQ(back.Back1bpp, 0u);
  EXPECT_EQ(back.HarvestDir, "C:\\icons\\");
  EXPECT_EQ(ini.ReadString("Color", "Back1bpp", ""), "clBlack");
  EXPECT_EQ(ini.ReadString("Last", "Open", ""), "/pics/a.png");
  EXPECT_EQ(ini.ReadString("NewImage", "Preset", ""), "3");
  // The default "x" tells an empty value from an absent key: getting "" back means WriteConfig did
  // write the key.
  EXPECT_EQ(ini.ReadString("Display", "MenuLanguage", "x"), "");
}

TEST(Config, PathUnderTheConfigFolder) {
  const std::string home = testsupport::MakeScratchDir("xdg");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // The path is kept between calls, so it has to be reset after the variable changes and before
  // GetConfigPath is asked.
  ResetConfigPath();
  EXPECT_EQ(GetConfigPath(), home + "/Quorvane/Tessaly/config.ini");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Quorvane/Tessaly"));
  ResetConfigPath();
}

TEST(Config, MenuImagesByScreenDepth) {
  ScreenBitsPerPixel = 32;
  EXPECT_FALSE(DefaultMenuImages());
  ScreenBitsPerPixel = 24;
  EXPECT_TRUE(DefaultMenuImages());
  ScreenBitsPerPixel = 0;
}
