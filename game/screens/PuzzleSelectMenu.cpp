/*
 * Runs the select screen of one puzzle set. The constructor finds the player's progress and works
 * out how many puzzles are open; the script's commands then arrive in HandleCommand and add the
 * buttons. AddEntry relies on that count to decide whether a button is locked, solved or still to
 * be solved. An entry's position in mEntries is also the puzzle's index in the set, and hovering,
 * the caption and clicks all depend on this. Leaving shows the next screen first and then closes
 * this one.
 */
#include "game/screens/PuzzleSelectMenu.h"

#include <algorithm>

#include "core/Common.h"
#include "game/content/Constants.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleIcon.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/SmallGrid.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/MapMenu.h"
#include "game/screens/PuzzleSelectButton.h"
#include "game/screens/SelectSetMenu.h"
#include "graphics/Graphics.h"

namespace Lumo {

namespace {

// A set outside the mode's range gets the default script, so GetSetInfo is not asked for a set
// that does not exist.
std::u16string SelectScriptName(int mode, int set) {
  if (set >= 0 && set < GetSetCount(mode))
    return GetSetInfo(mode, set).mName + u"_select";
  return u"default_select";
}

// Gives null when there is no profile or either index is out of range. The result points into the
// profile's own storage, so it must not be kept across a resize of those lists.
SetProgress* FindProgress(ProfileState* profile, int mode, int set) {
  if (!profile || mode < 0 || mode >= static_cast<int>(profile->mModes.size()))
    return nullptr;
  auto& sets = profile->mModes[static_cast<size_t>(mode)];
  if (set < 0 || set >= static_cast<int>(sets.size()))
    return nullptr;
  return &sets[static_cast<size_t>(set)];
}

} // namespace

PuzzleSelectMenu::PuzzleSelectMenu(int mode, int set, int focusedPuzzle)
    : InterpreterMenu(SelectScriptName(mode, set)), mMode(mode), mSet(set),
      mFocusedPuzzle(focusedPuzzle) {
  mProgress = FindProgress(ProfileManager::GetCurrentProfile(), mode, set);
  if (gGameApp)
    gGameApp->PlayMusicTrack(GameMusic.mPuzzleSelect);

  const int count = static_cast<int>(GetPuzzleList(mode, set).size());
  // Stands as it is, with all puzzles open, when the set is outside the mode's range and has no
  // groups to count.
  mAvailablePuzzles = count;
  if (set >= 0 && set < GetSetCount(mode)) {
    const std::vector<int>& groups = GetSetInfo(mode, set).mGroupSizes;
    // Without progress for the set (no player, or a set the profile lacks) it is locked.
    int unlock = mProgress ? mProgress->mUnlock : 0;
    // A saved count larger than the set's groups would read past their list below, so it is cut
    // down and the profile corrected too. mProgress cannot be null here: without it unlock is 0,
    // which is never above the group count.
    if (unlock > static_cast<int>(groups.size())) {
      unlock = static_cast<int>(groups.size());
      mProgress->mUnlock = unlock;
    }
    int open = 0;
    // Puzzles open by whole groups: with sizes 4, 4 and 5 and two groups unlocked, the first 8 are
    // open. The minimum below keeps this within the puzzles that really exist.
    for (int g = 0; g < unlock; ++g)
      open += groups[static_cast<size_t>(g)];
    mAvailablePuzzles = std::min(count, open);
  }
}

PuzzleSelectMenu::~PuzzleSelectMenu() {
  // The buttons and thumbnails are children and go with the menu.
  mEntries.clear();
}

// The puzzle-pos and use commands only store values that AddEntry reads, so in the script they
// must come before the add-button commands they are meant for.
bool PuzzleSelectMenu::HandleCommand(const std::u16string& tag) {
  if (tag == u"puzzle-pos") {
    mThumbnailX = GetIntAttribute(u"x");
    mThumbnailY = GetIntAttribute(u"y");
  } else if (tag == u"use") {
    mButtonPrefix = GetAttribute(u"button");
  } else if (tag == u"add-button") {
    AddEntry(GetIntAttribute(u"x"), GetIntAttribute(u"y"));
  } else if (tag == u"map-button") {
    // The first land has no way to the map while the second is still closed.
    bool secondOpen = false;
    if (SetProgress* second = FindProgress(ProfileManager::GetCurrentProfile(), 0, 1))
      secondOpen = second->mUnlock > 0;
    // Left out only for mode 0, set 0 with the second set closed; mMapButton is then not set and
    // ButtonClicked has to test it.
    if (mMode != 0 || mSet != 0 || secondOpen)
      mMapButton = AddButton(GetIntAttribute(u"x"), GetIntAttribute(u"y"),
                             mMode == 1 ? u"puzzle_select_set" : u"puzzle_select_map");
  } else if (tag == u"quit-button") {
    mQuitButton = AddButton(GetIntAttribute(u"x"), GetIntAttribute(u"y"), u"puzzle_select_quit");
  }
  return false;
}

void PuzzleSelectMenu::AddEntry(int x, int y) {
  // The nth add-button command stands for the nth puzzle, so the order in the script matters.
  const int index = static_cast<int>(mEntries.size());
  Entry entry;
  entry.mButton = new PuzzleSelectButton(x, y, mButtonPrefix);
  AddWidget(entry.mButton);
  // A locked button is still recorded, or the indexes of later entries would no longer match their
  // puzzles. It gets no thumbnail, hence the tests for one when hovering and drawing. The return
  // also keeps the index within the puzzle list read below.
  if (index >= mAvailablePuzzles) {
    entry.mButton->SetDisabled(true);
    mEntries.push_back(entry);
    return;
  }
  const PuzzleInfo& puzzle = GetPuzzleList(mMode, mSet)[static_cast<size_t>(index)];
  const PuzzleProgress* progress =
      mProgress && index < static_cast<int>(mProgress->mPuzzles.size())
          ? &mProgress->mPuzzles[static_cast<size_t>(index)]
          : nullptr;
  const bool solved = progress && progress->mCompleted;
  FormatPuzzleId(entry.mId, mMode, mSet, index);
  entry.mGridSize = static_cast<int>(puzzle.mTiles.size());

  entry.mThumbnail = new SmallArtGrid(mThumbnailX, mThumbnailY, puzzle, solved);
  // The grid's width is known only once it is built, so it is centred afterwards: a position of
  // 600 and a width of 180 give x = 510.
  entry.mThumbnail->Move(mThumbnailX - entry.mThumbnail->mWidth / 2, mThumbnailY);
  entry.mThumbnail->SetVisible(false);
  AddWidget(entry.mThumbnail);

  if (solved) {
    entry.mButton->AddWidget(new PuzzleIcon(entry.mButton->mWidth / 2, entry.mButton->mHeight / 2,
                                            &puzzle, index == mFocusedPuzzle));
    entry.mBestTime = progress->mBestTime;
    entry.mName = puzzle.mName;
  } else {
    entry.mButton->mLabel = LocalizedText[u"unsolved_puzzle_preview"];
    // Moves the counter off its resting -1, which starts the label blinking to mark a puzzle still
    // to be solved.
    entry.mButton->mBlinkCounter = 0;
  }
  mEntries.push_back(entry);
}

void PuzzleSelectMenu::ButtonMouseEnter(int id) {
  InterpreterMenu::ButtonMouseEnter(id);
  for (int i = 0; i < static_cast<int>(mEntries.size()); ++i) {
    if (mEntries[static_cast<size_t>(i)].mButton->mId != id || i == mHovered)
      continue;
    // The previous thumbnail is hidden only when another entry is entered, so at most one shows at
    // a time.
    if (mHovered >= 0)
      if (SmallArtGrid* old = mEntries[static_cast<size_t>(mHovered)].mThumbnail)
        old->SetVisible(false);
    mHovered = i;
    if (SmallArtGrid* thumbnail = mEntries[static_cast<size_t>(i)].mThumbnail)
      thumbnail->SetVisible(true);
    Invalidate();
    return;
  }
}

void PuzzleSelectMenu::Draw(Graphics* g) {
  InterpreterMenu::Draw(g);
  // The base draws nothing, and the caption belongs with the thumbnail, so it is left to
  // DrawOverlay.
  QueueOverlay(0);
}

void PuzzleSelectMenu::DrawOverlay(Graphics* g) {
  if (mHovered < 0 || mHovered >= static_cast<int>(mEntries.size()))
    return;
  const Entry& entry = mEntries[static_cast<size_t>(mHovered)];
  if (!entry.mThumbnail)
    return;
  // The caption is laid out from the thumbnail's own rectangle: id and grid size above it, name
  // and best time below.
  const int x = entry.mThumbnail->mX, y = entry.mThumbnail->mY;
  const int w = entry.mThumbnail->mWidth, h = entry.mThumbnail->mHeight;
  g->SetFont(FONT_SMALL);
  g->SetColor(Color::Black);
  g->DrawString(LocalizedText[u"choose_puzzle_prefix"] + entry.mId, x, y - 8);
  g->DrawTextLine(WStrFormat(u"%dx%d", entry.mGridSize, entry.mGridSize), x + w, y - 8, 0,
                  Graphics::JUSTIFY_RIGHT);
  // A negative best time means there is none to show, and the name is skipped with it.
  if (entry.mBestTime < 0)
    return;
  // The time is in seconds: 125 is shown as 2:05.
  g->DrawTextLine(WStrFormat(u"%d:%02d", entry.mBestTime / 60, entry.mBestTime % 60), x + w / 2,
                  y + h + 44, -1, Graphics::JUSTIFY_CENTER);
  g->SetFont(FONT_MEDIUM_DARK);
  g->SetColor(GetColorConstant(u"medium_dark"));
  g->DrawTextLine(entry.mName, x + w / 2, y + h + 24, -1, Graphics::JUSTIFY_CENTER);
}

bool PuzzleSelectMenu::PlaysDirectly(int puzzle) const {
  const int maxSet = IntConstants[u"max_intro_set"];
  const int maxPuzzle = IntConstants[u"max_intro_puzzle"];
  const ProfileState* profile = ProfileManager::GetCurrentProfile();
  // Intros exist only in mode 0, up to a limit. With max_intro_set 1 and max_intro_puzzle 3, all
  // of set 0 and puzzles 0 to 2 of set 1 have one; puzzle 3 of set 1 and everything later starts
  // directly. Without a profile, tips count as enabled.
  return mMode != 0 || mSet > maxSet || (mSet == maxSet && puzzle >= maxPuzzle) ||
         (profile && profile->mDisableTips);
}

void PuzzleSelectMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (mMapButton && id == mMapButton->mId) {
    // Mode 0 is reached through the map; the other modes go back to their list of sets.
    if (mMode == 0)
      ShowMenu(new MapMenu(false));
    else
      ShowMenu(new SelectSetMenu(mMode));
    Close();
    return;
  }
  if (mQuitButton && id == mQuitButton->mId) {
    ShowMainMenu();
    Close();
    return;
  }
  for (int i = 0; i < static_cast<int>(mEntries.size()); ++i) {
    if (mEntries[static_cast<size_t>(i)].mButton->mId != id)
      continue;
    // Repeats the lock that AddEntry put on the button, so a click on a locked puzzle can start
    // nothing.
    if (i >= mAvailablePuzzles)
      return; // locked
    if (PlaysDirectly(i))
      ShowMenu(new PlayPuzzleMenu(mMode, mSet, i));
    else
      ShowMenu(new LevelIntroMenu(mMode, mSet, i));
    Close();
    return;
  }
}

} // namespace Lumo
