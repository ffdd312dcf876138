#pragma once
// The game's music, composed by code: each track a small piece of its own (tempo,
// scale, chords, instruments and a seeded tune in sections), rendered as a loop
// whose end runs straight into its start.

#include <string>
#include <vector>

#include "tools/contentgen/Audio.h"

namespace ContentGen {

constexpr int kMusicRate = 44100;

// Every track the generator makes, by the name sets and the game ask for.
const std::vector<std::string>& MusicTrackNames();
// The whole loop of a track at kMusicRate, stereo; empty for an unknown name.
Sound MakeTrack(const std::string& name);

} // namespace ContentGen
