// Reads arbitrary bytes as a WAV (cached-sound) file, a Sun AU file and an Ogg Vorbis
// file. Every reader either fills a buffer within the format's limits or fails and
// leaves the id empty; nothing may crash or hang.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/dsound/DSound.h"
#include "platform/host/fake/FakeHost.h"
#include "sound/DSoundManager.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_sound_files_" + std::to_string(getpid());
  }();
  return path;
}

Lumo::DSoundManager& Manager() {
  static Lumo::DSoundManager* m = [] {
    Lumo::SetHost(std::make_unique<Lumo::FakeHost>());
    return new Lumo::DSoundManager(reinterpret_cast<HWND>(uintptr_t{1}), false);
  }();
  return *m;
}

void Check(Lumo::DSoundManager& m, bool loaded) {
  IDirectSoundBuffer* b = m.GetSourceBuffer(0);
  if (loaded != (b != nullptr))
    __builtin_trap();
  if (!b)
    return;
  uint32_t n = m.GetDataLength(0);
  if (n < DSBSIZE_MIN || n > DSBSIZE_MAX)
    __builtin_trap();
  void* p = nullptr;
  DWORD got = 0;
  if (b->Lock(0, n, &p, &got, nullptr, nullptr, 0) != DS_OK || got != n)
    __builtin_trap();
  volatile uint8_t sum = 0;
  for (DWORD i = 0; i < got; i += 64)
    sum = sum + static_cast<uint8_t*>(p)[i];
  b->Unlock(p, got, nullptr, 0);
  m.ReleaseSound(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  Lumo::DSoundManager& m = Manager();
  m.ReleaseSound(0);
  Check(m, m.ReadWavFile(0, path));
  Check(m, m.LoadAuFile(0, path));
  Check(m, m.LoadOggFile(0, path));
  std::remove(path.c_str());
  return 0;
}
