#pragma once
// The scripted help screens: the intro shown once per player before the first game,
// which leads into play, and the tips, which lead back to the main menu. Each script
// adds the screen's continue button with its own command "ok" (label, x, y).

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class IntroMenu : public InterpreterMenu {
public:
  IntroMenu();

  bool HandleCommand(const std::u16string& tag) override;
  void ButtonClicked(int id) override;

  Button* mContinueButton = nullptr;
};

class TipsMenu : public InterpreterMenu {
public:
  TipsMenu();

  bool HandleCommand(const std::u16string& tag) override;
  void ButtonClicked(int id) override;

  Button* mContinueButton = nullptr;
};

// The "ok" command of a help screen: its continue button (the script goes on). Null
// for any other command.
Button* AddContinueButton(InterpreterMenu* menu, const std::u16string& tag);

} // namespace Lumo
