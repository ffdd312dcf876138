// Reads arbitrary bytes as "profiles.xml", then writes the slots out and reads that
// back: what was written must read back to the same file text. Nothing may crash,
// hang or grow without bound.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "game/content/ContentServices.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"

namespace {

class SilentServices : public Lumo::ContentServices {
public:
  Lumo::Image* LoadImageFile(const std::string&, bool) override { return nullptr; }
  Lumo::SoundManager* GetSoundManager() override { return nullptr; }
  Lumo::MusicInterface* GetMusicInterface() override { return nullptr; }
  void AdvanceLoadingProgress() override {}
  void ShowDataError(const std::u16string&) override {}
};

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  fwrite(data, 1, size, f);
  fclose(f);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentServices services;
  static std::string folder;
  if (folder.empty()) {
    const char* tmp = getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_profiles_" + std::to_string(getpid()) + "/";
    mkdir(folder.c_str(), 0700);
    Lumo::SetContentServices(&services);
    Lumo::ProfileManager::SetProfileFolder(folder);
    // A small game: mode 0 with sets of 2 and 3 puzzles, mode 1 with one of 1.
    Lumo::PuzzleTable[0] = {std::vector<Lumo::PuzzleInfo>(2), std::vector<Lumo::PuzzleInfo>(3)};
    Lumo::PuzzleTable[1] = {std::vector<Lumo::PuzzleInfo>(1)};
  }
  const std::string path = Lumo::ProfileManager::GetProfilesPath();
  if (!WriteBytes(path, data, size))
    return 0;

  { Lumo::ProfileManager reader; }
  (void)Lumo::ProfileManager::GetCurrentProfile();
  const std::u16string first = Lumo::ProfileManager::BuildProfilesXml();

  std::string bytes;
  for (char16_t c : first) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  WriteBytes(path, bytes.data(), bytes.size());
  Lumo::ProfileManager reread;
  if (reread.HadError() || Lumo::ProfileManager::BuildProfilesXml() != first)
    abort();
  std::remove(path.c_str());
  return 0;
}
