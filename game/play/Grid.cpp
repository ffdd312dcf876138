/*
 * Sets up what puzzle grids share: the copied cells, the frame picture and the pixel size, all
 * chosen by the number of columns.
 */
#include "game/play/Grid.h"

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/play/Clue.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {

Image* GridImage(const char16_t* format, size_t size) {
  return ImageTable[WStrFormat(format, static_cast<int>(size))];
}

} // namespace

Grid::Grid(const CellGrid& cells)
    : PassiveWidget(0, 0, GridImage(u"Grid%d", cells.size()), false), mCells(cells) {
  const int n = GetSize();
  // The highlight is exactly one cell wide.
  Image* highlight = GridImage(u"Grid%dHighlight", cells.size());
  mCellSize = highlight ? highlight->GetWidth() : 0;
  // A size of 10 with a highlight 20 wide gives 200 pixels a side; without the highlight both
  // sides are 0.
  mWidth = n * mCellSize;
  mHeight = n * mCellSize;
  const Point at = GetGridPosition(n);
  mPosX = at.mX;
  mPosY = at.mY;
  Move(at.mX, at.mY);
}

Grid::~Grid() = default;

void Grid::Draw(Graphics* g) {
  // The saved state keeps the shift from reaching whatever is drawn next with g.
  g->PushState();
  g->Translate(-2, -2);
  if (mImage)
    g->DrawImageCell(mImage, 0, 0, 0);
  g->PopState();
}

} // namespace Lumo
