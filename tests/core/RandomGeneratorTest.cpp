/*
 * Compares RandomGenerator with fixed values and with an independent MT19937, of which only the
 * low 31 bits count. The free functions draw from one shared generator, so these tests seed it
 * first and advance the reference once for each draw.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/RandomGenerator.h"

using namespace Lumo;

namespace {

// A second, straightforward MT19937 written from the published algorithm
// (2002 seeding), to check the generator against.
class ReferenceMt {
public:
  // Leaves mti at 624, so the first Next32 call makes a new block before it returns anything.
  explicit ReferenceMt(uint32_t seed) {
    mt[0] = seed;
    for (mti = 1; mti < 624; ++mti)
      mt[mti] = 1812433253u * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + static_cast<uint32_t>(mti);
  }
  uint32_t Next32() {
    static const uint32_t mag01[2] = {0u, 0x9908B0DFu};
    if (mti >= 624) {
      int kk;
      uint32_t y;
      for (kk = 0; kk < 624 - 397; ++kk) {
        y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7FFFFFFFu);
        mt[kk] = mt[kk + 397] ^ (y >> 1) ^ mag01[y & 1u];
      }
      // kk goes on from 227, so the index kk + (397 - 624) starts at 0 and reads words already
      // renewed in this pass. The block is updated in place, and the order of the two loops
      // matters.
      for (; kk < 623; ++kk) {
        y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7FFFFFFFu);
        mt[kk] = mt[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 1u];
      }
      y = (mt[623] & 0x80000000u) | (mt[0] & 0x7FFFFFFFu);
      mt[623] = mt[396] ^ (y >> 1) ^ mag01[y & 1u];
      mti = 0;
    }
    uint32_t y = mt[mti++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= (y >> 18);
    return y;
  }

private:
  uint32_t mt[624];
  int mti;
};

} // namespace

TEST(RandomGeneratorTest, FirstOutputsForSeed4357) {
  // Known MT19937 outputs for seed 4357 with the top bit cleared.
  RandomGenerator gen;
  EXPECT_EQ(gen.Next(), 0x7FEF1344);
  EXPECT_EQ(gen.Next(), 0x29B4762B);
  EXPECT_EQ(gen.Next(), 0x4859A3F7);
  EXPECT_EQ(gen.Next(), 0x727BC526);

  // And far past the first twists, against the second implementation.
  for (uint32_t seed : {4357u, 1u, 0xFFFFFFFFu, 123456789u}) {
    RandomGenerator g(seed);
    ReferenceMt ref(seed);
    // 2000 draws use four blocks of 624 words, so the step from one block to the next is checked
    // three times.
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(g.Next(), static_cast<int>(ref.Next32() & 0x7FFFFFFFu)) << "seed " << seed << " #" << i;
  }
}

TEST(RandomGeneratorTest, SRandAndTheFreeFunctions) {
  SRand(0); // same as 4357
  int a[8];
  for (int& v : a)
    v = GetRandomGenerator().Next();
  SRand(4357);
  for (int v : a)
    EXPECT_EQ(GetRandomGenerator().Next(), v);

  SRand(99);
  ReferenceMt ref(99);
  for (int i = 0; i < 50; ++i) {
    uint32_t r = ref.Next32() & 0x7FFFFFFFu;
    EXPECT_EQ(Rand(1000), static_cast<int>(r % 1000u));
  }
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Rand(1), 0);
  for (int i = 0; i < 100; ++i) {
    float f = (i % 2) ? Rand(1.0f) : Rand(1.0);
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
  }
  RandomGenerator g(7);
  ReferenceMt r7(7);
  // The divisor is the largest 31-bit value, so the limit itself can come out; hence EXPECT_LE
  // above.
  EXPECT_EQ(g.NextFloat(10.0f),
            static_cast<float>(10.0f * ((r7.Next32() & 0x7FFFFFFFu) / 2147483647.0)));
  EXPECT_EQ(g.NextInRange(0), 0u); // no division by zero
}
