#pragma once
// Sound made by code: a few oscillators, noise, envelopes and a note sequencer,
// written as 16-bit WAV effects and, through the separate encoder program, Ogg
// Vorbis music.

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

bool WriteWav(const std::string& path, const Sound& sound);
// Runs the Vorbis encoder program on each WAV file (wav, ogg), all at once; false
// when any of them fails.
bool EncodeOggVorbis(const std::string& encoder, const std::vector<std::pair<std::string, std::string>>& files);

// The game's effects by name: "click", "chime", "whoosh", ... Empty for an
// unknown name.
Sound MakeEffect(const std::string& kind);
// A looping piece of music: style 0 calm, 1 lively, 2 wandering.
Sound MakeMusic(int style, double seconds);

} // namespace ContentGen
