#pragma once
// The sand jar beside the grid. Every sand trail that arrives raises the level it is
// filling to; the sand climbs and falls one unit at a time, and a full jar empties
// again and asks the screen it sits on for a hint coin. While every coin slot is
// taken it takes no sand, and shows its cork once it has run empty.

#include "game/content/PassiveWidget.h"

namespace Lumo {

class DynamicWidget;

// The screen a jar sits on: it is asked for a coin whenever the jar fills.
class HintAwarder {
public:
  virtual ~HintAwarder() = default;
  virtual void AwardHint() = 0;
};

class HintMeter : public PassiveWidget {
public:
  // gridSize: cells a side of the puzzle, whose rules give the capacity and the
  // reward. A jar of noAward stays full and pays nothing.
  HintMeter(int x, int y, int gridSize, bool noAward);
  ~HintMeter() override;

  // One sand trail arrived.
  void AddSand();
  void SetAcceptsSand(bool accepts);
  void OnUpdate() override;

  int mHintReward = 0;
  DynamicWidget* mSand = nullptr; // child
  PassiveWidget* mCork = nullptr; // child
  int mLevel = 0;
  int mTarget = 0;
  int mCapacity = 0;
  int mStep = 0;
  int mUnitsPerFrame = 1;
  int mUpdateCounter = 0;
  int mFillSpeed = 0;
  int mEmptySpeed = 0;
  bool mNoAward = false;
  bool mAcceptsSand = true;

private:
  void ShowLevel();
  void Full();
};

} // namespace Lumo
