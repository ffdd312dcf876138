#pragma once
// Sound made by code: a few oscillators, noise and envelopes, written as 16-bit WAV
// effects; music (composed in Music.h) goes through the separate encoder program
// into Ogg Vorbis.

#include <cstdint>
#include <string>
#include <vector>

namespace ContentGen {

// Mono or interleaved stereo samples from -1 to 1.
struct Sound {
  int rate = 22050;
  int channels = 1;
  std::vector<float> samples;
  size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Seeded white noise, the same on every build: Next() from -1 to 1.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed * 747796405u + 2891336453u) {}
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
  }
};

bool WriteWav(const std::string& path, const Sound& sound);
// Runs the Vorbis encoder program on each WAV file (wav, ogg), all at once; false
// when any of them fails.
bool EncodeOggVorbis(const std::string& encoder, const std::vector<std::pair<std::string, std::string>>& files);

// The game's effects by name: "click", "chime", "whoosh", ... Empty for an
// unknown name.
Sound MakeEffect(const std::string& kind);

} // namespace ContentGen
