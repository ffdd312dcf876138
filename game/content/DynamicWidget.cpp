/*
 * Animates a sprite's position, rotation, scale, opacity, visibility and frame. The setters store
 * targets and rates, and a move, turn or fade with speed 0 is applied at once. OnUpdate counts
 * whole updates for flashing and frames, OnUpdateF advances everything else by a fraction, and
 * Draw combines the results. Position is held twice, as doubles that gather motion and as the
 * integers used for placing, and the two must be changed together. Pulse, bob and sway are worked
 * out when drawing and leave the stored position and opacity alone.
 */
#include "game/content/DynamicWidget.h"

#include <algorithm>
#include <cmath>

#include "core/RandomGenerator.h"
#include "core/app/AppDisplay.h"
#include "core/app/LumoAppBase.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Whether a step from `before` to `after` reached or crossed `target`.
bool Crossed(double before, double after, double target) {
  // The product is negative when the two values lie on either side of the target and 0 when one is
  // on it: 8 to 12 across 10 gives -2 * 2 = -4.
  return (before - target) * (after - target) <= 0;
}
} // namespace

MemoryImage* CreateSpriteImage(int width, int height, bool hasTrans, bool hasAlpha) {
  DDInterface* display = nullptr;
  if (gAppBase && gAppBase->mDDInterface)
    display = gAppBase->mDDInterface->GetDDInterface();
  // Without a display there is no surface to draw on: the pixels stay in memory.
  MemoryImage* image = display ? new DDImage(display) : new MemoryImage();
  image->SetImageMode(hasTrans, hasAlpha);
  image->Create(std::max(width, 0), std::max(height, 0));
  return image;
}

DynamicWidget::DynamicWidget(int x, int y, Image* image, double opacity, int columns, int rows)
    : PassiveWidget(x, y, image, false) {
  // The sign carries a flag: -0.5 shows at 0.5 but makes a coordinate of 0 mean position 0, where
  // otherwise it can mean "keep the current one".
  mOpacity = std::fabs(opacity);
  mZeroKeepsCurrent = opacity >= 0;
  mRotOriginX = mWidth / 2;
  mRotOriginY = mHeight / 2;
  if (image) {
    // The grid is written to the image itself, so other sprites sharing that image get it too. A 0
    // leaves the image's own value.
    if (columns != 0)
      image->mNumCols = columns;
    if (rows != 0)
      image->mNumRows = rows;
    mFrameCount = image->mNumCols * image->mNumRows;
    Resize(mX, mY, image->GetCellWidth(), image->GetCellHeight());
  }
}

DynamicWidget::~DynamicWidget() {
  if (mOwnsImage)
    delete mImage;
  mImage = nullptr;
}

bool DynamicWidget::AnyMotion() const {
  // Pulse, bob, sway, flash and frame cycling are not counted, so they do not hold up a sprite
  // that is to finish when its motion is done.
  return mVelX != 0 || mVelY != 0 || mAccelX != 0 || mAccelY != 0 || mRotationSpeed != 0 ||
         mAngularSpeed != 0 || mFadeRate != 0 || mScaleRateX != 0 || mScaleRateY != 0;
}

bool DynamicWidget::IsMoving() { return AnyMotion(); }

void DynamicWidget::MoveTo(int x, int y, int dx, int dy, bool finishWhenDone, double speed,
                           bool zeroKeepsCurrent) {
  if (zeroKeepsCurrent && mZeroKeepsCurrent) {
    if (x == 0)
      x = mX;
    if (y == 0)
      y = mY;
  }
  // The offset is added after the rule for 0, so x = 0 with dx = 5 can mean five to the right of
  // the current place.
  mTargetX = x + dx;
  mTargetY = y + dy;
  if (speed == 0) {
    mPosX = mTargetX;
    mPosY = mTargetY;
    mX = mTargetX;
    mY = mTargetY;
  } else {
    const double ddx = mTargetX - mX, ddy = mTargetY - mY;
    const double d = std::sqrt(ddx * ddx + ddy * ddy);
    if (d > 0) {
      // A negative speed asks for one derived from the distance, which grows far more slowly than
      // the distance does: 100 pixels give 1.8 * 4.605 - 0.1, about 8.2.
      if (speed < 0)
        speed = 1.8 * std::log(d) - 0.1;
      mVelX = speed * ddx / d;
      mVelY = speed * ddy / d;
    }
  }
  // The request sticks: a later call that passes false does not withdraw it.
  mFinishWhenDone = mFinishWhenDone || finishWhenDone;
  if (mFinishWhenDone && !IsMoving())
    Finish();
}

void DynamicWidget::ArcTo(int x, int y, double curvature, double speed) {
  // A parabola y(x) needs two different x values; with equal ones the division by x0 - x1 below
  // would be by 0.
  if (x == mX || curvature == 0) {
    mArc = false;
    return;
  }
  if (speed == 0) {
    // A jump has no parabola to follow.
    mArc = false;
    MoveTo(x, y, 0, 0, false, 0, false);
    return;
  }
  const double x0 = mX, y0 = mY, x1 = x, y1 = y;
  mArc = true;
  MoveTo(x, y, 0, 0, false, speed, false);
  mArcA = curvature;
  // B and C make y = A*x*x + B*x + C pass through both ends. From (0, 0) to (10, 0) with curvature
  // 0.1, B = 0 - 0.1 * 10 = -1 and C = (0 - 10 + 10) / 2 = 0, so halfway, at x = 5, y is 2.5 - 5 =
  // -2.5.
  mArcB = (y0 - y1) / (x0 - x1) - mArcA * (x0 + x1);
  mArcC = ((y1 + y0) - mArcA * (x0 * x0 + x1 * x1) - (x0 + x1) * mArcB) / 2;
}

void DynamicWidget::Circle(int cx, int cy, double radius, double angle, double speed) {
  mCircleX = cx;
  mCircleY = cy;
  mRadius = radius;
  // Negated because y grows downwards: a sprite straight above the centre starts at 90, not -90,
  // and positive angles run counterclockwise on the screen. OnUpdateF negates again when it turns
  // the angle into a position.
  mAngle = -std::atan2(static_cast<double>(mY - cy), static_cast<double>(mX - cx)) * 180 / kPi;
  mEndAngle = mAngle + angle;
  mAngularSpeed = (speed > 0 ? speed : 1) * (angle > 0 ? 1 : -1);
}

void DynamicWidget::RotateBy(int angle, double speed) {
  if (speed == 0) {
    mTransform.RotateDeg(static_cast<float>(angle));
    return;
  }
  // Turns add up: 90 asked for while 30 are left makes 120, and the sign of the sum decides the
  // direction.
  mRotationLeft += angle;
  if (speed < 0)
    speed = 1;
  mRotationSpeed = mRotationLeft > 0 ? speed : mRotationLeft < 0 ? -speed : 0;
}

void DynamicWidget::Flip(bool vertical) {
  if (vertical)
    mTransform.Scale(1, -1);
  else
    mTransform.Scale(-1, 1);
}

void DynamicWidget::Scale(double fx, double fy) {
  mScaleX *= fx;
  mScaleY *= fy;
  mScaled = true;
}

void DynamicWidget::ExpandTo(double scale, double speed) {
  mScaleStepsX.clear();
  mScaleStepsY.clear();
  auto axis = [&](double current, std::deque<ScaleStep>& queue, double& target) {
    // A flattened axis has no factor that would bring it to the scale.
    if (current == 0)
      return 0.0;
    // From 0.5 to 2 the factor is 4. The second step, with factor 1, aims at the scale already
    // reached, so with a positive speed the axis counts as moving for one more update.
    queue.push_back({scale / current, speed});
    queue.push_back({1, speed});
    return NextScaleStep(current, queue, target);
  };
  mScaleRateX = axis(mScaleX, mScaleStepsX, mScaleTargetX);
  mScaleRateY = axis(mScaleY, mScaleStepsY, mScaleTargetY);
}

double DynamicWidget::NextScaleStep(double current, std::deque<ScaleStep>& queue,
                                    double& target) {
  if (queue.empty())
    return 0;
  mScaled = true;
  // The factor applies to the scale at the moment the step begins. The step stays at the front of
  // the queue until OnUpdateF reaches its target, removes it and asks for the next.
  target = queue.front().mFactor * current;
  double rate = queue.front().mSpeed;
  return target < current ? -rate : rate;
}

void DynamicWidget::FadeTo(double opacity, double speed, bool finishWhenDone) {
  if (speed == 0) {
    mOpacity = opacity;
  } else {
    mFadeTarget = opacity;
    if (speed < 0)
      speed = 0.02;
    mFadeRate = mOpacity > mFadeTarget ? -speed : speed;
  }
  mFinishWhenDone = mFinishWhenDone || finishWhenDone;
}

void DynamicWidget::Pulse(double opacity, double amplitude, double period) {
  mOpacity = opacity;
  // Nothing to pulse around an opacity of 0.
  mPulseRatio = opacity != 0 ? amplitude / opacity : 0;
  mPulseTime = 0;
  // The period is the length of half a wave: with 100, the opacity stays above its base for 100
  // units and below it for the next 100.
  mPulseDivisor = (period > 0 ? period : 100) / kPi;
}

double DynamicWidget::GetPulsedOpacity() const {
  if (mPulseRatio == 0)
    return mOpacity;
  // The amplitude is kept as a ratio, so the swing shrinks as the sprite fades. Opacity 0.5 with
  // amplitude 0.2 has ratio 0.4 and swings between 0.3 and 0.7.
  return mOpacity + std::sin(mPulseTime / mPulseDivisor) * mPulseRatio * mOpacity;
}

void DynamicWidget::Bob(double height, double speed) {
  mBobHeight = height;
  mBobDivisor = (speed > 0 ? speed : 100) / kPi;
  mBobTime = 0;
}

void DynamicWidget::Sway(double width, double speed) {
  mSwayWidth = width;
  mSwayDivisor = (speed > 0 ? speed : 100) / kPi;
  mSwayTime = Rand(static_cast<float>(2 * mSwayDivisor));
}

void DynamicWidget::Flash(int interval, int cycles, int leadTime) {
  // With interval 10 the period is 20: Draw shows the sprite while the counter is 0 to 9 and hides
  // it from 10 to 19. A negative lead time keeps it hidden until the counter reaches 0. A cycle
  // count of 0 flashes without an end.
  mFlashCounter = leadTime;
  mFlashPeriod = 2 * interval;
  mFlashCyclesLeft = cycles;
}

void DynamicWidget::CycleFrames(int rate) {
  // The rate is the number of updates each frame stays, so a larger value is slower.
  mFrameRate = rate;
  mFrameCounter = 0;
}

void DynamicWidget::SetFrame(int frame) {
  mFrameRate = 0;
  if (frame != mFrameIndex) {
    mFrameIndex = frame;
    Invalidate();
  }
}

void DynamicWidget::SetClip(int x1, int y1, int x2, int y2, bool local) {
  Rect& r = local ? mOwnClip : mParentClip;
  // Edges come in the parent's coordinates in both cases. A local clip is stored relative to the
  // sprite and moves with it, while the other stays put, which is why Draw subtracts the position
  // from that one.
  const int ox = local ? mX : 0, oy = local ? mY : 0;
  auto given = [&](int v) { return !(mZeroKeepsCurrent && v == 0); };
  // Moving the left edge keeps the right one in place: x 0 and width 100 with a new left of 20
  // become x 20 and width 80. The far edges come last because their widths are measured from the
  // new left and top.
  if (given(x1)) {
    const int right = r.mX + r.mWidth;
    r.mX = x1 - ox;
    r.mWidth = right - r.mX;
  }
  if (given(y1)) {
    const int bottom = r.mY + r.mHeight;
    r.mY = y1 - oy;
    r.mHeight = bottom - r.mY;
  }
  if (given(x2))
    r.mWidth = x2 - ox - r.mX;
  if (given(y2))
    r.mHeight = y2 - oy - r.mY;
}

void DynamicWidget::SetRotationOrigin(int x, int y) {
  if (x == -1)
    x = mRotOriginX;
  if (y == -1)
    y = mRotOriginY;
  const int dx = x - mRotOriginX, dy = y - mRotOriginY;
  // The transform and the position are shifted by the same amount in opposite directions, to
  // offset each other when the pivot changes.
  mTransform.Translate(static_cast<float>(-dx), static_cast<float>(-dy));
  MoveTo(0, 0, dx, dy, false, 0, true);
  mRotOriginX = x;
  mRotOriginY = y;
}

void DynamicWidget::OnUpdate() {
  if (mFlashPeriod > 0) {
    ++mFlashCounter;
    if (mFlashCounter == mFlashPeriod / 2)
      Invalidate(); // the hidden half starts
    if (mFlashCounter >= mFlashPeriod) {
      mFlashCounter = 0;
      Invalidate();
      if (mFlashCyclesLeft > 0 && --mFlashCyclesLeft == 0) {
        Finish();
        return;
      }
    }
  }
  if (mFrameRate > 0) {
    if (++mFrameCounter >= mFrameRate) {
      mFrameCounter = 0;
      // A sprite without cells has no frame to go on to.
      if (mFrameCount > 0)
        mFrameIndex = (mFrameIndex + 1) % mFrameCount;
      Invalidate();
    }
  }
}

void DynamicWidget::OnUpdateF(float fraction) {
  const double f = fraction;
  if (mPulseRatio != 0) {
    mPulseTime += f;
    Invalidate();
  }
  if (mBobHeight != 0) {
    mBobTime += f;
    Invalidate();
  }
  if (mSwayWidth != 0) {
    mSwayTime += f;
    Invalidate();
  }
  // Tested before the motion below is advanced, so a motion that ends in this call leads to Finish
  // in the next one at the earliest.
  if (!AnyMotion()) {
    if (mFinishWhenDone)
      Finish();
    return;
  }

  if (mRotationSpeed != 0) {
    double step = f * mRotationSpeed;
    // The last step is cut to what remains: with 3 degrees left, a step of 5 turns by 3, so the
    // total is exact.
    if ((step > 0 && step >= mRotationLeft) || (step < 0 && step <= mRotationLeft)) {
      step = mRotationLeft;
      mRotationSpeed = 0;
    }
    mTransform.RotateDeg(static_cast<float>(step));
    mRotationLeft -= step;
  }

  mVelX += f * mAccelX;
  mVelY += f * mAccelY;
  if (mVelX != 0 || mVelY != 0) {
    const double beforeX = mPosX, beforeY = mPosY;
    mPosX += f * mVelX;
    mPosY += f * mVelY;
    // The fraction lives on in the doubles. At speed 0.25 the integer moves once in four units;
    // adding to the integer itself would lose the motion.
    mX = static_cast<int>(mPosX);
    mY = static_cast<int>(mPosY);
    // An axis has arrived when it is at or past its target and is not being slowed, so one that
    // overshoots against its acceleration may still come back. An axis at rest counts as arrived,
    // or a purely horizontal move could not end.
    auto arrived = [](double vel, double accel, int pos, int target) {
      return (vel > 0 && accel >= 0 && pos >= target) ||
             (vel < 0 && accel <= 0 && pos <= target) || (vel == 0 && accel == 0);
    };
    if (arrived(mVelX, mAccelX, mX, mTargetX) && arrived(mVelY, mAccelY, mY, mTargetY)) {
      if (mAccelX == 0 && mAccelY == 0) {
        mPosX = mTargetX;
        mPosY = mTargetY;
      } else {
        // Under acceleration only an axis that met its target in this step is put on it; the other
        // stops where it is.
        if (Crossed(beforeX, mPosX, mTargetX))
          mPosX = mTargetX;
        if (Crossed(beforeY, mPosY, mTargetY))
          mPosY = mTargetY;
      }
      mX = static_cast<int>(mPosX);
      mY = static_cast<int>(mPosY);
      mArc = false;
      mVelX = mVelY = mAccelX = mAccelY = 0;
    }
    // The velocity drives x alone here and the curve replaces y. Arrival has already cleared mArc,
    // so the end point is not recomputed.
    if (mArc && mPosX != beforeX) {
      mPosY = mArcA * mPosX * mPosX + mArcB * mPosX + mArcC;
      mY = static_cast<int>(mPosY);
    }
  }

  if (mAngularSpeed != 0) {
    mAngle += f * mAngularSpeed;
    if ((mAngularSpeed > 0 && mAngle >= mEndAngle) || (mAngularSpeed < 0 && mAngle <= mEndAngle)) {
      mAngle = mEndAngle;
      mAngularSpeed = 0;
    }
    const double t = -mAngle * kPi / 180;
    // Speed 0 sets the integer and double positions together, and the last false lets a computed
    // coordinate of 0 stand as it is.
    MoveTo(static_cast<int>(mCircleX + mRadius * std::cos(t)),
           static_cast<int>(mCircleY + mRadius * std::sin(t)), 0, 0, false, 0, false);
  }

  if (mFadeRate != 0) {
    mOpacity += f * mFadeRate;
    if ((mFadeRate > 0 && mOpacity > mFadeTarget) || (mFadeRate < 0 && mOpacity < mFadeTarget)) {
      mOpacity = mFadeTarget;
      mFadeRate = 0;
    }
  }

  auto scaleAxis = [&](double& scale, double& rate, double& target, std::deque<ScaleStep>& steps) {
    if (rate == 0)
      return;
    scale += f * rate;
    if ((rate > 0 && scale >= target) || (rate < 0 && scale <= target)) {
      scale = target;
      if (!steps.empty())
        steps.pop_front();
      rate = NextScaleStep(scale, steps, target);
    }
  };
  scaleAxis(mScaleX, mScaleRateX, mScaleTargetX, mScaleStepsX);
  scaleAxis(mScaleY, mScaleRateY, mScaleTargetY, mScaleStepsY);

  Invalidate();
}

void DynamicWidget::Draw(Graphics* g) {
  if (!mImage)
    return;
  if (mFlashPeriod > 0 && (mFlashCounter < 0 || mFlashCounter >= mFlashPeriod / 2))
    return;
  Rect parent = mParentClip;
  parent.mX -= mX;
  parent.mY -= mY;
  g->SetClipRect(mOwnClip.Intersection(parent));
  const double o = GetPulsedOpacity();
  if (o < 1) {
    // A pulse can carry the opacity below 0: -0.1 gives -25, which the clamp turns into 0.
    const int alpha = std::clamp(static_cast<int>(o * 255), 0, 255);
    g->SetColor(Color(255, 255, 255, alpha));
    g->SetColorizeImages(true);
  }
  const double sx = mSwayWidth != 0 ? mSwayWidth * std::sin(mSwayTime / mSwayDivisor) : 0;
  const double by = mBobHeight != 0 ? mBobHeight * std::sin(mBobTime / mBobDivisor) : 0;
  // Sway lifts the sprite towards both ends like a pendulum: 8 to the side also moves it 6 up.
  const double sy = by - std::fabs(0.75 * sx);
  const Rect cell = mImage->GetCellRect(mFrameIndex);
  const float cx = static_cast<float>(mWidth * 0.5 + sx);
  const float cy = static_cast<float>(mHeight * 0.5 + sy);
  if (!mScaled) {
    g->DrawImageTransform(mImage, mTransform, cell, cx, cy);
    return;
  }
  // A sprite scaled to nothing on an axis shows nothing.
  if (mScaleX == 0 || mScaleY == 0)
    return;
  // Scaling a copy keeps mTransform free of it; otherwise the factor would build up with each
  // draw.
  Transform scaled = mTransform;
  scaled.Scale(static_cast<float>(mScaleX), static_cast<float>(mScaleY));
  g->DrawImageTransformF(mImage, scaled, cell, cx, cy);
}

} // namespace Lumo
