/*
 * Shows one cell of an image as a button and forwards updates to the OnUpdate and OnUpdateF hooks
 * unless the game is paused. Clicks still go through Button's own handling.
 */
#include "game/play/ActiveWidget.h"

#include "game/content/PassiveWidget.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

ActiveWidget::ActiveWidget(int x, int y, Image* image, int align)
    : Button(nullptr), mPosX(x), mPosY(y), mHomeX(x), mHomeY(y) {
  const int width = image ? image->GetCellWidth() : 0;
  const int height = image ? image->GetCellHeight() : 0;
  // The offset counts half widths: x 100 and width 40 put the left edge at 100, 80 or 60 for align
  // -1, 0 or 1. Without an image the size is 0.
  Resize(x - (align + 1) * width / 2, y, width, height);
  mButtonImage = image;
  mOverImage = image;
  mDownImage = image;
  SetVisible(true);
  mSounds = false;
  mHasAlpha = true;
  mClip = false;
}

void ActiveWidget::Update() {
  // Not the button's update: the font never changes and nothing is held.
  if (!IsGamePaused())
    OnUpdate();
}

void ActiveWidget::UpdateF(float fraction) {
  if (!IsGamePaused())
    OnUpdateF(fraction);
}

void ActiveWidget::Draw(Graphics* g) {
  if (mButtonImage)
    g->DrawImageCell(mButtonImage, 0, 0, mCell);
}

void ActiveWidget::MouseDown(int x, int y, int signedClickCount) {
  Button::MouseDown(x, y, signedClickCount);
}

void ActiveWidget::ResetPosition() { Move(mHomeX, mHomeY); }

Icon::Icon(int x, int y, Image* image, int align) : ActiveWidget(x, y, image, align) {}

// Called through UpdateF, so the constant redrawing also rests during a pause.
void Icon::OnUpdateF(float) { Invalidate(); }

} // namespace Lumo
