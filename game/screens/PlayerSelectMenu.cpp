/*
 * Keeps the chosen slot, its name widget and the profile manager in step. mSelected is the shared
 * state: -1 for nobody, otherwise an index into the widget arrays and the profile slots alike.
 * Clicks and CommitSlot change it, and UpdateSelection writes the slot's name to its profile and
 * selects it there. UpdateSelection acts on the current mSelected, so it has to run before the
 * index is dropped.
 */
#include "game/screens/PlayerSelectMenu.h"

#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/content/ProfileManager.h"
#include "game/content/ResourceBinding.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmDeleteMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/MainMenu.h"
#include "game/screens/ProfileNameWidget.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

namespace {

// An empty slot's label is a placeholder and must not be saved as a player's name.
std::u16string NameOf(ProfileNameWidget* widget) {
  return widget->mEmpty ? std::u16string() : widget->mLabel;
}

} // namespace

PlayerSelectMenu::PlayerSelectMenu() : Menu(ImageTable[u"Background"]) {
  mSelected = gProfileList.mSelected;
  // A saved index past the last slot would overrun the widget arrays, so it becomes no choice.
  if (mSelected >= NUM_SLOTS)
    mSelected = -1;
  mCancelButton = AddButton(400, 520, u"player_select_cancel");
  mDeleteButton = AddButton(550, 520, u"player_select_delete");
  mPlayButton = AddButton(700, 520, u"player_select_play");
  for (int i = 0; i < NUM_SLOTS; ++i) {
    int y = 140 + 42 * i;
    std::u16string name;
    if (i < static_cast<int>(gProfileList.mSlots.size()))
      name = gProfileList.mSlots[static_cast<size_t>(i)].mName;
    mNameWidgets[i] = new ProfileNameWidget(550, y, name, this);
    AddWidget(mNameWidgets[i]);
    mOkButtons[i] = AddImageButton(730, y, u"ProfileButtonOk", u"player_select_ok");
    mOkButtons[i]->SetVisible(false);
  }
  if (mSelected >= 0)
    mNameWidgets[mSelected]->Select();
  // Comes last because it touches the three bottom buttons and the chosen name widget, which must
  // exist by then.
  UpdateSelection();
}

void PlayerSelectMenu::UpdateSelection() {
  bool named = mSelected >= 0 && !mNameWidgets[mSelected]->mEmpty;
  if (named) {
    ProfileManager::RenameProfile(mSelected, NameOf(mNameWidgets[mSelected]));
    ProfileManager::SelectProfile(mSelected);
  } else {
    if (mSelected >= 0)
      ProfileManager::RenameProfile(mSelected, std::u16string());
    ProfileManager::SelectProfile(-1);
  }
  mCancelButton->SetVisible(named);
  mDeleteButton->SetVisible(named);
  mPlayButton->SetVisible(named);
}

void PlayerSelectMenu::CommitSlot() {
  if (mSelected < 0)
    return;
  mOkButtons[mSelected]->SetVisible(false);
  if (mWidgetManager)
    mWidgetManager->SetFocus(this);
  UpdateSelection();
  // A slot left without a name cannot stay chosen. The index is dropped only now, after
  // UpdateSelection has used it to blank the profile's name.
  if (mNameWidgets[mSelected]->mEmpty) {
    mNameWidgets[mSelected]->Deselect();
    mSelected = -1;
  }
}

void PlayerSelectMenu::DeleteSelected() {
  if (mSelected < 0)
    return;
  mNameWidgets[mSelected]->Clear();
  mOkButtons[mSelected]->SetVisible(false);
  // With the widget already cleared, this renames the profile to an empty string and selects
  // nobody; resetting mSelected first would leave the old name in the profile.
  UpdateSelection();
  mSelected = -1;
}

void PlayerSelectMenu::Draw(Graphics* g) {
  Menu::Draw(g);
  g->SetFont(FONT_LARGE);
  g->SetColor(GetColorConstant(u"large"));
  g->DrawTextLine(LocalizedText[u"select_profile"], 550, 65, -1, 0);
}

void PlayerSelectMenu::ButtonClicked(int id) {
  Menu::ButtonClicked(id);
  if (id == mCancelButton->mId) {
    ShowMainMenu();
    Close();
    return;
  }
  if (id == mDeleteButton->mId) {
    if (mSelected >= 0)
      ShowMenu(new ConfirmDeleteMenu(NameOf(mNameWidgets[mSelected]), this));
    return;
  }
  if (id == mPlayButton->mId) {
    Close();
    PlayGame();
    return;
  }
  for (int i = 0; i < NUM_SLOTS; ++i) {
    if (id == mOkButtons[i]->mId) {
      CommitSlot();
      return;
    }
    if (id != mNameWidgets[i]->mId)
      continue;
    if (i == mSelected)
      return;
    // Leaving a slot ends its naming first, while mSelected still points to it. Deselect is called
    // here because CommitSlot does that only for an empty slot.
    if (mSelected >= 0) {
      mNameWidgets[mSelected]->Deselect();
      CommitSlot();
    }
    mSelected = i;
    ProfileNameWidget* slot = mNameWidgets[i];
    slot->Select();
    // Only an empty slot takes the keyboard and shows its OK button; a named one is just chosen.
    if (slot->mEmpty) {
      if (mWidgetManager)
        mWidgetManager->SetFocus(slot);
      mOkButtons[i]->SetVisible(true);
    }
    UpdateSelection();
    return;
  }
}

} // namespace Lumo
