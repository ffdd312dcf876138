#pragma once
// The line solver: what the clues of a line force on its cells, and the whole grid
// solved by lines alone, rows and columns in turn until nothing more follows. A
// puzzle the line solver solves has exactly one solution. The content generator,
// the puzzle checker and the tests share it.

#include <array>
#include <cstdint>
#include <vector>

namespace Lumo {

enum class LineCell : uint8_t { Unknown, Empty, Filled };

using LineCells = std::vector<LineCell>;

enum class LineResult {
  Contradiction, // no placement of the clues fits the known cells
  Unchanged,     // it fits, and nothing more is forced
  Changed,       // at least one unknown cell is now known
};

// Sets every unknown cell that has the same value in all placements of the clues
// that fit the known cells (the complete deduction for one line). Clues of length 0
// are ignored, so {} and {0} both mean an empty line. On a contradiction the cells
// are left as they were.
LineResult SolveLine(const std::vector<int>& clues, LineCells& cells);

enum class SolveResult {
  Solved,        // every cell known: the one solution
  Stuck,         // the lines force no more, some cells unknown
  Contradiction, // the clues have no solution
};

// Cells [x][y] as in the puzzle grids.
using SolverGrid = std::vector<LineCells>;

struct GridSolution {
  SolveResult mResult = SolveResult::Stuck;
  SolverGrid mCells; // what the lines forced, [x][y]
};

// columnClues[x] from the top down, rowClues[y] from the left; the grid is
// columnClues.size() wide and rowClues.size() high.
GridSolution SolveGrid(const std::vector<std::vector<int>>& columnClues,
                       const std::vector<std::vector<int>>& rowClues);

// The run lengths of a puzzle's tile grid [x][y] (0 hole, else solid): index 0 the
// columns from the top down, index 1 the rows from the left.
using PuzzleLineLengths = std::array<std::vector<std::vector<int>>, 2>;
PuzzleLineLengths LineLengthsOf(const std::vector<std::vector<int>>& tiles);

// A puzzle's tile grid [x][y] (0 hole, else solid) solved from its own clues.
GridSolution SolvePuzzle(const std::vector<std::vector<int>>& tiles);

} // namespace Lumo
