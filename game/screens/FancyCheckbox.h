#pragma once
// The image check box of the options and tutorial intro screens, with a hover look
// and the game's sounds.

#include "widgets/Checkbox.h"

namespace Lumo {

class FancyCheckbox : public Checkbox {
public:
  explicit FancyCheckbox(CheckboxListener* listener);

  void MouseEnter() override;
  void MouseLeave() override;
  void MouseDown(int x, int y, int signedClickCount) override;
};

} // namespace Lumo
