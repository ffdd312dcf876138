#pragma once
// The 3x3 matrix of 2D affine drawing, stored row by row. Points are column
// vectors: (x, y) maps to (m00 x + m01 y + m02, m10 x + m11 y + m12). Every
// operation multiplies on the left, so calls apply to points in call order.

namespace Lumo {

class Matrix3 {
public:
  float m00, m01, m02;
  float m10, m11, m12;
  float m20, m21, m22;

  Matrix3() { LoadIdentity(); }

  void LoadIdentity();
  void Assign(const Matrix3& other) { *this = other; }
  // out := b x this; out may not be this.
  void Multiply(const Matrix3& b, Matrix3& out) const;
  void Translate(float tx, float ty);
  // A positive angle (radians) turns counter-clockwise on the y-down screen.
  void Rotate(float angle);
  void Scale(float sx, float sy);

  // The first two rows only; no projective division.
  void TransformPoint(float x, float y, float& outX, float& outY) const;
  void TransformVector(float x, float y, float z, float& outX, float& outY, float& outZ) const;
};

} // namespace Lumo
