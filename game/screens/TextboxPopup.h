#pragma once
// A prepared picture (a scripted text box) shown as a modal popup with an OK button
// whose clicks go to the popup's owner, which closes it.

#include "game/screens/Menu.h"

namespace Lumo {

class TextboxPopup : public Menu {
public:
  TextboxPopup(int x, int y, Image* picture, ButtonListener* okListener);

  // The owner lets the player go on.
  void EnableOkButton();

  Button* mOkButton = nullptr;
};

} // namespace Lumo
