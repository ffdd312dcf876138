// The program's own Ogg Vorbis decoder is linked in statically and kept out of the
// dynamic symbol table; the system's libvorbis (pulled in by SDL's audio stack) has
// the same names with other arguments. The dynamic linker's binding trace must show
// no Vorbis name bound to or from the executable.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "sound/DSoundManager.h"
#include "support/TestSupport.h"

namespace {

std::string SelfPath() {
  std::array<char, 4096> buf{};
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

// Run by the check below in a child process: audio up and an Ogg load attempted.
TEST(VorbisIsolation, ChildOpensAudioAndDecodes) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  LumoTest::TempDir dir;
  dir.Write("x.ogg", std::string("OggS") + std::string(64, '\0'));
  Lumo::DSoundManager m(reinterpret_cast<HWND>(uintptr_t{1}), false);
  EXPECT_FALSE(m.LoadOggFile(0, (dir.Path() / "x.ogg").string()));
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(VorbisIsolation, NoVorbisSymbolBindsAcrossTheExecutable) {
  const std::string self = SelfPath();
  ASSERT_FALSE(self.empty());
  std::string cmd = "LD_BIND_NOW=1 LD_DEBUG=bindings '" + self +
                    "' --gtest_filter=VorbisIsolation.ChildOpensAudioAndDecodes 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<char, 4096> line{};
  int vorbisBindings = 0;
  std::string bad;
  const std::string name = self.substr(self.rfind('/') + 1);
  while (std::fgets(line.data(), static_cast<int>(line.size()), p)) {
    std::string l = line.data();
    if (l.find("binding file") == std::string::npos)
      continue;
    if (l.find("`ov_") == std::string::npos && l.find("`vorbis_") == std::string::npos)
      continue;
    ++vorbisBindings;
    // "binding file A [0] to B [0]: normal symbol `x'": the executable is A or B.
    size_t to = l.find(" to ");
    std::string from = l.substr(0, to), target = l.substr(to);
    if (from.find(name + " [") != std::string::npos || target.find(name + " [") != std::string::npos)
      bad += l;
  }
  int status = pclose(p);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bad, "");
  std::printf("Vorbis bindings among the system libraries: %d\n", vorbisBindings);
}

} // namespace
