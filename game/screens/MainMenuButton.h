#pragma once
// The scroll-shaped button of the main menu: after a delay it unrolls from its centre
// to the width of its label, staying centred.

#include <string>

#include "game/screens/Button.h"

namespace Lumo {

class MainMenuButton : public Button {
public:
  MainMenuButton(int centerX, int y, const std::u16string& labelKey, int delay);

  void Update() override;
  void Draw(Graphics* g) override;

  // The look of a choice that cannot be taken; the button is disabled.
  void SetDisabledLook();

  Image* mEndImage = nullptr;
  Image* mMiddleImage = nullptr;
  int mFullWidth = 0;
  int mCenterX = 0;
  int mSpeed = 0;
  int mDelay = 0;
};

} // namespace Lumo
