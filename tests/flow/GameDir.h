#pragma once
// The folder the build put the program and its main.pak in: LUMO_GAME_DIR, else the
// game's folder beside the folder of the running tests or benchmarks.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace LumoTest {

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

} // namespace LumoTest
