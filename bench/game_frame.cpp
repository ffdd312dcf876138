// A real frame: the game itself on the fake host with the main.pak the build made,
// driven to its busiest screens, each measured for a fixed number of update steps:
// the title, the play screen of a 20 x 20 puzzle mid-game (cells uncovered as it is
// timed, so its animations run), the complete screen with its picture revealed, and
// the map with the aircraft in flight. Every step is one update and one frame; the
// CPU time of this thread is read around each. Each display path runs in a process
// of its own: 2D software, then the 3D device's software reference and SDL's
// renderer where this machine has them.
//
// Figures per screen: medians over the steps of the CPU time per update and per
// drawn frame, and the frame against one full-frame (800 x 600 x 32) memory copy
// timed in the same process, the bound for a frame that touches every pixel.
//
//   bench_game_frame [steps [path]]   (LUMO_GAME_DIR names the folder of main.pak)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Common.h"
#include "BenchGame.h"
#include "core/app/LumoAppBase.h"
#include "game/content/Profile.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/PlayTileGrid.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MapMenu.h"
#include "game/screens/Menu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/TitleScreen.h"
#include "platform/d3d/D3DHost.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "widgets/WidgetManager.h"

using namespace Lumo;
using LumoBench::BenchApp;
using LumoBench::GameDir;

namespace {

namespace fs = std::filesystem;

FakeHost* gFake = nullptr;


// Every widget under the container, itself left out.
int CountWidgets(const WidgetContainer* c) {
  int n = 0;
  for (const Widget* w : c->mWidgets)
    n += 1 + CountWidgets(w);
  return n;
}

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v)
    sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

// One full 800 x 600 x 32 frame copied, median of many, in microseconds.
double FrameCopyUs() {
  std::vector<uint32_t> a(800 * 600, 0x12345678u), b(800 * 600);
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    const double t0 = ThreadCpuUs();
    std::memcpy(b.data(), a.data(), a.size() * 4);
    asm volatile("" : : "r"(b.data()) : "memory");
    times.push_back(ThreadCpuUs() - t0);
  }
  return Median(times);
}


class Walker {
public:
  Walker(BenchApp* app, FakeHost* host, int steps, const char* path)
      : mApp(app), mHost(host), mSteps(steps), mPath(path) {}

  void Walk() {
    if (!RunUntil([&] { return mApp->mTitleScreen && mApp->mLoadingCompleted; }, 400000)) {
      std::printf("%-12s the title or the loading never came\n", mPath);
      return;
    }
    if (std::strcmp(mPath, "2D") != 0) {
      mApp->Set3DOn(true, true);
      if (!mApp->Is3DOn()) {
        std::printf("%-12s no such renderer here (the display stayed 2D)\n", mPath);
        return;
      }
    }
    mCopyUs = FrameCopyUs();
    Measure("title", nullptr);

    // A player who has opened the first lands, then the main menu.
    ProfileManager::CreateProfile(u"Bench");
    ProfileState* profile = ProfileManager::GetCurrentProfile();
    if (profile)
      for (size_t i = 0; i < profile->mModes[0].size() && i < 4; ++i)
        profile->mModes[0][i].mUnlock = 1;
    Click(mApp->mTitleScreen ? mApp->mTitleScreen->mPlayButton : nullptr);
    if (!RunUntil([&] { return Top<MainMenu>() != nullptr; }, 20000)) {
      std::printf("%-12s the main menu never opened\n", mPath);
      return;
    }

    PlayScreen();
    MapFlight();
  }

private:
  template <typename T>
  T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }

  // One update as the main loop makes it: the step, the motion between steps (smooth
  // mode) and the deletions it queued.
  void Update() {
    mApp->RunOneUpdate();
    mApp->RunDeferredDeletes();
    mApp->PartialUpdate(1.0f);
    mApp->RunDeferredDeletes();
  }

  void Step() {
    mHost->Sleep(10); // the game's clock moves one update on
    Update();
  }

  bool RunUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !mApp->mShutdown; ++i) {
      if (done())
        return true;
      mApp->RunLoopIteration();
    }
    return done();
  }

  void Click(Widget* w) {
    if (!w)
      return;
    Point p = w->GetAbsPos();
    const int x = p.mX + w->mWidth / 2, y = p.mY + w->mHeight / 2;
    mApp->mWidgetManager->MouseMove(x, y);
    mApp->mWidgetManager->MouseDown(x, y, 1);
    mApp->mWidgetManager->MouseUp(x, y, 1);
  }

  // Opens a menu in place of the top one, as the game's own screens do.
  void Replace(Menu* next) {
    Menu* top = mApp->mOpenMenus.empty() ? nullptr : mApp->mOpenMenus.back();
    ShowMenu(next);
    if (top)
      top->Close();
    for (int i = 0; i < 3; ++i)
      Step();
  }

  // Times mSteps steps; between steps `between` may act as a player would (untimed).
  void Measure(const char* screen, const std::function<void(int)>& between) {
    mApp->mWidgetManager->InvalidateAll();
    std::vector<double> updates, frames;
    for (int i = 0; i < mSteps && !mApp->mShutdown; ++i) {
      if (between)
        between(i);
      mHost->Sleep(10);
      const double t0 = ThreadCpuUs();
      Update();
      const double t1 = ThreadCpuUs();
      const bool drawn = mApp->DrawFrame();
      const double t2 = ThreadCpuUs();
      updates.push_back(t1 - t0);
      if (drawn)
        frames.push_back(t2 - t1);
    }
    const double frame = Median(frames);
    std::printf("%-12s %-28s %6zu %6zu %7d %10.1f %10.1f %10.1f %10.1f %8.2f\n", mPath, screen,
                updates.size(), frames.size(), CountWidgets(mApp->mWidgetManager), Median(updates),
                frame, Mean(frames), mCopyUs, mCopyUs > 0 ? frame / mCopyUs : 0.0);
    std::fflush(stdout);
  }

  // A 20 x 20 puzzle of the main game that is not a lesson, or the largest there is.
  bool FindPuzzle(int& mode, int& set, int& puzzle) {
    int best = -1000;
    for (int m = 0; m < 2; ++m)
      for (int s = 0; s < int(PuzzleTable[size_t(m)].size()); ++s)
        for (int p = 0; p < int(PuzzleTable[size_t(m)][size_t(s)].size()); ++p) {
          const int size = int(PuzzleTable[size_t(m)][size_t(s)][size_t(p)].mTiles.size());
          const bool lesson = m == 0 && s == 0;
          const int score = (size == 20 ? 100 : 0) + size - (lesson ? 50 : 0);
          if (size > 0 && score > best) {
            best = score;
            mode = m, set = s, puzzle = p;
          }
        }
    return best > -1000;
  }

  void CloseNotices() {
    for (int i = 0; i < 20; ++i) {
      auto* notice = Top<NoticeMenu>();
      if (!notice || !notice->mButton)
        return;
      Click(notice->mButton);
      RunUntil([&] { return Top<NoticeMenu>() != notice; }, 600);
    }
  }

  // The hidden solid cells of the grid, in the order a player might brush them.
  std::vector<Point> HiddenSolids(PlayTileGrid* grid) {
    std::vector<Point> cells;
    const auto& tiles = grid->mRules.GetCells();
    const int size = grid->GetSize();
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (tiles[size_t(x)][size_t(y)] % 2 == 1 && !grid->IsRevealed(x, y))
          cells.push_back(Point(x, y));
    return cells;
  }

  void Brush(PlayTileGrid* grid, Point cell) {
    CloseNotices();
    const int c = grid->GetCellSize();
    Point o = grid->GetAbsPos();
    const int x = o.mX + cell.mX * c + c / 2, y = o.mY + cell.mY * c + c / 2;
    mApp->mWidgetManager->MouseMove(x, y);
    mApp->mWidgetManager->MouseDown(x, y, 1);
    mApp->mWidgetManager->MouseUp(x, y, 1);
  }

  void PlayScreen() {
    int mode = 0, set = 0, puzzle = 0;
    if (!FindPuzzle(mode, set, puzzle)) {
      std::printf("%-12s no puzzle in the data\n", mPath);
      return;
    }
    auto* play = new PlayPuzzleMenu(mode, set, puzzle);
    Replace(play);
    if (!RunUntil([&] { return play->mPlayState == PlayState::Playing; }, 20000)) {
      std::printf("%-12s play never began\n", mPath);
      return;
    }
    PlayTileGrid* grid = play->mGrid;
    const int size = grid->GetSize();
    // Mid-game: a third of the solid cells uncovered before the timing, at the pace
    // of a brisk player (a cell every quarter second, kPace updates).
    constexpr int kPace = 25;
    std::vector<Point> cells = HiddenSolids(grid);
    size_t next = 0;
    for (; next < cells.size() / 3; ++next) {
      Brush(grid, cells[next]);
      for (int i = 0; i < kPace; ++i)
        Step();
    }
    // One more cell at that pace while timed, so the uncovering plays on.
    const std::string name = "play " + std::to_string(size) + "x" + std::to_string(size);
    Measure(name.c_str(), [&](int i) {
      if (i % kPace == 0 && next < cells.size() && play->mPlayState == PlayState::Playing &&
          Top<PlayPuzzleMenu>() == play)
        Brush(grid, cells[next++]);
    });

    // The rest uncovered: the puzzle is solved and the complete screen reveals it.
    for (int i = 0; i < 2000 && Top<PlayPuzzleMenu>() == play &&
                    play->mPlayState == PlayState::Playing;
         ++i) {
      std::vector<Point> rest = HiddenSolids(grid);
      if (rest.empty())
        break;
      Brush(grid, rest.front());
      Step();
    }
    if (!RunUntil([&] { return Top<LevelCompleteMenu>() != nullptr; }, 20000)) {
      std::printf("%-12s no complete screen\n", mPath);
      return;
    }
    Measure("complete, picture revealed", nullptr);
  }

  void MapFlight() {
    ProfileState* profile = ProfileManager::GetCurrentProfile();
    if (profile)
      profile->mCurrentCountry = 0;
    Replace(new MapMenu(true));
    if (!Top<MapMenu>()) {
      std::printf("%-12s the map did not open\n", mPath);
      return;
    }
    Measure("map, aircraft in flight", nullptr);
  }

  BenchApp* mApp;
  FakeHost* mHost;
  int mSteps;
  const char* mPath;
  double mCopyUs = 0;
};

// The whole game in one display path, in this process.
int RunPath(const char* path, int steps) {
  char root[] = "/tmp/lumo-frame-XXXXXX";
  if (!mkdtemp(root))
    return 1;
  for (const char* var :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    fs::path p = fs::path(root) / var;
    fs::create_directories(p);
    setenv(var, p.c_str(), 1);
  }
  setenv("HOME", root, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  auto host = std::make_unique<FakeHost>();
  FakeHost* fake = host.get();
  gFake = fake;
  fake->boxAnswerDefault = 0;
  SetHost(std::move(host));
  ResetWindowSystem();
  RegistryReload();
  if (std::strcmp(path, "3D software") == 0)
    D3DTest::UseBackend("soft");
  else if (std::strcmp(path, "3D SDL") == 0)
    D3DTest::UseBackend("sdl");
  const std::string commandLine = "PellamOrinth -changedir=\"" + GameDir().string() + "\"";
  SetCommandLineForTest(commandLine.c_str());
  LumoAppBase::SetExitHook([](int code) {
    std::printf("the program ended itself, code %d\n", code);
    for (const auto& box : gFake->boxes)
      std::printf("  %s: %s\n", box.caption.c_str(), box.text.c_str());
    std::fflush(stdout);
    std::_Exit(code == 0 ? 2 : code);
  });

  auto* app = new BenchApp();
  Walker walker(app, fake, steps, path);
  app->mWalk = [&] { walker.Walk(); };
  app->Initialize();
  if (!app->mShutdownRequested.load())
    app->Run();
  delete app;
  fs::remove_all(root);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const std::string only = argc > 2 ? argv[2] : ""; // "2D", "3D software" or "3D SDL"
  if (!fs::exists(GameDir() / "main.pak")) {
    std::printf("no main.pak in %s: build the game_data target\n", GameDir().c_str());
    return 1;
  }
  std::printf("CPU time of the main thread in microseconds; medians over %d steps of one update "
              "and one frame each.\nframe / copy: the drawn frame's median against one "
              "800x600x32 memory copy timed in the same process.\n\n",
              steps);
  std::printf("%-12s %-28s %6s %6s %7s %10s %10s %10s %10s %8s\n", "path", "screen", "steps",
              "drawn", "widgets", "update", "frame", "frame mean", "copy", "fr/copy");
  std::fflush(stdout);
  // Each path in a fresh process: the framework keeps one display and one host.
  for (const char* path : {"2D", "3D software", "3D SDL"}) {
    if (!only.empty() && only != path)
      continue;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int rc = RunPath(path, steps);
      std::fflush(stdout);
      std::_Exit(rc);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("%-12s ended abnormally (status %d)\n", path, status);
  }
  return 0;
}
