#pragma once
// A sand coin of the play screen: one stored hint in its slot. An earned coin grows
// up from its bottom edge once the trail flying to it has arrived; a spent coin
// shrinks from its top edge down and is then removed.

#include "game/content/Animation.h"
#include "game/screens/Button.h"

namespace Lumo {

class Graphics;
class TrailWidget;

class HintIcon : public Button, public AnimationListener {
public:
  // Slot i sits at (750, 210 + 45 i). An appearing coin starts hidden and disabled.
  HintIcon(int slot, bool appearing);
  ~HintIcon() override;

  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;

  // The coin is being spent: it covers itself and takes no more clicks.
  void Use();
  // The trail flying to the coin has arrived: it uncovers itself.
  void AnimationEnded(int id) override;
  // Play has ended: the coin stays disabled, also once it has grown in.
  void KeepDisabled() { mKeptDisabled = true; }

  TrailWidget* mTrail = nullptr; // not owned
  double mCover = 0;      // pixels hidden from the top edge down
  double mCoverSpeed = 0; // pixels per update: above 0 covers, below 0 uncovers
  bool mKeptDisabled = false;

private:
  // Through the menu, so that a coin enabled while its menu is inactive is enabled
  // again, not disabled, when the menu comes back.
  void SetCoinDisabled(bool disabled);
};

} // namespace Lumo
