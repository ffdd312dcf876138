#pragma once
// The screen after the last puzzle of a land of the main game: its script
// ("<set>_finished") shows the land's pictures on buttons ("use" button=prefix, then
// "add-button" x, y, id per puzzle), text popups ("popup") and waits at each "ok"
// (label, x, y) for a click: on a continue button of that label, or on the popup's own
// button when the label is empty. When the script ends the map follows, with the
// aircraft flying to the newest land, or the credits after the last land.

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class DynamicWidget;
class TextboxPopup;

class FinishedSetMenu : public InterpreterMenu {
public:
  FinishedSetMenu(int mode, int set);
  ~FinishedSetMenu() override;

  bool HandleCommand(const std::u16string& tag) override;
  void OnScriptFinished() override;
  void ButtonClicked(int id) override;

  DynamicWidget* mPopupText = nullptr;
  TextboxPopup* mPopup = nullptr;
  int mMode = 0;
  int mSet = 0;
  int mPicturesShown = 0;
  Image* mButtonImage = nullptr;
  Button* mContinueButton = nullptr;

private:
  void ClosePopup();
  bool IsPopupOpen() const;
  void AddPicture(int x, int y, const std::u16string& id);

  bool mWaiting = false; // stopped at an "ok" until a click
  bool mDone = false;
};

} // namespace Lumo
