/*
 * Turns a puzzle's result into script parameters and passes a click on either of two buttons to
 * the subclass. HandleCommand remembers the buttons with the ids "ok" and "quit", and
 * ButtonClicked wraps OnContinue or OnQuit between queuing the open menus and closing them.
 */
#include "game/screens/LevelStatusMenu.h"

#include "core/Common.h"
#include "game/content/AnimationStats.h"
#include "game/content/Localization.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/screens/Button.h"
#include "game/screens/GameApp.h"

namespace Lumo {

LevelStatusMenu::LevelStatusMenu(const std::u16string& scriptName, int mode, int set, int puzzle,
                                 int seconds, int mistakes, int hints)
    : InterpreterMenu(scriptName), mMode(mode), mSet(set), mPuzzle(puzzle) {
  static const PuzzleInfo kNoPuzzle;
  const std::vector<PuzzleInfo>& list = GetPuzzleList(mode, set);
  // An index outside the list falls back to the empty puzzle, which is static so that the
  // reference stays valid.
  const PuzzleInfo& info = puzzle >= 0 && puzzle < static_cast<int>(list.size())
                               ? list[static_cast<size_t>(puzzle)]
                               : kNoPuzzle;
  std::u16string id;
  FormatPuzzleId(id, mode, set, puzzle);
  const int n = static_cast<int>(info.mTiles.size());
  SetParameter(u"puzzle_name", info.mName);
  SetParameter(u"puzzle_id", WStrFormatChecked(LocalizedText[u"complete_puzzle_id"].c_str(), id));
  SetParameter(u"puzzle_difficulty",
               LocalizedText[WStrFormat(u"difficulty%d", info.mDifficulty)]);
  // The number of tile rows serves for both sides, so 10 rows read "10x10".
  SetParameter(u"puzzle_dim", WStrFormat(u"%dx%d", n, n));
  // Minutes and seconds only: 125 seconds give 2 and 5, and 3725 give 62 and 5.
  SetParameter(u"puzzle_time", WStrFormatChecked(LocalizedText[u"complete_time"].c_str(),
                                                 seconds / 60, seconds % 60));
  SetParameter(u"puzzle_mistakes",
               WStrFormatChecked(LocalizedText[u"complete_mistakes"].c_str(), mistakes));
  SetParameter(u"puzzle_hints", WStrFormatChecked(LocalizedText[u"complete_hints"].c_str(), hints));
  SetParameter(u"set_backdrop", SetBackdropImage(mode, set));
}

// The image the set's backdrop script ("SET_backdrop") puts behind its screens, or
// "Background". The result scripts add it by this name: a script loaded by a name
// that changes from set to set would keep the first set's commands, since "load"
// splices them into the loading script for good.
std::u16string LevelStatusMenu::SetBackdropImage(int mode, int set) {
  if (set >= 0 && set < GetSetCount(mode)) {
    auto script = AnimationTable.find(GetSetInfo(mode, set).mName + u"_backdrop");
    if (script != AnimationTable.end())
      for (const ScriptCommand& command : script->second.mCommands) {
        auto tag = command.find(u"tag"), image = command.find(u"image");
        // The first "add" command that names an image wins, and later ones are not looked at.
        if (tag != command.end() && tag->second == u"add" && image != command.end() &&
            !image->second.empty())
          return image->second;
      }
  }
  return u"Background";
}

// The result is false even for a handled command, so the script goes on. A button with any other
// id is added too, but a click on it does nothing in ButtonClicked.
bool LevelStatusMenu::HandleCommand(const std::u16string& tag) {
  if (tag != u"add-button")
    return false;
  Button* button =
      AddButton(GetIntAttribute(u"x"), GetIntAttribute(u"y"), GetAttribute(u"text"));
  const std::u16string& id = GetAttribute(u"id");
  if (id == u"ok")
    mContinueButton = button;
  else if (id == u"quit")
    mQuitButton = button;
  return false;
}

void LevelStatusMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  const bool next = mContinueButton && id == mContinueButton->mId;
  const bool quit = mQuitButton && id == mQuitButton->mId;
  // Once mLeaving is set, further clicks are ignored, so only one next screen is opened.
  if ((!next && !quit) || mLeaving || !gGameApp)
    return;
  mLeaving = true;
  // Queuing comes first so that the new screen is not queued with the old ones, and they close
  // only after it has been added. This menu is in the queue as well, so nothing here uses its
  // members after the last call.
  gGameApp->QueueAllMenusForClose();
  if (next)
    OnContinue();
  else
    OnQuit();
  gGameApp->CloseQueuedMenus();
}

} // namespace Lumo
