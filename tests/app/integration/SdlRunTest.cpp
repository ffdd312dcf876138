// The whole application on the SDL host (dummy video and audio drivers): start-up,
// real events through the message queue, the close box, and the settings on disk.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>

#include "core/app/LumoAppBase.h"
#include "platform/host/sdl/SdlHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "widgets/WidgetManager.h"

namespace {

// An application that plays its own user. Its events go into SDL's queue instead of straight to
// the handlers, so they travel the same way as real input.
class SdlApp : public Lumo::LumoAppBase {
public:
  SdlApp() {
    mProdName = "Pellam Orinth";
    mCompanyName = "Vorlin";
    mWindowTitle = u"Pellam Orinth";
    mRegKey = "Vorlin\\Pellam Orinth";
    mWidth = 800;
    mHeight = 600;
    mIsWindowed = true;
    mSmoothMode = true;
  }
  // The key goes in at update 20 and the close at 40, which leaves twenty updates for the key to
  // reach the widgets. Past 2000 updates the program stops itself, so a lost close event fails the
  // test and does not hang it.
  void RunOneUpdate() override {
    LumoAppBase::RunOneUpdate();
    if (mUpdateCount == 20)
      Push(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
    if (mUpdateCount == 40) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = Lumo::HostWindowOf(mHWnd);
      SDL_PushEvent(&e);
    }
    if (mUpdateCount > 2000)
      BeginShutdown(); // the close never arrived
  }
  // No key release follows, so the key still counts as held when the test looks at mKeyDown after
  // the run.
  void Push(Uint32 type, SDL_Keycode key, SDL_Scancode scan) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = Lumo::HostWindowOf(mHWnd);
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    SDL_PushEvent(&e);
  }
};

TEST(SdlRun, StartsOpensItsWindowTakesInputAndSavesItsSettingsOnClose) {
  // The earlier host is kept and put back at the end. The settings file is removed below, so that
  // what is on disk afterwards was written by this run.
  auto previous = Lumo::SetHost(std::make_unique<Lumo::SdlHost>());
  auto& host = static_cast<Lumo::SdlHost&>(Lumo::GetHost());
  ASSERT_TRUE(host.VideoAvailable()) << SDL_GetError();
  Lumo::ResetWindowSystem();
  Lumo::RegistryReload();
  std::remove(Lumo::RegistryFilePath().c_str());
  // The program's own command line, not the test runner's options.
  Lumo::SetCommandLineForTest("PellamOrinth");
  {
    // The inner scope destroys the application before the settings are read back.
    SdlApp app;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    SDL_Window* w = host.GetSdlWindow(Lumo::HostWindowOf(app.mHWnd));
    ASSERT_NE(w, nullptr);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    EXPECT_EQ(ww, 800);
    EXPECT_EQ(wh, 600);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Pellam Orinth");
    app.Run();
    EXPECT_TRUE(app.mShutdown);
    EXPECT_TRUE(app.mCloseHandled) << "ended by the close box, not the safety stop";
    EXPECT_LT(app.mUpdateCount, 2000);
    EXPECT_TRUE(app.mWidgetManager->mKeyDown['A']) << "the key went through the queue to the widgets";
  }
  // the settings are on disk
  Lumo::RegistryReload();
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlin\\Pellam Orinth", 0, KEY_READ, &k), ERROR_SUCCESS);
  // RegQueryValueExA writes the stored size back into size, which is why it is set to 4 again
  // before the later queries.
  DWORD type = 0, size = 4;
  // Starting at -1 keeps a value that was not written from passing for the expected 0.
  int32_t v = -1;
  ASSERT_EQ(RegQueryValueExA(k, "ScreenMode", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 0);
  size = 4;
  ASSERT_EQ(RegQueryValueExA(k, "InProgress", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 0);
  size = 4;
  ASSERT_EQ(RegQueryValueExA(k, "MusicVolume", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 85);
  RegCloseKey(k);
  Lumo::ResetWindowSystem();
  Lumo::RegistryReload();
  Lumo::SetCommandLineForTest(nullptr);
  Lumo::SetHost(std::move(previous));
}

TEST(SdlRun, MessageBoxesWithoutADisplayWriteToStderrAndAnswer) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "dummy")
    GTEST_SKIP() << "a real display shows the box";
  auto previous = Lumo::SetHost(std::make_unique<Lumo::SdlHost>());
  testing::internal::CaptureStderr();
  // Yes is the default button of a yes/no box, so IDYES comes back without anyone pressing a key.
  // On a real display the box would wait for the user, hence the skip above.
  int r = MessageBoxA(nullptr, "Keep it?", "Question", MB_YESNO | MB_ICONQUESTION);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, IDYES) << "the default button";
  EXPECT_NE(err.find("Question"), std::string::npos);
  EXPECT_NE(err.find("Keep it?"), std::string::npos);
  Lumo::SetHost(std::move(previous));
}

} // namespace
