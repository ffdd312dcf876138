/*
 * Prepares the result screen of a solved puzzle and picks the screen that follows. The constructor
 * chooses the script, hands it the puzzle's info text and copies the revealed picture into a
 * sprite of its own, so nothing here depends on the play screen's art afterwards. The base class
 * calls OnContinue or OnQuit once the old menus are queued for closing.
 */
#include "game/screens/LevelCompleteMenu.h"

#include "core/app/LumoAppBase.h"
#include "game/content/Constants.h"
#include "game/content/DynamicWidget.h"
#include "game/content/Localization.h"
#include "game/content/SetStats.h"
#include "game/play/PlayArtGrid.h"
#include "game/screens/FinishedSetMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace Lumo {

// The mode is tested first, so extra puzzles never get the journal form. If the constant were 3,
// puzzles 0 to 2 of set 0 would get it.
std::u16string LevelCompleteMenu::ScriptName(int mode, int set, int puzzle) {
  if (mode != 0)
    return u"level_complete_extra";
  if (set == 0 && puzzle < IntConstants[u"puzzles_with_journal"])
    return u"level_complete_first";
  return u"level_complete";
}

LevelCompleteMenu::LevelCompleteMenu(int mode, int set, int puzzle, int seconds, int mistakes,
                                     int hints, PlayArtGrid* art, bool firstSolve,
                                     bool setFinished)
    : LevelStatusMenu(ScriptName(mode, set, puzzle), mode, set, puzzle, seconds, mistakes, hints),
      mFirstSolve(firstSolve), mSetFinished(setFinished) {
  std::u16string info;
  auto names = PuzzleNames.find(GetSetInfo(mode, set).mName);
  // An unknown set or a puzzle out of range leaves the text empty, and the parameter is still set.
  if (names != PuzzleNames.end() && puzzle >= 0 &&
      puzzle < static_cast<int>(names->second.mPuzzleNames.size()))
    info = names->second.mPuzzleNames[static_cast<size_t>(puzzle)];
  SetParameter(u"puzzle_info", info);

  if (!art)
    return;
  auto* image = new MemoryImage(gAppBase);
  image->Create(art->mWidth, art->mHeight);
  image->SetImageMode(true, true);
  {
    Graphics g(image);
    art->Draw(&g);
  }
  auto* picture = new DynamicWidget(art->mX, art->mY, image, 1.0, 0, 0);
  // The widget takes over the image, so it is not deleted here.
  picture->mOwnsImage = true;
  mSprites[u"art"] = picture;
  AddWidget(picture);
}

void LevelCompleteMenu::OnContinue() {
  if (!gGameApp)
    return;
  Menu* next = nullptr;
  // A finished set matters only in mode 0. The puzzle index is passed on only for a first solve; a
  // repeat passes -1.
  if (mMode == 0 && mSetFinished)
    next = new FinishedSetMenu(mMode, mSet);
  else
    next = new PuzzleSelectMenu(mMode, mSet, mFirstSolve ? mPuzzle : -1);
  gGameApp->AddMenu(next->mDialogId, next);
}

void LevelCompleteMenu::OnQuit() { ShowMainMenu(); }

} // namespace Lumo
