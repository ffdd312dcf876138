#pragma once
// The boxed options dialog over the main menu or the play screen: music and sound
// volume, which apply at once; toggle mode and disable tips, written into the player's
// profile at once; full screen, custom cursors and 3D, applied when the box is left
// through one of its buttons. From the main menu it has a close button; from the play
// screen a quit-the-puzzle button (after a question) and a return button.

#include <string>

#include "game/screens/DialogMenu.h"
#include "widgets/CheckboxListener.h"
#include "widgets/SliderListener.h"

namespace Lumo {

class Button;
class FancyCheckbox;
class Slider;

class OptionsMenu : public DialogMenu, public SliderListener, public CheckboxListener {
public:
  // context "main-menu" or "playing"; mode and set of the puzzle being played.
  OptionsMenu(const std::u16string& context, int mode, int set);

  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;
  void SliderValueChanged(int id, double value) override;
  void CheckboxChecked(int id, bool checked) override;

  FancyCheckbox* m3DCheckbox = nullptr;
  FancyCheckbox* mFullScreenCheckbox = nullptr;
  FancyCheckbox* mCustomCursorsCheckbox = nullptr;
  FancyCheckbox* mDisableTipsCheckbox = nullptr;
  FancyCheckbox* mToggleModeCheckbox = nullptr;
  Slider* mMusicSlider = nullptr;
  Slider* mSoundSlider = nullptr;
  Button* mQuitButton = nullptr;  // null unless playing
  Button* mCloseButton = nullptr; // close, or return to the game
  int mMode = 0;
  int mSet = 0;
};

} // namespace Lumo
