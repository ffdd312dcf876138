/*
 * Runs the script named after the set with "_finished" added. HandleCommand returns false to let
 * the script go on and true at "ok", where it waits until ButtonClicked sees the popup's OK or the
 * continue button and calls Step. When the script ends, the screen closes and the next menu takes
 * its place.
 */
#include "game/screens/FinishedSetMenu.h"

#include <algorithm>

#include "core/app/LumoAppBase.h"
#include "game/content/Assets.h"
#include "game/content/DynamicWidget.h"
#include "game/content/PuzzleIcon.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/screens/Button.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/MapMenu.h"
#include "game/screens/TextboxPopup.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

FinishedSetMenu::FinishedSetMenu(int mode, int set)
    : InterpreterMenu(GetSetInfo(mode, set).mName + u"_finished"), mMode(mode), mSet(set) {}

FinishedSetMenu::~FinishedSetMenu() {
  // A popup that outlives the screen no longer reports to it.
  if (IsPopupOpen() && mPopup->mOkButton)
    mPopup->mOkButton->mListener = nullptr;
}

// Looks for the pointer in the application's list without following it, since the popup may have
// been closed and deleted elsewhere.
bool FinishedSetMenu::IsPopupOpen() const {
  return mPopup && gGameApp &&
         std::find(gGameApp->mOpenMenus.begin(), gGameApp->mOpenMenus.end(), mPopup) !=
             gGameApp->mOpenMenus.end();
}

bool FinishedSetMenu::HandleCommand(const std::u16string& tag) {
  if (tag == u"use") {
    // Kept for the "add-button" commands that follow; a button "Leaf" picks the image "LeafUp".
    mButtonImage = ImageTable[GetAttribute(u"button") + u"Up"];
    return false;
  }
  if (tag == u"add-button") {
    AddPicture(GetIntAttribute(u"x"), GetIntAttribute(u"y"), GetAttribute(u"id"));
    return false;
  }
  if (tag == u"popup") {
    ClosePopup();
    DynamicWidget* text = AddText(-30);
    if (!text)
      return false;
    mPopupText = text;
    // The text widget stays hidden: it only supplies the popup's position and image.
    text->SetVisible(false);
    if (gGameApp) {
      mPopup = new TextboxPopup(text->mX, text->mY, text->mImage, this);
      gGameApp->AddMenu(mPopup->mDialogId, mPopup);
    }
    return false;
  }
  if (tag == u"ok") {
    const std::u16string& label = GetAttribute(u"label");
    if (!label.empty()) {
      mContinueButton = AddButton(GetIntAttribute(u"x"), GetIntAttribute(u"y"), label);
    } else if (mPopup) {
      mPopup->EnableOkButton();
    } else {
      return false; // no popup and no button: nothing would ever go on
    }
    mWaiting = true;
    mState = Idle;
    return true;
  }
  return false;
}

void FinishedSetMenu::AddPicture(int x, int y, const std::u16string& id) {
  // Counted before the checks, so a picture that cannot be made still uses up its puzzle and later
  // ones keep their match.
  const int index = mPicturesShown++;
  const std::vector<PuzzleInfo>& puzzles = GetPuzzleList(mMode, mSet);
  if (!mButtonImage || !gAppBase || index >= static_cast<int>(puzzles.size()))
    return;
  // The icon is made only for its picture.
  PuzzleIcon icon(0, 0, &puzzles[static_cast<size_t>(index)], false);
  MemoryImage* copy = gAppBase->DuplicateImage(mButtonImage);
  if (!copy)
    return;
  {
    Graphics g(copy);
    g.DrawImage(&icon.mIconImage, (copy->GetWidth() - icon.mWidth) / 2,
                (copy->GetHeight() - icon.mHeight) / 2);
  }
  // x is the picture's middle and y its top: an image 100 wide at x 400 starts at 350.
  auto* picture = new DynamicWidget(x - copy->GetWidth() / 2, y, copy, 1.0, 0, 0);
  picture->mOwnsImage = true;
  mSprites[id] = picture;
  mContainer->AddWidget(picture);
}

void FinishedSetMenu::ClosePopup() {
  // The popup goes before the text widget whose image it was given.
  if (IsPopupOpen())
    mPopup->Close();
  if (mPopupText && HasWidget(mPopupText))
    mPopupText->Finish();
  mPopup = nullptr;
  mPopupText = nullptr;
}

void FinishedSetMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  const bool popupOk = mPopup && mPopup->mOkButton && id == mPopup->mOkButton->mId;
  const bool next = mContinueButton && id == mContinueButton->mId;
  if (popupOk)
    ClosePopup();
  if ((!popupOk && !next) || !mWaiting)
    return;
  // Cleared before Step, which may run on to the next "ok" and set it again.
  mWaiting = false;
  Step(true);
}

void FinishedSetMenu::OnScriptFinished() {
  if (mDone)
    return;
  mDone = true;
  ClosePopup();
  Close();
  if (!gGameApp)
    return;
  Menu* next = nullptr;
  // With five sets in mode 0, set 4 leads to the credits and set 3 to the map. Other modes lead to
  // the map after any set.
  if (mMode == 0 && mSet + 1 >= GetSetCount(0))
    next = new CreditsMenu();
  else
    next = new MapMenu(true);
  gGameApp->AddMenu(next->mDialogId, next);
}

} // namespace Lumo
