/*
 * Drives the developer keys the way a user would: Press sets the modifier keys, sends a key
 * message and drains the application's queue, and the tests then look at its fields, the fake
 * host's boxes and sounds, or written files. The keys act only after the chord or the test has set
 * mDebugKeysEnabled. Most tests run on the scripted display; those for screenshots and overlays
 * need RealDisplayApp, because they read pixels that were really drawn.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AppFixture.h"
#include "graphics/D3DInterface.h"
#include "graphics/Graphics.h"
#include "graphics/ImageTextures.h"
#include "graphics/MemoryImage.h"
#include "core/Common.h"
#include "support/TestSupport.h"

namespace {

class DevKeysTest : public AppFixture {
protected:
  void TearDown() override {
    // The data folder is global, so the temporary one must not stay set for later tests.
    Lumo::SetAppDataFolder("");
    AppFixture::TearDown();
  }
  TestApp& Started() {
    TestApp& a = Make();
    a.mIsWindowed = true;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(Start(a), -1);
    return a;
  }
  // A key pressed with the given modifiers held, through the queue.
  void Press(int vk, bool ctrl = false, bool alt = false, bool shift = false) {
    // Modifiers are read from the widget manager's key table, not from the message. All three are
    // written on each call, so one held for an earlier press does not carry over. The pressed key
    // itself is not released.
    auto& down = app->mWidgetManager->mKeyDown;
    down[VK_CONTROL] = ctrl;
    down[VK_MENU] = alt;
    down[VK_SHIFT] = shift;
    // Windows reports a key pressed while Alt is held as a system key, so the test sends the same
    // message.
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
  // One sound for one toggle; the three presses before it made none.
  ASSERT_EQ(host->systemSounds.size(), 1u);
  EXPECT_EQ(host->systemSounds[0], "c:\\windows\\media\\Windows XP Menu Command.wav");
  Press('D', true, true);
  EXPECT_FALSE(a.mDebugKeysEnabled);

  // Changed while the application runs and obeyed by the next press, so the letter is not fixed at
  // start. A lower case letter matches the key K.
  host->settings["LUMO_DEVKEYS_CHORD"] = "k";
  Press('D', true, true);
  EXPECT_FALSE(a.mDebugKeysEnabled) << "the chord's letter is a setting";
  Press('K', true, true);
  EXPECT_TRUE(a.mDebugKeysEnabled);
}

TEST_F(DevKeysTest, KeysActOnlyWhileOnAndF8ShowsTheStatistics) {
  TestApp& a = Started();
  // The function key codes are consecutive, so VK_F1 + 7 is F8.
  Press(VK_F1 + 7);
  Press(VK_F10);
  EXPECT_TRUE(host->boxes.empty()) << "off: F8 goes to the widgets";
  EXPECT_EQ(a.mStepMode, 0);
  a.mDebugKeysEnabled = true;
  Press(VK_F1 + 7);
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].caption, "Video Stats");
  // Finding the text at position 0 means that the message starts with it; the figures after it are
  // left open.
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
  // A value that is neither of the two the key sets: Ctrl+F10 first slows it to 0.25, and the next
  // press returns it to 1.0.
  a.mUpdateMultiplier = 1.5;
  Press(VK_F10, true);
  EXPECT_EQ(a.mUpdateMultiplier, 0.25);
  Press(VK_F10, true);
  EXPECT_EQ(a.mUpdateMultiplier, 1.0);

  // Starts at the other kind, so the change to 0 shows. Shift+F3 switches the kind and also turns
  // a hidden overlay on, which is why the plain F3 after it turns the overlay off.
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

TEST_F(DevKeysTest, AltRReloadsTheMarkedValuesAndClearsTheKeyTableWhenNothingChanged) {
  TestApp& a = Started();
  a.mDebugKeysEnabled = true;
  Press('R', false, true);
  ASSERT_EQ(host->boxes.size(), 1u) << "nothing is marked in this program";
  EXPECT_EQ(host->boxes[0].caption, "MODVAL WARNING!");
  EXPECT_NE(host->boxes[0].text.find("none"), std::string::npos);
  // Press had marked Alt as held just before, so a false here can only come from the clearing.
  EXPECT_FALSE(a.mWidgetManager->mKeyDown[VK_MENU]) << "the whole key table is cleared";
  // The clearing comes before the key is passed on; in the other order R would be lost from the
  // table as well.
  EXPECT_TRUE(a.mWidgetManager->mKeyDown['R']) << "the key goes on to the widgets";
  Press('R');
  EXPECT_EQ(host->boxes.size(), 1u) << "R alone does nothing";
}

TEST_F(DevKeysTest, TheStatisticsCountTheRenderersTextures) {
  TestApp& a = Started();
  a.mDebugKeysEnabled = true;
  struct Held {
    // The bytes are summed by format and shown in units of 1024: 65536 + 32768 gives 96 KB for the
    // two R5G6B5 entries, 262144 gives 256 KB, and together they make 352 KB.
    int format, bytes;
  } held[] = {{Lumo::PixelFormat_R5G6B5, 65536}, {Lumo::PixelFormat_R5G6B5, 32768},
              {Lumo::PixelFormat_A8R8G8B8, 262144}};
  std::vector<std::unique_ptr<Lumo::MemoryImage>> images;
  for (const Held& h : held) {
    auto m = std::make_unique<Lumo::MemoryImage>(&a);
    m->Create(8, 8);
    // Texture data filled in by hand, so the figures are known and no renderer is needed.
    m->mD3DData = new Lumo::ImageTextures();
    m->mD3DData->mTextures.resize(1);
    m->mD3DData->mPixelFormat = h.format;
    m->mD3DData->mTexMemSize = h.bytes;
    images.push_back(std::move(m));
  }
  Press(VK_F1 + 7);
  ASSERT_EQ(host->boxes.size(), 1u);
  const std::string& text = host->boxes[0].text;
  EXPECT_NE(text.find("Texture Memory: 352 KB\r\nA8R8G8B8: 1 - 256 KB\r\nA4R4G4B4: 0 - 0 KB\r\n"
                      "R5G6B5: 2 - 96 KB\r\nPalette8: 0 - 0 KB\r\n"),
            std::string::npos)
      << text;
  for (auto& m : images) {
    // The test made this data, so it frees it and clears the pointer before the images are
    // destroyed; otherwise they would still refer to deleted data.
    m->mD3DData->mTextures.clear();
    delete m->mD3DData;
    m->mD3DData = nullptr;
  }
}

TEST_F(DevKeysTest, ScreenshotsAreNumberedAfterTheLargest) {
  LumoTest::TempDir dir;
  // An empty folder and one that does not exist both start at 1.
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string()), 1);
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string() + "/missing"), 1);
  for (const char* f : {"image1.png", "image7.png", "other.png", "image9.jpg", "imagex.png", "image12.png.bak"})
    dir.Write(f, "x");
  // Only image, a number and .png count, so the largest is 7 and the next is 8; the gap between 1
  // and 7 is not filled, and the .jpg and .bak names are ignored.
  EXPECT_EQ(Lumo::LumoAppBase::NextScreenshotNumber(dir.Path().string()), 8);
}

// The real display on the fake host: its draw surface goes to a PNG.
class RealDisplayApp : public TestApp {
public:
  // Skips TestApp's override, so its display pointer stays null and must not be used with this
  // class.
  Lumo::AppDisplay* MakeDisplay() override { return LumoAppBase::MakeDisplay(); }
};

TEST_F(DevKeysTest, F11WritesTheNextScreenshotIntoTheApplicationDataFolder) {
  // Set directly rather than through Make, which would build a plain TestApp.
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
  // A PNG signature alone takes 8 bytes, so the file holds more than its header.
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
  // The closing tags are 31 characters long, and nothing may follow them, not even a line end.
  EXPECT_EQ(page.substr(page.size() - 31), "</TABLE></CENTER></BODY></HTML>");
  // The image files are checked only when the page lists one.
  if (page.find("img0000.png") != std::string::npos) {
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "_dump" / "img0000.png"));
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "_dump" / "thumb0000.jpg"));
  }
}

// The overlays in the drawn frame: a black box at the bottom-right corner, 10 pixels
// from the edges, with the text in white; its text follows the kind.
TEST_F(DevKeysTest, TheOverlayIsDrawnInTheFrameAndShowsItsKind) {
  app = std::make_unique<RealDisplayApp>();
  app->mIsWindowed = true;
  ASSERT_EQ(Start(*app), -1);
  TestApp& a = *app;
  a.mDebugKeysEnabled = true;
  // The pixels can be read only from a memory image; with another kind of screen the cast gives
  // null and the test stops.
  auto* screen = dynamic_cast<Lumo::MemoryImage*>(a.mWidgetManager->mImage);
  ASSERT_NE(screen, nullptr);
  // A game screen in blue under the overlay.
  struct Backdrop : Lumo::Widget {
    // Fills the screen with a colour that is neither black nor white, so the box and its text
    // stand out in the counts.
    void Draw(Lumo::Graphics* g) override {
      g->SetColor(Lumo::Color(40, 90, 200));
      g->FillRect(0, 0, mWidth, mHeight);
    }
  } backdrop;
  backdrop.Resize(0, 0, 800, 600);
  a.mWidgetManager->AddWidget(&backdrop);
  // The corner box's pixels: how many are black, how many white, and a digest.
  struct Box {
    int black = 0, white = 0, other = 0;
    uint64_t digest = 0;
  };
  // Looks at a strip 50 pixels wide that ends 10 pixels from the right and bottom edges. On an 800
  // by 600 screen with height 12 that is x 740 to 789 and y 578 to 589, 600 pixels in all.
  auto corner = [&](int height) {
    Box b;
    const uint32_t* px = screen->GetBits();
    for (int y = screen->mHeight - 10 - height; y < screen->mHeight - 10; ++y)
      for (int x = screen->mWidth - 60; x < screen->mWidth - 10; ++x) {
        // The top byte is masked off, so only the colour is compared.
        uint32_t c = px[y * screen->mWidth + x] & 0xFFFFFF;
        (c == 0 ? b.black : c == 0xFFFFFF ? b.white : b.other)++;
        // Depends on the order of the pixels, so different text changes the digest even when the
        // counts are equal.
        b.digest = b.digest * 31 + c;
      }
    return b;
  };
  auto draw = [&] {
    // Everything is marked for redrawing, the clock moves on a second and the next draw is made
    // due now, so that DrawFrame draws instead of waiting for its time.
    a.mWidgetManager->InvalidateAll();
    host->now += 1000;
    a.mNextDrawTick = host->now.load();
    EXPECT_TRUE(a.DrawFrame());
  };
  draw();
  Box before = corner(12);
  // Half of the strip's 600 pixels is the limit between no box and a box.
  EXPECT_LT(before.black, 50 * 12 / 2) << "no overlay yet";

  Press(VK_F1 + 2); // F3: frames per second
  ASSERT_TRUE(a.mShowOverlay);
  draw();
  Box fps = corner(12);
  EXPECT_GT(fps.black, 50 * 12 / 2) << "the black box";
  // Pixels that are neither black nor white count as text too, since glyph edges can be blended.
  EXPECT_GT(fps.white + fps.other, 5) << "its text";

  Press(VK_F1 + 2, false, false, true); // Shift+F3: the mouse position
  a.mWidgetManager->mLastMouseX = 123;
  a.mWidgetManager->mLastMouseY = 45;
  draw();
  Box mouse = corner(12);
  EXPECT_GT(mouse.black, 50 * 12 / 2);
  EXPECT_NE(mouse.digest, fps.digest) << "another text";

  Press(VK_F1 + 2); // off again: the widgets cover the corner
  draw();
  // An equal digest means that the overlay left nothing behind in the strip.
  EXPECT_EQ(corner(12).digest, before.digest);
  // The backdrop lives on the stack, so it must leave the widget manager before the function ends.
  a.mWidgetManager->RemoveWidget(&backdrop);
}

} // namespace
