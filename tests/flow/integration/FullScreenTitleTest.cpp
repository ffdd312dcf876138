// The game in its default full-screen mode on a real X display without a window
// manager (the tests' Xvfb), on the SDL host and the data the build generated: the
// whole picture is shown, scaled into the middle of the screen or of whatever size
// the window ends up as, and a press of the real pointer where the title's Play
// button is drawn opens the name entry.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/app/LumoAppBase.h"
#include "flow/FlowApp.h"
#include "game/screens/Button.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/TitleScreen.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/sdl/SdlHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "support/XScreen.h"

namespace {

namespace fs = std::filesystem;

using LumoTest::GameDir;

// Equal within the rounding of a 16-bit screen and of scaling.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance)
      return false;
  }
  return true;
}

class FullScreenTitle : public LumoTest::GameWalkTest {
protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display";
    if (!fs::exists(GameDir() / "main.pak"))
      GTEST_SKIP() << "the game's data is not built: " << GameDir();
    UseHost(std::make_unique<Lumo::SdlHost>());
    mHost = static_cast<Lumo::SdlHost*>(&Lumo::GetHost());
    ASSERT_TRUE(mHost->VideoAvailable()) << SDL_GetError();
    std::remove(Lumo::RegistryFilePath().c_str()); // fresh settings: full screen
    Lumo::RegistryReload();
  }

  // Runs the game's own loop until the condition holds, at most the given seconds.
  bool RunUntil(const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (mApp->mShutdown || std::chrono::steady_clock::now() > end)
        return done();
      mApp->RunLoopIteration();
    }
    return true;
  }
  void RunFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && !mApp->mShutdown)
      mApp->RunLoopIteration();
  }
  template <typename T> T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }

  // The title with its Play button; with a size, the window is then given that size
  // behind SDL's back, as a window manager undoing full screen would. The picture must
  // show whole in the middle of the window, and the real pointer pressed where Play
  // is drawn must open the name entry.
  void Walk(int resizeW, int resizeH) {
    ASSERT_TRUE(RunUntil([&] { return mApp->mTitleScreen && mApp->mLoadingCompleted; }, 120))
        << "no title screen";
    Lumo::TitleScreen* title = mApp->mTitleScreen;
    ASSERT_TRUE(RunUntil([&] { return title->mPlayButtonShown && title->mPlayButton->mVisible; }, 30));
    SDL_Window* window = mHost->GetSdlWindow(Lumo::HostWindowOf(mApp->mHWnd));
    ASSERT_NE(window, nullptr);
    // Without a window manager the window is where it was made: the desktop's corner.
    SDL_Rect area{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &area), 0) << SDL_GetError();
    if (resizeW > 0) {
      ASSERT_TRUE(LumoTest::XResizeWindow(window, resizeW, resizeH));
      area.w = resizeW;
      area.h = resizeH;
    }
    RunFor(700);

    // Where the game area should be: the largest rectangle of its shape, centred.
    const int cw = mApp->mWidth, ch = mApp->mHeight;
    int ow = area.w, oh = area.w * ch / cw;
    if (oh > area.h) {
      oh = area.h;
      ow = area.h * cw / ch;
    }
    const int ox = (area.w - ow) / 2, oy = (area.h - oh) / 2;

    // What the game presented against what the screen shows.
    std::vector<uint32_t> shot;
    ASSERT_TRUE(GrabScreen(area.x, area.y, area.w, area.h, shot));
    int fw = 0, fh = 0;
    std::vector<uint32_t> frame = Lumo::DDrawTest::LastFrame(fw, fh);
    ASSERT_EQ(fw, cw);
    ASSERT_EQ(fh, ch);
    int samples = 0, matching = 0;
    for (int j = 0; j < 12; ++j)
      for (int i = 0; i < 16; ++i) {
        const int cx = cw * (2 * i + 1) / 32, cy = ch * (2 * j + 1) / 24;
        const int sx = ox + cx * ow / cw, sy = oy + cy * oh / ch;
        ++samples;
        matching += Near(shot[static_cast<size_t>(sy) * area.w + sx], frame[static_cast<size_t>(cy) * fw + cx], 24);
      }
    EXPECT_GE(matching, samples * 9 / 10) << "the picture is not the game's frame scaled into the window";
    // Outside the game area the window is black.
    if (oy > 0) {
      EXPECT_EQ(shot[static_cast<size_t>(oy / 2) * area.w + area.w / 2] & 0xFFFFFF, 0u);
    }
    if (ox > 0) {
      EXPECT_EQ(shot[static_cast<size_t>(area.h / 2) * area.w + ox / 2] & 0xFFFFFF, 0u);
    }

    // The real pointer pressed in the middle of the button as it is drawn.
    Lumo::Point p = title->mPlayButton->GetAbsPos();
    const int bx = p.mX + title->mPlayButton->mWidth / 2, by = p.mY + title->mPlayButton->mHeight / 2;
    const int sx = area.x + ox + bx * ow / cw, sy = area.y + oy + by * oh / ch;
    ASSERT_TRUE(LumoTest::XPointerMove(sx - 40, sy)) << "no test input on this X server";
    RunFor(200);
    ASSERT_TRUE(LumoTest::XPointerMove(sx, sy));
    RunFor(200);
    ASSERT_TRUE(LumoTest::XPointerButton(true));
    RunFor(100);
    ASSERT_TRUE(LumoTest::XPointerButton(false));
    EXPECT_TRUE(RunUntil([&] { return Top<Lumo::EnterNameMenu>() != nullptr; }, 10))
        << "pressing Play where it is drawn opened no name entry";
    mApp->BeginShutdown();
  }

  void PlayWalk(int resizeW, int resizeH) {
    mApp = new LumoTest::FlowApp();
    mApp->mWalk = [=, this] { Walk(resizeW, resizeH); };
    ASSERT_EQ(mApp->Start(), "");
    EXPECT_FALSE(mApp->mIsWindowed) << "the game starts full screen";
    mApp->Run();
  }

  Lumo::SdlHost* mHost = nullptr;
};

TEST_F(FullScreenTitle, PlayPressedWhereItIsDrawnOpensTheNameEntry) { PlayWalk(0, 0); }

// The window ends up at another size (here narrower than the game's shape): the game
// follows it, pillarboxed, and stays playable.
TEST_F(FullScreenTitle, AWindowGivenAnotherSizeShowsTheGameWholeAndTakesTheClick) { PlayWalk(900, 500); }

} // namespace
