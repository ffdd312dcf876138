/*
 * Moves one cover edge up and down over a coin image. AnimationEnded and Use only set the sign of
 * mCoverSpeed; UpdateF then shifts mCover until it reaches 0, where the coin becomes clickable, or
 * the full height, where the coin has its parent remove it. Draw clips by mCover only while the
 * coin is disabled, so both movements must run on a disabled coin.
 */
#include "game/play/HintIcon.h"

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/TrailWidget.h"
#include "game/screens/Menu.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

HintIcon::HintIcon(int slot, bool appearing) : Button(nullptr) {
  mButtonImage = ImageTable[u"SandCoinUp"];
  mDownImage = ImageTable[u"SandCoinDown"];
  mOverImage = ImageTable[u"SandCoinOver"];
  const int width = mButtonImage ? mButtonImage->GetWidth() : 0;
  const int height = mButtonImage ? mButtonImage->GetHeight() : 0;
  Resize(750, 210 + 45 * slot, width, height);
  if (appearing) {
    mCover = height;
    ButtonWidget::SetDisabled(true);
  }
}

HintIcon::~HintIcon() {
  // A trail still flying here is forgotten by the listener base: its end reaches
  // nobody.
  mTrail = nullptr;
}

void HintIcon::SetCoinDisabled(bool disabled) {
  // After KeepDisabled a request to enable is dropped, so the end of growing in leaves the coin
  // unclickable.
  if (mKeptDisabled && !disabled)
    return;
  if (auto* menu = dynamic_cast<Menu*>(mParent))
    menu->SetChildDisabled(this, disabled);
  else
    ButtonWidget::SetDisabled(disabled);
}

void HintIcon::Use() {
  mCover = 0;
  mCoverSpeed = DoubleConstants[u"hint_reveal_speed"];
  ButtonWidget::SetDisabled(true);
}

void HintIcon::AnimationEnded(int) {
  mCoverSpeed = -DoubleConstants[u"hint_reveal_speed"];
  mTrail = nullptr;
}

void HintIcon::UpdateF(float fraction) {
  WidgetContainer::UpdateF(fraction);
  if (mCoverSpeed == 0)
    return;
  mCover += fraction * mCoverSpeed;
  if (mCoverSpeed < 0 && mCover <= 0) {
    mCoverSpeed = 0;
    SetCoinDisabled(false);
  } else if (mCoverSpeed > 0 && mCover >= mHeight) {
    mCoverSpeed = 0;
    if (mParent)
      mParent->RemoveWidget(this);
  }
  Invalidate();
}

void HintIcon::Draw(Graphics* g) {
  if (mDisabled) {
    // With a cover of 10 on a coin 40 high, rows 10 to 39 are drawn.
    const int c = static_cast<int>(mCover);
    g->SetClipRect(0, c, mWidth, mHeight - c);
  }
  ButtonWidget::Draw(g);
}

} // namespace Lumo
