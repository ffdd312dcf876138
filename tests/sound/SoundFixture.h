/*
 * Builds little-endian RIFF bytes in strings, and swaps the process's host, exit hook and current
 * folder for test ones around each test. Riff wraps the joined results of Fmt and Chunk, and a
 * test stores the bytes through dir. SetUp makes that folder current, so a sound can be loaded by
 * its bare name, and TearDown undoes the swaps.
 */
#pragma once
// Shared helpers of the sound tests: a fake host (virtual clock, recorded boxes),
// a working folder for the files, and WAV/AU fixtures made by code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "sound/SoundFatal.h"
#include "support/TestSupport.h"

namespace SoundTest {

inline void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void Put32BE(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string Chunk(const std::string& id, const std::string& body) {
  std::string s = id;
  Put32(s, static_cast<uint32_t>(body.size()));
  return s + body;
}
inline std::string Fmt(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits) {
  std::string b;
  Put16(b, tag);
  Put16(b, ch);
  Put32(b, rate);
  // Bytes per second, then bytes per frame: 44100 Hz mono at 16 bits gives 88200 and 2.
  Put32(b, rate * ch * bits / 8);
  Put16(b, static_cast<uint16_t>(ch * bits / 8));
  Put16(b, bits);
  return Chunk("fmt ", b);
}
inline std::string Riff(const std::string& chunks) {
  std::string s = "RIFF";
  // The RIFF size also counts the four bytes of the WAVE tag, but not its own eight-byte header.
  Put32(s, static_cast<uint32_t>(chunks.size() + 4));
  return s + "WAVE" + chunks;
}
// A 16-bit sine of the given frames.
inline std::string Sine16(int frames, int channels, double hz, uint32_t rate) {
  std::string s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      Put16(s, static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(6.283185307179586 * hz * i / rate))));
  return s;
}

class SoundFixture : public ::testing::Test {
protected:
  void SetUp() override {
    auto host = std::make_unique<Lumo::FakeHost>();
    fake = host.get();
    old = Lumo::SetHost(std::move(host));
    Lumo::ClearLibrarySwitches();
    // The hook captures this, so TearDown must clear it before the fixture is destroyed.
    Lumo::SetSoundExitHook([this](int code) { exits.push_back(code); });
    cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
  }
  void TearDown() override {
    // Leave the folder first, since dir removes it when the fixture's members are destroyed after
    // TearDown.
    std::filesystem::current_path(cwd);
    Lumo::SetSoundExitHook(nullptr);
    Lumo::ClearLibrarySwitches();
    Lumo::SetHost(std::move(old));
  }
  LumoTest::TempDir dir;
  Lumo::FakeHost* fake = nullptr;
  std::unique_ptr<Lumo::Host> old;
  std::vector<int> exits;
  std::filesystem::path cwd;
};

} // namespace SoundTest
