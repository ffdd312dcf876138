#pragma once
// The clues of a puzzle: the lengths of the runs of solid cells of every column and
// row, each with the done flag the play grid keeps. Also where a grid of a given
// size sits on the play screen.

#include <array>
#include <vector>

#include "core/Point.h"
#include "game/content/PuzzleStats.h"

namespace Lumo {

struct Clue {
  int mLength = 0;    // solid cells in the run, 1 to N
  bool mDone = false; // the run is known to be completely uncovered
  friend bool operator==(const Clue&, const Clue&) = default;
};

using ClueList = std::vector<Clue>;
// Index 0 the columns (runs from the top down), index 1 the rows (from the left).
// A line without solid cells has an empty list.
using ClueTables = std::array<std::vector<ClueList>, 2>;

// Any value other than 0 is solid (1 as read, 3 chosen by a hint).
inline bool IsSolidCell(int value) { return value != 0; }

// The maximal runs of solid cells of cells [x][y], every flag false.
void ComputeClues(const CellGrid& cells, ClueTables& clues);
// The runs of one line, in order.
ClueList LineClues(const std::vector<int>& line);

// The cell of the clue numbers image ("GridNumbers": 20 columns for the lengths 1
// to 20, three rows of styles per grid size 5, 10, 15, 20) that draws this clue:
// done before highlighted before normal.
Point GetClueImageCell(const Clue& clue, bool highlighted, int size);

// Top-left corner of a grid of size cells a side on the 800 x 600 play screen:
// 5 at (209, 209), 10 at (190, 190), 15 and 20 at (200, 200), other sizes at (0, 0).
Point GetGridPosition(int size);

} // namespace Lumo
