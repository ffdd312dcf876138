#pragma once
// The screen of a lost puzzle: going on tries the same puzzle again, leaving returns
// to the set's puzzles.

#include "game/screens/LevelStatusMenu.h"

namespace Lumo {

class LevelFailMenu : public LevelStatusMenu {
public:
  LevelFailMenu(int mode, int set, int puzzle, int seconds, int mistakes, int hints);

  void OnContinue() override;
  void OnQuit() override;

  int mRetryPuzzle = 0;
};

} // namespace Lumo
