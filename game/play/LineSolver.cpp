#include "game/play/LineSolver.h"

#include "game/play/Clue.h"

#include <cstddef>
#include <deque>

namespace Lumo {

LineResult SolveLine(const std::vector<int>& rawClues, LineCells& cells) {
  std::vector<int> clues;
  for (int length : rawClues)
    if (length > 0)
      clues.push_back(length);
  const size_t n = cells.size();
  const size_t k = clues.size();

  // emptyBefore[i]: cells known empty among the first i, so a run fits [s, s + L)
  // when no known empty cell lies in it.
  std::vector<size_t> emptyBefore(n + 1, 0);
  for (size_t i = 0; i < n; ++i)
    emptyBefore[i + 1] = emptyBefore[i] + (cells[i] == LineCell::Empty);
  auto canFill = [&](size_t s, size_t length) {
    return s + length <= n && emptyBefore[s + length] == emptyBefore[s];
  };
  auto canEmpty = [&](size_t i) { return cells[i] != LineCell::Filled; };

  // front[i][j]: the first i cells can hold the first j runs (a run is followed by a
  // gap cell inside the prefix unless it ends the line). back[i][j]: cells i.. can
  // hold runs j...
  const size_t w = k + 1;
  std::vector<char> front((n + 1) * w, 0), back((n + 2) * w, 0);
  auto F = [&](size_t i, size_t j) -> char& { return front[i * w + j]; };
  auto B = [&](size_t i, size_t j) -> char& { return back[i * w + j]; };
  // The cell after a run at [s, s + L): where the rest starts, past its gap.
  auto after = [&](size_t s, size_t length) { return s + length == n ? n : s + length + 1; };
  auto gapOk = [&](size_t s, size_t length) { return s + length == n || canEmpty(s + length); };

  F(0, 0) = 1;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= k; ++j) {
      if (!F(i, j))
        continue;
      if (canEmpty(i))
        F(i + 1, j) = 1;
      if (j < k && canFill(i, clues[j]) && gapOk(i, clues[j]))
        F(after(i, clues[j]), j + 1) = 1;
    }
  B(n, k) = 1;
  for (size_t i = n; i-- > 0;)
    for (size_t j = 0; j <= k; ++j) {
      bool ok = canEmpty(i) && B(i + 1, j);
      if (!ok && j < k && canFill(i, clues[j]) && gapOk(i, clues[j]))
        ok = B(after(i, clues[j]), j + 1);
      B(i, j) = ok;
    }
  if (!F(n, k))
    return LineResult::Contradiction;

  // Which value each cell takes in at least one fitting placement.
  std::vector<int> fillMarks(n + 1, 0);
  std::vector<char> mayEmpty(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= k; ++j) {
      if (!F(i, j))
        continue;
      if (canEmpty(i) && B(i + 1, j))
        mayEmpty[i] = 1;
      if (j < k && canFill(i, clues[j]) && gapOk(i, clues[j]) &&
          B(after(i, clues[j]), j + 1)) {
        ++fillMarks[i];
        --fillMarks[i + clues[j]];
        if (i + clues[j] < n)
          mayEmpty[i + clues[j]] = 1;
      }
    }

  LineResult result = LineResult::Unchanged;
  int covering = 0;
  for (size_t i = 0; i < n; ++i) {
    covering += fillMarks[i];
    if (cells[i] != LineCell::Unknown)
      continue;
    const bool mayFill = covering > 0;
    if (mayFill && !mayEmpty[i]) {
      cells[i] = LineCell::Filled;
      result = LineResult::Changed;
    } else if (!mayFill && mayEmpty[i]) {
      cells[i] = LineCell::Empty;
      result = LineResult::Changed;
    }
  }
  return result;
}

GridSolution SolveGrid(const std::vector<std::vector<int>>& columnClues,
                       const std::vector<std::vector<int>>& rowClues) {
  const size_t width = columnClues.size();
  const size_t height = rowClues.size();
  GridSolution out;
  out.mCells.assign(width, LineCells(height, LineCell::Unknown));

  // Lines waiting to be solved: 0..width-1 the columns, then the rows.
  std::deque<size_t> queue;
  std::vector<char> queued(width + height, 1);
  for (size_t i = 0; i < width + height; ++i)
    queue.push_back(i);
  LineCells line;
  while (!queue.empty()) {
    const size_t id = queue.front();
    queue.pop_front();
    queued[id] = 0;
    const bool column = id < width;
    const size_t at = column ? id : id - width;
    const size_t length = column ? height : width;
    line.resize(length);
    for (size_t i = 0; i < length; ++i)
      line[i] = column ? out.mCells[at][i] : out.mCells[i][at];
    const LineResult result = SolveLine(column ? columnClues[at] : rowClues[at], line);
    if (result == LineResult::Contradiction) {
      out.mResult = SolveResult::Contradiction;
      return out;
    }
    if (result == LineResult::Unchanged)
      continue;
    for (size_t i = 0; i < length; ++i) {
      LineCell& cell = column ? out.mCells[at][i] : out.mCells[i][at];
      if (cell == line[i])
        continue;
      cell = line[i];
      // The crossing line learnt a cell.
      const size_t other = column ? width + i : i;
      if (!queued[other]) {
        queued[other] = 1;
        queue.push_back(other);
      }
    }
  }
  out.mResult = SolveResult::Solved;
  for (const auto& columnCells : out.mCells)
    for (LineCell cell : columnCells)
      if (cell == LineCell::Unknown)
        out.mResult = SolveResult::Stuck;
  return out;
}

PuzzleLineLengths LineLengthsOf(const std::vector<std::vector<int>>& tiles) {
  ClueTables tables;
  ComputeClues(tiles, tables);
  PuzzleLineLengths lengths;
  for (size_t kind = 0; kind < 2; ++kind)
    for (const ClueList& clues : tables[kind]) {
      lengths[kind].emplace_back();
      for (const Clue& clue : clues)
        lengths[kind].back().push_back(clue.mLength);
    }
  return lengths;
}

GridSolution SolvePuzzle(const std::vector<std::vector<int>>& tiles) {
  const PuzzleLineLengths lengths = LineLengthsOf(tiles);
  return SolveGrid(lengths[0], lengths[1]);
}

} // namespace Lumo
