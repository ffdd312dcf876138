#pragma once
// The game's one pseudo-random generator (MT19937), so a run can be replayed from
// its seed. No lock: the game calls it from the main thread only.

#include <cstdint>

namespace Lumo {

class RandomGenerator {
public:
  static constexpr int kStateSize = 624;

  RandomGenerator() { SetSeed(4357); }
  explicit RandomGenerator(unsigned seed) { SetSeed(seed); }

  // Seed 0 is replaced by 4357.
  void SetSeed(unsigned seed);
  // The MT19937 output with its top bit cleared: 0..0x7FFFFFFF.
  int Next();
  // Next() mod n; 0 when n is 0.
  unsigned NextInRange(unsigned n);
  // r x (Next() / 2147483647.0): 0..r, both ends included.
  float NextFloat(float r);

private:
  void Twist();

  uint32_t mState[kStateSize];
  int mIndex = kStateSize;
};

// The process-wide instance, seeded with 4357 before the program starts.
RandomGenerator& GetRandomGenerator();

// An integer 0..n-1 from the process-wide generator.
int Rand(int n);
// A real 0..r from the process-wide generator.
float Rand(float r);
// The same for a double argument (which would otherwise match both of the above).
inline float Rand(double r) { return Rand(static_cast<float>(r)); }
void SRand(unsigned seed);

} // namespace Lumo
