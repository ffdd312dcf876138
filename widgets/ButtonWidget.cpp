/*
 * Turns mouse events and per-update ticks into listener calls and a choice of look for a push
 * button. The mouse handlers and Update report to mListener and adjust mOverAlpha, the strength of
 * the over look from 0 to 1; Draw then picks the look from mIsDown, mIsOver, mDisabled and that
 * value. With neither mButtonImage nor mDownImage set, Draw paints the bevelled face from the
 * colour table instead.
 */
#include "widgets/ButtonWidget.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/SysFont.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

ButtonWidget::ButtonWidget(int id, ButtonListener* listener) : mId(id), mListener(listener) {
  mHasAlpha = true;
  static const int kColors[NUM_COLORS][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 0},
                                             {255, 255, 255}, {132, 132, 132}, {212, 212, 212}};
  SetColorsRGB(kColors, NUM_COLORS);
}

ButtonWidget::~ButtonWidget() { delete mFont; }

void ButtonWidget::SetFont(Font* font) {
  // The button owns a duplicate, so the caller keeps its font. The argument must not be this
  // button's own mFont, which is deleted before the duplicate is taken.
  delete mFont;
  // No font given: the default one is made again when a label needs it.
  mFont = font ? font->Duplicate() : nullptr;
}

void ButtonWidget::EnsureFont() {
  if (!mFont && !mLabel.empty())
    mFont = new SysFont(gAppBase, "Arial Unicode MS", 10, 0);
}

void ButtonWidget::DrawButtonImage(Graphics* g, Image* image, const Rect& source, int x, int y) {
  // A source with a width wins over image: the piece is cut from mButtonImage and image is
  // ignored.
  if (source.mWidth != 0) {
    // A look cut from the strip; without a strip there is nothing to cut from.
    if (mButtonImage)
      g->DrawImage(mButtonImage, x, y, source);
  } else if (image) {
    g->DrawImage(image, x, y);
  }
}

void ButtonWidget::SetDisabled(bool disabled) {
  Widget::SetDisabled(disabled);
  if (HaveButtonImage(mDisabledImage, mDisabledRect))
    Invalidate();
}

bool ButtonWidget::LookChanges() const {
  // Crossing the edge matters while the button is held, because the pressed look also needs
  // mIsOver.
  return mIsDown || HaveButtonImage(mOverImage, mOverRect) || GetColor(0) != GetColor(1);
}

void ButtonWidget::MouseEnter() {
  // Without a fade-in, what is left of an earlier fade-out is dropped, so that Draw shows the over
  // image at full strength at once.
  if (mFadeInStep == 0 && mOverAlpha > 0)
    mOverAlpha = 0;
  if (LookChanges())
    Invalidate();
  if (mListener)
    mListener->ButtonMouseEnter(mId);
}

void ButtonWidget::MouseLeave() {
  // Without a fade-out the over look ends here. With one, an over look that was shown without
  // fading in still has alpha 0, so it is set to 1 to give Update something to fade from.
  if (mFadeOutStep == 0 && mOverAlpha > 0)
    mOverAlpha = 0;
  else if (mFadeOutStep > 0 && mOverAlpha == 0)
    mOverAlpha = 1;
  if (LookChanges())
    Invalidate();
  if (mListener)
    mListener->ButtonMouseLeave(mId);
}

void ButtonWidget::MouseMove(int x, int y) {
  if (mListener)
    mListener->ButtonMouseMove(mId, x, y);
}

void ButtonWidget::MouseButtonDown(int, int, int, int clickCount) {
  if (mListener)
    mListener->ButtonDown(mId, clickCount);
  // The button is still used after the listener returns, here and in MouseButtonUp, so a listener
  // must not delete it inside the call.
  Invalidate();
}

void ButtonWidget::MouseButtonUp(int, int, int, int) {
  // Releasing outside the button, or while the application lacks focus, cancels the click.
  if (mIsOver && mWidgetManager && mWidgetManager->mAppHasFocus && mListener)
    mListener->ButtonClicked(mId);
  Invalidate();
}

void ButtonWidget::Update() {
  Widget::Update();
  if (mIsDown && mIsOver && mListener)
    mListener->ButtonHeld(mId);
  // A held button does not fade out. With mFadeOutStep 0.25 a full over look is gone after four
  // updates: 0.75, 0.5, 0.25, 0.
  if (!mIsDown && !mIsOver && mOverAlpha > 0) {
    if (mFadeOutStep > 0)
      mOverAlpha = std::max(0.0, mOverAlpha - mFadeOutStep);
    else
      mOverAlpha = 0;
    Invalidate();
  }
  if (mIsOver && mFadeInStep > 0 && mOverAlpha < 1) {
    mOverAlpha = std::min(1.0, mOverAlpha + mFadeInStep);
    Invalidate();
  }
}

void ButtonWidget::Draw(Graphics* g) {
  if (mDrawNothing)
    return;
  EnsureFont();
  bool down = mIsDown && mIsOver && !mDisabled;
  if (mInverted)
    down = !down;
  int labelX = 0, labelY = 0;
  if (mFont) {
    int w = mFont->StringWidth(mLabel);
    if (mLabelJustification == 0)
      labelX = (mWidth - w) / 2;
    else if (mLabelJustification == 1)
      labelX = mWidth - w;
    int ascent = mFont->GetAscent();
    // Baseline that centres the label by eye: ascent 12 in a height of 30 gives (12 + 30 - 2 - 1)
    // / 2 = 19.
    labelY = (ascent + mHeight - ascent / 6 - 1) / 2;
    g->SetFont(mFont);
  }
  int labelColor = mIsOver ? COLOR_LABEL_HILITE : COLOR_LABEL;
  if (mButtonImage || mDownImage) {
    if (down) {
      // Without a down image the over or the normal look stands in, shifted by one pixel to
      // suggest the press.
      if (HaveButtonImage(mDownImage, mDownRect))
        DrawButtonImage(g, mDownImage, mDownRect, 0, 0);
      else if (HaveButtonImage(mOverImage, mOverRect))
        DrawButtonImage(g, mOverImage, mOverRect, 1, 1);
      else if (HaveButtonImage(mButtonImage, mNormalRect))
        DrawButtonImage(g, mButtonImage, mNormalRect, 1, 1);
      labelColor = COLOR_LABEL_HILITE;
      ++labelX;
      ++labelY;
    } else {
      if (mDisabled && HaveButtonImage(mDisabledImage, mDisabledRect)) {
        DrawButtonImage(g, mDisabledImage, mDisabledRect, 0, 0);
      } else if (mOverAlpha > 0 && HaveButtonImage(mOverImage, mOverRect)) {
        // The normal look is laid underneath while the over look is still partly transparent, so
        // the two blend; alpha 0.5 draws the over image with alpha 127.
        if (mOverAlpha < 1 && HaveButtonImage(mButtonImage, mNormalRect))
          DrawButtonImage(g, mButtonImage, mNormalRect, 0, 0);
        g->SetColorizeImages(true);
        g->SetColor(Color(255, 255, 255, static_cast<int>(mOverAlpha * 255)));
        DrawButtonImage(g, mOverImage, mOverRect, 0, 0);
        // Must be switched off again, or images drawn later with this Graphics would be tinted
        // too.
        g->SetColorizeImages(false);
      } else if ((mIsOver || mIsDown) && HaveButtonImage(mOverImage, mOverRect)) {
        DrawButtonImage(g, mOverImage, mOverRect, 0, 0);
      } else if (HaveButtonImage(mButtonImage, mNormalRect)) {
        DrawButtonImage(g, mButtonImage, mNormalRect, 0, 0);
      }
    }
  } else {
    int w = mWidth, h = mHeight;
    if (!mNoFrame) {
      g->SetColor(GetColor(COLOR_BKG));
      g->FillRect(0, 0, w, h);
      // Swapping the light and dark edges makes the face look sunken when down; the medium line
      // moves from bottom right to top left for the same reason.
      const Color& edge1 = GetColor(down ? COLOR_DARK_OUTLINE : COLOR_LIGHT_OUTLINE);
      const Color& edge2 = GetColor(down ? COLOR_LIGHT_OUTLINE : COLOR_DARK_OUTLINE);
      g->SetColor(edge1);
      g->FillRect(0, 0, w - 1, 1);
      g->FillRect(0, 0, 1, h - 1);
      g->SetColor(edge2);
      g->FillRect(0, h - 1, w, 1);
      g->FillRect(w - 1, 0, 1, h);
      g->SetColor(GetColor(COLOR_MEDIUM_OUTLINE));
      if (down) {
        g->FillRect(1, 1, w - 3, 1);
        g->FillRect(1, 1, 1, h - 3);
      } else {
        g->FillRect(1, h - 2, w - 2, 1);
        g->FillRect(w - 2, 1, 1, h - 2);
      }
    }
    if (down) {
      ++labelX;
      ++labelY;
    }
  }
  g->SetColor(GetColor(labelColor));
  g->DrawString(mLabel, labelX, labelY);
}

} // namespace Lumo
