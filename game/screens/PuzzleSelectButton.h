#pragma once
// The button of one puzzle on the puzzle-select screen; its label can blink between
// two looks.

#include <string>

#include "game/screens/Button.h"

namespace Lumo {

class PuzzleSelectButton : public Button {
public:
  PuzzleSelectButton(int centerX, int y, const std::u16string& imagePrefix);

  void Update() override;

  int mBlinkCounter = -1; // -1: not blinking
  int mBlinkPeriod = 0;   // updates per look
};

// The first present of up, down, over and disabled gives a game button its size,
// placed with its top centre at (centerX, y); without any image it stays unsized.
void SizeButtonToImages(ButtonWidget* button, int centerX, int y);

} // namespace Lumo
