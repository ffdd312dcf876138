/*
 * Builds each sound effect from a formula of time in seconds, packs samples as 16-bit WAV and
 * hands WAV files to an outside encoder. Render calls the formula once per sample in rising time
 * order, so a formula may carry filter and noise state from one sample to the next. WriteWav
 * assembles the whole file in memory before touching the disk. Encoding starts one process per
 * file and only then waits for them.
 */
#include "tools/contentgen/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ContentGen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rises in a straight line to 1 over the attack, then decays exponentially; the last 0.01 s also
// fades to zero so the end makes no click. With length 0.06, t = 0.055 gives a fade factor of 0.5.
// Times outside the sound give 0, so callers can pass t minus a delay to start a note late.
double Envelope(double t, double attack, double decay, double length) {
  if (t < 0 || t > length)
    return 0;
  if (t < attack)
    return t / attack;
  return std::exp(-(t - attack) / decay) * std::min(1.0, (length - t) / 0.01);
}

// A mono effect of the given length from a function of time.
Sound Render(double seconds, const std::function<double(double)>& fn) {
  Sound s;
  const size_t n = size_t(seconds * s.rate);
  s.samples.resize(n);
  for (size_t i = 0; i < n; ++i)
    s.samples[i] = float(std::clamp(fn(double(i) / s.rate), -1.0, 1.0));
  return s;
}

double Tone(double t, double freq) { return std::sin(2 * kPi * freq * t); }

// A sweep from f0 to f1 over the length: the phase of an exponential glide.
double Sweep(double t, double f0, double f1, double length) {
  // The frequency f0 * exp(k * t) reaches f1 at the full length, and the sine takes its integral
  // as phase. Both ends must be positive and must differ, since equal ones make k zero and it is a
  // divisor below.
  double k = std::log(f1 / f0) / length;
  return std::sin(2 * kPi * f0 * (std::exp(k * t) - 1) / k);
}

double NoteFrequency(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first so the file is closed even after a short write, and its result counts
  // because buffered bytes may fail only there.
  return std::fclose(f) == 0 && ok;
}

} // namespace

bool WriteWav(const std::string& path, const Sound& sound) {
  const uint32_t dataBytes = uint32_t(sound.samples.size() * 2);
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The 36 covers 4 bytes of WAVE, 24 of format chunk and 8 of data header. A mono effect of 1.5 s
  // at 22050 Hz has 33075 samples, so 66150 data bytes and 66186 here.
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1); // PCM
  Put16(out, uint32_t(sound.channels));
  Put32(out, uint32_t(sound.rate));
  Put32(out, uint32_t(sound.rate * sound.channels * 2));
  Put16(out, uint32_t(sound.channels * 2));
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (float s : sound.samples)
    Put16(out, uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32000))));
  return WriteFile(path, out);
}

bool EncodeOggVorbis(const std::string& encoder, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<pid_t> running;
  bool ok = true;
  for (const auto& [wav, ogg] : files) {
    std::vector<std::string> args = {encoder, wav, ogg};
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, encoder.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      ok = false;
      continue;
    }
    running.push_back(pid);
  }
  for (pid_t pid : running) {
    int status = 0;
    // waitpid stands first and ok last, so a started child is still reaped after an earlier
    // failure.
    ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

Sound MakeEffect(const std::string& kind) {
  Noise noise(uint32_t(std::hash<std::string>{}(kind) & 0xFFFFFFFF));
  if (kind == "click")
    return Render(0.06, [&](double t) { return 0.7 * Envelope(t, 0.001, 0.012, 0.06) * Tone(t, 1800); });
  if (kind == "tick")
    return Render(0.05, [&](double t) { return 0.35 * Envelope(t, 0.001, 0.01, 0.05) * Tone(t, 2600); });
  if (kind == "beep")
    return Render(0.18, [&](double t) { return 0.5 * Envelope(t, 0.005, 0.08, 0.18) * Tone(t, 880); });
  if (kind == "chime")
    return Render(0.9, [&](double t) {
      return 0.35 * Envelope(t, 0.003, 0.3, 0.9) * (Tone(t, 1046.5) + 0.5 * Tone(t, 1568) + 0.25 * Tone(t, 2093));
    });
  if (kind == "fanfare")
    return Render(1.6, [&](double t) {
      // Semitones above A4: 3 gives about 523 Hz. Notes start 0.14 s apart and each length shrinks
      // by its delay, so all four end at 1.6 s.
      const int notes[] = {3, 7, 10, 15};
      double v = 0;
      for (int i = 0; i < 4; ++i)
        v += Envelope(t - 0.14 * i, 0.01, 0.35, 1.6 - 0.14 * i) *
             (Tone(t, NoteFrequency(notes[i])) + 0.3 * Tone(t, 2 * NoteFrequency(notes[i])));
      return 0.22 * v;
    });
  if (kind == "whoosh")
    return Render(0.7, [&, lp = 0.0](double t) mutable {
      // A one-pole low-pass: lp moves this fraction of the way to each new noise value, and a
      // larger fraction sounds brighter. It swells from 0.02 to 0.27 at mid-length and back.
      double cut = 0.02 + 0.25 * std::sin(kPi * t / 0.7);
      lp += cut * (noise.Next() - lp);
      return 0.9 * lp * std::sin(kPi * t / 0.7);
    });
  if (kind == "bounce")
    return Render(0.25, [&](double t) { return 0.7 * Envelope(t, 0.002, 0.06, 0.25) * Sweep(t, 320, 90, 0.25); });
  if (kind == "land")
    return Render(0.45, [&, lp = 0.0](double t) mutable {
      lp += 0.08 * (noise.Next() - lp);
      return Envelope(t, 0.002, 0.1, 0.45) * (0.6 * Sweep(t, 140, 50, 0.45) + 1.5 * lp);
    });
  if (kind == "pop")
    return Render(0.12, [&](double t) { return 0.6 * Envelope(t, 0.001, 0.03, 0.12) * Sweep(t, 500, 1400, 0.12); });
  if (kind == "dig")
    return Render(0.2, [&, lp = 0.0](double t) mutable {
      lp += 0.3 * (noise.Next() - lp);
      return 0.9 * Envelope(t, 0.002, 0.05, 0.2) * lp;
    });
  if (kind == "buzz")
    return Render(0.4, [&](double t) {
      double saw = 2 * std::fmod(t * 110, 1.0) - 1;
      return 0.35 * Envelope(t, 0.005, 0.2, 0.4) * saw;
    });
  if (kind == "explosion")
    return Render(1.4, [&, lp = 0.0](double t) mutable {
      // The filter closes from 0.22 towards 0.02, dulling the noise as it fades, and tanh rounds
      // off the peaks within 0.8.
      lp += (0.02 + 0.2 * std::exp(-t * 6)) * (noise.Next() - lp);
      return 0.8 * std::tanh(2.2 * Envelope(t, 0.004, 0.35, 1.4) * lp + 0.3 * Envelope(t, 0.002, 0.2, 1.4) * Sweep(t, 90, 30, 1.4));
    });
  // Next() exceeds 0.93 for about 3.5% of samples, which become crackles over a faint hiss.
  if (kind == "fuse")
    return Render(1.0, [&](double) { return noise.Next() > 0.93 ? 0.5 * noise.Next() : 0.04 * noise.Next(); });
  if (kind == "sand")
    return Render(0.5, [&, lp = 0.0](double t) mutable {
      lp += 0.5 * (noise.Next() - lp);
      return 0.25 * std::sin(kPi * t / 0.5) * lp;
    });
  if (kind == "sparkle")
    return Render(0.5, [&](double t) {
      return 0.25 * (Envelope(t, 0.002, 0.08, 0.5) * Tone(t, 2637) + Envelope(t - 0.08, 0.002, 0.1, 0.42) * Tone(t, 3136));
    });
  if (kind == "engine")
    return Render(1.5, [&](double t) {
      // A 70 Hz tone whose phase wobbles 9 times a second; 0.2 s ramps silence both ends.
      double hum = std::sin(2 * kPi * 70 * t + 0.8 * std::sin(2 * kPi * 9 * t));
      return 0.3 * hum * std::min(1.0, std::min(t, 1.5 - t) / 0.2);
    });
  return {};
}

} // namespace ContentGen
