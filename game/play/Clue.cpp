/*
 * Turns solid cells into run lengths, for a whole matrix or a single line, and maps a clue to its
 * picture cell and a grid size to its screen position.
 */
#include "game/play/Clue.h"

namespace Lumo {

void ComputeClues(const CellGrid& cells, ClueTables& clues) {
  // The number of columns also serves as the number of rows, so the matrix is taken as square.
  const size_t n = cells.size();
  for (auto& table : clues) {
    // Clearing first drops old runs; resize alone would keep them and the new ones would be
    // appended.
    table.clear();
    table.resize(n);
  }
  // A short column reads as holes below its end, so a ragged matrix never reads
  // outside itself.
  auto at = [&](size_t x, size_t y) { return y < cells[x].size() ? cells[x][y] : 0; };
  for (size_t i = 0; i < n; ++i) {
    int columnRun = 0;
    int rowRun = 0;
    for (size_t j = 0; j < n; ++j) {
      if (IsSolidCell(at(i, j))) {
        ++columnRun;
      } else if (columnRun) {
        clues[0][i].push_back({columnRun, false});
        columnRun = 0;
      }
      if (IsSolidCell(at(j, i))) {
        ++rowRun;
      } else if (rowRun) {
        clues[1][i].push_back({rowRun, false});
        rowRun = 0;
      }
    }
    // A run that reaches the last cell meets no hole to close it, so it is stored here.
    if (columnRun)
      clues[0][i].push_back({columnRun, false});
    if (rowRun)
      clues[1][i].push_back({rowRun, false});
  }
}

// For example 1, 1, 0, 3 gives the runs 2 and 1.
ClueList LineClues(const std::vector<int>& line) {
  ClueList clues;
  int run = 0;
  for (int value : line) {
    if (IsSolidCell(value)) {
      ++run;
    } else if (run) {
      clues.push_back({run, false});
      run = 0;
    }
  }
  if (run)
    clues.push_back({run, false});
  return clues;
}

Point GetClueImageCell(const Clue& clue, bool highlighted, int size) {
  const int style = clue.mDone ? 2 : highlighted ? 1 : 0;
  // Length 7, highlighted, at size 10 gives column 6 and row 1 + 3 * 2 - 3 = 4. The length must be
  // at least 1.
  return {clue.mLength - 1, style + 3 * (size / 5) - 3};
}

Point GetGridPosition(int size) {
  switch (size) {
  case 5:
    return {209, 209};
  case 10:
    return {190, 190};
  case 15:
  case 20:
    return {200, 200};
  default:
    return {0, 0};
  }
}

} // namespace Lumo
