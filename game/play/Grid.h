#pragma once
// The base of every grid of a puzzle: its own copy of one cell matrix, the size of a
// cell in pixels, the grid's frame picture, and its place on the play screen.

#include "game/content/PassiveWidget.h"
#include "game/content/PuzzleStats.h"

namespace Lumo {

class Graphics;

class Grid : public PassiveWidget {
public:
  // The frame is ImageTable "Grid<N>", the cell as wide as "Grid<N>Highlight", N the
  // number of columns of cells. Mouse-invisible.
  explicit Grid(const CellGrid& cells);
  ~Grid() override;

  // The frame picture, two pixels up and left so its border surrounds the cells.
  void Draw(Graphics* g) override;

  int GetSize() const { return static_cast<int>(mCells.size()); }
  int GetCellSize() const { return mCellSize; }

  CellGrid mCells;
  int mCellSize = 0; // 0 when the highlight image is missing
};

} // namespace Lumo
