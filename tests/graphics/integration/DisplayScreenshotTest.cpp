// The display in a real window of the SDL host: a frame drawn on the screen image,
// presented, and read back from the X server when the tests run under Xvfb
// (xvfb-run -s "-screen 0 1024x768x16" env SDL_VIDEODRIVER=x11 ...). Elsewhere the
// presented frame itself is checked.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/sdl/SdlHost.h"
#include "platform/win32/WinUser.h"
#include "support/XScreen.h"

using namespace Lumo;

namespace {

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

struct App : DisplayApp {
  int DisplayWidth() override { return 320; }
  int DisplayHeight() override { return 240; }
};

const Color kQuadrant[4] = {Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255), Color(255, 255, 255)};

// The screen in four quadrants of kQuadrant's colours, then time for the window to
// appear before the first present.
void PaintQuadrantsAndWait(DDImage* screen, int width, int height) {
  for (int q = 0; q < 4; ++q)
    screen->FillRect(Rect((q % 2) * width / 2, (q / 2) * height / 2, width / 2, height / 2), kQuadrant[q],
                     DRAWMODE_NORMAL);
  for (int i = 0; i < 20; ++i) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
}

// Whether a pixel shows a quadrant's colour, within the rounding of a 16-bit screen.
bool Shows(uint32_t argb, int q) {
  const Color& c = kQuadrant[q];
  int want[3] = {c.mRed, c.mGreen, c.mBlue};
  for (int i = 0; i < 3; ++i) {
    int got = static_cast<int>((argb >> (16 - 8 * i)) & 0xFF);
    if (got < want[i] - 8 || got > want[i] + 8)
      return false;
  }
  return true;
}

TEST(DisplayScreenshot, TheScreenImageReachesTheWindow) {
  auto* sdl = dynamic_cast<SdlHost*>(&GetHost());
  if (!sdl || !sdl->VideoAvailable())
    GTEST_SKIP() << "no SDL video here";
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = "DisplayScreenshot";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "DisplayScreenshot", "Display", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  App app;
  {
    DDInterface display(nullptr, &app);
    int result = display.Init(window, true);
    ASSERT_EQ(result, DDInterface::RESULT_OK) << DDInterface::ResultName(result) << " " << display.mErrorString;
    DDImage* screen = display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    PaintQuadrantsAndWait(screen, 320, 240);
    ASSERT_TRUE(display.Redraw(nullptr));

    int fw = 0, fh = 0;
    const std::vector<uint32_t>& frame = DDrawTest::LastFrame(fw, fh);
    ASSERT_EQ(fw, 320);
    ASSERT_EQ(fh, 240);
    for (int q = 0; q < 4; ++q) {
      int x = (q % 2) * 160 + 80, y = (q / 2) * 120 + 60;
      EXPECT_TRUE(Shows(frame[static_cast<size_t>(y) * fw + x], q)) << "quadrant " << q;
    }

    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "x11") {
      SDL_Window* win = sdl->GetSdlWindow(HostWindowOf(window));
      ASSERT_NE(win, nullptr);
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(win, &wx, &wy);
      ASSERT_TRUE(display.Redraw(nullptr));
      std::vector<uint32_t> shot;
      ASSERT_TRUE(GrabScreen(wx, wy, 320, 240, shot));
      ASSERT_FALSE(shot.empty());
      for (int q = 0; q < 4; ++q) {
        int x = (q % 2) * 160 + 80, y = (q / 2) * 120 + 60;
        EXPECT_TRUE(Shows(shot[static_cast<size_t>(y) * 320 + x], q))
            << "screen quadrant " << q << ": " << std::hex << shot[static_cast<size_t>(y) * 320 + x];
      }
    }
    display.Cleanup();
  }
  DestroyWindow(window);
}

struct GameApp : DisplayApp {};

// Where an 800 x 600 mode lies on the desktop: the largest rectangle of its shape,
// centred.
void Letterbox(const SDL_Rect& desk, int& ox, int& oy, int& ow, int& oh) {
  ow = desk.w;
  oh = desk.w * 600 / 800;
  if (oh > desk.h) {
    oh = desk.h;
    ow = desk.h * 800 / 600;
  }
  ox = (desk.w - ow) / 2;
  oy = (desk.h - oh) / 2;
}

TEST(DisplayScreenshot, FullScreenModesAreScaledOntoTheDesktop) {
  auto* sdl = dynamic_cast<SdlHost*>(&GetHost());
  if (!sdl || !sdl->VideoAvailable())
    GTEST_SKIP() << "no SDL video here";
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = "DisplayScreenshotFull";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "DisplayScreenshotFull", "Display", WS_POPUP | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  GameApp app;
  {
    DDInterface display(nullptr, &app);
    int result = display.Init(window, false);
    ASSERT_EQ(result, DDInterface::RESULT_OK) << DDInterface::ResultName(result) << " " << display.mErrorString;
    EXPECT_EQ(display.mRGBBits, 16) << "full screen runs at the game's 16 bits";
    DDImage* screen = display.GetScreenImage();
    ASSERT_NE(screen, nullptr);
    PaintQuadrantsAndWait(screen, 800, 600);
    ASSERT_TRUE(display.Redraw(nullptr));
    ASSERT_TRUE(display.Redraw(nullptr)); // both buffers of the chain
    int fw = 0, fh = 0;
    const std::vector<uint32_t>& frame = DDrawTest::LastFrame(fw, fh);
    ASSERT_EQ(fw, 800);
    ASSERT_EQ(fh, 600);
    for (int q = 0; q < 4; ++q)
      EXPECT_TRUE(Shows(frame[static_cast<size_t>((q / 2) * 300 + 150) * fw + (q % 2) * 400 + 200], q)) << q;

    // On the screen (Xvfb, no window manager): the mode scaled into the middle of the
    // desktop, each quadrant where it belongs.
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_Rect desk{};
    if (driver && std::string(driver) == "x11" && SDL_GetDisplayBounds(0, &desk) == 0) {
      int ox, oy, ow, oh;
      Letterbox(desk, ox, oy, ow, oh);
      std::vector<uint32_t> shot;
      ASSERT_TRUE(GrabScreen(desk.x, desk.y, desk.w, desk.h, shot));
      for (int q = 0; q < 4; ++q) {
        const int x = ox + ((q % 2) * 2 + 1) * ow / 4, y = oy + ((q / 2) * 2 + 1) * oh / 4;
        EXPECT_TRUE(Shows(shot[static_cast<size_t>(y) * desk.w + x], q)) << "screen quadrant " << q;
      }
    }
    display.Cleanup();
  }
  DestroyWindow(window);
}

// Full screen through either way of presenting (the window surface, or SDL's
// renderer): after the first frame only a changed square is sent, and the screen
// shows it scaled where it belongs, with the picture around it as it was.
TEST(DisplayScreenshot, AChangedPartAloneReachesTheScreenInEitherPath) {
  auto* sdl = dynamic_cast<SdlHost*>(&GetHost());
  const char* driver = SDL_GetCurrentVideoDriver();
  SDL_Rect desk{};
  if (!sdl || !sdl->VideoAvailable() || !driver || std::string(driver) != "x11" || SDL_GetDisplayBounds(0, &desk) != 0)
    GTEST_SKIP() << "needs an X display";
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = "DisplayScreenshotPaths";
  RegisterClassA(&wc);
  for (const char* path : {"surface", "renderer"}) {
    SCOPED_TRACE(path);
    setenv("LUMO_PRESENT", path, 1);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "DisplayScreenshotPaths", "Display", WS_POPUP | WS_VISIBLE, 0, 0,
                                  800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    GameApp app;
    {
      DDInterface display(nullptr, &app);
      ASSERT_EQ(display.Init(window, false), DDInterface::RESULT_OK) << display.mErrorString;
      DDImage* screen = display.GetScreenImage();
      PaintQuadrantsAndWait(screen, 800, 600);
      ASSERT_TRUE(display.Redraw(nullptr));
      ASSERT_TRUE(display.Redraw(nullptr));
      EXPECT_STREQ(sdl->PresentPath(HostWindowOf(window)), path);
      // A white square in the red quadrant, a blue one in the green quadrant.
      screen->FillRect(Rect(100, 100, 40, 40), kQuadrant[3], DRAWMODE_NORMAL);
      screen->FillRect(Rect(600, 50, 20, 60), kQuadrant[2], DRAWMODE_NORMAL);
      ASSERT_TRUE(display.Redraw(nullptr));
      int ox, oy, ow, oh;
      Letterbox(desk, ox, oy, ow, oh);
      std::vector<uint32_t> shot;
      ASSERT_TRUE(GrabScreen(desk.x, desk.y, desk.w, desk.h, shot));
      auto at = [&](int x, int y) { return shot[size_t(oy + y * oh / 600) * size_t(desk.w) + size_t(ox + x * ow / 800)]; };
      struct Probe {
        int x, y, q;
      } probes[] = {{120, 120, 3}, {90, 120, 0}, {150, 120, 0}, {120, 150, 0}, {610, 80, 2}, {630, 80, 1},
                    {610, 120, 1}, {600, 400, 3}, {200, 450, 2}};
      for (const Probe& p : probes)
        EXPECT_TRUE(Shows(at(p.x, p.y), p.q)) << p.x << "," << p.y << ": " << std::hex << at(p.x, p.y);
      display.Cleanup();
    }
    DestroyWindow(window);
    unsetenv("LUMO_PRESENT");
  }
}

} // namespace
