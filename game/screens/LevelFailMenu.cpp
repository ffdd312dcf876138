/*
 * Opens the screen chosen after a loss. LevelStatusMenu::ButtonClicked has queued the old menus
 * before it calls either method, so both only add the new one.
 */
#include "game/screens/LevelFailMenu.h"

#include "game/play/PlayPuzzleMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectMenu.h"

namespace Lumo {

LevelFailMenu::LevelFailMenu(int mode, int set, int puzzle, int seconds, int mistakes, int hints)
    : LevelStatusMenu(u"level_fail", mode, set, puzzle, seconds, mistakes, hints),
      mRetryPuzzle(puzzle) {}

void LevelFailMenu::OnContinue() {
  if (!gGameApp)
    return;
  auto* play = new PlayPuzzleMenu(mMode, mSet, mRetryPuzzle);
  gGameApp->AddMenu(play->mDialogId, play);
}

void LevelFailMenu::OnQuit() {
  if (!gGameApp)
    return;
  // No puzzle was newly solved, hence -1.
  auto* list = new PuzzleSelectMenu(mMode, mSet, -1);
  gGameApp->AddMenu(list->mDialogId, list);
}

} // namespace Lumo
