#pragma once
// The tutorial intro before one of the first puzzles: its script ("intro-<set>-<puzzle>",
// both counted from 1) explains the puzzle, may add a check box that turns such intros
// off and adds the button that starts the puzzle. Without a script the puzzle starts
// at once.

#include <string>

#include "game/screens/Menu.h"
#include "widgets/CheckboxListener.h"

namespace Lumo {

class FancyCheckbox;

class LevelIntroMenu : public InterpreterMenu, public CheckboxListener {
public:
  LevelIntroMenu(int mode, int set, int puzzle);

  bool HandleCommand(const std::u16string& tag) override;
  void OnEmptyScript() override;
  void ButtonClicked(int id) override;
  void CheckboxChecked(int id, bool checked) override;

  int mMode = 0;
  int mSet = 0;
  int mPuzzle = 0;
  Button* mContinueButton = nullptr;
  FancyCheckbox* mCheckbox = nullptr;

private:
  bool mStarted = false; // the play screen has been opened
};

} // namespace Lumo
