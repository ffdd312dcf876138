#pragma once
// The picture of a solved puzzle on the play screen, uncovered diagonal by diagonal
// from the top-left corner, one diagonal every "art_reveal_speed" updates.

#include "game/play/ArtGrid.h"

namespace Lumo {

class PlayArtGrid : public ArtGrid {
public:
  explicit PlayArtGrid(const PuzzleInfo& puzzle);

  void Update() override;
  // The cells of the diagonals shown; no frame.
  void Draw(Graphics* g) override;

  bool IsRevealed() const { return mRevealedDiagonal >= mLastDiagonal; }

  int mUpdateCounter = 0;
  int mRevealedDiagonal = 0; // cells with column + row up to it are shown
  int mLastDiagonal = 0;     // 2N - 1: one step after the bottom-right cell
  int mRevealSpeed = 1;      // updates per diagonal
};

} // namespace Lumo
