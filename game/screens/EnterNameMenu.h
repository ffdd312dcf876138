#pragma once
// The small box that asks for the first player's name on the very first run, over
// the title screen, before the board exists. OK (or Enter) with a name creates the
// player and starts the board.

#include <string>

#include "game/screens/Menu.h"
#include "widgets/EditListener.h"

namespace Lumo {

class Button;
class EditWidget;
class TitleScreen;

class EnterNameMenu : public Menu, public EditListener {
public:
  explicit EnterNameMenu(TitleScreen* titleScreen);

  void AddedToManager(WidgetManager* manager) override;
  void GotFocus() override;
  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;
  bool AllowKey(int id, int keyCode) override;
  bool AllowChar(int id, char16_t ch) override;
  bool AllowText(int id, const std::u16string& newText) override;

  EditWidget* mEdit = nullptr;
  Button* mOkButton = nullptr;
  TitleScreen* mTitleScreen = nullptr;
  bool mDone = false;
};

// Whether ch may follow text in a player's name. Names are 1 to 10 characters, with
// no control character, no leading blank, and none of the characters the profile
// file cannot give back as written (the double quote, the backslash and "=").
bool NameCharAllowed(const std::u16string& text, char16_t ch);
// Whether a whole text could have been typed character by character.
bool NameAllowed(const std::u16string& name);

} // namespace Lumo
