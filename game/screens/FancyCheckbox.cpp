/*
 * Gets its hover look by swapping the two images the base check box draws with, and puts the plain
 * pair back when the mouse leaves.
 */
#include "game/screens/FancyCheckbox.h"

#include "game/content/Animation.h"
#include "game/content/Assets.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"

namespace Lumo {

FancyCheckbox::FancyCheckbox(CheckboxListener* listener)
    : Checkbox(ImageTable[u"Checkbox"], ImageTable[u"Checkbox_checked"], gNextWidgetId++,
               listener) {}

void FancyCheckbox::MouseEnter() {
  mUncheckedImage = ImageTable[u"Checkbox_hover"];
  mCheckedImage = ImageTable[u"Checkbox_Checked_hover"];
  Invalidate();
  if (gGameApp)
    gGameApp->PlaySoundByName(u"Highlight");
}

void FancyCheckbox::MouseLeave() {
  mUncheckedImage = ImageTable[u"Checkbox"];
  mCheckedImage = ImageTable[u"Checkbox_checked"];
  Invalidate();
}

void FancyCheckbox::MouseDown(int x, int y, int signedClickCount) {
  bool before = mChecked;
  Widget::MouseDown(x, y, signedClickCount);
  // The press sounds only if the base handling really changed the check mark, which is why the old
  // value is kept from before the call.
  if (mChecked != before && gAppBase)
    gAppBase->PlaySoundById(SOUND_BUTTON);
}

} // namespace Lumo
