#include <filesystem>
#include <fstream>
#include <iterator>

#include "AppFixture.h"
#include "core/Common.h"
#include "support/TestSupport.h"

namespace {

class DevKeysTest : public AppFixture {
protected:
  void TearDown() override {
    Lumo::SetAppDataFolder("");
    AppFixture::TearDown();
  }
  TestApp& Started() {
    TestApp& a = Make();
    a.mIsWindowed = true;
    EXPECT_EQ(Start(a), -1);
    return a;
  }
  // A key pressed with the given modifiers held, through the queue.
  void Press(int vk, bool ctrl = false, bool alt = false, bool shift = false) {
    auto& down = app->mWidgetManager->mKeyDown;
    down[VK_CONTROL] = ctrl;
    down[VK_MENU] = alt;
    down[VK_SHIFT] = shift;
    Send(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk));
    Drain();
  }
};

TEST_F(DevKeysTest, TheChordTogglesTheKeysAndClicks) {
  TestApp& a = Started();
  EXPECT_FALSE(a.mDebugKeysEnabled);
  Press('D');
  Press('D', true, false);
  Press('D', false, true);
  EXPECT_FALSE(a.mDebugKeysEnabled) << "both Ctrl and Alt are needed";
  EXPECT_TRUE(host->systemSounds.empty());
  Press('D', true, true);
  EXPECT_TRUE(a.mDebugKeysEnabled);
  ASSERT_EQ(host->systemSounds.size(), 1u);
  EXPECT_EQ(host->systemSounds[0], "c:\\windows\\media\\Windows XP Menu Command.wav");
  Press('D', true, true);
  EXPECT_FALSE(a.mDebugKeysEnabled);

  host->settings["LUMO_DEVKEYS_CHORD"] = "k";
  Press('D', true, true);
  EXPECT_FALSE(a.mDebugKeysEnabled) << "the chord's letter is a setting";
  Press('K', true, true);
  EXPECT_TRUE(a.mDebugKeysEnabled);
}

TEST_F(DevKeysTest, KeysActOnlyWhileOnAndF8ShowsTheStatistics) {
  TestApp& a = Started();
  Press(VK_F1 + 7);
  Press(VK_F10);
  EXPECT_TRUE(host->boxes.empty()) << "off: F8 goes to the widgets";
  EXPECT_EQ(a.mStepMode, 0);
  a.mDebugKeysEnabled = true;
  Press(VK_F1 + 7);
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].caption, "Video Stats");
  EXPECT_EQ(host->boxes[0].text.rfind("3D-Mode is OFF (3D is Unsupported on this system)\r\n\r\nNum Images: ", 0), 0u)
      << host->boxes[0].text;
  EXPECT_NE(host->boxes[0].text.find("Num Sounds: 0\r\nVideo Memory: 0/0 KB\r\n"), std::string::npos);
}

TEST_F(DevKeysTest, SpeedStepsAndOverlays) {
  TestApp& a = Started();
  a.mDebugKeysEnabled = true;
  Press(VK_F10);
  EXPECT_EQ(a.mStepMode, 1) << "one more update, then stopped";
  Press(VK_F10, false, false, true);
  EXPECT_EQ(a.mStepMode, 0) << "Shift+F10 runs on";
  a.mUpdateMultiplier = 1.5;
  Press(VK_F10, true);
  EXPECT_EQ(a.mUpdateMultiplier, 0.25);
  Press(VK_F10, true);
  EXPECT_EQ(a.mUpdateMultiplier, 1.0);

  a.mOverlayKind = 1;
  Press(VK_F1 + 2, false, false, true);
  EXPECT_TRUE(a.mShowOverlay);
  EXPECT_EQ(a.mOverlayKind, 0);
  Press(VK_F1 + 2);
  EXPECT_FALSE(a.mShowOverlay);
  Press(VK_F1 + 2);
  EXPECT_TRUE(a.mShowOverlay);
  EXPECT_TRUE(a.mOverlayReset);
}

TEST_F(DevKeysTest, ScreenshotsAreNumberedAfterTheLargest) {
  LumoTest::TempDir dir;
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string()), 1);
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string() + "/missing"), 1);
  for (const char* f : {"image1.png", "image7.png", "other.png", "image9.jpg", "imagex.png", "image12.png.bak"})
    dir.Write(f, "x");
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string()), 8);
}

// The real display on the fake host: its draw surface goes to a PNG.
class RealDisplayApp : public TestApp {
public:
  Lumo::AppDisplay* MakeDisplay() override { return LumoAppBase::MakeDisplay(); }
};

TEST_F(DevKeysTest, F11WritesTheNextScreenshotIntoTheApplicationDataFolder) {
  app = std::make_unique<RealDisplayApp>();
  app->mIsWindowed = true;
  ASSERT_EQ(Start(*app), -1);
  LumoTest::TempDir data;
  Lumo::SetAppDataFolder(data.Path().string() + "/");
  data.Write("_screenshots/image1.png", "x");
  data.Write("_screenshots/image7.png", "x");
  app->mDebugKeysEnabled = true;
  Press(VK_F1 + 10);
  auto shot = data.Path() / "_screenshots" / "image8.png";
  ASSERT_TRUE(std::filesystem::exists(shot));
  EXPECT_GT(std::filesystem::file_size(shot), 8u);

  // Shift+F11: the page of every memory image, with a copy and a thumbnail of each
  data.Write("_dump/stale.txt", "old");
  Press(VK_F1 + 10, false, false, true);
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "_dump" / "stale.txt")) << "the folder starts afresh";
  std::ifstream in(data.Path() / "_dump" / "imagelist.html");
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(page.rfind("<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>", 0), 0u);
  EXPECT_NE(page.find("Total Image Allocation: "), std::string::npos);
  EXPECT_NE(page.find("<TD>Totals</TD>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 31), "</TABLE></CENTER></BODY></HTML>");
  if (page.find("img0000.png") != std::string::npos) {
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "_dump" / "img0000.png"));
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "_dump" / "thumb0000.jpg"));
  }
}

} // namespace
