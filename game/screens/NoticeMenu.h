#pragma once
// The game's one-button notice, built from a title key and a text key; it closes
// itself when its button is clicked.

#include <string>

#include "game/screens/DialogMenu.h"

namespace Lumo {

class NoticeMenu : public DialogMenu {
public:
  NoticeMenu(const std::u16string& titleKey, const std::u16string& textKey);

  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  Button* mButton = nullptr;
  std::u16string mText;
};

} // namespace Lumo
