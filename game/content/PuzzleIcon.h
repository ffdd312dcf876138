#pragma once
// The thumbnail of a solved puzzle's picture, drawn once into an image of its own.
// A newly solved puzzle's icon fades in with a sound and five sparkles.

#include <vector>

#include "game/content/DynamicWidget.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

class Sparkle;
struct PuzzleInfo;

class PuzzleIcon : public DynamicWidget {
public:
  // Centred on (centreX, centreY).
  PuzzleIcon(int centreX, int centreY, const PuzzleInfo* puzzle, bool isNew);
  ~PuzzleIcon() override;

  void OnUpdate() override;
  void RemoveWidget(Widget* widget) override;

  MemoryImage mIconImage;
  std::vector<Sparkle*> mSparkles; // children, not owned
  int mSparkleTimer = 0;
};

} // namespace Lumo
