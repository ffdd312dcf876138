#include "game/content/PuzzleIcon.h"

#include <vector>

#include "core/RandomGenerator.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Sparkle.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"

namespace Lumo {

namespace {

const Color kIconEdge(70, 52, 36);

} // namespace

PuzzleIcon::PuzzleIcon(int centreX, int centreY, const PuzzleInfo* puzzle, bool isNew)
    : DynamicWidget(centreX, centreY, nullptr, 1.0, 0, 0) {
  mImage = &mIconImage;
  // Every icon has the same outer size, a 40 pixel square for the picture inside its
  // frame: a picture whose cells do not fill it (15 x 15 at 2 pixels) stands centred.
  const int n = puzzle ? static_cast<int>(puzzle->mTiles.size()) : 0;
  const int cell = n > 0 ? 40 / n : 0;
  const int room = n > 0 ? 40 : 0;
  const int size = room + 6;
  Resize(mX - size / 2, mY - size / 2, size, size);
  mPosX = mX;
  mPosY = mY;
  mIconImage.Create(size, size);

  Graphics g(&mIconImage);
  g.SetColor(Color(189, 170, 148));
  g.FillRect(0, 0, size, size);
  if (puzzle) {
    Graphics tiles(g);
    const int inset = 3 + (room - cell * n) / 2;
    tiles.Translate(inset, inset);
    auto forEachCell = [&](auto&& draw) {
      for (int column = 0; column < static_cast<int>(puzzle->mArt.size()) && column < n; ++column) {
        const auto& cells = puzzle->mArt[static_cast<size_t>(column)];
        for (int row = 0; row < static_cast<int>(cells.size()) && row < n; ++row)
          draw(cells[static_cast<size_t>(row)], column, row);
      }
    };
    // A dark edge one pixel round the picture's cells sets it off from the ground,
    // pale and grey pictures too; the cells then cover it inside the picture.
    tiles.SetColor(kIconEdge);
    forEachCell([&](int code, int column, int row) {
      if (code >= 0)
        tiles.FillRect(column * cell - 1, row * cell - 1, cell + 2, cell + 2);
    });
    forEachCell([&](int code, int column, int row) { DrawArtTile(&tiles, cell, code, column, row); });
  }
  DrawBorder(&g, 1, -2, Color::Black);

  if (!isNew)
    return;
  FadeTo(0, 0, false);
  FadeTo(1, 0.01, false);
  if (gGameApp)
    gGameApp->PlaySoundByName(u"RevealPuzzle");
  mSparkleTimer = IntConstants[u"new_puzzle_sparkle_time"];
  Image* star = ImageTable[u"sand_sparkle"];
  for (int i = 0; i < 5; ++i) {
    const int y = Rand(mHeight);
    const int x = Rand(mWidth);
    // Without its image a sparkle has no size to be centred by: none is made.
    if (!star)
      continue;
    auto* sparkle = new Sparkle(x, y, star, 1.0);
    AddWidget(sparkle);
    mSparkles.push_back(sparkle);
  }
}

PuzzleIcon::~PuzzleIcon() {
  // The sparkles are children and go with the icon; the image is not the sprite's to
  // delete.
  mSparkles.clear();
  mImage = nullptr;
}

void PuzzleIcon::RemoveWidget(Widget* widget) {
  // A sparkle that goes is no longer one of ours to fade.
  std::erase(mSparkles, widget);
  DynamicWidget::RemoveWidget(widget);
}

void PuzzleIcon::OnUpdate() {
  DynamicWidget::OnUpdate();
  if (mSparkleTimer <= 0 || --mSparkleTimer != 0)
    return;
  for (Sparkle* sparkle : mSparkles) {
    if (HasWidget(sparkle))
      sparkle->FadeTo(0, 0.005, true);
  }
}

} // namespace Lumo
