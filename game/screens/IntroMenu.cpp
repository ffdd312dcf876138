/*
 * Runs two scripted help screens that differ in where their continue button leads.
 * AddContinueButton builds the button when the script reaches "ok", HandleCommand keeps it, and
 * ButtonClicked compares ids with it before closing the menu and going on.
 */
#include "game/screens/IntroMenu.h"

#include "game/screens/Button.h"
#include "game/screens/GameApp.h"
#include "game/screens/MainMenu.h"

namespace Lumo {

Button* AddContinueButton(InterpreterMenu* menu, const std::u16string& tag) {
  if (tag != u"ok")
    return nullptr;
  return menu->AddButton(menu->GetIntAttribute(u"x"), menu->GetIntAttribute(u"y"),
                         menu->GetAttribute(u"label"));
}

IntroMenu::IntroMenu() : InterpreterMenu(u"intro") {}

bool IntroMenu::HandleCommand(const std::u16string& tag) {
  // Other commands give null and leave the kept button alone; a second "ok" would replace it.
  if (Button* button = AddContinueButton(this, tag))
    mContinueButton = button;
  return false;
}

void IntroMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (mContinueButton && id == mContinueButton->mId) {
    Close();
    PlayGame();
  }
}

TipsMenu::TipsMenu() : InterpreterMenu(u"tips") {}

bool TipsMenu::HandleCommand(const std::u16string& tag) {
  if (Button* button = AddContinueButton(this, tag))
    mContinueButton = button;
  return false;
}

void TipsMenu::ButtonClicked(int id) {
  InterpreterMenu::ButtonClicked(id);
  if (mContinueButton && id == mContinueButton->mId) {
    Close();
    ShowMainMenu();
  }
}

} // namespace Lumo
