/*
 * Hands the puzzle's art matrix to Grid, which does the rest.
 */
#include "game/play/ArtGrid.h"

#include "game/content/PuzzleStats.h"

namespace Lumo {

ArtGrid::ArtGrid(const PuzzleInfo& puzzle) : Grid(puzzle.mArt) {}

ArtGrid::~ArtGrid() = default;

} // namespace Lumo
