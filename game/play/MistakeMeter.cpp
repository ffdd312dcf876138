/*
 * Burns the wick in two stages: AddMistake puts a stretch into mToBurn, and OnUpdateF moves it bit
 * by bit into mBurnt, which places the fuse and cuts the top of the image in Draw. Both are
 * fractions of the image height, and their sum is held to mWickFraction.
 */
#include "game/play/MistakeMeter.h"

#include <algorithm>

#include "core/Common.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Sparkle.h"
#include "game/screens/GameApp.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

MistakeMeter::MistakeMeter(int x, int y, int gridSize)
    : PassiveWidget(x, y, ImageTable[u"dynamite"], false) {
  mMistakesAllowed = GetGridRules(gridSize).mMistakes;
  mWickFraction = DoubleConstants[u"dynamite_wick_fraction"];
  // Without a limit from the data the first mistake burns the whole wick, rather
  // than a stretch of infinite length.
  mStep = mMistakesAllowed > 0 ? mWickFraction / mMistakesAllowed : mWickFraction;
  mLabel = LocalizedText[u"mistakes"];
  SetDisabled(true);
  mFuse = new Sparkle(mWidth / 2 - 3, 0, ImageTable[u"dynamite_fuse"], 1.0);
  AddWidget(mFuse);
  mFuse->Pulse(0.85, 0.15, 40);
  mFuse->SetVisible(false);
}

MistakeMeter::~MistakeMeter() = default;

void MistakeMeter::AddMistake() {
  ++mMistakesArrived;
  // With a wick of 0.6 and 3 mistakes allowed each one adds 0.2; a further mistake finds no wick
  // left to add.
  mToBurn = std::min(mWickFraction - mBurnt, mToBurn + mStep);
  mFuse->SetVisible(mToBurn > 0);
  Invalidate();
}

void MistakeMeter::OnUpdateF(float fraction) {
  if (mToBurn <= 0)
    return;
  // Taking at most what is left ends mToBurn at exactly 0, which IsBurning compares against.
  const double b = std::min(static_cast<double>(fraction) * 0.002, mToBurn);
  mToBurn -= b;
  mBurnt = std::min(mBurnt + b, mWickFraction);
  mFuse->mPosY = mBurnt * mHeight - mFuse->mHeight / 2;
  mFuse->Move(mFuse->mX, static_cast<int>(mFuse->mPosY));
  mFuse->SetVisible(mToBurn > 0);
  Invalidate();
}

void MistakeMeter::Draw(Graphics* g) {
  g->ClipRect(0, static_cast<int>(mHeight * mBurnt), mWidth, mHeight);
  if (mImage)
    g->DrawImage(mImage, 0, 0);
  // The wick's clip must not cut the label and the count.
  g->ClearClipRect();
  g->SetFont(FONT_MEDIUM_LIGHT);
  g->SetColor(GetColorConstant(u"medium_light"));
  const int x = mWidth / 2 - 2;
  g->DrawTextLine(mLabel, x, 170, -1, 0);
  const int lineSpacing = FONT_MEDIUM_LIGHT ? FONT_MEDIUM_LIGHT->GetLineSpacing() : 0;
  g->DrawTextLine(WStrFormat(u"%d/%d", mMistakesArrived, mMistakesAllowed), x,
                  170 + lineSpacing, -1, 0);
}

Point MistakeMeter::GetTrailTarget(int index) const {
  // Trails still under way before this one count half a step each: with 0.2 burnt, nothing
  // burning, a step of 0.2, index 2 and 1 arrived, the way is 0.3.
  const double way = mBurnt + mToBurn + (index - mMistakesArrived) * mStep * 0.5;
  return Point(mX + mWidth / 2 - 3, static_cast<int>(way * mHeight + mY - 30));
}

void MistakeMeter::Explode(AnimationListener* listener) {
  auto* explosion = new AnimationWidget(u"explosion", 0, 0);
  explosion->SetParameter(u"x", mX + mWidth / 2);
  // Halfway down the part below the wick: a wick of 0.6 gives 0.8 of the height.
  explosion->SetParameter(u"y", (mWickFraction + (1 - mWickFraction) * 0.5) * mHeight + mY);
  explosion->mListener = listener;
  explosion->mZOrder = 2;
  AddWidgetToParent(explosion);
  SetVisible(false);
  Finish();
}

} // namespace Lumo
