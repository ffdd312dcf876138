#pragma once
// An image button: one cell of its image, no sounds and no change of look under the
// mouse, with two update hooks for subclasses that stop while the game is paused.
// Icon is the still picture menus place (map markers, the play screen's tools).

#include "game/screens/Button.h"

namespace Lumo {

class Graphics;
class Image;

class ActiveWidget : public Button {
public:
  // align -1 puts the left edge at x, 0 centres the widget on x, 1 puts the right
  // edge at x; y is the top edge in every case.
  ActiveWidget(int x, int y, Image* image, int align);

  void Update() override;
  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;
  void MouseDown(int x, int y, int signedClickCount) override;

  // Back to the position given at construction (unaligned).
  virtual void ResetPosition();
  virtual void OnUpdate() {}
  virtual void OnUpdateF(float /*fraction*/) {}

  int mCell = 0;
  double mPosX = 0;
  double mPosY = 0;
  int mHomeX = 0;
  int mHomeY = 0;
};

class Icon : public ActiveWidget {
public:
  Icon(int x, int y, Image* image, int align);

  // Redrawn every frame.
  void OnUpdateF(float fraction) override;
};

} // namespace Lumo
