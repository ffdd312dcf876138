/*
 * Switches a slot's button between its normal and pressed looks and edits its name in place. The
 * label doubles as the text being typed and as the placeholder, and mEmpty tells which it is, so
 * the two must change together.
 */
#include "game/screens/ProfileNameWidget.h"

#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectButton.h"

namespace Lumo {

// The rule of the name entry: whether ch may follow text in a player's name.
bool NameCharAllowed(const std::u16string& text, char16_t ch);

ProfileNameWidget::ProfileNameWidget(int centerX, int y, const std::u16string& name,
                                     PlayerSelectMenu* owner, ButtonListener* listener)
    : Button(listener), mEmpty(name.empty()), mOwner(owner) {
  SetFont(FONT_MEDIUM_LIGHT);
  mLabel = mEmpty ? LocalizedText[u"no_profile"] : name;
  SetColor(COLOR_LABEL, GetColorConstant(u"medium_light"));
  SetColor(COLOR_LABEL_HILITE, GetColorConstant(u"medium_light_hover"));
  mOverImage = ImageTable[u"ProfileButtonOver"];
  mDownImage = ImageTable[u"ProfileButtonDown"];
  mButtonImage = ImageTable[u"ProfileButtonUp"];
  if (mButtonImage)
    SizeButtonToImages(this, centerX, y);
}

void ProfileNameWidget::Select() {
  mButtonImage = mDownImage;
  // The hover image is replaced as well, or the selected slot would look raised under the mouse.
  // Deselect fetches both images from the table again.
  mOverImage = mDownImage;
  if (mEmpty)
    mLabel = LocalizedText[u"enter_name"];
  Invalidate();
}

void ProfileNameWidget::Deselect() {
  mButtonImage = ImageTable[u"ProfileButtonUp"];
  mOverImage = ImageTable[u"ProfileButtonOver"];
  if (mEmpty)
    mLabel = LocalizedText[u"no_profile"];
  Invalidate();
}

void ProfileNameWidget::Clear() {
  // Must precede Deselect, which puts the placeholder back only when the slot is empty.
  mEmpty = true;
  Deselect();
}

void ProfileNameWidget::KeyChar(char16_t ch) {
  if (mEmpty)
    mLabel.clear(); // the placeholder goes
  if (NameCharAllowed(mLabel, ch)) {
    mLabel.push_back(ch);
    mEmpty = false;
  } else if (ch == 8) {
    if (!mLabel.empty())
      mLabel.pop_back();
    if (mLabel.empty())
      mEmpty = true;
  } else if (ch == 13) {
    // The owner may deselect the slot during this call, which gives an empty slot the no_profile
    // text; the label is then no longer empty and the enter_name prompt below is not put over it.
    if (mCommitSlot)
      mCommitSlot();
  }
  if (mLabel.empty())
    mLabel = LocalizedText[u"enter_name"];
  Invalidate();
}

} // namespace Lumo
