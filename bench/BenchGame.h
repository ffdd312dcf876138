#pragma once
// The game for the benchmarks that drive it whole: the folder of the data the build
// made, and the game with its main loop replaced by a walk.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "game/screens/GameApp.h"

namespace LumoBench {

// LUMO_GAME_DIR, else the game's folder beside the benchmarks' in the build.
inline std::filesystem::path GameDir() {
  if (const char* dir = std::getenv("LUMO_GAME_DIR"))
    return dir;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return {};
  self[n] = 0;
  return std::filesystem::path(self).parent_path().parent_path() / "game";
}

// Runs the walk as its main loop, then shuts down.
class BenchApp : public Lumo::GameApp {
public:
  void RunMainLoop() override {
    if (mWalk)
      mWalk();
    mShutdown = true;
  }
  std::function<void()> mWalk;
};

} // namespace LumoBench
