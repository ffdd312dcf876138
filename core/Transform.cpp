/*
 * Keeps simple transforms as numbers and builds the matrix on demand. While the transform is
 * simple, a step changes only the fields and sets mNeedsUpdate, and GetMatrix rebuilds from them.
 * A step that does not fold calls MakeComplex, which builds the matrix once, and is then applied
 * to it directly; nothing leads back to the simple form.
 */
#include "core/Transform.h"

namespace Lumo {

void Transform::Translate(float tx, float ty) {
  if (mComplex) {
    mMatrix.Translate(tx, ty);
    return;
  }
  mNeedsUpdate = true;
  if (mHaveRot || mHaveScale) {
    mTransX2 += tx;
    mTransY2 += ty;
  } else {
    mTransX1 += tx;
    mTransY1 += ty;
  }
}

void Transform::RotateRad(float radians) {
  if (mComplex) {
    mMatrix.Rotate(radians);
    return;
  }
  // After a scale, or after a second translation (which the turn must carry
  // along), the steps no longer fold into one angle.
  if (mHaveScale || HasSecondTranslation()) {
    MakeComplex();
    mMatrix.Rotate(radians);
    return;
  }
  mRot += radians;
  mHaveRot = true;
  mNeedsUpdate = true;
}

void Transform::RotateDeg(float degrees) {
  RotateRad(static_cast<float>(degrees * 3.1415927 / 180));
}

void Transform::Scale(float sx, float sy) {
  if (mComplex) {
    mMatrix.Scale(sx, sy);
    return;
  }
  float newScaleX = mScaleX * sx;
  bool foldable = !mHaveRot && mTransX1 == 0 && mTransY1 == 0 && !HasSecondTranslation() &&
                  (newScaleX >= 0 || newScaleX == -1) && sy >= 0;
  if (!foldable) {
    MakeComplex();
    mMatrix.Scale(sx, sy);
    return;
  }
  mScaleX = newScaleX;
  mScaleY *= sy;
  mHaveScale = true;
  mNeedsUpdate = true;
}

const Matrix3& Transform::GetMatrix() {
  UpdateMatrix();
  return mMatrix;
}

void Transform::MakeComplex() {
  if (mComplex)
    return;
  mComplex = true;
  UpdateMatrix();
}

void Transform::UpdateMatrix() {
  if (!mNeedsUpdate)
    return;
  mNeedsUpdate = false;
  mMatrix.LoadIdentity();
  mMatrix.m02 = mTransX1;
  mMatrix.m12 = mTransY1;
  // A recorded scale excludes a rotation and a first translation, since Scale folds only without
  // them and later translations go into the second pair. Writing the diagonal directly is
  // therefore enough.
  if (mHaveScale) {
    mMatrix.m00 = mScaleX;
    mMatrix.m11 = mScaleY;
  } else if (mHaveRot) {
    mMatrix.Rotate(mRot);
  }
  if (HasSecondTranslation())
    mMatrix.Translate(mTransX2, mTransY2);
}

} // namespace Lumo
