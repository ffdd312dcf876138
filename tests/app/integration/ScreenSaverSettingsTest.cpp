// The SDL host reads the X server's screen-saver timeout and state, which the idle
// check of a windowed game goes by; a setting overrides the timeout.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/host/sdl/SdlHost.h"

namespace {

// The test's own connection to the X server, through Xlib loaded at run time.
class XServer {
public:
  // Looks up six functions by name and connects only when they are all found. Otherwise mDisplay
  // stays null and Ok() is false. Once connected, it notes the server's present saver settings for
  // the destructor to put back.
  XServer() {
    mLib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!mLib)
      return;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(mLib, "XOpenDisplay"));
    mSet = reinterpret_cast<int (*)(void*, int, int, int, int)>(dlsym(mLib, "XSetScreenSaver"));
    mGet = reinterpret_cast<int (*)(void*, int*, int*, int*, int*)>(dlsym(mLib, "XGetScreenSaver"));
    mForce = reinterpret_cast<int (*)(void*, int)>(dlsym(mLib, "XForceScreenSaver"));
    mSync = reinterpret_cast<int (*)(void*, int)>(dlsym(mLib, "XSync"));
    mClose = reinterpret_cast<int (*)(void*)>(dlsym(mLib, "XCloseDisplay"));
    mDisplay = open && mSet && mGet && mForce && mSync && mClose ? open(nullptr) : nullptr;
    if (mDisplay)
      mGet(mDisplay, &mTimeout, &mInterval, &mBlanking, &mExposures);
  }
  // The settings belong to the server and outlast this connection, so they are restored here. The
  // sync comes before the close, and the library is unloaded last because the function pointers
  // lead into it.
  ~XServer() {
    if (mDisplay) {
      mForce(mDisplay, 0); // ScreenSaverReset
      mSet(mDisplay, mTimeout, mInterval, mBlanking, mExposures);
      mSync(mDisplay, 0);
      mClose(mDisplay);
    }
    if (mLib)
      dlclose(mLib);
  }
  bool Ok() const { return mDisplay != nullptr; }
  // XSync waits until the server has handled the request. The host asks over its own connection
  // and could otherwise still see the old value.
  void SetTimeout(int seconds) {
    mSet(mDisplay, seconds, 0, 2, 2); // DefaultBlanking, DefaultExposures
    mSync(mDisplay, 0);
  }
  void Force(bool on) {
    mForce(mDisplay, on ? 1 : 0); // ScreenSaverActive or ScreenSaverReset
    mSync(mDisplay, 0);
  }

private:
  void* mLib = nullptr;
  void* mDisplay = nullptr;
  int (*mSet)(void*, int, int, int, int) = nullptr;
  int (*mGet)(void*, int*, int*, int*, int*) = nullptr;
  int (*mForce)(void*, int) = nullptr;
  int (*mSync)(void*, int) = nullptr;
  int (*mClose)(void*) = nullptr;
  // The settings as found on connecting, kept unchanged for the destructor.
  int mTimeout = 0, mInterval = 0, mBlanking = 0, mExposures = 0;
};

TEST(SdlScreenSaver, TheXServersTimeoutAndStateReachTheHost) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "x11")
    GTEST_SKIP() << "needs an X server";
  // A value left in the environment would hide what the server says.
  unsetenv("LUMO_SCREENSAVER_TIMEOUT");
  XServer x;
  ASSERT_TRUE(x.Ok());
  Lumo::SdlHost host;
  ASSERT_TRUE(host.VideoAvailable()) << SDL_GetError();
  EXPECT_EQ(host.ScreenSaverTimeout(), 0) << "no window yet: nothing to ask through";

  Lumo::HostWindowDesc desc;
  desc.width = 200;
  desc.height = 150;
  const uint32_t window = host.CreateWindow(desc);
  ASSERT_NE(window, 0u);
  x.SetTimeout(60);
  EXPECT_EQ(host.ScreenSaverTimeout(), 60);
  // Active tells that a timeout is set, Running that the saver is on at this moment. With 60
  // seconds set and nothing forced, the first is true and the second false.
  EXPECT_TRUE(host.ScreenSaverActive());
  EXPECT_FALSE(host.ScreenSaverRunning());
  x.Force(true);
  EXPECT_TRUE(host.ScreenSaverRunning());
  x.Force(false);
  EXPECT_FALSE(host.ScreenSaverRunning());

  x.SetTimeout(0); // the saver switched off
  EXPECT_EQ(host.ScreenSaverTimeout(), 0);
  EXPECT_FALSE(host.ScreenSaverActive());

  // The server's timeout is still 0 from the step above, so the 30 can come only from the setting,
  // which also makes the saver count as active.
  setenv("LUMO_SCREENSAVER_TIMEOUT", "30", 1);
  EXPECT_EQ(host.ScreenSaverTimeout(), 30) << "the setting overrides the server";
  EXPECT_TRUE(host.ScreenSaverActive());
  unsetenv("LUMO_SCREENSAVER_TIMEOUT");
  host.DestroyWindow(window);
}

} // namespace
