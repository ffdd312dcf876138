#include "game/screens/ConfirmPuzzleSelectMenu.h"

#include "game/content/Localization.h"
#include "game/screens/GameApp.h"
#include "game/screens/PuzzleSelectMenu.h"

namespace Lumo {

ConfirmPuzzleSelectMenu::ConfirmPuzzleSelectMenu(int mode, int set)
    : ConfirmMenu(LocalizedText[u"quit_to_puzzleselect_title"],
                  LocalizedText[u"quit_to_puzzleselect_text"], u"quit_to_puzzleselect_confirm",
                  u"quit_to_puzzleselect_cancel"),
      mMode(mode), mSet(set) {}

void ConfirmPuzzleSelectMenu::OnConfirm() {
  if (!gGameApp)
    return;
  // Every open menu, this box and the play screen below it included, makes way.
  gGameApp->StopAllSoundLoops();
  gGameApp->QueueAllMenusForClose();
  auto* list = new PuzzleSelectMenu(mMode, mSet, -1);
  gGameApp->AddMenu(list->mDialogId, list);
  gGameApp->CloseQueuedMenus();
}

} // namespace Lumo
