#pragma once
// The thumbnails of the puzzle-select screen: an image button with the small empty
// grid of the puzzle's size, and with the puzzle's picture drawn into it once solved.

#include "game/content/PuzzleStats.h"
#include "game/play/ActiveWidget.h"

namespace Lumo {

struct PuzzleInfo;

class SmallGrid : public ActiveWidget {
public:
  SmallGrid();

  // The image border one pixel up and left of the cells.
  void Draw(Graphics* g) override;
  // ImageTable "SmallGrid<n>", its width shared out among n cells.
  virtual void SetGridSize(int n);

  int mCellSize = 0;
};

class SmallArtGrid : public SmallGrid {
public:
  // showArt: the puzzle is solved and its picture is shown.
  SmallArtGrid(int x, int y, const PuzzleInfo& puzzle, bool showArt);
  ~SmallArtGrid() override;

  void Draw(Graphics* g) override;

  CellGrid mArt; // empty when the picture is not shown
};

} // namespace Lumo
