#pragma once
// The hub of the board phase: six scroll buttons that unroll one after the other
// (play, extra puzzles, tips, credits, options, quit), a greeting with the current
// player's name, and a not-you link to the player selection.

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class Hyperlink;
class Image;
class MainMenuButton;

class MainMenu : public Menu {
public:
  MainMenu();

  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  MainMenuButton* mPlayButton = nullptr;
  MainMenuButton* mExtraPuzzlesButton = nullptr;
  MainMenuButton* mTipsButton = nullptr;
  MainMenuButton* mCreditsButton = nullptr;
  MainMenuButton* mOptionsButton = nullptr;
  MainMenuButton* mQuitButton = nullptr;
  Hyperlink* mNotYouLink = nullptr;
  std::u16string mGreeting;
  std::u16string mName;
  Image* mBackdrop = nullptr;
};

// Opens the screen "play" leads to for the current player: the intro the first time,
// then the puzzles of the first set while the second is locked, then the map.
void PlayGame();

} // namespace Lumo
