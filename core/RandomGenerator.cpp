/*
 * Expands a seed into a 624-word state, regenerates that state whenever it is used up, and
 * scrambles one word per call into a 31-bit result. The free functions share one instance, so each
 * value depends on all the draws made since its last seeding.
 */
#include "core/RandomGenerator.h"

namespace Lumo {

void RandomGenerator::SetSeed(unsigned seed) {
  if (seed == 0)
    seed = 4357;
  mState[0] = static_cast<uint32_t>(seed);
  for (int i = 1; i < kStateSize; ++i) {
    uint32_t prev = mState[i - 1];
    mState[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
  }
  // Marks the state as used up, so the next Next() runs Twist() before it reads a word.
  mIndex = kStateSize;
}

void RandomGenerator::Twist() {
  constexpr int kShift = 397;
  constexpr uint32_t kMatrixA = 0x9908B0DFu;
  constexpr uint32_t kUpper = 0x80000000u;
  constexpr uint32_t kLower = 0x7FFFFFFFu;
  for (int i = 0; i < kStateSize; ++i) {
    uint32_t y = (mState[i] & kUpper) | (mState[(i + 1) % kStateSize] & kLower);
    uint32_t v = mState[(i + kShift) % kStateSize] ^ (y >> 1);
    if (y & 1u)
      v ^= kMatrixA;
    mState[i] = v;
  }
  mIndex = 0;
}

int RandomGenerator::Next() {
  if (mIndex >= kStateSize)
    Twist();
  uint32_t y = mState[mIndex++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return static_cast<int>(y & 0x7FFFFFFFu);
}

unsigned RandomGenerator::NextInRange(unsigned n) {
  // Drawn before n is tested, so a call with n = 0 still advances the sequence by one.
  unsigned v = static_cast<unsigned>(Next());
  return n == 0 ? 0 : v % n;
}

float RandomGenerator::NextFloat(float r) {
  return static_cast<float>(r * (Next() / 2147483647.0));
}

RandomGenerator& GetRandomGenerator() {
  static RandomGenerator generator(4357);
  return generator;
}

int Rand(int n) { return static_cast<int>(GetRandomGenerator().NextInRange(static_cast<unsigned>(n))); }
float Rand(float r) { return GetRandomGenerator().NextFloat(r); }
void SRand(unsigned seed) { GetRandomGenerator().SetSeed(seed); }

} // namespace Lumo
