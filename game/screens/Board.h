#pragma once
// The root game widget after the title screen: it opens the first main menu, counts
// the current player's play time every update, and darkens the whole screen with the
// "paused" text while the game is paused. Deleting it saves the profiles.

#include "widgets/Widget.h"

namespace Lumo {

class GameApp;

class Board : public Widget {
public:
  explicit Board(GameApp* app);
  ~Board() override;

  void AddedToManager(WidgetManager* manager) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void DrawOverlay(Graphics* g) override;
  bool QueuesOverlay() override { return mPaused; }

  void SetPaused(bool paused);

  bool mPaused = false;
};

} // namespace Lumo
