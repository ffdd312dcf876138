#pragma once
// Asks before the game ends.

#include "game/screens/ConfirmMenu.h"

namespace Lumo {

class ConfirmQuitMenu : public ConfirmMenu {
public:
  ConfirmQuitMenu();
  void OnConfirm() override;
};

} // namespace Lumo
