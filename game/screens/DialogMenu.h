#pragma once
// The boxed popup base of the game's small dialogs: the "Dialog" box with a title,
// sliding in from below the game area with a small bounce. Its children stay disabled
// until it has come to rest.

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class DialogMenu : public Menu {
public:
  explicit DialogMenu(const std::u16string& title);

  void AddedToManager(WidgetManager* manager) override;
  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;

  // Moves the box to its current slide position.
  void Relayout();
  bool IsSliding() const { return mSlideSpeed != 0; }

  std::u16string mTitle;
  float mSlideY = 600.0f;
  float mSlideSpeed = -30.0f;
  int mTargetY = 0;
};

} // namespace Lumo
