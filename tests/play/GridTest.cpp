// The grid widgets: the frame and cell size by grid size, their place on the play
// screen, the copy of the cells, the clues of the solution and the frame's drawing.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/PuzzleStats.h"
#include "game/play/ArtGrid.h"
#include "game/play/Grid.h"
#include "game/play/TileGrid.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace LumoTest {
namespace {

using namespace Lumo;

CellGrid Square(int n, int value) {
  return CellGrid(size_t(n), std::vector<int>(size_t(n), value));
}

std::vector<int> Lengths(const ClueList& clues) {
  std::vector<int> out;
  for (const Clue& clue : clues)
    out.push_back(clue.mLength);
  return out;
}

// Frames and highlights for the sizes 5, 10, 15 and 20 (highlights 40, 24, 16, 12
// wide), and a highlight but no frame for size 7.
class Grids : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [n, cell] : {std::pair{5, 40}, {10, 24}, {15, 16}, {20, 12}}) {
      auto* frame = new MemoryImage();
      frame->Create(n * cell + 4, n * cell + 4);
      ImageTable[WStrFormat(u"Grid%d", n)] = frame;
      Highlight(n, cell);
    }
    Highlight(7, 10);
  }
  void TearDown() override { ReleaseAssets(); }
  void Highlight(int n, int width) {
    auto* image = new MemoryImage();
    image->Create(width, width);
    ImageTable[WStrFormat(u"Grid%dHighlight", n)] = image;
  }
};

TEST_F(Grids, SizeAndPlaceFollowTheNumberOfColumns) {
  struct Case {
    int n, cell, x, y;
    bool frame;
  } cases[] = {{5, 40, 209, 209, true},  {10, 24, 190, 190, true}, {15, 16, 200, 200, true},
               {20, 12, 200, 200, true}, {7, 10, 0, 0, false}};
  for (const auto& c : cases) {
    Grid grid(Square(c.n, 1));
    EXPECT_EQ(grid.GetSize(), c.n);
    EXPECT_EQ(grid.GetCellSize(), c.cell) << c.n;
    EXPECT_EQ(grid.mWidth, c.n * c.cell) << c.n;
    EXPECT_EQ(grid.mHeight, c.n * c.cell) << c.n;
    EXPECT_EQ(grid.mX, c.x) << c.n;
    EXPECT_EQ(grid.mY, c.y) << c.n;
    EXPECT_EQ(grid.mImage, c.frame ? ImageTable[WStrFormat(u"Grid%d", c.n)] : nullptr) << c.n;
    EXPECT_FALSE(grid.mMouseVisible);
  }
}

TEST_F(Grids, AMissingHighlightLeavesAGridOfNoSize) {
  Grid grid(Square(3, 1));
  EXPECT_EQ(grid.GetCellSize(), 0);
  EXPECT_EQ(grid.mWidth, 0);
  EXPECT_EQ(grid.mImage, nullptr);
  Grid empty(CellGrid{});
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST_F(Grids, EachGridKeepsItsOwnCopyOfTheCells) {
  PuzzleInfo puzzle;
  puzzle.mTiles = Square(5, 0);
  puzzle.mArt = Square(5, -1);
  puzzle.mArt[2][3] = 17;
  ArtGrid art(puzzle);
  TileGrid tiles(puzzle);
  puzzle.mArt[2][3] = 4;
  puzzle.mTiles[0][0] = 1;
  EXPECT_EQ(art.mCells[2][3], 17);
  EXPECT_EQ(art.mCells[0][0], -1);
  EXPECT_EQ(tiles.mCells[0][0], 0);
  EXPECT_EQ(art.mX, 209);
}

TEST_F(Grids, ATileGridHasTheCluesOfItsSolution) {
  // Columns from the left, each from the top down; a hint's 3 is solid.
  PuzzleInfo puzzle;
  puzzle.mTiles = {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1, 0, 3, 0, 1}, {0, 0, 0, 1, 1},
                   {1, 1, 0, 1, 1}};
  TileGrid grid(puzzle);
  ASSERT_EQ(grid.mClues[0].size(), 5u);
  ASSERT_EQ(grid.mClues[1].size(), 5u);
  EXPECT_EQ(Lengths(grid.mClues[0][0]), (std::vector<int>{5}));
  EXPECT_TRUE(grid.mClues[0][1].empty());
  EXPECT_EQ(Lengths(grid.mClues[0][2]), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Lengths(grid.mClues[0][3]), (std::vector<int>{2})); // closed by the bottom edge
  EXPECT_EQ(Lengths(grid.mClues[0][4]), (std::vector<int>{2, 2}));
  EXPECT_EQ(Lengths(grid.mClues[1][0]), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Lengths(grid.mClues[1][1]), (std::vector<int>{1, 1}));
  EXPECT_EQ(Lengths(grid.mClues[1][2]), (std::vector<int>{1, 1}));
  EXPECT_EQ(Lengths(grid.mClues[1][4]), (std::vector<int>{1, 3})); // closed by the right edge

  // Computed again: done flags start false, changed cells count.
  grid.mClues[0][0][0].mDone = true;
  grid.mCells[1][2] = 1;
  grid.ComputeClues();
  EXPECT_FALSE(grid.mClues[0][0][0].mDone);
  EXPECT_EQ(Lengths(grid.mClues[0][1]), (std::vector<int>{1}));
  EXPECT_EQ(Lengths(grid.mClues[1][2]), (std::vector<int>{3}));
}

TEST_F(Grids, TheFrameIsItsFirstCellTwoPixelsUpAndLeft) {
  auto* frame = new MemoryImage();
  frame->Create(8, 4); // two cells of 4 x 4: red, then blue
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      frame->GetBits()[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
  frame->mNumCols = 2;
  frame->BitsChanged();
  delete ImageTable[u"Grid2"];
  ImageTable[u"Grid2"] = frame;
  Highlight(2, 2);
  Grid grid(Square(2, 1));
  ASSERT_EQ(grid.mWidth, 4);

  MemoryImage dest;
  dest.Create(16, 16);
  Graphics g(&dest);
  g.Translate(5, 5);
  grid.Draw(&g);
  g.SetColor(Color(0, 255, 0));
  g.FillRect(0, 0, 1, 1); // the grid leaves the translation as it found it
  auto at = [&](int x, int y) { return dest.GetBits()[y * 16 + x]; };
  // Blitting may lose a unit of a channel; which colour lands where is the point.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
        return false;
    return true;
  };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t want = (x == 5 && y == 5)                        ? 0xFF00FF00u
                      : (x >= 3 && x < 7 && y >= 3 && y < 7)     ? 0xFFFF0000u
                                                                  : 0u;
      ASSERT_TRUE(near(at(x, y), want)) << x << "," << y << " " << std::hex << at(x, y);
    }
}

} // namespace
} // namespace LumoTest
