#pragma once
// A grid over a puzzle's picture: colour codes, -1 for a cell without colour.

#include "game/play/Grid.h"

namespace Lumo {

struct PuzzleInfo;

class ArtGrid : public Grid {
public:
  explicit ArtGrid(const PuzzleInfo& puzzle);
  ~ArtGrid() override;
};

} // namespace Lumo
