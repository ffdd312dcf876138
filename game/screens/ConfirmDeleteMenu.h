#pragma once
// Asks before a player's slot is emptied.

#include <string>

#include "game/screens/ConfirmMenu.h"

namespace Lumo {

class PlayerSelectMenu;

class ConfirmDeleteMenu : public ConfirmMenu {
public:
  ConfirmDeleteMenu(const std::u16string& profileName, PlayerSelectMenu* owner);
  void OnConfirm() override;

  PlayerSelectMenu* mOwner;
};

} // namespace Lumo
