// The game at rest, in its real window: the SDL host on the X display it is given
// (scripts/idle-cpu.sh starts Xvfb with a window manager for it), the data the build
// made, a player who has progress, and the game's own main loop. Each screen is left
// alone for some seconds, or played with the real pointer, and the processor time
// of the whole process over that time (user + system, as /proc/self/stat counts it)
// is printed as a share of one core, with the pixels of the window that changed in
// half a second and the frames and presents the loop made.
//
//   bench_idle_cpu [seconds [windowed|fullscreen]]   (LUMO_GAME_DIR: the folder of main.pak)
//
// LUMO_IDLE_ONLY=TEXT measures only the screens whose name holds TEXT and passes the
// others quickly, so a profiler run over the whole walk sees mostly that screen.

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchGame.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Profile.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/PlayTileGrid.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MapMenu.h"
#include "game/screens/Menu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/TitleScreen.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/Host.h"
#include "platform/host/sdl/SdlHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "widgets/WidgetManager.h"

using namespace Lumo;
using LumoBench::BenchApp;
using LumoBench::GameDir;

namespace {

namespace fs = std::filesystem;


// User and system time of the whole process so far, in seconds.
double ProcessCpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos)
    return 0;
  std::istringstream rest(text.substr(paren + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14)
      utime = std::stoull(field);
    if (i == 15)
      stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The X display's pointer through Xlib's test extension, loaded at run time and kept
// open, so that moving the pointer costs the process next to nothing.
class XPointer {
public:
  XPointer() {
    mX11 = dlopen("libX11.so.6", RTLD_NOW);
    mXtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!mX11 || !mXtst)
      return;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(mX11, "XOpenDisplay"));
    mSync = reinterpret_cast<int (*)(void*, int)>(dlsym(mX11, "XSync"));
    mMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(mXtst, "XTestFakeMotionEvent"));
    mButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(mXtst, "XTestFakeButtonEvent"));
    if (open && mSync && mMotion && mButton)
      mDisplay = open(nullptr);
  }
  ~XPointer() {
    auto close = mX11 ? reinterpret_cast<int (*)(void*)>(dlsym(mX11, "XCloseDisplay")) : nullptr;
    if (mDisplay && close)
      close(mDisplay);
  }
  void Move(int x, int y) {
    if (mDisplay) {
      mMotion(mDisplay, -1, x, y, 0);
      mSync(mDisplay, 0);
    }
  }
  void Press(bool down) {
    if (mDisplay) {
      mButton(mDisplay, 1, down ? 1 : 0, 0);
      mSync(mDisplay, 0);
    }
  }

private:
  void* mX11 = nullptr;
  void* mXtst = nullptr;
  void* mDisplay = nullptr;
  int (*mSync)(void*, int) = nullptr;
  int (*mMotion)(void*, int, int, int, unsigned long) = nullptr;
  int (*mButton)(void*, unsigned, int, unsigned long) = nullptr;
};


class Walker {
public:
  Walker(BenchApp* app, double seconds, const char* mode) : mApp(app), mSeconds(seconds), mMode(mode) {}

  void Walk() {
    if (!RunUntil([&] { return mApp->mTitleScreen && mApp->mLoadingCompleted; }, 60)) {
      std::printf("the title or the loading never came\n");
      return;
    }
    RunFor(1500);
    ParkPointer();
    Measure("title");

    GiveProgress();
    if (mApp->mTitleScreen->mPlayButton)
      Click(mApp->mTitleScreen->mPlayButton);
    if (!RunUntil([&] { return Top<MainMenu>() != nullptr; }, 20)) {
      std::printf("the main menu never opened\n");
      return;
    }
    RunFor(1500);
    ParkPointer();
    Measure("main menu");

    ProfileState* profile = ProfileManager::GetCurrentProfile();
    if (profile)
      profile->mCurrentCountry = 1;
    Open(new MapMenu(false));
    Measure("map, aircraft at rest");

    for (int set = 0; set < 2 && set < int(PuzzleTable[0].size()); ++set) {
      Open(new PuzzleSelectMenu(0, set, -1));
      Measure(("puzzle list, land " + std::to_string(set + 1)).c_str());
    }

    int set = 0, puzzle = 0;
    if (FindPuzzle(5, set, puzzle)) {
      auto* play = new PlayPuzzleMenu(0, set, puzzle);
      Open(play);
      StartPlay(play);
      Measure("5x5 puzzle left alone");
    }
    if (FindPuzzle(15, set, puzzle)) {
      auto* play = new PlayPuzzleMenu(0, set, puzzle);
      Open(play);
      StartPlay(play);
      Measure("puzzle played by mouse", [&](int ms) { PlayByMouse(play, ms); });
    }
  }

private:
  template <typename T>
  T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }

  bool RunUntil(const std::function<bool()>& done, int seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (mApp->mShutdown || std::chrono::steady_clock::now() > end)
        return done();
      mApp->RunLoopIteration();
    }
    return true;
  }
  void RunFor(int ms, const std::function<void(int)>& each = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const int spent = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
      if (spent >= ms || mApp->mShutdown)
        return;
      if (each)
        each(spent);
      mApp->RunLoopIteration();
    }
  }

  // The window on the screen, and where a point of the 800 x 600 client lands.
  bool ClientToScreen(int cx, int cy, int& sx, int& sy) {
    auto* host = dynamic_cast<SdlHost*>(&GetHost());
    SDL_Window* window = host ? host->GetSdlWindow(HostWindowOf(mApp->mHWnd)) : nullptr;
    if (!window)
      return false;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    int ow = w, oh = h;
    if (!mApp->mIsWindowed) {
      if (w * 600 > h * 800)
        ow = h * 800 / 600;
      else
        oh = w * 600 / 800;
    }
    sx = x + (w - ow) / 2 + cx * ow / 800;
    sy = y + (h - oh) / 2 + cy * oh / 600;
    return true;
  }

  // The pointer over the window, off every button, and left there.
  void ParkPointer() {
    int x, y;
    if (ClientToScreen(790, 300, x, y))
      mX.Move(x, y);
    RunFor(300);
  }

  void Click(Widget* w) {
    Point p = w->GetAbsPos();
    const int x = p.mX + w->mWidth / 2, y = p.mY + w->mHeight / 2;
    mApp->mWidgetManager->MouseMove(x, y);
    mApp->mWidgetManager->MouseDown(x, y, 1);
    mApp->mWidgetManager->MouseUp(x, y, 1);
  }

  // A player who has finished the first land and half of the second.
  void GiveProgress() {
    ProfileManager::CreateProfile(u"Idle");
    ProfileState* profile = ProfileManager::GetCurrentProfile();
    if (!profile)
      return;
    auto& sets = profile->mModes[0];
    for (size_t s = 0; s < sets.size() && s < 3; ++s) {
      sets[s].mUnlock = 9;
      const size_t done = s == 0 ? sets[s].mPuzzles.size() : s == 1 ? sets[s].mPuzzles.size() / 2 : 0;
      for (size_t p = 0; p < done; ++p) {
        sets[s].mPuzzles[p].mCompleted = true;
        sets[s].mPuzzles[p].mBestTime = 60 + int(p) * 7;
      }
    }
    profile->mStarted = true;
    profile->mSeenHint = true;
  }

  // A menu in place of the top one, as the game's own screens do, settled.
  void Open(Menu* next) {
    Menu* top = mApp->mOpenMenus.empty() ? nullptr : mApp->mOpenMenus.back();
    ShowMenu(next);
    if (top)
      top->Close();
    RunFor(2500);
    CloseNotices();
    ParkPointer();
  }

  void CloseNotices() {
    for (int i = 0; i < 10; ++i) {
      auto* notice = Top<NoticeMenu>();
      if (!notice || !notice->mButton)
        return;
      Click(notice->mButton);
      RunUntil([&] { return Top<NoticeMenu>() != notice; }, 5);
      RunFor(500);
    }
  }

  // A puzzle of the main game, not a lesson, of the given size (or the nearest).
  bool FindPuzzle(int size, int& set, int& puzzle) {
    int best = 1 << 30;
    for (int s = 1; s < int(PuzzleTable[0].size()); ++s)
      for (int p = 0; p < int(PuzzleTable[0][size_t(s)].size()); ++p) {
        const int n = int(PuzzleTable[0][size_t(s)][size_t(p)].mTiles.size());
        if (n > 0 && std::abs(n - size) < best) {
          best = std::abs(n - size);
          set = s, puzzle = p;
        }
      }
    return best < (1 << 30);
  }

  void StartPlay(PlayPuzzleMenu* play) {
    RunUntil([&] { return play->mPlayState == PlayState::Playing; }, 20);
    RunFor(1000);
    CloseNotices();
    ParkPointer();
  }

  // The pointer sweeps over the grid as a hand would, 60 moves a second, and a
  // hidden solid cell is pressed every 600 ms.
  void PlayByMouse(PlayTileGrid* grid, int ms) {
    const int cell = grid->GetCellSize(), size = grid->GetSize();
    const Point o = grid->GetAbsPos();
    if (ms / 600 > mPresses && mPressed == false) {
      const auto& tiles = grid->mRules.GetCells();
      for (int y = 0; y < size && !mPressed; ++y)
        for (int x = 0; x < size && !mPressed; ++x)
          if (tiles[size_t(x)][size_t(y)] % 2 == 1 && !grid->IsRevealed(x, y)) {
            int sx, sy;
            if (ClientToScreen(o.mX + x * cell + cell / 2, o.mY + y * cell + cell / 2, sx, sy)) {
              mX.Move(sx, sy);
              mX.Press(true);
              mPressed = true;
              mPressedAt = ms;
            }
          }
      ++mPresses;
      return;
    }
    if (mPressed) {
      if (ms - mPressedAt >= 60) {
        mX.Press(false);
        mPressed = false;
      }
      return;
    }
    if (ms - mMovedAt < 16)
      return;
    mMovedAt = ms;
    const double t = ms / 1000.0;
    const int cx = o.mX + int((0.5 + 0.45 * std::sin(t * 1.3)) * cell * size);
    const int cy = o.mY + int((0.5 + 0.45 * std::cos(t * 0.9)) * cell * size);
    int sx, sy;
    if (ClientToScreen(cx, cy, sx, sy))
      mX.Move(sx, sy);
  }
  void PlayByMouse(PlayPuzzleMenu* play, int ms) {
    if (play->mGrid && Top<PlayPuzzleMenu>() == play && play->mPlayState == PlayState::Playing)
      PlayByMouse(play->mGrid, ms);
  }

  // The pixels of the presented frame that changed in half a second.
  long ChangedPixels() {
    int w = 0, h = 0;
    const std::vector<uint32_t> before = DDrawTest::LastFrame(w, h);
    RunFor(500);
    int w2 = 0, h2 = 0;
    const std::vector<uint32_t>& after = DDrawTest::LastFrame(w2, h2);
    if (w != w2 || h != h2 || before.size() != after.size())
      return -1;
    long n = 0;
    for (size_t i = 0; i < before.size(); ++i)
      n += before[i] != after[i];
    return n;
  }

  void Measure(const char* screen, const std::function<void(int)>& each = nullptr) {
    if (const char* only = std::getenv("LUMO_IDLE_ONLY"); only && !std::strstr(screen, only)) {
      RunFor(200, each);
      return;
    }
    const long changed = each ? -1 : ChangedPixels();
    const int draws = mApp->mDrawCount.load(), presents = mApp->mPresentCount;
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    RunFor(int(mSeconds * 1000), each);
    const double cpu1 = ProcessCpuSeconds();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char pixels[32];
    if (changed < 0)
      std::snprintf(pixels, sizeof pixels, "%s", "-");
    else
      std::snprintf(pixels, sizeof pixels, "%ld", changed);
    auto* host = dynamic_cast<SdlHost*>(&GetHost());
    std::printf("%-10s %-26s %6.1f %% %9s %7.1f %10.1f   %s\n", mMode, screen, 100.0 * (cpu1 - cpu0) / wall, pixels,
                (mApp->mDrawCount.load() - draws) / wall, (mApp->mPresentCount - presents) / wall,
                host ? host->PresentPath(HostWindowOf(mApp->mHWnd)) : "");
    std::fflush(stdout);
  }

  BenchApp* mApp;
  double mSeconds;
  const char* mMode;
  XPointer mX;
  int mPresses = 0, mPressedAt = 0, mMovedAt = -1000;
  bool mPressed = false;
};

} // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
  const std::string mode = argc > 2 ? argv[2] : "windowed";
  if (!fs::exists(GameDir() / "main.pak")) {
    std::printf("no main.pak in %s: build the game_data target\n", GameDir().c_str());
    return 1;
  }
  if (!std::getenv("DISPLAY")) {
    std::printf("needs an X display (scripts/idle-cpu.sh starts one)\n");
    return 1;
  }
  // Settings and the player's files in a folder of their own.
  char root[] = "/tmp/lumo-idle-XXXXXX";
  if (!mkdtemp(root))
    return 1;
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    fs::path p = fs::path(root) / var;
    fs::create_directories(p);
    setenv(var, p.c_str(), 1);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SetHost(std::make_unique<SdlHost>());
  RegistryReload();
  const std::string commandLine = "PellamOrinth -changedir=\"" + GameDir().string() + "\"";
  SetCommandLineForTest(commandLine.c_str());

  auto* app = new BenchApp();
  app->mIsWindowed = mode == "windowed";
  Walker walker(app, seconds, mode.c_str());
  app->mWalk = [&] { walker.Walk(); };
  app->Initialize();
  if (!app->mShutdownRequested.load()) {
    std::printf("%-10s %-26s %8s %9s %7s %10s   %s  (%.0f s a screen)\n", "mode", "screen", "CPU", "px/0.5s",
                "draws/s", "presents/s", "through", seconds);
    std::fflush(stdout);
    app->Run();
  }
  delete app;
  fs::remove_all(root);
  return 0;
}
