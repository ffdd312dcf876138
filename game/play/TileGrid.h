#pragma once
// A grid over a puzzle's solution, with the clues of every column and row.

#include "game/play/Clue.h"
#include "game/play/Grid.h"

namespace Lumo {

struct PuzzleInfo;

class TileGrid : public Grid {
public:
  explicit TileGrid(const PuzzleInfo& puzzle);
  ~TileGrid() override;

  // Both tables afresh from the cells, every clue not done.
  void ComputeClues();

  // Index 0 the columns (from the top down), index 1 the rows (from the left).
  ClueTables mClues;
};

} // namespace Lumo
