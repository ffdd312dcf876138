/*
 * Update advances the last uncovered diagonal, Draw paints the cells up to it, and IsRevealed
 * tells the play screen when it may go on.
 */
#include "game/play/PlayArtGrid.h"

#include <algorithm>

#include "game/content/Constants.h"
#include "game/content/ResourceBinding.h"

namespace Lumo {

PlayArtGrid::PlayArtGrid(const PuzzleInfo& puzzle) : ArtGrid(puzzle) {
  // For size 5 the bottom-right cell lies on diagonal 8 and the last is 9, so that cell shows for
  // one step before the picture counts as revealed.
  mLastDiagonal = 2 * GetSize() - 1;
  // A speed below 1 from the data reveals one diagonal an update.
  mRevealSpeed = std::max(1, IntConstants[u"art_reveal_speed"]);
}

void PlayArtGrid::Update() {
  PassiveWidget::Update();
  if (mRevealedDiagonal >= mLastDiagonal)
    return;
  ++mUpdateCounter;
  if (mUpdateCounter % mRevealSpeed == 0) {
    ++mRevealedDiagonal;
    Invalidate();
  }
}

void PlayArtGrid::Draw(Graphics* g) {
  const int n = GetSize();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n && i + j <= mRevealedDiagonal; ++j)
      if (j < static_cast<int>(mCells[size_t(i)].size()))
        DrawArtTile(g, mCellSize, mCells[size_t(i)][size_t(j)], i, j);
}

} // namespace Lumo
