// Reads arbitrary bytes as one of the game's data files (the first byte picks which),
// then checks that every puzzle came out square with a picture of its shape and uses
// the lookups. Nothing may crash, hang or grow without bound.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/ContentServices.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"

namespace {

// Stores one input under the data file name it is meant for, runs the matching reader, and empties
// the shared tables before the next input. The services object must be registered and the work
// folder entered before a reader runs: the object answers image requests with null and drops error
// reports, and the input's path is relative to that folder.
class SilentServices : public Lumo::ContentServices {
public:
  Lumo::Image* LoadImageFile(const std::string&, bool) override { return nullptr; }
  Lumo::SoundManager* GetSoundManager() override { return &mSounds; }
  Lumo::MusicInterface* GetMusicInterface() override { return &mMusic; }
  void AdvanceLoadingProgress() override {}
  void ShowDataError(const std::u16string&) override {}
  Lumo::NullSoundManager mSounds;
  Lumo::MusicInterface mMusic;
};

// The order is tied to the switch in the entry point: an index here is the case number that runs
// the reader for that file.
const char* const kFiles[] = {"assets.xml", "constants.xml", "animations.xml", "game.xml",
                              "localization.xml", "puzzles.xml", "sets.xml"};

// Does its work once per process. The mkdir results are not checked, so a folder that already
// exists is accepted; a failed chdir aborts, because the relative paths would then land in some
// other folder.
void EnterWorkFolder() {
  static bool done = false;
  if (done)
    return;
  done = true;
  const char* tmp = getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_game_data_" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/properties").c_str(), 0700);
  if (chdir(dir.c_str()) != 0)
    abort();
}

// The tables are global and outlive an input, so entries left from one run would otherwise mix
// into the next and make a failure hard to repeat from its input alone.
void ClearTables() {
  Lumo::ReleaseAssets();
  Lumo::IntConstants.clear();
  Lumo::DoubleConstants.clear();
  Lumo::ColorConstants.clear();
  Lumo::AnimationTable.clear();
  Lumo::GridRulesTable.clear();
  Lumo::LocalizedText.clear();
  Lumo::Credits.clear();
  Lumo::PuzzleNames.clear();
  for (auto& mode : Lumo::PuzzleTable)
    mode.clear();
  for (auto& mode : Lumo::SetTable)
    mode.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the pointer handed over stays valid between calls.
  static SilentServices services;
  Lumo::SetContentServices(&services);
  EnterWorkFolder();
  if (size == 0)
    return 0;
  // A first byte of 9 gives 9 % 7 = 2, which is animations.xml.
  int which = data[0] % 7;
  std::string path = std::string("properties/") + kFiles[which];
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  // The picking byte is left out; a one-byte input therefore makes an empty file.
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);

  switch (which) {
  case 0: {
    int counted = Lumo::Assets(true).mElementCount;
    Lumo::Assets assets(false);
    (void)counted;
    break;
  }
  case 1: Lumo::Constants(); break;
  case 2: {
    Lumo::AnimationStats count(true);
    Lumo::AnimationStats stats(false);
    break;
  }
  case 3: Lumo::GameStats(); break;
  case 4: Lumo::Localization(); break;
  case 5: {
    Lumo::PuzzleStats stats;
    for (int mode = 0; mode < 2; ++mode)
      for (size_t set = 0; set < Lumo::PuzzleTable[mode].size(); ++set)
        for (const Lumo::PuzzleInfo& p : Lumo::GetPuzzleList(mode, static_cast<int>(set))) {
          // The outer size is the measure for the rest: with n = 10, the picture needs 10 columns
          // and each column of both grids 10 cells.
          size_t n = p.mTiles.size();
          if (!Lumo::IsPuzzleSizeSupported(static_cast<int>(n)) || p.mArt.size() != n)
            abort();
          for (size_t x = 0; x < n; ++x)
            if (p.mTiles[x].size() != n || p.mArt[x].size() != n)
              abort();
        }
    break;
  }
  case 6: {
    Lumo::SetStats stats;
    // Steps outside the range on purpose: modes -1 and 2 lie beside the two real ones, and with 3
    // sets the inner loop asks for -1 to 3.
    for (int mode = -1; mode < 3; ++mode)
      for (int set = -1; set <= Lumo::GetSetCount(mode); ++set)
        (void)Lumo::GetSetInfo(mode, set).mGroupSizes.size();
    break;
  }
  }
  std::remove(path.c_str());
  ClearTables();
  return 0;
}
