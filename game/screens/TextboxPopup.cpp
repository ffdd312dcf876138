#include "game/screens/TextboxPopup.h"

#include "game/screens/Button.h"

namespace Lumo {

TextboxPopup::TextboxPopup(int x, int y, Image* picture, ButtonListener* okListener)
    : Menu(picture, true, false) {
  Move(x, y);
  mOkButton = AddButton(mWidth / 2, mHeight - 80, u"tutorial_ok");
  mOkButton->SetDisabled(true);
  mOkButton->mListener = okListener;
}

void TextboxPopup::EnableOkButton() {
  // Through the menu: a popup behind another menu gets the button back when in front.
  SetChildDisabled(mOkButton, false);
}

} // namespace Lumo
