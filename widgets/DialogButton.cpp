/*
 * Draws a dialog's button as a nine-slice face with a centred label. Without mComponentImage it
 * leaves everything to ButtonWidget::Draw. Otherwise the face is the whole image, or one of the
 * look rectangles when mNormalRect has a width, and the fading of mOverAlpha comes from the base
 * class's Update.
 */
#include "widgets/DialogButton.h"

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/SysFont.h"

namespace Lumo {

DialogButton::DialogButton(int id, Image* componentImage, ButtonListener* listener)
    : ButtonWidget(id, listener), mComponentImage(componentImage) {
  mHandCursor = true;
  static const int kColors[NUM_COLORS][3] = {{255, 255, 255}, {255, 255, 255}, {0, 0, 0},
                                             {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColorsRGB(kColors, NUM_COLORS);
}

void DialogButton::Draw(Graphics* g) {
  if (mDrawNothing)
    return;
  if (!mComponentImage) {
    ButtonWidget::Draw(g);
    return;
  }
  if (!mFont && !mLabel.empty())
    mFont = new SysFont(gAppBase, "Arial Unicode MS", 12, 1);
  bool pressed = IsButtonDown();
  int tx = 0, ty = 0;
  Rect dest(0, 0, mWidth, mHeight);
  // With a single face for every look, the press is shown by moving the face itself, so the shift
  // comes before it is drawn.
  if (mNormalRect.mWidth == 0) {
    if (pressed) {
      tx = mPressOffsetX;
      ty = mPressOffsetY;
      g->Translate(tx, ty);
    }
    g->DrawImageNineSlice(dest, mComponentImage);
  } else {
    if (mDisabled && mDisabledRect.mWidth > 0 && mDisabledRect.mHeight > 0) {
      g->DrawImageNineSlice(dest, mDisabledRect, mComponentImage);
    } else if (pressed) {
      g->DrawImageNineSlice(dest, mDownRect, mComponentImage);
    } else if (mOverAlpha > 0) {
      // While the fade is under way the normal face lies beneath, and the over face is blended
      // onto it with mOverAlpha as its alpha.
      if (mOverAlpha < 1)
        g->DrawImageNineSlice(dest, mNormalRect, mComponentImage);
      g->SetColorizeImages(true);
      g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
      g->DrawImageNineSlice(dest, mOverRect, mComponentImage);
      g->SetColorizeImages(false);
    } else if (mIsOver) {
      g->DrawImageNineSlice(dest, mOverRect, mComponentImage);
    } else {
      g->DrawImageNineSlice(dest, mNormalRect, mComponentImage);
    }
    // The down rectangle already shows the press, so the face stays in place and the label alone
    // is shifted.
    if (pressed) {
      tx = mPressOffsetX;
      ty = mPressOffsetY;
      g->Translate(tx, ty);
    }
  }
  if (mFont) {
    g->SetFont(mFont);
    g->SetColor(GetColor(mIsOver ? COLOR_LABEL_HILITE : COLOR_LABEL));
    int ascent = mFont->GetAscent();
    int x = (mWidth - mFont->StringWidth(mLabel)) / 2 + mLabelOffsetX;
    int y = mLabelOffsetY + (ascent + mHeight - ascent / 6 - mFont->GetAscentPadding() - 1) / 2;
    g->DrawString(mLabel, x, y);
  }
  // Undoes the press shift, as the caller goes on using the same Graphics.
  if (tx || ty)
    g->Translate(-tx, -ty);
}

} // namespace Lumo
