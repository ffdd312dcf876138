/*
 * Builds and applies 2D transforms. Translate, Rotate and Scale each fill a fresh identity matrix,
 * multiply it onto the left of the current one through a temporary, and copy the result back.
 */
#include "core/Matrix3.h"

#include <cmath>

namespace Lumo {

void Matrix3::LoadIdentity() {
  m00 = 1; m01 = 0; m02 = 0;
  m10 = 0; m11 = 1; m12 = 0;
  m20 = 0; m21 = 0; m22 = 1;
}

// Entries of both inputs are read after the first results are written, so out must not be b
// either.
void Matrix3::Multiply(const Matrix3& b, Matrix3& out) const {
  const Matrix3& a = *this;
  out.m00 = b.m00 * a.m00 + b.m01 * a.m10 + b.m02 * a.m20;
  out.m01 = b.m00 * a.m01 + b.m01 * a.m11 + b.m02 * a.m21;
  out.m02 = b.m00 * a.m02 + b.m01 * a.m12 + b.m02 * a.m22;
  out.m10 = b.m10 * a.m00 + b.m11 * a.m10 + b.m12 * a.m20;
  out.m11 = b.m10 * a.m01 + b.m11 * a.m11 + b.m12 * a.m21;
  out.m12 = b.m10 * a.m02 + b.m11 * a.m12 + b.m12 * a.m22;
  out.m20 = b.m20 * a.m00 + b.m21 * a.m10 + b.m22 * a.m20;
  out.m21 = b.m20 * a.m01 + b.m21 * a.m11 + b.m22 * a.m21;
  out.m22 = b.m20 * a.m02 + b.m21 * a.m12 + b.m22 * a.m22;
}

// Translate(10, 0) followed by Scale(2, 2) takes (1, 1) to (11, 1) and then to (22, 2).
void Matrix3::Translate(float tx, float ty) {
  Matrix3 t;
  t.m02 = tx;
  t.m12 = ty;
  Matrix3 out;
  Multiply(t, out);
  *this = out;
}

void Matrix3::Rotate(float angle) {
  float c = std::cos(angle);
  float s = std::sin(angle);
  Matrix3 r;
  r.m00 = c;
  r.m01 = s;
  // A quarter turn sends (1, 0) to (0, -1), which is up on the screen.
  r.m10 = -s;
  r.m11 = c;
  Matrix3 out;
  Multiply(r, out);
  *this = out;
}

void Matrix3::Scale(float sx, float sy) {
  Matrix3 s;
  s.m00 = sx;
  s.m11 = sy;
  Matrix3 out;
  Multiply(s, out);
  *this = out;
}

void Matrix3::TransformPoint(float x, float y, float& outX, float& outY) const {
  outX = m00 * x + m01 * y + m02;
  outY = m10 * x + m11 * y + m12;
}

// z = 1 gives the result of TransformPoint; z = 0 leaves the translation out.
void Matrix3::TransformVector(float x, float y, float z, float& outX, float& outY,
                              float& outZ) const {
  outX = m00 * x + m01 * y + m02 * z;
  outY = m10 * x + m11 * y + m12 * z;
  outZ = m20 * x + m21 * y + m22 * z;
}

} // namespace Lumo
