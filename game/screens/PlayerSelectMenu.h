#pragma once
// The eight player slots: choose a player, name a new one in an empty slot, or delete
// the chosen one. The screen can only be left with a named slot chosen.

#include "game/screens/Menu.h"
#include "widgets/EditListener.h"

namespace Lumo {

class Button;
class ProfileNameWidget;

class PlayerSelectMenu : public Menu, public EditListener {
public:
  enum { NUM_SLOTS = 8 };

  PlayerSelectMenu();

  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  // Takes the chosen slot's name into its profile and selects it, or frees an empty
  // chosen slot and selects nobody; the bottom buttons show only for a named choice.
  void UpdateSelection();
  // Ends the naming of the chosen slot (its OK button, or Enter in the slot).
  void CommitSlot();
  // Empties the chosen slot and its profile; nobody is chosen afterwards.
  void DeleteSelected();

  Button* mCancelButton = nullptr;
  Button* mDeleteButton = nullptr;
  Button* mPlayButton = nullptr;
  ProfileNameWidget* mNameWidgets[NUM_SLOTS] = {};
  Button* mOkButtons[NUM_SLOTS] = {};
  int mSelected = -1;
};

} // namespace Lumo
