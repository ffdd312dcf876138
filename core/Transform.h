#pragma once
// Records translate, rotate and scale calls as a first translation, one rotation
// or one scale, and a second translation (p -> T2 (R or S (T1 p))), so that the
// drawing code can pick a plain, rotated or stretched blit. As soon as a call
// cannot be folded into those numbers the transform becomes complex and the
// matrix itself is the transform.

#include "core/Matrix3.h"

namespace Lumo {

class Transform {
public:
  Matrix3 mMatrix;            // valid after UpdateMatrix
  bool mNeedsUpdate = true;   // the matrix must be rebuilt from the fields below
  bool mComplex = false;      // the matrix is the transform
  bool mHaveRot = false;
  bool mHaveScale = false;
  float mTransX1 = 0, mTransY1 = 0; // applied first
  float mTransX2 = 0, mTransY2 = 0; // applied after the rotation or scale
  float mScaleX = 1, mScaleY = 1;
  float mRot = 0; // radians

  Transform() = default;

  void Translate(float tx, float ty);
  void RotateRad(float radians);
  void RotateDeg(float degrees);
  void Scale(float sx, float sy);

  const Matrix3& GetMatrix();

  void MakeComplex();
  void UpdateMatrix();

private:
  bool HasSecondTranslation() const { return mTransX2 != 0 || mTransY2 != 0; }
};

} // namespace Lumo
