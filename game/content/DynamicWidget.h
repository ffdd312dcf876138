#pragma once
// The game's animated sprite: moves towards a target at a speed, along a parabola or
// around a circle, rotates, scales in queued steps, fades, pulses its opacity, bobs
// and sways, flashes, cycles through the cells of its image and clips itself; it can
// remove itself once nothing moves any more. Rates are per update of 10 ms and the
// fractional update applies its fraction of them.

#include <deque>

#include "core/Rect.h"
#include "core/Transform.h"
#include "game/content/PassiveWidget.h"

namespace Lumo {

class MemoryImage;

// An image of the display for a sprite's own picture (rendered text, filled boxes).
MemoryImage* CreateSpriteImage(int width, int height, bool hasTrans, bool hasAlpha);

struct ScaleStep {
  double mFactor = 1;
  double mSpeed = 0;
};

class DynamicWidget : public PassiveWidget {
public:
  DynamicWidget() : DynamicWidget(0, 0, nullptr, 1.0, 0, 0) {}
  DynamicWidget(int x, int y, Image* image, double opacity, int columns, int rows);
  ~DynamicWidget() override;

  void Draw(Graphics* g) override;
  void OnUpdate() override;
  void OnUpdateF(float fraction) override;
  virtual bool IsMoving();

  void MoveTo(int x, int y, int dx, int dy, bool finishWhenDone, double speed,
              bool zeroKeepsCurrent);
  void ArcTo(int x, int y, double curvature, double speed);
  void Circle(int cx, int cy, double radius, double angle, double speed);
  void RotateBy(int angle, double speed);
  void Flip(bool vertical);
  void Scale(double fx, double fy);
  void ExpandTo(double scale, double speed);
  double NextScaleStep(double current, std::deque<ScaleStep>& queue, double& target);
  void FadeTo(double opacity, double speed, bool finishWhenDone);
  void Pulse(double opacity, double amplitude, double period);
  double GetPulsedOpacity() const;
  void Bob(double height, double speed);
  void Sway(double width, double speed);
  void Flash(int interval, int cycles, int leadTime);
  void CycleFrames(int rate);
  void SetFrame(int frame);
  void SetClip(int x1, int y1, int x2, int y2, bool local);
  void SetRotationOrigin(int x, int y);

  // Linear motion.
  int mTargetX = 0, mTargetY = 0;
  double mVelX = 0, mVelY = 0;
  double mAccelX = 0, mAccelY = 0;
  // Parabola y = a x^2 + b x + c.
  bool mArc = false;
  double mArcA = 0, mArcB = 0, mArcC = 0;
  // Circle.
  int mCircleX = 0, mCircleY = 0;
  double mRadius = 0;
  double mAngle = 0; // degrees
  double mAngularSpeed = 0;
  double mEndAngle = 0;
  // Rotation.
  double mRotationLeft = 0;
  double mRotationSpeed = 0;
  Transform mTransform;
  int mRotOriginX = 0, mRotOriginY = 0;
  // Scale.
  double mScaleX = 1, mScaleY = 1;
  double mScaleRateX = 0, mScaleRateY = 0;
  double mScaleTargetX = 1, mScaleTargetY = 1;
  std::deque<ScaleStep> mScaleStepsX, mScaleStepsY;
  bool mScaled = false;
  // Opacity.
  double mOpacity = 1;
  double mFadeTarget = 0;
  double mFadeRate = 0;
  // Pulse, bob and sway.
  double mPulseRatio = 0, mPulseTime = 0, mPulseDivisor = 1;
  double mBobHeight = 0, mBobTime = 0, mBobDivisor = 1;
  double mSwayWidth = 0, mSwayTime = 0, mSwayDivisor = 1;
  // Flash.
  int mFlashCounter = 0;
  int mFlashPeriod = 0;
  int mFlashCyclesLeft = 0;
  // Frames.
  int mFrameIndex = 0;
  int mFrameCounter = 0;
  int mFrameCount = 0;
  int mFrameRate = 0;
  // Flags.
  bool mFinishWhenDone = false;
  bool mZeroKeepsCurrent = true;
  bool mOwnsImage = false;
  // Clips: the parent clip in the parent's coordinates, the own clip in the sprite's.
  Rect mParentClip{-1000, -1000, 2000, 2000};
  Rect mOwnClip{-1000, -1000, 2000, 2000};

protected:
  // The movement test of the fractional update, whatever a subclass reports to scripts.
  bool AnyMotion() const;
};

} // namespace Lumo
