/*
 * Shows a tutorial script and then starts its puzzle. HandleCommand builds the controls, the check
 * box reads and writes the current profile's mDisableTips, and both the continue button and an
 * empty script go through OnEmptyScript.
 */
#include "game/screens/LevelIntroMenu.h"

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/ProfileManager.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/screens/Button.h"
#include "game/screens/FancyCheckbox.h"
#include "game/screens/GameApp.h"
#include "graphics/Image.h"

namespace Lumo {

// The script is run here and not by the base constructor, where virtual calls would not yet reach
// this class. Set 0, puzzle 2 runs "intro-1-3".
LevelIntroMenu::LevelIntroMenu(int mode, int set, int puzzle)
    : InterpreterMenu(u""), mMode(mode), mSet(set), mPuzzle(puzzle) {
  RunScript(WStrFormat(u"intro-%d-%d", set + 1, puzzle + 1));
}

bool LevelIntroMenu::HandleCommand(const std::u16string& tag) {
  if (tag == u"ok") {
    mContinueButton = AddButton(GetIntAttribute(u"x"), GetIntAttribute(u"y"), GetAttribute(u"label"));
  } else if (tag == u"checkbox") {
    auto* checkbox = new FancyCheckbox(this);
    Image* unchecked = checkbox->mUncheckedImage;
    checkbox->Resize(GetIntAttribute(u"x"), GetIntAttribute(u"y"),
                     unchecked ? unchecked->GetWidth() : 0, unchecked ? unchecked->GetHeight() : 0);
    const ProfileState* profile = ProfileManager::GetCurrentProfile();
    // Without a current profile the box starts unchecked, and CheckboxChecked stores nothing.
    checkbox->mChecked = profile && profile->mDisableTips;
    mCheckbox = checkbox;
    AddWidget(checkbox);
  }
  return false;
}

void LevelIntroMenu::CheckboxChecked(int id, bool checked) {
  if (!mCheckbox || id != mCheckbox->mId)
    return;
  if (ProfileState* profile = ProfileManager::GetCurrentProfile())
    profile->mDisableTips = checked;
}

void LevelIntroMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (mContinueButton && id == mContinueButton->mId)
    OnEmptyScript();
}

void LevelIntroMenu::OnEmptyScript() {
  // The flag keeps a second click from opening a second play screen.
  if (mStarted)
    return;
  mStarted = true;
  Close();
  if (gGameApp) {
    auto* play = new PlayPuzzleMenu(mMode, mSet, mPuzzle);
    gGameApp->AddMenu(play->mDialogId, play);
  }
}

} // namespace Lumo
