/*
 * Lays out the question and its two buttons and turns a click into a call of OnConfirm or
 * OnCancel, which subclasses fill in. The hook runs first and Close follows, so a subclass need
 * not close the box itself.
 */
#include "game/screens/ConfirmMenu.h"

#include "game/content/Constants.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "graphics/Graphics.h"

namespace Lumo {

void DrawDialogText(Graphics* g, int width, const std::u16string& text) {
  g->SetColor(GetColorConstant(u"medium_light2"));
  g->SetFont(FONT_MEDIUM_LIGHT);
  // The margin is 110 on both sides: a box 500 wide leaves 280 for the text.
  g->DrawTextWrapped(Rect(110, 145, width - 220, 200), text, -1, IntConstants[u"justification"]);
}

ConfirmMenu::ConfirmMenu(const std::u16string& title, const std::u16string& text,
                         const std::u16string& confirmLabelKey,
                         const std::u16string& cancelLabelKey)
    : DialogMenu(title), mText(text) {
  mConfirmButton = AddButton(mWidth / 2 + 100, 280, confirmLabelKey);
  // Taking the confirm button's y keeps both on one row.
  mCancelButton = AddButton(mWidth / 2 - 100, mConfirmButton->mY, cancelLabelKey);
}

void ConfirmMenu::Draw(Graphics* g) {
  DialogMenu::Draw(g);
  DrawDialogText(g, mWidth, mText);
}

void ConfirmMenu::ButtonClicked(int id) {
  DialogMenu::ButtonClicked(id);
  if (id == mConfirmButton->mId) {
    OnConfirm();
    Close();
  } else if (id == mCancelButton->mId) {
    OnCancel();
    Close();
  }
}

} // namespace Lumo
