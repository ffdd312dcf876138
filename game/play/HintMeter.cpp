/*
 * Keeps two counts for the jar: AddSand and Full set mTarget at once, while OnUpdate walks mLevel
 * towards it one unit at a time and ShowLevel turns the level into a sand frame. Reaching the
 * capacity calls Full, which resets the target to 0, and the same walk then drains the jar.
 */
#include "game/play/HintMeter.h"

#include <algorithm>

#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/DynamicWidget.h"
#include "game/content/GameStats.h"
#include "game/content/ProfileManager.h"
#include "game/screens/GameApp.h"
#include "game/screens/NoticeMenu.h"

namespace Lumo {

HintMeter::HintMeter(int x, int y, int gridSize, bool noAward)
    : PassiveWidget(x, y, ImageTable[u"jar_back"], false), mNoAward(noAward) {
  const GridRules& rules = GetGridRules(gridSize);
  mHintReward = rules.mHintReward;
  mFillSpeed = IntConstants[u"jar_fill_speed"];
  mEmptySpeed = IntConstants[u"jar_empty_speed"];
  // A count below 1 from the data is taken as 1: the units divide by both.
  const int hints = std::max(1, rules.mHints);
  const int frames = std::max(1, IntConstants[u"jar_sand_frames"]);

  mSand = new DynamicWidget(4, 28, ImageTable[u"jar_sand"], 1.0, frames, 0);
  AddWidget(mSand);
  mCork = new PassiveWidget(9, -4, ImageTable[u"jar_cork"], false);
  AddWidget(mCork);
  AddWidget(new PassiveWidget(0, 0, ImageTable[u"jar_front"], false));
  mCork->SetVisible(false);

  // The unit is chosen so that both steps stay at least 1. With 10 hints and 20 frames a trail
  // adds 2 units of 20; with 40 hints and 20 frames it adds 1 unit of 40, and a frame stands for
  // 2.
  if (hints < frames) {
    mUnitsPerFrame = 1;
    mCapacity = frames;
    mStep = frames / hints;
  } else {
    mStep = 1;
    mUnitsPerFrame = hints / frames;
    mCapacity = hints;
  }
  mSand->SetVisible(false);
}

HintMeter::~HintMeter() = default;

void HintMeter::AddSand() {
  if (mAcceptsSand)
    mTarget = std::min(mTarget + mStep, mCapacity);
}

void HintMeter::SetAcceptsSand(bool accepts) {
  mAcceptsSand = accepts;
  mCork->SetVisible(mLevel == 0 && !mAcceptsSand);
}

void HintMeter::Full() {
  mTarget = 0;
  if (auto* screen = dynamic_cast<HintAwarder*>(mParent))
    screen->AwardHint();
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  if (profile && !profile->mSeenHint) {
    profile->mSeenHint = true;
    ShowMenu(new NoticeMenu(u"hint_intro_title", u"hint_intro_text"));
  }
}

void HintMeter::OnUpdate() {
  if (mLevel == mTarget)
    return;
  ++mUpdateCounter;
  if (mLevel < mTarget) {
    if (mUpdateCounter < mFillSpeed)
      return;
    mUpdateCounter = 0;
    ++mLevel;
    ShowLevel();
    // A jar without award skips Full, so its target stays at the capacity and it never drains.
    if (mLevel == mCapacity && !mNoAward)
      Full();
  } else {
    if (mUpdateCounter < mEmptySpeed)
      return;
    mUpdateCounter = 0;
    --mLevel;
    ShowLevel();
    if (mLevel == 0 && !mAcceptsSand)
      mCork->SetVisible(true);
  }
}

void HintMeter::ShowLevel() {
  // Frame -1 means no sand to show: at 2 units a frame, levels 0 and 1 hide it and level 2 shows
  // frame 0.
  const int frame = mLevel / mUnitsPerFrame - 1;
  mSand->SetFrame(frame);
  mSand->SetVisible(frame >= 0);
}

} // namespace Lumo
