#pragma once
// What a dialog tells the application about its two standard buttons.

namespace Lumo {

class DialogListener {
public:
  virtual ~DialogListener() = default;
  virtual void DialogButtonPressed(int /*dialogId*/, int /*buttonId*/) {}
  virtual void DialogButtonClicked(int /*dialogId*/, int /*buttonId*/) {}
};

} // namespace Lumo
