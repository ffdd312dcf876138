/*
 * Checks how rows and columns of a cell grid are turned into clues, the lengths of their solid
 * runs, and how a clue picks its cell in the number image. LineClues handles one line,
 * ComputeClues fills both tables from a whole grid, with columns in table 0 and rows in table 1.
 * The place of the grid on screen is checked by size as well.
 */
#include <gtest/gtest.h>

#include "game/play/Clue.h"

namespace LumoTest {
namespace {

using namespace Lumo;

// Reduces clues to their lengths for comparison and checks on the way that none is marked done, as
// fresh clues must be.
std::vector<int> Lengths(const ClueList& clues) {
  std::vector<int> out;
  for (const Clue& clue : clues) {
    EXPECT_FALSE(clue.mDone);
    out.push_back(clue.mLength);
  }
  return out;
}

TEST(Clues, RunsOfOneLine) {
  struct Case {
    std::vector<int> line;
    std::vector<int> clues;
  } cases[] = {
      {{1, 1, 1, 1, 1}, {5}},
      {{0, 0, 0, 0, 0}, {}},
      {{0, 0, 0, 1, 1}, {2}}, // closed by the end of the line
      {{1, 0, 1, 0, 1}, {1, 1, 1}},
      {{3, 1, 0, 3, 0}, {2, 1}}, // a hint's 3 is solid
      {{1, 1, 0, 1, 1}, {2, 2}},
      {{}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lengths(LineClues(c.line)), c.clues) << ::testing::PrintToString(c.line);
}

TEST(Clues, ColumnsDownAndRowsAcross) {
  // Columns [x][y]: column 0 is solid all the way, the last row's right end solid.
  const CellGrid cells = {
      {1, 1, 1, 1, 1},
      {0, 0, 0, 0, 0},
      {1, 0, 3, 0, 1},
      {0, 1, 1, 0, 1},
      {0, 0, 0, 1, 1},
  };
  ClueTables clues;
  clues[0].resize(2, ClueList{{7, true}}); // stale contents are replaced
  ComputeClues(cells, clues);
  ASSERT_EQ(clues[0].size(), 5u);
  ASSERT_EQ(clues[1].size(), 5u);
  // Rows are read across the columns: row 2 takes 1, 0, 3, 1, 0 and so has runs of 1 and 2.
  const std::vector<std::vector<int>> columns = {{5}, {}, {1, 1, 1}, {2, 1}, {2}};
  const std::vector<std::vector<int>> rows = {{1, 1}, {1, 1}, {1, 2}, {1, 1}, {1, 3}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Lengths(clues[0][i]), columns[i]) << "column " << i;
    EXPECT_EQ(Lengths(clues[1][i]), rows[i]) << "row " << i;
  }
}

TEST(Clues, RaggedMatrixReadsMissingCellsAsHoles) {
  // Column 1 has no cell in row 1, so that row reads 1, 0 and ends with a single run of 1.
  const CellGrid cells = {{1, 1}, {1}};
  ClueTables clues;
  ComputeClues(cells, clues);
  EXPECT_EQ(Lengths(clues[0][1]), std::vector<int>{1});
  EXPECT_EQ(Lengths(clues[1][1]), std::vector<int>{1});
}

TEST(Clues, NumbersImageCellByLengthStyleAndSize) {
  // The column is the length less 1. Each size has three rows, plain, highlighted and done: size
  // 10 starts at row 3, so its done style is row 5.
  struct Case {
    Clue clue;
    bool highlighted;
    int size;
    Point cell;
  } cases[] = {
      {{1, false}, false, 5, {0, 0}},
      {{3, false}, true, 5, {2, 1}},
      {{3, true}, true, 10, {2, 5}}, // done wins over highlighted
      {{20, false}, false, 20, {19, 9}},
      {{7, true}, false, 15, {6, 8}},
  };
  for (const Case& c : cases) {
    const Point cell = GetClueImageCell(c.clue, c.highlighted, c.size);
    EXPECT_EQ(cell, c.cell) << c.clue.mLength << " " << c.size << ": " << cell.mX << "," << cell.mY;
  }
}

TEST(GridPlacement, BySize) {
  // Sizes without an entry of their own, such as 7 and 0, are placed at the origin.
  struct Case {
    int size;
    Point at;
  } cases[] = {{5, {209, 209}}, {10, {190, 190}}, {15, {200, 200}},
               {20, {200, 200}}, {7, {0, 0}},     {0, {0, 0}}};
  for (const Case& c : cases) {
    const Point at = GetGridPosition(c.size);
    EXPECT_EQ(at.mX, c.at.mX) << c.size;
    EXPECT_EQ(at.mY, c.at.mY) << c.size;
  }
}

} // namespace
} // namespace LumoTest
