#pragma once
// A twinkling star: turns without end and pulses its opacity. Scripts never wait for
// it, and it never finishes by itself; its parent (or a script's "remove") ends it.

#include "game/content/DynamicWidget.h"

namespace Lumo {

class Sparkle : public DynamicWidget {
public:
  // Centred on (x, y) by the size of its image.
  Sparkle(int x, int y, Image* image, double opacity);

  void OnUpdateF(float fraction) override;
  bool IsMoving() override { return false; }
};

} // namespace Lumo
