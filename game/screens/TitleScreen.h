#pragma once
// The title picture shown while the game's data loads: the logo over the background
// with a loading bar, which gives way to the play button once loading is done. Play
// asks for the first player's name when nobody has played yet, else starts the board.

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Lumo {

class Button;
class GameApp;
class Graphics;

class TitleScreen : public Widget, public ButtonListener {
public:
  explicit TitleScreen(GameApp* app);
  ~TitleScreen() override;

  void AddedToManager(WidgetManager* manager) override;
  void RemovedFromManager(WidgetManager* manager) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void ButtonClicked(int id) override;

  // The loading bar makes way for the play button.
  void ShowPlayButton();
  // Starts the board; this screen leaves the manager and is deleted after the pass.
  void Continue();

  GameApp* mApp = nullptr;
  Button* mPlayButton = nullptr; // owned; a top-level widget while shown
  bool mPlayButtonShown = false;
  bool mContinued = false;
  int mDrawnLoadingWidth = -1; // the bar as last drawn
};

} // namespace Lumo
