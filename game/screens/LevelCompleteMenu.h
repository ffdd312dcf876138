#pragma once
// The screen of a solved puzzle: its picture (the script's sprite "art") and how it
// went; going on leads to the set's puzzles, or to the finished-land screen when this
// solve finished a land of the main game; leaving leads to the main menu.

// Either result screen comes with this header: the play screen opens both.
#include "game/screens/LevelFailMenu.h"
#include "game/screens/LevelStatusMenu.h"

namespace Lumo {

class PlayArtGrid;

class LevelCompleteMenu : public LevelStatusMenu {
public:
  // art: the revealed picture of the play screen, drawn once here; may be null.
  LevelCompleteMenu(int mode, int set, int puzzle, int seconds, int mistakes, int hints,
                    PlayArtGrid* art, bool firstSolve, bool setFinished);

  void OnContinue() override;
  void OnQuit() override;

  // "level_complete_extra" for the extra puzzles; the first land's early puzzles have
  // the journal form "level_complete_first"; "level_complete" otherwise.
  static std::u16string ScriptName(int mode, int set, int puzzle);

  bool mFirstSolve = false;
  bool mSetFinished = false;
};

} // namespace Lumo
