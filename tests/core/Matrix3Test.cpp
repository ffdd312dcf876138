#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix3.h"

using Lumo::Matrix3;

TEST(Matrix3Test, OperationsApplyInCallOrder) {
  Matrix3 m;
  float x, y;
  m.TransformPoint(3, 4, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);

  Matrix3 r;
  r.Rotate(static_cast<float>(M_PI / 2));
  r.TransformPoint(1, 0, x, y); // turns up on the screen
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, -1, 1e-6);

  Matrix3 tr; // move first, then turn about the origin
  tr.Translate(10, 0);
  tr.Rotate(static_cast<float>(M_PI / 2));
  tr.TransformPoint(0, 0, x, y);
  EXPECT_NEAR(x, 0, 1e-5);
  EXPECT_NEAR(y, -10, 1e-5);

  Matrix3 st;
  st.Scale(2, 3);
  st.Translate(1, 1);
  st.TransformPoint(1, 1, x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);
}

TEST(Matrix3Test, MultiplyPutsTheArgumentOnTheLeft) {
  Matrix3 a, b, out;
  a.m00 = 1; a.m01 = 2; a.m02 = 3; a.m10 = 4; a.m11 = 5; a.m12 = 6; a.m20 = 7; a.m21 = 8; a.m22 = 9;
  b.m00 = 0; b.m01 = 1; b.m02 = 0; b.m10 = 0; b.m11 = 0; b.m12 = 1; b.m20 = 1; b.m21 = 0; b.m22 = 0;
  a.Multiply(b, out); // b x a: the rows of a rotated up by one
  EXPECT_EQ(out.m00, 4); EXPECT_EQ(out.m01, 5); EXPECT_EQ(out.m02, 6);
  EXPECT_EQ(out.m10, 7); EXPECT_EQ(out.m11, 8); EXPECT_EQ(out.m12, 9);
  EXPECT_EQ(out.m20, 1); EXPECT_EQ(out.m21, 2); EXPECT_EQ(out.m22, 3);

  float x, y, z;
  a.TransformVector(1, 0, 1, x, y, z);
  EXPECT_EQ(x, 4); EXPECT_EQ(y, 10); EXPECT_EQ(z, 16);
  a.TransformPoint(1, 0, x, y); // the third row is not used
  EXPECT_EQ(x, 4); EXPECT_EQ(y, 10);
}
