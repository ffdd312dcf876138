/*
 * Gives buttons their size from their images and makes a puzzle button's label blink. The blink is
 * a counter advanced by Update, which changes font and colours only at the two turning points.
 */
#include "game/screens/PuzzleSelectButton.h"

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "graphics/Image.h"

namespace Lumo {

void SizeButtonToImages(ButtonWidget* button, int centerX, int y) {
  Image* images[] = {button->mButtonImage, button->mDownImage, button->mOverImage,
                     button->mDisabledImage};
  for (Image* image : images)
    if (image) {
      int w = image->GetWidth();
      // Centres the button horizontally: centerX 400 and a width of 120 give x = 340.
      button->Resize(centerX - w / 2, y, w, image->GetHeight());
      return;
    }
}

PuzzleSelectButton::PuzzleSelectButton(int centerX, int y, const std::u16string& imagePrefix)
    : Button(nullptr) {
  mBlinkPeriod = IntConstants[u"puzzle_select_button_flash_speed"];
  SetFont(FONT_MEDIUM_LIGHT);
  SetColor(COLOR_LABEL, GetColorConstant(u"medium_light"));
  SetColor(COLOR_LABEL_HILITE, GetColorConstant(u"medium_light_hover"));
  mDisabledImage = ImageTable[imagePrefix + u"Disabled"];
  mOverImage = ImageTable[imagePrefix + u"Over"];
  mDownImage = ImageTable[imagePrefix + u"Down"];
  mButtonImage = ImageTable[imagePrefix + u"Up"];
  // Has to follow the image lookups, since it takes the size from the images set on the button.
  SizeButtonToImages(this, centerX, y);
}

void PuzzleSelectButton::Update() {
  Button::Update();
  // A period of 0 from the data cannot be counted in: the label then keeps its look.
  if (mBlinkCounter < 0 || mBlinkPeriod <= 0 || IsGamePaused())
    return;
  // One full cycle is two periods. With a period of 30 the counter runs from 0 to 59: at 30 the
  // label takes the second look, and on wrapping to 0 it returns to the first. A negative counter
  // never gets here, so blinking starts when someone sets it to 0.
  mBlinkCounter = (mBlinkCounter + 1) % (2 * mBlinkPeriod);
  if (mBlinkCounter == 0) {
    SetFont(FONT_MEDIUM_LIGHT);
    SetColor(COLOR_LABEL, GetColorConstant(u"medium_light"));
    SetColor(COLOR_LABEL_HILITE, GetColorConstant(u"medium_light_hover"));
    Invalidate();
  } else if (mBlinkCounter == mBlinkPeriod) {
    SetFont(FONT_MEDIUM_LIGHT_OVER);
    SetColor(COLOR_LABEL, GetColorConstant(u"medium_light2"));
    SetColor(COLOR_LABEL_HILITE, GetColorConstant(u"medium_light2_hover"));
    Invalidate();
  }
}

} // namespace Lumo
