/*
 * Draws puzzle thumbnails as image buttons, with SetGridSize choosing the picture and the cell
 * size by which the art tiles are later painted over it.
 */
#include "game/play/SmallGrid.h"

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/ResourceBinding.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

SmallGrid::SmallGrid() : ActiveWidget(0, 0, nullptr, -1) {}

void SmallGrid::SetGridSize(int n) {
  Image* image = ImageTable[WStrFormat(u"SmallGrid%d", n)];
  mButtonImage = image;
  mOverImage = image;
  mDownImage = image;
  const int width = image ? image->GetWidth() : 0;
  const int height = image ? image->GetHeight() : 0;
  // Whole pixels: a width of 62 shared by 15 cells gives 4. Without an image the result is 0.
  mCellSize = n > 0 ? width / n : 0;
  Resize(20, 20, width, height);
}

void SmallGrid::Draw(Graphics* g) {
  g->PushState();
  g->Translate(-1, -1);
  ActiveWidget::Draw(g);
  g->PopState();
}

SmallArtGrid::SmallArtGrid(int x, int y, const PuzzleInfo& puzzle, bool showArt) {
  SetGridSize(static_cast<int>(puzzle.mArt.size()));
  // Has to follow SetGridSize, whose Resize puts the widget at 20, 20.
  Move(x, y);
  mHandCursor = false;
  if (showArt)
    mArt = puzzle.mArt;
}

SmallArtGrid::~SmallArtGrid() = default;

void SmallArtGrid::Draw(Graphics* g) {
  SmallGrid::Draw(g);
  for (size_t i = 0; i < mArt.size(); ++i)
    for (size_t j = 0; j < mArt[i].size(); ++j)
      DrawArtTile(g, mCellSize, mArt[i][j], static_cast<int>(i), static_cast<int>(j));
}

} // namespace Lumo
