#pragma once
// The credits: the list from "localization.xml" scrolling up through a band of the
// screen, with the title, the program's version, the player's play time and a way
// back to the main menu.

#include <string>

#include "game/screens/Menu.h"

namespace Lumo {

class CreditsMenu : public Menu {
public:
  CreditsMenu();
  ~CreditsMenu() override;

  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  // Where the list enters the band: below its bottom edge.
  static constexpr double kStartOffset = -350.0;

  Button* mBackButton = nullptr;
  std::u16string mElapsedTime;
  double mScrollOffset = kStartOffset; // pixels scrolled
  int mListHeight = 40;                // pixels, the disclaimer included
};

} // namespace Lumo
