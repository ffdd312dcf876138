/*
 * Turns a table of short pieces into finished stereo loops. MakeTrack finds a Piece by name and
 * hands it to Render, which first composes a tune for each section letter with TuneBar, then walks
 * the form bar by bar and places chord, bass, arpeggio, drums and tune. Loop mixes those sounds
 * into two frame buffers that wrap at the end, and its Finish adds echo and room and returns the
 * Sound, so it has to come after the last note. The tune and the noise draw from separate seeded
 * sequences, so the order of the draws is part of the result.
 */
#include "tools/contentgen/Music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace ContentGen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// sin(2 pi x) from a table: x in cycles, any value.
class SineTable {
public:
  SineTable() {
    for (size_t i = 0; i <= kSize; ++i)
      mTable[i] = std::sin(2 * kPi * double(i) / kSize);
  }
  double operator()(double cycles) const {
    // Taking away the floor folds negative phases in as well: -0.25 becomes 0.75, index 3072,
    // where the table holds -1.
    const double x = (cycles - std::floor(cycles)) * kSize;
    const size_t i = size_t(x);
    const double f = x - double(i);
    return mTable[i] + (mTable[i + 1] - mTable[i]) * f;
  }

private:
  // The table has one entry more than the cycle has steps, so that the last step has a right-hand
  // neighbour to interpolate towards.
  static constexpr size_t kSize = 4096;
  std::array<double, kSize + 1> mTable{};
};
const SineTable Sin;

// Choices of the tune, from the same seeded sequence as the noise.
struct Random : Noise {
  using Noise::Noise;
  double Unit() { return std::clamp(0.5 * (Next() + 1), 0.0, 1.0); } // 0 to 1
  double Signed() { return Next(); }
  // Unit() can return exactly 1, which would give n itself; the cap keeps the result a valid
  // index. n must be at least 1.
  int Below(int n) { return std::min(n - 1, int(Unit() * n)); }
};

double Frequency(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

enum class Voice { Pluck, Mallet, Flute, Bell, Steel, Pad, Strings, Bass, Drone };
enum class Drum { Kick, Snare, Shaker, Low, High, Taiko };

// The loop being rendered: notes that ring past its end sound again at its start.
class Loop {
public:
  explicit Loop(double seconds) : mFrames(size_t(seconds * kMusicRate)), mLeft(mFrames), mRight(mFrames) {}

  size_t Frames() const { return mFrames; }

  void Note(double start, double length, double freq, Voice voice, double level, double pan) {
    struct Partial {
      double ratio, amp, decay; // decay per second
    };
    std::vector<Partial> partials;
    // These stand unless the voice sets its own: a 5 ms attack, a short release and no modulation.
    // The code below divides by attack and release, so neither may be 0.
    double attack = 0.005, release = 0.08, fm = 0, fmIndex = 0, fmDecay = 0;
    bool breath = false;
    switch (voice) {
    case Voice::Pluck: // bright at first, the upper partials dying sooner
      for (int k = 1; k <= 6; ++k)
        partials.push_back({double(k), 1.0 / k, 1.5 + 2.2 * k});
      release = 0.6;
      break;
    case Voice::Mallet:
      partials = {{1, 1, 3}, {4, 0.35, 14}, {9.9, 0.1, 40}};
      release = 0.6;
      break;
    case Voice::Flute:
      partials = {{1, 1, 0}, {2, 0.22, 0}, {3, 0.06, 0}};
      attack = 0.06;
      release = 0.12;
      breath = true;
      break;
    case Voice::Bell: // a tone whose brightness fades
      partials = {{1, 1, 1.4}};
      fm = 3.5;
      fmIndex = 2.6;
      fmDecay = 4;
      release = 0.6;
      break;
    case Voice::Steel:
      partials = {{1, 1, 2.6}, {3.01, 0.2, 9}};
      fm = 2;
      fmIndex = 1.8;
      fmDecay = 7;
      release = 0.6;
      break;
    case Voice::Pad:
      // Two partials 0.4 per cent apart beat against each other, at 220 Hz a little under once a
      // second, which keeps a held chord moving.
      partials = {{1, 0.45, 0}, {1.004, 0.45, 0}, {1.996, 0.18, 0}, {3, 0.07, 0}};
      attack = 0.5;
      release = 0.8;
      break;
    case Voice::Strings:
      for (int k = 1; k <= 7; ++k) {
        partials.push_back({double(k), 0.35 / k, 0});
        partials.push_back({k * 1.003, 0.35 / k, 0});
      }
      attack = 0.15;
      release = 0.35;
      break;
    case Voice::Bass:
      partials = {{1, 1, 1.8}, {2, 0.35, 1.8}, {3, 0.12, 1.8}};
      release = 0.1;
      break;
    case Voice::Drone:
      for (int k = 1; k <= 5; ++k)
        partials.push_back({k * (1 + 0.0015 * k), 1.0 / (k * k), 0});
      attack = 0.8;
      release = 1.0;
      break;
    }
    const size_t first = size_t(start * kMusicRate), count = size_t((length + 6 * release) * kMusicRate);
    // Equal-power panning: the squares of the two gains add up to level squared, so a note in the
    // middle, where each side gets 0.707 of level, carries the same power as one at the side. A
    // pan outside -1 to 1 would take the root of a negative number.
    const double gl = level * std::sqrt(0.5 * (1 - pan)), gr = level * std::sqrt(0.5 * (1 + pan));
    const double dt = 1.0 / kMusicRate;
    // decay holds each partial's current gain and step what one frame multiplies it by, which
    // spares an exponential per partial and frame.
    std::vector<double> decay(partials.size(), 1.0), step(partials.size());
    for (size_t k = 0; k < partials.size(); ++k)
      step[k] = std::exp(-partials[k].decay * dt);
    const double releaseStep = std::exp(-dt / release), fmStep = std::exp(-fmDecay * dt);
    double releaseEnv = 1, index = fmIndex;
    for (size_t i = 0; i < count; ++i) {
      const double t = i * dt;
      double env = std::min(1.0, t / attack);
      // The release multiplies the attack ramp rather than replacing it, so a note shorter than
      // its attack fades from the level it has reached, without a jump.
      if (t > length) {
        releaseEnv *= releaseStep;
        env *= releaseEnv;
      }
      double p = freq * t;
      if (breath)
        p *= 1 + 0.004 * std::min(1.0, t / 0.3) * Sin(5.2 * t);
      double mod = 0;
      if (fm > 0) {
        // Sin counts in cycles, so the index, given in radians, is divided by 2 pi. The index
        // fades towards a floor of 0.3, and the modulation bends the first partial only.
        mod = (0.3 + index) * Sin(fm * p) / (2 * kPi);
        index *= fmStep;
      }
      double v = 0, loud = 0;
      for (size_t k = 0; k < partials.size(); ++k) {
        v += partials[k].amp * decay[k] * Sin(partials[k].ratio * p + (k == 0 ? mod : 0));
        loud += partials[k].amp * decay[k];
        decay[k] *= step[k];
      }
      // Breath draws from the same noise as the drums, so adding or moving a flute note changes
      // the noise in what is rendered after it.
      if (breath)
        v += 0.015 * mNoise.Signed();
      // Only a note in its release may stop early: without the test on t it would end at frame 0,
      // where env is still 0.
      if (t > length && env * loud < 1e-4)
        break;
      Add(first + i, v * env * gl, v * env * gr);
    }
  }

  void Hit(double start, Drum drum, double level, double pan) {
    double length = 0.3;
    switch (drum) {
    case Drum::Kick: length = 0.45; break;
    case Drum::Snare: length = 0.3; break;
    case Drum::Shaker: length = 0.09; break;
    case Drum::Low: length = 0.4; break;
    case Drum::High: length = 0.2; break;
    case Drum::Taiko: length = 1.2; break;
    }
    const size_t first = size_t(start * kMusicRate), count = size_t(length * kMusicRate);
    const double gl = level * std::sqrt(0.5 * (1 - pan)), gr = level * std::sqrt(0.5 * (1 + pan));
    double phase = 0, low = 0;
    for (size_t i = 0; i < count; ++i) {
      const double t = double(i) / kMusicRate;
      // Drawn on every frame whether or not the drum uses it, so a kick also moves the noise
      // sequence on.
      const double n = mNoise.Signed();
      double v = 0;
      switch (drum) {
      case Drum::Kick:
        // The pitch slides from 135 Hz down towards 45 Hz. The phase is added up frame by frame
        // because the frequency changes; multiplying it by t would bend the sweep.
        phase += (45 + 90 * std::exp(-t * 30)) / kMusicRate;
        v = Sin(phase) * std::exp(-t * 9);
        break;
      case Drum::Snare:
        phase += 185.0 / kMusicRate;
        v = 0.6 * n * std::exp(-t * 18) + 0.5 * Sin(phase) * std::exp(-t * 30);
        break;
      case Drum::Shaker:
        low += 0.5 * (n - low);
        v = (n - low) * std::min(1.0, t / 0.012) * std::exp(-t * 45);
        break;
      case Drum::Low:
        phase += (95 + 60 * std::exp(-t * 25)) / kMusicRate;
        v = Sin(phase) * std::exp(-t * 11) + 0.15 * n * std::exp(-t * 60);
        break;
      case Drum::High:
        phase += (390 + 80 * std::exp(-t * 40)) / kMusicRate;
        v = 0.7 * Sin(phase) * std::exp(-t * 28) + 0.3 * n * std::exp(-t * 50);
        break;
      case Drum::Taiko:
        phase += (52 + 40 * std::exp(-t * 12)) / kMusicRate;
        low += 0.05 * (n - low);
        v = Sin(phase) * std::exp(-t * 4) + 1.5 * low * std::exp(-t * 7);
        break;
      }
      Add(first + i, v * gl, v * gr);
    }
  }

  // A room and a ping-pong echo, run twice round the loop so that its end feeds
  // its start; then scaled to a steady peak.
  Sound Finish(double echoSeconds, double echoLevel, double room) {
    const size_t n = mFrames;
    // Each delay keeps only as much of the past as it reaches back.
    struct Delay {
      std::vector<float> ring;
      size_t at = 0;
      // At least one cell, since Push wraps by the ring's size and an echo of 0 seconds would
      // otherwise divide by zero.
      explicit Delay(size_t length) : ring(std::max<size_t>(1, length), 0.0f) {}
      // The oldest sample, pushed a full ring ago. It has to be read before the frame's Push,
      // which overwrites it.
      float Back() const { return ring[at]; }
      void Push(double v) {
        ring[at] = float(v);
        at = (at + 1) % ring.size();
      }
    };
    const size_t echo = size_t(echoSeconds * kMusicRate);
    Delay wetL(echo), wetR(echo);
    Delay combs[4] = {Delay(1423), Delay(1637), Delay(1811), Delay(1973)};
    Sound s;
    s.rate = kMusicRate;
    s.channels = 2;
    s.samples.resize(2 * n);
    // The first pass only fills the delays with the loop's tail; the second writes the samples, so
    // frame 0 already carries the echoes of the end.
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < n; ++i) {
        const double dryMid = 0.5 * (mLeft[i] + mRight[i]);
        double r = 0;
        for (Delay& comb : combs) {
          const double back = comb.Back();
          // The feedback has to stay below 1 or the room would build up instead of dying away: at
          // 0.78, ten rounds leave about 8 per cent.
          comb.Push(dryMid + 0.78 * back);
          r += back;
        }
        // The sides are crossed: a sound on the left alone comes back on the right after one delay
        // and on the left after two, at 0.45 of that.
        const double el = wetR.Back(), er = wetL.Back();
        wetL.Push(mLeft[i] + 0.45 * el);
        wetR.Push(mRight[i] + 0.45 * er);
        if (pass == 1) {
          s.samples[2 * i] = float(mLeft[i] + echoLevel * el + room * r * 0.25);
          s.samples[2 * i + 1] = float(mRight[i] + echoLevel * er + room * r * 0.25);
        }
      }
    // Above zero so that a silent loop does not divide by zero below.
    float peak = 1e-9f;
    for (float v : s.samples)
      peak = std::max(peak, std::abs(v));
    for (float& v : s.samples)
      v *= 0.85f / peak;
    return s;
  }

private:
  void Add(size_t frame, double l, double r) {
    // A frame past the end lands at the start: with 1000 frames, frame 1010 adds to frame 10. The
    // loop must hold at least one frame.
    frame %= mFrames;
    mLeft[frame] += l;
    mRight[frame] += r;
  }
  // Has to stay declared before the buffers it sizes, because members are initialised in the order
  // of their declaration.
  size_t mFrames;
  std::vector<float> mLeft, mRight;
  Random mNoise{99};
};

// A piece: its tempo, its key and chords, who plays, and its form of sections of
// four bars each.
struct Piece {
  const char* name;
  double bpm;
  // 3 or 4: TuneBar's rhythms add up to three beats or to four, and anything but 3 takes those of
  // four.
  int beats;                // per bar
  int tonic;                // semitones from A4
  std::vector<int> scale;   // semitones of the scale's steps
  // Four chords per letter, because Render gives each section four bars; with more, a section
  // would run into the next.
  std::map<char, std::vector<int>> chords; // per section letter, a chord (scale step) per bar
  // Each letter used here needs an entry in both chords and drums: Render looks them up with at(),
  // which throws when one is missing.
  const char* form;
  Voice lead, arp, pad, bass;
  int bassStyle;            // 0 root and fifth, 1 running eighths, 2 held drone, 3 bouncing
  std::map<char, const char*> drums; // per section letter, a bar of sixteenths
  uint32_t seed;
  double leadLevel, arpLevel;
  // echo is a delay in seconds, in each piece about half or three quarters of a beat, so the
  // repeats fall in time: at 96 bpm a beat is 0.625 s and three quarters of it 0.47. A change of
  // bpm calls for a new echo.
  double echo, room;
  bool arpInB;              // the arpeggio only in the sections other than A
};

const std::vector<Piece>& Pieces() {
  static const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11}, kMinor = {0, 2, 3, 5, 7, 8, 10},
                                kDorian = {0, 2, 3, 5, 7, 9, 10}, kDesert = {0, 1, 4, 5, 7, 8, 10},
                                kLydian = {0, 2, 4, 6, 7, 9, 11}, kHarmonic = {0, 2, 3, 5, 7, 8, 11},
                                kMixolydian = {0, 2, 4, 5, 7, 9, 10};
  static const std::vector<Piece> pieces = {
      {"main_menu", 92, 4, -7, kMajor,
       {{'A', {0, 3, 4, 0}}, {'B', {5, 3, 1, 4}}, {'C', {3, 4, 5, 4}}},
       "AABAC", Voice::Flute, Voice::Pluck, Voice::Pad, Voice::Bass, 0,
       {{'A', "k.......k.s.....s"}, {'B', "k...s...k.s.s..."}, {'C', "k...n...k.s.n..."}},
       11, 0.3, 0.13, 0.65 * 0.5, 0.25, false},
      {"puzzle", 104, 4, -4, kMajor,
       {{'A', {0, 5, 3, 4}}, {'B', {3, 0, 1, 4}}, {'C', {5, 4, 3, 4}}},
       "AABACA", Voice::Mallet, Voice::Pluck, Voice::Pad, Voice::Bass, 3,
       {{'A', "d..t..d.t.d.t..."}, {'B', "d..t..d.t.d.t.tt"}, {'C', "d.......d..t...."}},
       23, 0.3, 0.12, 0.29, 0.2, false},
      {"map", 138, 3, -2, kMixolydian,
       {{'A', {0, 0, 6, 0}}, {'B', {3, 3, 0, 4}}, {'C', {5, 6, 3, 4}}},
       "AABBAACCAB", Voice::Flute, Voice::Strings, Voice::Pad, Voice::Bass, 0,
       {{'A', "k...n...n..."}, {'B', "k...n.s.n.s."}, {'C', "k.s.n.s.k.n."}},
       37, 0.3, 0.1, 0.217, 0.2, true},
      {"land_sand", 96, 4, -5, kDesert,
       {{'A', {0, 0, 6, 0}}, {'B', {3, 3, 1, 0}}, {'C', {5, 6, 1, 0}}},
       "AABAC", Voice::Pluck, Voice::Flute, Voice::Drone, Voice::Bass, 2,
       {{'A', "d..t..d.d.t....."}, {'B', "d..t..d.d.t.t.tt"}, {'C', "d.t.t.d.d.t.t..."}},
       41, 0.34, 0.16, 0.47, 0.3, true},
      {"land_sea", 108, 4, -2, kMajor,
       {{'A', {0, 4, 0, 4}}, {'B', {3, 0, 4, 0}}, {'C', {5, 3, 4, 4}}},
       "AABBAC", Voice::Steel, Voice::Mallet, Voice::Pad, Voice::Bass, 3,
       {{'A', "k.s.s.s.k.s.s.ss"}, {'B', "k.s.n.s.k.s.n.ss"}, {'C', "k.s.s.s.k.s.n.n."}},
       53, 0.3, 0.12, 0.28, 0.2, false},
      {"land_green", 112, 4, -3, kDorian,
       {{'A', {0, 3, 0, 3}}, {'B', {6, 3, 4, 0}}, {'C', {2, 3, 4, 4}}},
       "AABABC", Voice::Mallet, Voice::Pluck, Voice::Strings, Voice::Bass, 1,
       {{'A', "d.tt.d.t.dt.t.tt"}, {'B', "d.tt.d.tsdt.t.tt"}, {'C', "d...d...d.t.t.t."}},
       67, 0.32, 0.12, 0.4, 0.25, false},
      {"land_snow", 76, 3, 0, kLydian,
       {{'A', {0, 1, 0, 4}}, {'B', {3, 1, 5, 4}}, {'C', {5, 3, 1, 4}}},
       "AABACA", Voice::Bell, Voice::Mallet, Voice::Strings, Voice::Bass, 2,
       {{'A', "s.......s..."}, {'B', "s...s...s..."}, {'C', "k.......s..."}},
       79, 0.3, 0.1, 0.59, 0.4, true},
      {"land_fire", 84, 4, -7, kHarmonic,
       {{'A', {0, 0, 5, 4}}, {'B', {5, 3, 4, 4}}, {'C', {0, 5, 1, 4}}},
       "AABAC", Voice::Strings, Voice::Bell, Voice::Drone, Voice::Bass, 1,
       {{'A', "T.....T.T...n..."}, {'B', "T.....T.T...T.n."}, {'C', "T...n...T.T.n.nn"}},
       97, 0.3, 0.08, 0.36, 0.3, false},
  };
  return pieces;
}

// A note of the scale: step 0 is the tonic, 7 the tonic an octave up, and so on.
int ScaleNote(const Piece& piece, int step) {
  const int n = int(piece.scale.size());
  // Rounds down for negative steps too, where plain division would round towards zero: with seven
  // steps, -1 gives octave -1 and index 6, the note just below the tonic.
  const int octave = (step >= 0 ? step / n : (step - n + 1) / n);
  return piece.tonic + piece.scale[size_t(step - octave * n)] + 12 * octave;
}

struct TuneNote {
  double beat, length; // in beats from the bar's start
  int step;
};

// One bar of the tune over its chord: a rhythm from a few figures, steps walking
// near the last note, the strong notes on the chord's tones.
std::vector<TuneNote> TuneBar(const Piece& piece, Random& r, int chord, int& step, bool cadence) {
  static const std::vector<std::vector<double>> kFour = {
      {1, 1, 1, 1}, {1.5, 0.5, 1, 1}, {0.5, 0.5, 1, 2}, {2, 1, 1}, {1, 0.5, 0.5, 2}, {0.5, 0.5, 0.5, 0.5, 1, 1}, {3, 1}};
  static const std::vector<std::vector<double>> kThree = {{1, 1, 1}, {2, 1}, {1.5, 0.5, 1}, {0.5, 0.5, 1, 1}, {3}};
  const auto& figures = piece.beats == 3 ? kThree : kFour;
  // A cadence draws no figure: after the swap below it is one beat and then a long note for the
  // rest of the bar, {1, 3} in four beats.
  std::vector<double> rhythm = cadence ? std::vector<double>{double(piece.beats) - 1, 1} : figures[size_t(r.Below(int(figures.size())))];
  if (cadence)
    std::swap(rhythm[0], rhythm[1]);
  std::vector<TuneNote> out;
  double at = 0;
  for (size_t i = 0; i < rhythm.size(); ++i) {
    // The nine moves add up to 0, so the walk leans neither up nor down; single steps are listed
    // twice and come more often.
    const int moves[] = {-2, -1, -1, 0, 1, 1, 2, 3, -3};
    step = std::clamp(step + moves[r.Below(9)], 3, 12);
    const bool strong = i == 0 || rhythm[i] >= 2 || (cadence && i + 1 == rhythm.size());
    if (strong) { // the nearest tone of the chord
      int best = step, bestDistance = 99;
      // Searching upwards from -7 with a strict comparison gives a tie to the lower tone. No step
      // is more than one away from the chord's root, third or fifth, so the pull is small.
      for (int k = -7; k <= 7; ++k) {
        const int degree = ((step + k) % 7 + 7) % 7;
        const int rel = ((degree - chord) % 7 + 7) % 7;
        if ((rel == 0 || rel == 2 || rel == 4) && std::abs(k) < bestDistance) {
          best = step + k;
          bestDistance = std::abs(k);
        }
      }
      step = best;
      // Over chord 4, for example, step 8 is the fifth: 1 - 4 wraps to 4, and 8 - 4 gives step 4,
      // the root. The result may fall below the 3 that the walk keeps to.
      if (cadence && i + 1 == rhythm.size()) // the phrase comes home to its chord's root
        step = step - ((((step % 7) - chord) % 7 + 7) % 7);
    }
    out.push_back({at, rhythm[i], step});
    at += rhythm[i];
  }
  return out;
}

Sound Render(const Piece& piece) {
  const double beat = 60.0 / piece.bpm, bar = beat * piece.beats;
  const std::string form = piece.form;
  const double seconds = double(form.size()) * 4 * bar;
  Loop loop(seconds);
  // Each section letter's tune, made once: a section heard again is the same tune,
  // but its second hearing ends another way.
  std::map<char, std::vector<std::vector<TuneNote>>> tunes, endings;
  Random r(piece.seed);
  // The map runs through the letters in their own order, not in that of form, so reordering form
  // leaves the tunes alone while a new letter changes those that sort after it.
  for (const auto& [letter, chords] : piece.chords) {
    int step = 7;
    auto& tune = tunes[letter];
    for (size_t b = 0; b < chords.size(); ++b)
      tune.push_back(TuneBar(piece, r, chords[b], step, b + 1 == chords.size()));
    // The other ending starts from the last note of the bar before it, so it joins on just as the
    // first one does.
    int alt = tune.size() > 1 ? tune[tune.size() - 2].back().step : 7;
    endings[letter].push_back(TuneBar(piece, r, chords.back(), alt, true));
  }
  std::map<char, int> heard;
  for (size_t s = 0; s < form.size(); ++s) {
    const char letter = form[s];
    const int hearing = heard[letter]++;
    const auto& chords = piece.chords.at(letter);
    const char* drums = piece.drums.at(letter);
    for (size_t b = 0; b < chords.size(); ++b) {
      const double t0 = (double(s) * 4 + double(b)) * bar;
      const int chord = chords[b];
      const int root = ScaleNote(piece, chord) - 12, third = ScaleNote(piece, chord + 2) - 12,
                fifth = ScaleNote(piece, chord + 4) - 12;
      // The chord held through the bar.
      for (int note : {root, third, fifth})
        loop.Note(t0, bar * 0.96, Frequency(note), piece.pad, 0.07, note == third ? -0.4 : 0.4);
      // The bass.
      const int bassRoot = root - 12, bassFifth = fifth - 12;
      switch (piece.bassStyle) {
      case 0:
        loop.Note(t0, beat * 1.6, Frequency(bassRoot), piece.bass, 0.3, 0);
        if (piece.beats == 4)
          loop.Note(t0 + 2 * beat, beat * 1.6, Frequency(bassFifth), piece.bass, 0.26, 0);
        else
          loop.Note(t0 + 2 * beat, beat * 0.8, Frequency(bassFifth), piece.bass, 0.22, 0);
        break;
      case 1:
        for (int e = 0; e < piece.beats * 2; ++e)
          loop.Note(t0 + e * beat / 2, beat * 0.4, Frequency(e % 4 == 3 ? bassFifth : bassRoot), piece.bass,
                    e % 2 ? 0.18 : 0.26, 0);
        break;
      case 2:
        loop.Note(t0, bar * 0.98, Frequency(bassRoot), Voice::Drone, 0.16, -0.1);
        loop.Note(t0, bar * 0.98, Frequency(bassFifth), Voice::Drone, 0.1, 0.1);
        loop.Note(t0, beat * 0.9, Frequency(bassRoot), piece.bass, 0.2, 0);
        break;
      default:
        for (int k = 0; k < piece.beats; ++k) {
          // In four beats this gives root, fifth, root an octave up and fifth; the note after the
          // loop leads into the next bar.
          const int note = k % 2 ? bassFifth : (k == 2 ? bassRoot + 12 : bassRoot);
          loop.Note(t0 + k * beat, beat * 0.5, Frequency(note), piece.bass, k == 0 ? 0.3 : 0.22, 0);
        }
        loop.Note(t0 + (piece.beats - 0.5) * beat, beat * 0.3, Frequency(bassFifth), piece.bass, 0.16, 0);
        break;
      }
      // The arpeggio, up and down the chord in eighths.
      if (!piece.arpInB || letter != 'A') {
        // The six tones fill a bar of three beats exactly; in four beats the eight eighths start
        // over and break off on the third.
        const int tones[6] = {root + 12, third + 12, fifth + 12, root + 24, fifth + 12, third + 12};
        for (int e = 0; e < piece.beats * 2; ++e)
          loop.Note(t0 + e * beat / 2, beat * 0.45, Frequency(tones[e % 6]), piece.arp,
                    piece.arpLevel * (e % 2 ? 0.75 : 1.0), 0.5);
      }
      // The drums, a letter a sixteenth.
      for (int k = 0; drums[k] && k < piece.beats * 4; ++k) {
        const double at = t0 + k * beat / 4;
        switch (drums[k]) {
        case 'k': loop.Hit(at, Drum::Kick, 0.45, 0); break;
        case 'n': loop.Hit(at, Drum::Snare, 0.22, 0.1); break;
        case 's': loop.Hit(at, Drum::Shaker, 0.12, 0.3); break;
        case 'd': loop.Hit(at, Drum::Low, 0.4, -0.2); break;
        case 't': loop.Hit(at, Drum::High, 0.22, 0.25); break;
        case 'T': loop.Hit(at, Drum::Taiko, 0.6, 0); break;
        default: break;
        }
      }
      // The tune.
      const bool lastBar = b + 1 == chords.size();
      // The second, fourth and later even hearings of a letter take the other ending for the last
      // bar; the bars before it stay the same.
      const auto& notes = lastBar && hearing % 2 == 1 ? endings[letter][0] : tunes[letter][b];
      for (const TuneNote& n : notes)
        loop.Note(t0 + n.beat * beat, n.length * beat * 0.9, Frequency(ScaleNote(piece, n.step)), piece.lead,
                  piece.leadLevel, -0.15);
    }
  }
  return loop.Finish(piece.echo, 0.25, piece.room);
}

} // namespace

const std::vector<std::string>& MusicTrackNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Piece& piece : Pieces())
      out.push_back(piece.name);
    return out;
  }();
  return names;
}

Sound MakeTrack(const std::string& name) {
  for (const Piece& piece : Pieces())
    if (name == piece.name)
      return Render(piece);
  return {};
}

} // namespace ContentGen
