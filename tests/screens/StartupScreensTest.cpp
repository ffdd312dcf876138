/*
 * Tests the logo, splash and title screens one by one, counting updates to the exact frame on
 * which each leaves. Most run in the real widget manager through Step; the ball and loading bar
 * tests drive a screen directly to control its time steps or read its pixels. When a logo or first
 * splash ends, the application goes on by itself to the title screen, so tests that show another
 * screen afterwards first step to the end of that chain and drop the title.
 */
#include <fstream>
#include <string>
#include <vector>

#include "ScreensFixture.h"
#include "game/content/ProfileList.h"
#include "game/screens/DistributorScreen.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/LogoScreen.h"
#include "game/screens/TitleScreen.h"
#include "game/screens/Button.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace {

using LumoTest::ScreensTest;

// An uncompressed 32-bit picture file of one colour.
void WriteTga(const std::string& path, int width, int height, uint32_t argb) {
  std::ofstream out(path, std::ios::binary);
  // The third byte, 2, marks an uncompressed true-colour TGA.
  unsigned char header[18] = {0, 0, 2};
  // Width and height are stored low byte first.
  header[12] = static_cast<unsigned char>(width);
  header[13] = static_cast<unsigned char>(width >> 8);
  header[14] = static_cast<unsigned char>(height);
  header[15] = static_cast<unsigned char>(height >> 8);
  header[16] = 32;
  // The low bits give 8 bits of alpha, and 0x20 puts the origin at the top.
  header[17] = 8 | 0x20; // top row first
  out.write(reinterpret_cast<char*>(header), sizeof header);
  // On a little-endian machine 0xFF112233 is written as 33 22 11 FF, the blue, green, red, alpha
  // order that TGA uses.
  for (int i = 0; i < width * height; ++i)
    out.write(reinterpret_cast<const char*>(&argb), 4);
}

// Makes an image filled with one colour; the caller has to delete it.
Lumo::MemoryImage* SolidImage(int width, int height, uint32_t argb) {
  auto* image = new Lumo::MemoryImage();
  image->Create(width, height);
  uint32_t* bits = image->GetBits();
  for (int i = 0; i < width * height; ++i)
    bits[i] = argb;
  // The pixels were written directly, so the image is told about the change once they are all in
  // place.
  image->BitsChanged();
  return image;
}

class StartupTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Sounds 5 and 6 are already taken by the base fixture.
    mSounds->LoadSoundInto(7, "whoosh");
    mSounds->LoadSoundInto(8, "bounce");
    mSounds->LoadSoundInto(9, "land");
    Lumo::SOUND_LOGO_WHOOSH = 7;
    Lumo::SOUND_LOGO_BOUNCE = 8;
    Lumo::SOUND_LOGO_LAND = 9;
    mBall = new Lumo::Image();
    mBall->mWidth = 90;
    mBall->mHeight = 30;
    Lumo::IMAGE_LOGO_BALL = mBall;
  }
  void TearDown() override {
    // The global pointers are cleared first, so none of them is left pointing at a deleted image.
    Lumo::IMAGE_LOGO_BALL = nullptr;
    Lumo::IMAGE_LOADER_BAR_TOP = nullptr;
    Lumo::IMAGE_PLAY_GAME_UP = nullptr;
    // Memory images belong to the application's set: they go before it.
    for (Lumo::Image* image : mImages)
      delete image;
    delete mBall;
    ScreensTest::TearDown();
  }
  // Registers the logo with both the application and the widget manager, so its end can start the
  // next screen.
  Lumo::LogoScreen* ShowLogo() {
    auto* logo = new Lumo::LogoScreen(mApp.get());
    mApp->mLogoScreen = logo;
    Manager()->AddWidget(logo);
    return logo;
  }
  // The chain ends at a title screen, which would cover what a test shows next.
  void DropTitleScreen() {
    if (Lumo::Widget* title = mApp->mTitleScreen) {
      Manager()->RemoveWidget(title);
      delete title;
      mApp->mTitleScreen = nullptr;
    }
  }
  Lumo::Image* mBall = nullptr;
  std::vector<Lumo::Image*> mImages;
};

TEST_F(StartupTest, LogoEndsAtItsFiveHundredAndFirstUpdate) {
  Lumo::LogoScreen* logo = ShowLogo();
  Step(500);
  EXPECT_TRUE(Manager()->HasWidget(logo));
  EXPECT_EQ(mApp->mLogoScreen, logo);
  Step();
  EXPECT_FALSE(Manager()->HasWidget(logo));
  // The logo may be deleted by now, so only its address is compared.
  EXPECT_NE(mApp->mLogoScreen, logo);
}

TEST_F(StartupTest, LeftAndMiddleClicksSkipTheLogoButARightClickDoesNot) {
  struct Case {
    // The right click is -1; the positive values 1, 2 and 3 all skip the logo.
    int clickCount;
    bool skips;
  } cases[] = {{-1, false}, {1, true}, {3, true}, {2, true}};
  for (const Case& c : cases) {
    Lumo::LogoScreen* logo = ShowLogo();
    Step();
    Manager()->MouseDown(400, 300, c.clickCount);
    Manager()->MouseUp(400, 300, c.clickCount);
    Step();
    EXPECT_EQ(Manager()->HasWidget(logo), !c.skips) << c.clickCount;
    // After the right click the logo is still there, so it is ended by hand to let each case start
    // afresh.
    if (Manager()->HasWidget(logo))
      logo->Finish();
    Step(3); // the rest of the chain (no splash pictures) up to the title screen
    DropTitleScreen();
  }
}

// The letters fall one after another, the ball lands three times with its sounds,
// and each landing tilts its letter once however the updates are divided.
TEST_F(StartupTest, BallLandsThreeTimesAndTiltsEachLetterOnce) {
  for (int parts : {1, 2, 3}) {
    // The play counts keep rising over the three passes, so each pass compares against its own
    // starting values.
    int whooshes = mSounds->PlaysOf(7), bounces = mSounds->PlaysOf(8), lands = mSounds->PlaysOf(9);
    // This logo stays out of the widget manager, which leaves the test in charge of how each
    // update is divided.
    auto logo = std::make_unique<Lumo::LogoScreen>(mApp.get());
    for (int update = 0; update < 500; ++update) {
      // One whole update is followed by fractional ones that add up to 1, for example three of
      // 1/3.
      logo->Update();
      for (int p = 0; p < parts; ++p)
        logo->UpdateF(1.0f / static_cast<float>(parts));
    }
    ASSERT_NE(logo->mBall, nullptr) << parts;
    EXPECT_EQ(logo->mBall->mLandings, 3) << parts;
    // The comparison is exact: the ball must come to rest on 304 itself, with no rounding left
    // over from the divided steps.
    EXPECT_EQ(logo->mBall->mFY, 304.0) << parts;
    EXPECT_EQ(logo->mBall->mVX, 0.0) << parts;
    EXPECT_EQ(mSounds->PlaysOf(7) - whooshes, 5) << parts;
    // Two bounces and one final landing make up the three landings.
    EXPECT_EQ(mSounds->PlaysOf(8) - bounces, 2) << parts;
    EXPECT_EQ(mSounds->PlaysOf(9) - lands, 1) << parts;
    // Letters 1 and 3 end 4 and 6 pixels left of 218 and 393. If the shift of letter 1 were
    // applied twice, it would stand at 210 instead of 214.
    const int xs[] = {130, 218 - 4, 302, 393 - 6, 484};
    const double ys[] = {300, 305, 300, 317, 300};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(logo->mLetters[static_cast<size_t>(i)]->mX, xs[i]) << parts << " letter " << i;
      EXPECT_EQ(logo->mLetters[static_cast<size_t>(i)]->mTargetY, ys[i]) << parts << " letter " << i;
    }
  }
}

TEST_F(StartupTest, SplashShowsForFourHundredAndOneUpdatesOrUntilAClick) {
  // The screen is given only the name "splash" and finds this .tga file itself.
  WriteTga("splash.tga", 4, 4, 0xFF112233);
  auto* splash = new Lumo::DistributorScreen(mApp.get(), "splash");
  // Without a picture the splash would leave at its first update, and the count of 400 would mean
  // nothing.
  ASSERT_NE(splash->mImage, nullptr);
  mApp->mFirstSplash = splash;
  Manager()->AddWidget(splash);
  Step(400);
  EXPECT_TRUE(Manager()->HasWidget(splash));
  Step();
  EXPECT_FALSE(Manager()->HasWidget(splash));
  EXPECT_EQ(mApp->mFirstSplash, nullptr); // the application went on
  Step(3); // through the missing second splash to the title screen
  DropTitleScreen();

  // This splash is not stored in mFirstSplash; the rest of the test looks only at whether the
  // manager still holds it.
  auto* clicked = new Lumo::DistributorScreen(mApp.get(), "splash");
  Manager()->AddWidget(clicked);
  Step();
  Manager()->MouseDown(10, 10, -1);
  Manager()->MouseUp(10, 10, -1);
  Step();
  EXPECT_TRUE(Manager()->HasWidget(clicked));
  Manager()->MouseDown(10, 10, 1);
  Manager()->MouseUp(10, 10, 1);
  Step();
  EXPECT_FALSE(Manager()->HasWidget(clicked));
}

TEST_F(StartupTest, AMissingSplashIsSkippedAtItsFirstUpdate) {
  // No file of this name is written, so the screen has no picture. It is still added like any
  // other and leaves through its own update, which also moves the application on.
  auto* splash = new Lumo::DistributorScreen(mApp.get(), "splash2");
  EXPECT_EQ(splash->mImage, nullptr);
  mApp->mSecondSplash = splash;
  Manager()->AddWidget(splash);
  Step();
  EXPECT_FALSE(Manager()->HasWidget(splash));
  EXPECT_EQ(mApp->mSecondSplash, nullptr);
}

// The top of the bar is drawn as wide as the share of the loading done.
TEST_F(StartupTest, LoadingBarGrowsWithTheProgress) {
  auto* top = SolidImage(100, 10, 0xFFFF0000);
  // Listed here so that TearDown deletes it while the application still exists.
  mImages.push_back(top);
  Lumo::IMAGE_LOADER_BAR_TOP = top;
  Lumo::TitleScreen title(mApp.get());
  // No loading thread runs; the test sets the counters that the title screen reads.
  mApp->mLoadingThreadStarted = true;
  mApp->mNumLoadingThreadTasks = 8;
  struct Case {
    int done;
    int width;
  } cases[] = {{0, 0}, {4, 50}, {8, 100}, {9, 100}};
  for (const Case& c : cases) {
    mApp->mCompletedLoadingThreadTasks = c.done;
    Lumo::MemoryImage screen;
    screen.Create(800, 600);
    Lumo::Graphics g(&screen);
    title.Draw(&g);
    EXPECT_EQ(title.mDrawnLoadingWidth, c.width) << c.done;
    // Rows are 800 pixels long, so this points at the start of row 505, which crosses the bar.
    const uint32_t* row = screen.GetBits() + 505 * 800;
    const int left = 400 - 50;
    // Allows a small loss of red in drawing but no green or blue.
    auto isRed = [](uint32_t p) { return ((p >> 16) & 0xFF) >= 0xF0 && (p & 0xFFFF) == 0; };
    int red = 0;
    // Counting over the whole row also catches red drawn outside the bar.
    for (int x = 0; x < 800; ++x)
      red += isRed(row[x]) ? 1 : 0;
    EXPECT_EQ(red, c.width) << c.done;
    if (c.width > 0) {
      EXPECT_TRUE(isRed(row[left])) << c.done;
    }
  }
}

TEST_F(StartupTest, PlayButtonWaitsForTheLoadingAndLeadsToTheNameOrTheBoard) {
  // The image is 120 wide, so a button centred on 400 starts at 340.
  Lumo::IMAGE_PLAY_GAME_UP = AddImage(u"play-up", 120, 40);
  auto* title = new Lumo::TitleScreen(mApp.get());
  mApp->mTitleScreen = title;
  Manager()->AddWidget(title);
  Lumo::Button* play = title->mPlayButton;
  ASSERT_NE(play, nullptr);
  EXPECT_FALSE(play->mVisible);
  EXPECT_EQ(play->mX, 400 - 60);
  EXPECT_EQ(play->mY, 475);
  EXPECT_TRUE(Manager()->HasWidget(play)); // beside the screen, not inside it
  title->ShowPlayButton();
  EXPECT_TRUE(play->mVisible);

  // Nobody has played yet: the name is asked over the title screen.
  title->ButtonClicked(play->mId);
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  EXPECT_NE(dynamic_cast<Lumo::EnterNameMenu*>(mApp->mOpenMenus.back()), nullptr);
  EXPECT_TRUE(Manager()->HasWidget(title));
  // The name menu is closed without a name, so there is still no player when the next step creates
  // one.
  mApp->mOpenMenus.back()->Close();
  Step();

  // With a player the board starts and the title screen goes.
  Lumo::ProfileManager::CreateProfile(u"Ann");
  // The same click now takes the other branch, because a profile exists.
  title->ButtonClicked(play->mId);
  Step();
  EXPECT_NE(mApp->mBoard, nullptr);
  EXPECT_EQ(mApp->mTitleScreen, nullptr);
  // Title and button may be deleted by now, so they are used only as addresses.
  EXPECT_FALSE(Manager()->HasWidget(title));
  EXPECT_FALSE(Manager()->HasWidget(play));
}

} // namespace
