#pragma once
// Asks before the player leaves a puzzle for the puzzle list of its set.

#include "game/screens/ConfirmMenu.h"

namespace Lumo {

class ConfirmPuzzleSelectMenu : public ConfirmMenu {
public:
  ConfirmPuzzleSelectMenu(int mode, int set);
  void OnConfirm() override;

  int mMode;
  int mSet;
};

} // namespace Lumo
