#include "game/content/Sparkle.h"

#include <cmath>

#include "core/RandomGenerator.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {
int HalfWidth(Image* image) { return image ? image->mWidth / 2 : 0; }
int HalfHeight(Image* image) { return image ? image->mHeight / 2 : 0; }
} // namespace

// The random draws come in a fixed order, so that a demo replays the same sparkles.
Sparkle::Sparkle(int x, int y, Image* image, double opacity)
    : DynamicWidget(x - HalfWidth(image), y - HalfHeight(image), image, 1.0, 0, 0) {
  Pulse(0.7 * opacity, 0.3 * opacity, 50);
  RotateBy(Rand(360), 0);
  RotateBy(-360, -1);
  mPulseTime = Rand(static_cast<float>(mPulseDivisor * 2 * 3.14159265358979323846));
}

void Sparkle::OnUpdateF(float fraction) {
  // The turn never ends: what the step used of it is given back.
  const double left = mRotationLeft;
  DynamicWidget::OnUpdateF(fraction);
  mRotationLeft = left;
  mScaleX = mScaleY = GetPulsedOpacity();
}

} // namespace Lumo
