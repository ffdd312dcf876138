#pragma once
// The map of the main game: a marker for every land the player has opened, the
// aircraft standing at the current one and a way back. Pressing a marker flies the
// aircraft there with a dotted trail growing behind it; once it has landed, an iris
// opens that land's puzzles. After a land was finished the map opens with the flight
// to the newest one under way.

#include <vector>

#include "core/Transform.h"
#include "game/screens/Menu.h"

namespace Lumo {

class DynamicWidget;
class Icon;
class MemoryImage;

class MapMenu : public Menu {
public:
  explicit MapMenu(bool fly);
  ~MapMenu() override;

  void Update() override;
  void UpdateF(float fraction) override;
  void Draw(Graphics* g) override;
  void ButtonPressed(int id) override;
  void ButtonClicked(int id) override;

  // Leaves for that land; its own land is left for at once, without a flight.
  void FlyTo(int country);

  std::vector<Icon*> mMarkers; // children, in set order
  Button* mBackButton = nullptr;
  DynamicWidget* mAircraft = nullptr; // null without any marker
  MemoryImage* mTrailImage = nullptr; // owned; null while there is no trail to draw
  Transform mTrailTransform;
  double mSpeed = 0;
  double mTrailProgress = -10;
  int mTrailDrawn = -10;
  Image* mTrailTile = nullptr;
  int mCurrentCountry = 0;
  bool mFlying = false;
};

} // namespace Lumo
