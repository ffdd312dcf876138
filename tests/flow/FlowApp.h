#pragma once
// The game on the data the build generated, with its main loop replaced by a test's
// walk, which steps it.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "game/screens/GameApp.h"

namespace LumoTest {

// Thrown by the exit hook the flow tests install.
struct ExitCalled {
  int code;
};

// The folder the build put the program and its main.pak in, beside the tests.
inline std::filesystem::path GameDir() {
  if (const char* dir = std::getenv("LUMO_GAME_DIR"))
    return dir;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return {};
  self[n] = 0;
  return std::filesystem::path(self).parent_path().parent_path() / "game";
}

class FlowApp : public Lumo::GameApp {
public:
  void RunMainLoop() override {
    if (mWalk)
      mWalk();
  }
  void OnInitEnd() override {
    GameApp::OnInitEnd();
    if (mInitEnd)
      mInitEnd();
  }
  std::function<void()> mWalk;
  std::function<void()> mInitEnd; // at the end of the framework's part of the start
};

} // namespace LumoTest
