#pragma once
// The game for the benchmarks that drive it whole: the folder of the data the build
// made, and the game with its main loop replaced by a walk.

#include <functional>

#include "game/screens/GameApp.h"
#include "tests/flow/GameDir.h"

namespace LumoBench {

using LumoTest::GameDir;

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
