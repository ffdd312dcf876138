/*
 * Turns the current profile's open extra sets into numbered buttons once the menu's script ends,
 * and opens the puzzle menu of the set that is clicked. A button's index in mSetButtons is also
 * its set's index, so the hover and click handlers find the set by searching that list for the
 * button's id. Hovering fills four text members, which Draw passes on to the overlay.
 */
#include "game/screens/SelectSetMenu.h"

#include <algorithm>

#include "core/Common.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/PassiveWidget.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "graphics/Graphics.h"

namespace Lumo {

SelectSetMenu::SelectSetMenu(int mode) : InterpreterMenu(u"select_set"), mMode(mode) {
  if (gGameApp)
    gGameApp->PlayMusicTrack(GameMusic.mExtraPuzzles);
  AddWidget(new PassiveWidget(0, 0, IMAGE_TITLE_BACKGROUND, false));
}

SelectSetMenu::~SelectSetMenu() { mSetButtons.clear(); }

void SelectSetMenu::OnScriptFinished() {
  // A second run of the script's end adds nothing twice.
  if (mQuitButton)
    return;
  const ProfileState* profile = ProfileManager::GetCurrentProfile();
  // The smaller of the profile's and the table's set counts, so both can be indexed below. It
  // stays 0 without a profile or with a mode out of range, which leaves only the quit button.
  int count = 0;
  if (profile && mMode >= 0 && mMode < static_cast<int>(profile->mModes.size()) &&
      mMode < static_cast<int>(PuzzleTable.size()))
    count = std::min(static_cast<int>(profile->mModes[static_cast<size_t>(mMode)].size()),
                     static_cast<int>(PuzzleTable[static_cast<size_t>(mMode)].size()));
  for (int i = 0; i < count; ++i) {
    // Stopping here, instead of skipping closed sets, keeps button index and set index equal.
    if (profile->mModes[static_cast<size_t>(mMode)][static_cast<size_t>(i)].mUnlock <= 0)
      break;
    // Two columns, even indices on the left, with rows 60 apart: i = 3 lands at (350, 210).
    auto* button = AddButton(i % 2 == 0 ? 150 : 350, (i / 2) * 60 + 150, u"extra_set_number");
    button->mLabel = WStrFormatChecked(LocalizedText[u"extra_set_number"].c_str(), i + 1);
    mSetButtons.push_back(button);
  }
  mQuitButton = AddButton(680, 500, u"extra_sets_quit");
}

void SelectSetMenu::ButtonMouseEnter(int id) {
  InterpreterMenu::ButtonMouseEnter(id);
  for (int i = 0; i < static_cast<int>(mSetButtons.size()); ++i) {
    if (mSetButtons[static_cast<size_t>(i)]->mId != id)
      continue;
    mHovered = i;
    const std::vector<PuzzleInfo>& puzzles = GetPuzzleList(mMode, i);
    // The first puzzle's row count stands for the whole set and is shown as both width and height.
    const int n = puzzles.empty() ? 0 : static_cast<int>(puzzles.front().mTiles.size());
    mNumberText = WStrFormatChecked(LocalizedText[u"extra_set_number"].c_str(), i + 1);
    mNameText = LocalizedText[u"set_" + GetSetInfo(mMode, i).mName];
    mDimensionText = WStrFormatChecked(LocalizedText[u"extra_set_dim"].c_str(), n, n);
    mCountText = WStrFormatChecked(LocalizedText[u"extra_set_num_puzzles"].c_str(),
                                   static_cast<int>(puzzles.size()));
    Invalidate();
    return;
  }
}

void SelectSetMenu::Draw(Graphics* g) {
  InterpreterMenu::Draw(g);
  // Leaving a button does not reset mHovered, so the last set's texts stay up.
  if (mHovered >= 0)
    QueueOverlay(0);
}

void SelectSetMenu::DrawOverlay(Graphics* g) {
  g->SetFont(FONT_SMALL);
  g->SetColor(Color::Black);
  g->DrawTextLine(mNumberText, 600, 215, -1, Graphics::JUSTIFY_CENTER);
  g->DrawTextLine(mNameText, 600, 250, -1, Graphics::JUSTIFY_CENTER);
  g->DrawTextLine(mDimensionText, 600, 285, -1, Graphics::JUSTIFY_CENTER);
  g->DrawTextLine(mCountText, 600, 320, -1, Graphics::JUSTIFY_CENTER);
}

void SelectSetMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (mQuitButton && id == mQuitButton->mId) {
    Close();
    ShowMainMenu();
    return;
  }
  for (int i = 0; i < static_cast<int>(mSetButtons.size()); ++i) {
    if (mSetButtons[static_cast<size_t>(i)]->mId != id)
      continue;
    Close();
    if (gGameApp) {
      // The -1 means that no puzzle's picture is to be revealed on arrival.
      auto* next = new PuzzleSelectMenu(mMode, i, -1);
      gGameApp->AddMenu(next->mDialogId, next);
    }
    return;
  }
}

} // namespace Lumo
