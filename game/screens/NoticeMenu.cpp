/*
 * Looks both keys up once, at construction: the title goes to the dialog base and the text is kept
 * for Draw, which paints it after the base has drawn.
 */
#include "game/screens/NoticeMenu.h"

#include "game/content/Localization.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmMenu.h"

namespace Lumo {

NoticeMenu::NoticeMenu(const std::u16string& titleKey, const std::u16string& textKey)
    : DialogMenu(LocalizedText[titleKey]), mText(LocalizedText[textKey]) {
  mButton = AddImageButton(mWidth / 2, 300, u"Button", u"notice_button");
}

void NoticeMenu::Draw(Graphics* g) {
  DialogMenu::Draw(g);
  DrawDialogText(g, mWidth, mText);
}

void NoticeMenu::ButtonClicked(int id) {
  DialogMenu::ButtonClicked(id);
  if (id == mButton->mId)
    Close();
}

} // namespace Lumo
