/*
 * Draws a button from two end images and a middle strip, and widens it a little on each update.
 * The constructor measures the final width from the label; Update grows the widget towards it, and
 * Draw clips the strip and label to the current width.
 */
#include "game/screens/MainMenuButton.h"

#include <algorithm>

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/Localization.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

MainMenuButton::MainMenuButton(int centerX, int y, const std::u16string& labelKey, int delay)
    : Button(nullptr) {
  mEndImage = ImageTable[u"ScrollButtonEnd"];
  mMiddleImage = ImageTable[u"ScrollButtonMiddle"];
  mCenterX = centerX;
  mSpeed = IntConstants[u"main_menu_button_speed"];
  mDelay = delay;
  SetFont(FONT_MEDIUM_LIGHT);
  SetStateFont(FONT_MEDIUM_LIGHT_OVER, STATE_OVER);
  SetStateFont(FONT_MEDIUM_LIGHT_DOWN, STATE_DOWN);
  mLabel = LocalizedText[labelKey];
  int endWidth = mEndImage ? mEndImage->GetWidth() : 0;
  int endHeight = mEndImage ? mEndImage->GetHeight() : 0;
  // Starts fully rolled up, with the two ends side by side.
  int width = 2 * endWidth;
  Resize(centerX - width / 2, y, width, endHeight);
  int full = 2 * endWidth + (mFont ? mFont->StringWidth(mLabel) : 0);
  // Rounded up to an even width so that halving it loses no pixel: ends of 20 and a label of 101
  // give 141, then 142.
  mFullWidth = full + (full & 1);
}

void MainMenuButton::Update() {
  Button::Update();
  if (mDelay > 0) {
    --mDelay;
    return;
  }
  if (mWidth < mFullWidth) {
    // The last step is cut to fit: from 40 to 142 at speed 12 takes nine updates, the ninth from
    // 136 to 142.
    int width = std::min(mWidth + mSpeed, mFullWidth);
    Resize(mCenterX - width / 2, mY, width, mHeight);
    Invalidate();
  }
}

void MainMenuButton::Draw(Graphics* g) {
  int endWidth = mEndImage ? mEndImage->GetWidth() : 0;
  // The clip runs from the middle of one end to the middle of the other, so strip and label appear
  // only as far as the button has unrolled. It is cleared before the ends are drawn over the cut
  // edges.
  g->SetClipRect(endWidth / 2, 0, mWidth - endWidth, mHeight);
  if (mMiddleImage)
    g->DrawImage(mMiddleImage, (mWidth - mMiddleImage->GetWidth()) / 2,
                 (mHeight - mMiddleImage->GetHeight()) / 2);
  if (mFont) {
    g->SetFont(mFont);
    g->SetColor(GetColorConstant(mIsOver ? u"medium_light2_hover" : u"medium_light2"));
    // The label moves one pixel right and down only while the button is held with the pointer over
    // it.
    int p = (mIsDown && mIsOver) ? 1 : 0;
    int ascent = mFont->GetAscent();
    g->DrawTextLine(mLabel, mWidth / 2 + p, (ascent + mHeight - ascent / 2 - 1) / 2 + p, -1, 0);
  }
  g->ClearClipRect();
  if (mEndImage) {
    g->DrawImage(mEndImage, 0, 0);
    g->DrawImage(mEndImage, mWidth - endWidth, 0);
  }
}

// Swaps images without measuring again: mFullWidth and the height still come from the normal end
// image.
void MainMenuButton::SetDisabledLook() {
  mEndImage = ImageTable[u"ScrollButtonEndDisabled"];
  mMiddleImage = ImageTable[u"ScrollButtonMiddleDisabled"];
  SetStateFont(FONT_MEDIUM_LIGHT_DOWN, STATE_DISABLED);
  ButtonWidget::SetDisabled(true);
}

} // namespace Lumo
