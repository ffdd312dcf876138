// The solved picture's diagonal reveal on the play screen, and the puzzle-select
// thumbnails: the small grid of the puzzle's size, with the picture once solved.

#include "PlayFixture.h"
#include "core/Common.h"
#include "game/content/Constants.h"
#include "game/content/ResourceBinding.h"
#include "game/play/PlayArtGrid.h"
#include "game/play/SmallGrid.h"
#include "graphics/Graphics.h"

namespace {

using namespace Lumo;
using LumoTest::PlayTest;

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kFrame = 0xFF0000FF;

// Art tiles of two colours (codes 0 red, 1 green), one shade, one palette.
class Pictures : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    AddCells(u"ArtTiles", 4, 4, 2, 1, {kRed, kGreen});
    IntConstants[u"shades"] = 1;
    IntConstants[u"colors"] = 2;
    IntConstants[u"palettes"] = 1;
    BuildArtTileShades();
    AddImage(u"Grid5Highlight", 10, 10);
  }
  void TearDown() override {
    IntConstants[u"shades"] = 0;
    BuildArtTileShades(); // lets go of the tiles
    PlayTest::TearDown();
  }
  // A 5 x 5 picture, red but for a colourless bottom-left cell.
  static PuzzleInfo Puzzle() {
    PuzzleInfo p;
    p.mTiles = CellGrid(5, std::vector<int>(5, 1));
    p.mArt = CellGrid(5, std::vector<int>(5, 0));
    p.mArt[0][4] = -1;
    p.mArt[4][4] = 1;
    return p;
  }
  // Whether the cell (column, row) of a grid drawn at (0, 0) shows colour.
  bool Shown(int column, int row, int cell = 10) {
    return Pixel(column * cell + cell / 2, row * cell + cell / 2) != 0;
  }
};

TEST_F(Pictures, DiagonalsAppearAtTheRevealSpeedAndTheRevealEndsOneStepAfterTheLastCell) {
  IntConstants[u"art_reveal_speed"] = 10;
  PlayArtGrid grid(Puzzle());
  EXPECT_EQ(grid.GetRect(), Rect(209, 209, 50, 50)); // where the play grid stands
  EXPECT_EQ(grid.mLastDiagonal, 9);
  auto draw = [&] {
    Graphics g(Canvas(50, 50));
    grid.Draw(&g);
  };
  draw();
  EXPECT_TRUE(Shown(0, 0));
  EXPECT_FALSE(Shown(1, 0));
  EXPECT_FALSE(Shown(0, 1));
  struct Step {
    int updates, diagonal;
  } steps[] = {{9, 0}, {1, 1}, {70, 8}, {9, 8}, {1, 9}, {50, 9}};
  mApp->mPauseCount = 1; // the reveal runs on during a pause
  for (const Step& s : steps) {
    for (int i = 0; i < s.updates; ++i)
      grid.Update();
    EXPECT_EQ(grid.mRevealedDiagonal, s.diagonal);
    EXPECT_EQ(grid.IsRevealed(), s.diagonal == 9);
    if (s.diagonal == 8) {
      draw();
      EXPECT_TRUE(Near(Pixel(45, 45), kGreen)); // the bottom-right cell after 80
      EXPECT_FALSE(Shown(0, 4));                // no colour: empty at every stage
      EXPECT_TRUE(Near(Pixel(5, 35), kRed));
    }
  }
  mApp->mPauseCount = 0;
}

TEST_F(Pictures, ARevealSpeedMissingFromTheDataShowsADiagonalAnUpdate) {
  PlayArtGrid grid(Puzzle());
  grid.Update();
  EXPECT_EQ(grid.mRevealedDiagonal, 1);
}

TEST_F(Pictures, ThumbnailsShowTheSmallGridAndThePictureOnlyOnceSolved) {
  struct Case {
    int n, width;
  } sizes[] = {{5, 42}, {10, 82}, {15, 77}, {20, 82}};
  for (const Case& c : sizes) {
    AddImage(WStrFormat(u"SmallGrid%d", c.n), c.width, c.width);
    PuzzleInfo p;
    p.mArt = CellGrid(size_t(c.n), std::vector<int>(size_t(c.n), 0));
    SmallArtGrid thumb(30, 40, p, false);
    EXPECT_EQ(thumb.GetRect(), Rect(30, 40, c.width, c.width)) << c.n;
    EXPECT_EQ(thumb.mCellSize, c.width / c.n) << c.n;
    EXPECT_FALSE(thumb.mHandCursor);
  }

  AddCells(u"SmallGrid5", 42, 42, 1, 1, {kFrame});
  PuzzleInfo p = Puzzle();
  SmallArtGrid unsolved(0, 0, p, false);
  Graphics g(Canvas(50, 50));
  unsolved.Draw(&g);
  EXPECT_TRUE(Near(Pixel(0, 0), kFrame)); // the border one pixel up and left
  EXPECT_EQ(Pixel(41, 41), 0u);
  EXPECT_TRUE(Near(Pixel(20, 20), kFrame));

  SmallArtGrid solved(0, 0, p, true);
  Graphics g2(Canvas(50, 50));
  solved.Draw(&g2);
  EXPECT_TRUE(Near(Pixel(20, 20), kRed));
  EXPECT_TRUE(Near(Pixel(36, 36), kGreen));
  EXPECT_TRUE(Near(Pixel(4, 36), kFrame)); // a cell without colour
}

} // namespace
