#pragma once
// The dynamite beside the grid. Every mistake trail that arrives lets the fuse burn a
// further stretch of the wick, at a fixed speed; the text below counts the mistakes
// that have arrived. When the grid has lost, the dynamite gives way to the explosion.

#include <string>

#include "core/Point.h"
#include "game/content/PassiveWidget.h"

namespace Lumo {

class Sparkle;

class MistakeMeter : public PassiveWidget {
public:
  MistakeMeter(int x, int y, int gridSize);
  ~MistakeMeter() override;

  void Draw(Graphics* g) override;
  void OnUpdateF(float fraction) override;

  // One mistake trail arrived.
  void AddMistake();
  // Where the trail of a mistake lands, in the parent's coordinates; index is the
  // number of mistakes counted before it.
  Point GetTrailTarget(int index) const;
  bool IsBurning() const { return mToBurn != 0; }
  // The explosion animation takes the dynamite's place; the listener hears its end.
  void Explode(AnimationListener* listener);

  int mMistakesArrived = 0;
  int mMistakesAllowed = 0;
  double mBurnt = 0;  // fractions of the height from the top
  double mToBurn = 0;
  double mWickFraction = 0;
  double mStep = 0;
  std::u16string mLabel;
  Sparkle* mFuse = nullptr; // child
};

} // namespace Lumo
