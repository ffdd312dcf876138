#pragma once
// A question in a box with a confirm button (right) and a cancel button (left). Each
// kind says what confirming does; cancelling only closes the box.

#include <string>

#include "game/screens/DialogMenu.h"

namespace Lumo {

class ConfirmMenu : public DialogMenu {
public:
  // title and text as shown; the two keys name the buttons' localised labels.
  ConfirmMenu(const std::u16string& title, const std::u16string& text,
              const std::u16string& confirmLabelKey, const std::u16string& cancelLabelKey);

  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  virtual void OnConfirm() = 0;
  virtual void OnCancel() {}

  std::u16string mText;
  Button* mConfirmButton = nullptr;
  Button* mCancelButton = nullptr;
};

// Draws a box's text wrapped below its title, as the question and the notice do.
void DrawDialogText(Graphics* g, int width, const std::u16string& text);

} // namespace Lumo
