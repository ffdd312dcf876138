// Test entry point: every test process gets its own XDG folders under a temporary
// root, and SDL runs on its dummy drivers unless the environment says otherwise.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace LumoTest {
void InitTestRoot();
void RemoveTestRoot();
} // namespace LumoTest

int main(int argc, char** argv) {
  LumoTest::InitTestRoot();
  const auto& root = LumoTest::TestRoot();
  for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                          "XDG_RUNTIME_DIR"}) {
    std::filesystem::path p = root / var;
    std::filesystem::create_directories(p);
    setenv(var, p.c_str(), 1);
  }
  setenv("HOME", root.c_str(), 1);
  // Integration tests under an X server (xvfb-run in CI) use the real X driver, so
  // their screenshots read what a player would see; everything else runs headless.
  const char* kind = std::getenv("LUMO_TEST_KIND");
  const char* display = std::getenv("DISPLAY");
  if (kind && std::string(kind) == "integration" && display && *display)
    setenv("SDL_VIDEODRIVER", "x11", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  testing::InitGoogleMock(&argc, argv);
  int rc = RUN_ALL_TESTS();
  LumoTest::RemoveTestRoot();
  return rc;
}
