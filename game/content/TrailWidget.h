#pragma once
// A scripted sprite that flies from a source to a target: its script places and moves
// a head sprite, names it with the "trail" command, and every trail_delay updates a
// short-lived "trail" sprite drops behind the head, scattered about its centre.

#include <string>

#include "game/content/AnimationWidget.h"

namespace Lumo {

class TrailWidget : public AnimationWidget {
public:
  TrailWidget(const std::u16string& scriptName, int sourceX, int sourceY, int targetX,
              int targetY, int delay);
  ~TrailWidget() override;

  void OnUpdate() override;
  bool HandleCommand(const std::u16string& tag) override;

  // The head the trail follows; looked up again by its id each update, so a head the
  // script removed is never reached.
  Widget* GetHead() const;

  Widget* mHead = nullptr; // not owned
  std::u16string mHeadId;
  std::u16string mTrailImageName;
  int mTrailRows = 1;
  int mTrailColumns = 1;
  int mTrailFrameCount = 1;
  int mTrailCounter = 0;
  int mTrailDelay = 0;
  int mTrailRange = 0;
};

} // namespace Lumo
