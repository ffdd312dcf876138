/*
 * Builds a grid from a puzzle's tiles and computes its clue tables at construction.
 */
#include "game/play/TileGrid.h"

#include "game/content/PuzzleStats.h"

namespace Lumo {

TileGrid::TileGrid(const PuzzleInfo& puzzle) : Grid(puzzle.mTiles) { ComputeClues(); }

TileGrid::~TileGrid() = default;

void TileGrid::ComputeClues() { Lumo::ComputeClues(mCells, mClues); }

} // namespace Lumo
