/*
 * Checks that a Transform built from translate, rotate and scale steps maps points like the plain
 * matrix product of the same steps. Transform folds a short run of steps into separate fields
 * while it can and sets mComplex once it has to compose matrices. Hand-worked examples pin down
 * which orders fold, and a seeded random test then compares the result of GetMatrix() with a
 * Matrix3 given the same steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Transform.h"

using Lumo::Matrix3;
using Lumo::Transform;

namespace {

void ExpectMaps(Transform& t, float x, float y, float ex, float ey) {
  float ox, oy;
  t.GetMatrix().TransformPoint(x, y, ox, oy);
  EXPECT_NEAR(ox, ex, 1e-4);
  EXPECT_NEAR(oy, ey, 1e-4);
}

} // namespace

TEST(TransformTest, ExamplesAndFolding) {
  Transform fresh;
  const Matrix3& id = fresh.GetMatrix();
  EXPECT_EQ(id.m00, 1); EXPECT_EQ(id.m01, 0); EXPECT_EQ(id.m02, 0);
  EXPECT_EQ(id.m10, 0); EXPECT_EQ(id.m11, 1); EXPECT_EQ(id.m12, 0);
  EXPECT_FALSE(fresh.mComplex);

  Transform tr;
  tr.Translate(10, 0);
  tr.RotateDeg(90);
  // The origin moves to (10, 0) and the turn by +90 degrees carries it to (0, -10). A move before
  // the turn is kept in mTransX1; in rt below it comes after and goes to mTransX2.
  ExpectMaps(tr, 0, 0, 0, -10);
  EXPECT_FALSE(tr.mComplex);
  EXPECT_EQ(tr.mTransX1, 10);

  Transform rt;
  rt.RotateDeg(90);
  rt.Translate(10, 0);
  ExpectMaps(rt, 0, 0, 10, 0);
  EXPECT_FALSE(rt.mComplex);
  EXPECT_EQ(rt.mTransX2, 10);
  EXPECT_EQ(rt.mRot, static_cast<float>(90 * 3.1415927 / 180));

  Transform mirror;
  mirror.Scale(2, 2);
  mirror.Scale(-0.5f, 1);
  EXPECT_FALSE(mirror.mComplex);
  // 2 * -0.5 = -1, and a scale of -1 can still be folded as a mirror; the -2 below cannot.
  EXPECT_EQ(mirror.mScaleX, -1);
  EXPECT_EQ(mirror.mScaleY, 2);

  Transform negative;
  negative.Scale(-2, 1);
  EXPECT_TRUE(negative.mComplex);
  ExpectMaps(negative, 1, 1, -2, 1);

  Transform scaleThenTurn; // a turn after a scale cannot fold
  scaleThenTurn.Scale(2, 1);
  scaleThenTurn.RotateRad(0.5f);
  EXPECT_TRUE(scaleThenTurn.mComplex);

  Transform movedScale; // a scale after a first translation cannot fold
  movedScale.Translate(3, 0);
  movedScale.Scale(2, 2);
  EXPECT_TRUE(movedScale.mComplex);
  // Move first, then scale: (1 + 3) * 2 = 8.
  ExpectMaps(movedScale, 1, 0, 8, 0);
}

TEST(TransformTest, StepsAfterASecondTranslationAreComposed) {
  // Turn, move, turn again: the second turn carries the move along.
  Transform t;
  t.RotateDeg(90);
  t.Translate(10, 0);
  t.RotateDeg(90);
  EXPECT_TRUE(t.mComplex);
  ExpectMaps(t, 0, 0, 0, -10);

  Transform s;
  s.Scale(2, 2);
  s.Translate(5, 0);
  s.Scale(2, 2);
  EXPECT_TRUE(s.mComplex);
  // Scale, move, scale: (1 * 2 + 5) * 2 = 14.
  ExpectMaps(s, 1, 0, 14, 0);
}

TEST(TransformTest, FoldedTransformEqualsTheFullProduct) {
  const unsigned seed = 20261221;
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> op(0, 3);
  std::uniform_real_distribution<float> value(-3, 3);
  int folded = 0;
  for (int run = 0; run < 500; ++run) {
    Transform t;
    Matrix3 reference;
    int steps = 1 + run % 5;
    for (int i = 0; i < steps; ++i) {
      switch (op(gen)) {
      case 0: {
        float x = value(gen), y = value(gen);
        t.Translate(x, y);
        reference.Translate(x, y);
        break;
      }
      case 1: {
        float a = value(gen);
        t.RotateRad(a);
        reference.Rotate(a);
        break;
      }
      case 2: {
        float d = value(gen) * 60;
        t.RotateDeg(d);
        reference.Rotate(static_cast<float>(d * 3.1415927 / 180));
        break;
      }
      default: {
        // Mostly positive scales, sometimes the -1 mirror, sometimes other negatives.
        float x = std::abs(value(gen)) + 0.25f, y = std::abs(value(gen)) + 0.25f;
        // 7 and the 5 step counts share no factor, so mirrors and negative scales meet runs of
        // different lengths.
        int kind = run % 7;
        if (kind == 0)
          x = -1;
        else if (kind == 1)
          y = -y;
        t.Scale(x, y);
        reference.Scale(x, y);
        break;
      }
      }
    }
    if (!t.mComplex)
      ++folded;
    const Matrix3& m = t.GetMatrix();
    const float* got[] = {&m.m00, &m.m01, &m.m02, &m.m10, &m.m11, &m.m12, &m.m20, &m.m21, &m.m22};
    const float* want[] = {&reference.m00, &reference.m01, &reference.m02,
                           &reference.m10, &reference.m11, &reference.m12,
                           &reference.m20, &reference.m21, &reference.m22};
    // Entries can grow by up to 3.25 with a scale step, so the tolerance grows with the expected
    // value; the added 1 keeps it above zero for entries that should be 0.
    for (int k = 0; k < 9; ++k)
      ASSERT_NEAR(*got[k], *want[k], 1e-3f * (1 + std::abs(*want[k])))
          << "seed " << seed << " run " << run << " element " << k;
  }
  EXPECT_GT(folded, 100); // the folded forms were exercised, not only the matrix
}
