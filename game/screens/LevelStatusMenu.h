#pragma once
// The common base of the two screens after a puzzle: the script's parameters describe
// the puzzle and how it went (name, label, difficulty, size, time, mistakes, coins
// used) and name the set's backdrop image, and the script adds the buttons with
// "add-button" (text, x, y, id); the ids "ok" and "quit" go on or leave, closing
// every open menu on the way.

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class LevelStatusMenu : public InterpreterMenu {
public:
  LevelStatusMenu(const std::u16string& scriptName, int mode, int set, int puzzle, int seconds,
                  int mistakes, int hints);

  bool HandleCommand(const std::u16string& tag) override;
  void ButtonClicked(int id) override;

  // The screen that follows; every menu open before is closed after it is shown.
  virtual void OnContinue() = 0;
  virtual void OnQuit() = 0;

  // The parameter "set_backdrop": the name of the set's backdrop image.
  static std::u16string SetBackdropImage(int mode, int set);

  int mMode = 0;
  int mSet = 0;
  int mPuzzle = 0;
  Button* mContinueButton = nullptr;
  Button* mQuitButton = nullptr;

private:
  bool mLeaving = false;
};

} // namespace Lumo
