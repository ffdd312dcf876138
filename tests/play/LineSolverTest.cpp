/*
 * Tests the line solver and the grid solver by comparing their answers with an exhaustive search
 * written here, and with a few small cases worked out by hand. For one line, each placement of the
 * runs is generated, those that clash with the known cells are dropped, and the cells on which the
 * rest agree are the expected deduction. For a grid, placements are chosen row by row and the
 * finished grid is kept if its columns have the right runs. Random cases come from a seeded
 * generator, and the seed is printed and attached to failures so that a run can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "game/play/Clue.h"
#include "game/play/LineSolver.h"

namespace LumoTest {
namespace {

using namespace Lumo;

using Line = std::vector<int>; // 0 empty, 1 filled

// A fresh seed each run unless LUMO_TEST_SEED gives one; printed so a failure can be
// replayed.
unsigned TestSeed() {
  unsigned seed = std::random_device{}();
  if (const char* text = std::getenv("LUMO_TEST_SEED"))
    seed = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  std::printf("LUMO_TEST_SEED=%u\n", seed);
  return seed;
}

std::vector<int> Runs(const Line& line) {
  std::vector<int> out;
  for (const Clue& clue : LineClues(line))
    out.push_back(clue.mLength);
  return out;
}

// Every full line of length n with these runs, by placing each run in turn.
void EachPlacement(const std::vector<int>& clues, size_t n, const std::function<void(const Line&)>& visit) {
  Line line(n, 0);
  // Recurses over the runs: each call places one run at each start from its lower bound, then
  // hands the next run a bound one gap cell past its end. For {2, 2} in five cells, start 0 leaves
  // the second run starting at 3, which gives ##.##; start 1 leaves it starting at 4, where it no
  // longer fits.
  std::function<void(size_t, size_t)> place = [&](size_t clue, size_t from) {
    if (clue == clues.size()) {
      visit(line);
      return;
    }
    const size_t length = static_cast<size_t>(clues[clue]);
    // Written as a sum because the sizes are unsigned: n - length would wrap when a run is longer
    // than the line. It also ends the loop at once when from is n + 1, after a run that reached
    // the last cell.
    for (size_t s = from; s + length <= n; ++s) {
      for (size_t i = s; i < s + length; ++i)
        line[i] = 1;
      place(clue + 1, s + length + 1);
      // Undoing the run before trying the next start keeps one shared line correct for the whole
      // recursion. The visitor therefore gets a reference to a line that changes afterwards and
      // must copy it to keep it.
      for (size_t i = s; i < s + length; ++i)
        line[i] = 0;
    }
  };
  // With no runs at all, the visitor is called once with the empty line.
  place(0, 0);
}

// Unknown cells accept either value. The known cells must be at least as many as those of the
// line, since both are read by the same index.
bool Fits(const Line& line, const LineCells& known) {
  for (size_t i = 0; i < line.size(); ++i)
    if ((known[i] == LineCell::Filled && !line[i]) || (known[i] == LineCell::Empty && line[i]))
      return false;
  return true;
}

// The intersection of all placements that fit, or false when none does.
bool BruteForceLine(const std::vector<int>& clues, LineCells& cells) {
  bool any = false;
  // Work goes into a copy, so the caller's cells stay as they were when no placement fits.
  LineCells out = cells;
  std::vector<char> seenFilled(cells.size(), 0), seenEmpty(cells.size(), 0);
  EachPlacement(clues, cells.size(), [&](const Line& line) {
    if (!Fits(line, cells))
      return;
    any = true;
    for (size_t i = 0; i < line.size(); ++i)
      (line[i] ? seenFilled : seenEmpty)[i] = 1;
  });
  if (!any)
    return false;
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i] == LineCell::Unknown && seenFilled[i] != seenEmpty[i])
      out[i] = seenFilled[i] ? LineCell::Filled : LineCell::Empty;
  cells = out;
  return true;
}

std::string Show(const LineCells& cells) {
  std::string out;
  for (LineCell cell : cells)
    out += cell == LineCell::Unknown ? '?' : cell == LineCell::Filled ? '#' : '.';
  return out;
}

LineCells Parse(const char* text) {
  LineCells out;
  for (; *text; ++text)
    out.push_back(*text == '#' ? LineCell::Filled : *text == '.' ? LineCell::Empty : LineCell::Unknown);
  return out;
}

TEST(LineSolver, KnownDeductions) {
  struct Case {
    std::vector<int> clues;
    const char* before;
    const char* after; // null for a contradiction
  } cases[] = {
      {{3}, "?????", "??#??"},
      {{5}, "?????", "#####"},
      {{}, "?????", "....."},
      {{0}, "??#??", nullptr},
      {{0}, "?????", "....."},
      {{2, 2}, "?????", "##.##"},
      {{1, 1}, "#????", "#.???"},
      {{4}, "??.????", "...####"},
      {{2}, "?#??#?", nullptr},
      {{6}, "?????", nullptr},
      {{1}, "", nullptr},
      {{}, "", ""},
      {{1, 2}, "#.##.", "#.##."},
  };
  for (const Case& c : cases) {
    LineCells cells = Parse(c.before);
    const LineResult result = SolveLine(c.clues, cells);
    const std::string what = ::testing::PrintToString(c.clues) + " " + c.before;
    if (!c.after) {
      EXPECT_EQ(result, LineResult::Contradiction) << what;
      EXPECT_EQ(Show(cells), c.before) << what << ": cells kept";
    } else {
      EXPECT_NE(result, LineResult::Contradiction) << what;
      EXPECT_EQ(Show(cells), c.after) << what;
      // A line that gains nothing must not be reported as Changed. The std::string makes this a
      // comparison of text; two character pointers would compare addresses.
      EXPECT_EQ(result == LineResult::Changed, std::string(c.before) != c.after) << what;
    }
  }
}

TEST(LineSolver, MatchesBruteForceOnRandomLines) {
  const unsigned seed = TestSeed();
  SCOPED_TRACE("LUMO_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    const size_t n = 1 + random() % 20;
    Line solution(n);
    // Drawn per line, from 0 to 99 percent, so that empty, sparse and nearly full lines all turn
    // up.
    const unsigned density = random() % 100;
    for (int& cell : solution)
      cell = random() % 100 < density;
    std::vector<int> clues = Runs(solution);
    // Known cells: most from the solution; some rounds also get wrong ones, so
    // contradictions are met too.
    LineCells cells(n, LineCell::Unknown);
    const unsigned known = random() % 100;
    // About a quarter of the rounds may lie, and in those about one known cell in five is flipped.
    // A flipped cell does not have to cause a contradiction, so the brute force decides what is
    // expected.
    const bool lies = random() % 4 == 0;
    for (size_t i = 0; i < n; ++i) {
      if (random() % 100 >= known)
        continue;
      bool filled = solution[i] != 0;
      if (lies && random() % 5 == 0)
        filled = !filled;
      cells[i] = filled ? LineCell::Filled : LineCell::Empty;
    }
    LineCells expected = cells;
    const bool fits = BruteForceLine(clues, expected);
    LineCells got = cells;
    const LineResult result = SolveLine(clues, got);
    const std::string what = ::testing::PrintToString(clues) + " " + Show(cells);
    ASSERT_EQ(result != LineResult::Contradiction, fits) << what;
    if (fits)
      ASSERT_EQ(Show(got), Show(expected)) << what;
    else
      ASSERT_EQ(Show(got), Show(cells)) << what;
  }
}

// Number of grids (counting stops at two) with these clues, and those found, as rows.
int BruteForceGrid(const std::vector<std::vector<int>>& columns, const std::vector<std::vector<int>>& rows,
                   std::vector<std::vector<Line>>& grids) {
  const size_t width = columns.size();
  const size_t height = rows.size();
  std::vector<std::vector<Line>> choices(height);
  // Each choice already satisfies its row's clues, which leaves only the columns to be checked. In
  // five cells a row has at most six placements (for 1 1), so at most 6^5 = 7776 grids are tried.
  for (size_t y = 0; y < height; ++y)
    EachPlacement(rows[y], width, [&](const Line& line) { choices[y].push_back(line); });
  std::vector<Line> picked(height);
  int found = 0;
  // Stopping at two is enough to tell no solution, one solution and several apart.
  std::function<void(size_t)> pick = [&](size_t y) {
    if (found > 1)
      return;
    if (y == height) {
      for (size_t x = 0; x < width; ++x) {
        Line column(height);
        for (size_t r = 0; r < height; ++r)
          column[r] = picked[r][x];
        if (Runs(column) != columns[x])
          return;
      }
      ++found;
      grids.push_back(picked);
      return;
    }
    for (const Line& line : choices[y]) {
      picked[y] = line;
      pick(y + 1);
    }
  };
  pick(0);
  return found;
}

TEST(GridSolver, MatchesBruteForceOnSmallPuzzles) {
  const unsigned seed = TestSeed();
  SCOPED_TRACE("LUMO_TEST_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // These tallies guard the test itself: if one outcome did not occur, its checks would pass
  // without having tested anything.
  int solved = 0, stuck = 0, contradictions = 0;
  for (int round = 0; round < 400; ++round) {
    const size_t size = 5;
    CellGrid cells(size, std::vector<int>(size));
    const unsigned density = 20 + random() % 60;
    for (auto& column : cells)
      for (int& cell : column)
        cell = random() % 100 < density;
    ClueTables tables;
    ComputeClues(cells, tables);
    std::vector<std::vector<int>> columns(size), rows(size);
    for (size_t i = 0; i < size; ++i) {
      for (const Clue& clue : tables[0][i])
        columns[i].push_back(clue.mLength);
      for (const Clue& clue : tables[1][i])
        rows[i].push_back(clue.mLength);
    }
    // Every fourth round the clues of one row are swapped for another's, which
    // usually leaves no solution.
    if (round % 4 == 3)
      std::swap(rows[random() % size], columns[random() % size]);

    std::vector<std::vector<Line>> grids;
    const int count = BruteForceGrid(columns, rows, grids);
    const GridSolution result = SolveGrid(columns, rows);
    const std::string what = "round " + std::to_string(round);
    if (result.mResult == SolveResult::Contradiction) {
      ++contradictions;
      EXPECT_EQ(count, 0) << what;
      continue;
    }
    if (count == 0) {
      // Lines alone may miss that clues have no solution, but never solve them.
      EXPECT_EQ(result.mResult, SolveResult::Stuck) << what;
      ++stuck;
      continue;
    }
    // Solved claims a unique answer, so the count must be exactly one. Stuck is accepted with one
    // solution as well as with two, because a unique puzzle can still need more than reasoning on
    // single lines.
    if (result.mResult == SolveResult::Solved) {
      ++solved;
      EXPECT_EQ(count, 1) << what;
    } else {
      ++stuck;
    }
    // What the lines forced holds in every solution found.
    for (const auto& grid : grids)
      for (size_t x = 0; x < size; ++x)
        for (size_t y = 0; y < size; ++y) {
          // The solver's cells are indexed column first, the brute-force grids row first.
          const LineCell cell = result.mCells[x][y];
          if (cell != LineCell::Unknown) {
            EXPECT_EQ(cell == LineCell::Filled, grid[y][x] != 0) << what << " cell " << x << "," << y;
          }
        }
  }
  // The corpus meets all three outcomes.
  EXPECT_GT(solved, 0);
  EXPECT_GT(stuck, 0);
  EXPECT_GT(contradictions, 0);
}

TEST(GridSolver, StuckOnTwoSolutionsAndRectangular) {
  // Two diagonals fit the same clues: nothing can be forced.
  const GridSolution two = SolveGrid({{1}, {1}}, {{1}, {1}});
  EXPECT_EQ(two.mResult, SolveResult::Stuck);
  // A 3 x 2 picture: columns 2 0 1, rows 1 1 / 1 ... solved by lines.
  const GridSolution wide = SolveGrid({{2}, {}, {1}}, {{1, 1}, {1}});
  // The clues 1 1 in three cells force row 0 to #.#, and 2 in two cells fills column 0. Column 2
  // has then used its single cell, so its lower cell is empty.
  ASSERT_EQ(wide.mResult, SolveResult::Solved);
  EXPECT_EQ(Show(wide.mCells[0]), "##");
  EXPECT_EQ(Show(wide.mCells[1]), "..");
  EXPECT_EQ(Show(wide.mCells[2]), "#.");
}

TEST(GridSolver, PuzzleFromItsOwnClues) {
  // Columns [x][y].
  const CellGrid heart = {{0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {0, 1, 1, 0, 0}};
  const GridSolution solved = SolvePuzzle(heart);
  ASSERT_EQ(solved.mResult, SolveResult::Solved);
  for (size_t x = 0; x < 5; ++x)
    for (size_t y = 0; y < 5; ++y)
      EXPECT_EQ(solved.mCells[x][y] == LineCell::Filled, heart[x][y] != 0) << x << "," << y;
  // A hint's 3 is solid; a diagonal has a mirror image with the same clues.
  CellGrid diagonal(5, std::vector<int>(5, 0));
  for (size_t i = 0; i < 5; ++i)
    diagonal[i][i] = 3;
  // Each line's clue is a single 1, and the diagonal and its mirror image both satisfy that, so no
  // line can settle a cell.
  EXPECT_EQ(SolvePuzzle(diagonal).mResult, SolveResult::Stuck);
  EXPECT_EQ(SolvePuzzle(CellGrid(5, std::vector<int>(5, 0))).mResult, SolveResult::Solved);
}

} // namespace
} // namespace LumoTest
