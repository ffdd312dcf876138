// Modules through both music back-ends, on a four-channel module made by code: one
// looping sample (a square wave) started on every row of two orders.

#include <cmath>
#include <fstream>

#include "platform/bass/StreamDecoder.h"
#include "platform/dsound/AudioMixer.h"
#include "sound/BassMusicInterface.h"
#include "sound/FModMusicInterface.h"
#include "SoundFixture.h"

using namespace Lumo;
using namespace SoundTest;

namespace {

std::string MakeModule() {
  std::string m(20, '\0'); // title
  const int sampleWords = 16;
  for (int s = 0; s < 31; ++s) {
    std::string h(30, '\0');
    if (s == 0) {
      h[22] = 0;
      h[23] = sampleWords; // length in words, big-endian
      h[25] = 64;          // volume
      h[28] = 0;
      h[29] = sampleWords; // loops over the whole sample: a steady tone
    }
    m += h;
  }
  m += static_cast<char>(2);   // song length: two orders
  m += static_cast<char>(127); // restart byte
  std::string orders(128, '\0');
  orders[1] = 0;
  m += orders;
  m += "M.K.";
  // Pattern 0: sample 1 at period 428 (C-2) on channel 0 of every row.
  for (int row = 0; row < 64; ++row)
    for (int ch = 0; ch < 4; ++ch) {
      if (ch == 0) {
        m += static_cast<char>(0x01);        // sample high nibble 0, period high 1
        m += static_cast<char>(0xAC);        // period low: 0x1AC = 428
        m += static_cast<char>(0x10);        // sample 1 low nibble, effect 0
        m += static_cast<char>(0x00);
      } else {
        m += std::string(4, '\0');
      }
    }
  for (int i = 0; i < sampleWords * 2; ++i)
    m += static_cast<char>(i % 8 < 4 ? 100 : -100);
  return m;
}

double Rms(int frames) {
  std::vector<int16_t> pcm(2 * static_cast<size_t>(frames));
  RenderAudio(pcm.data(), frames);
  double sum = 0;
  for (int16_t v : pcm)
    sum += double(v) * v;
  return std::sqrt(sum / pcm.size());
}

using ModuleTest = SoundFixture;

TEST_F(ModuleTest, BassPlaysModulesFromMemory) {
  dir.Write("music/tune.mod", MakeModule());
  BassMusicInterface music(nullptr);
  ASSERT_TRUE(music.LoadMusic(0, "music/tune.mod"));
  music.SetVolume(1.0);
  music.PlayMusic(0, 1, false); // from order 1
  EXPECT_TRUE(music.IsPlaying(0));
  EXPECT_GT(Rms(4410), 100);
  music.SetMusicAmplify(0, 0.5);
  music.StopMusic(0);
  EXPECT_FALSE(music.IsPlaying(0));
  EXPECT_EQ(Rms(441), 0);
  // -1 keeps the position: the order is refused, the module plays on.
  music.PlayMusic(0, -1, false);
  EXPECT_TRUE(music.IsPlaying(0));
  music.UnloadAllMusic();
  EXPECT_FALSE(music.IsPlaying(0));
}

TEST_F(ModuleTest, FModPlaysModulesFromDiskWithVolumeProducts) {
  dir.Write("tune.mod", MakeModule());
  FModMusicInterface music;
  ASSERT_TRUE(music.LoadMusic(3, "tune.mod"));
  EXPECT_FALSE(music.LoadMusic(4, "missing.mod"));
  music.SetVolume(1.0);
  music.PlayMusic(3, 0, false);
  EXPECT_TRUE(music.IsPlaying(3));
  double full = Rms(4410);
  EXPECT_GT(full, 100);
  music.StopMusic(3);
  music.SetVolume(0.5);
  music.PlayMusic(3, 0, false); // master volume 0.5 x 1.0 x 100
  double half = Rms(4410);
  EXPECT_NEAR(half / full, 0.5, 0.1);
  music.PauseMusic(3);
  EXPECT_EQ(Rms(441), 0);
  music.ResumeMusic(3);
  EXPECT_GT(Rms(441), 0);
  music.StopAllMusic();
}

// The back-end hands the library volumes of 0..100: 100 plays the module as its
// decoder gives it, not at a fraction of that.
TEST_F(ModuleTest, FModPlaysAModuleAtFullVolumeAsItsDecoderGivesIt) {
  const std::string module = MakeModule();
  dir.Write("tune.mod", module);
  auto decoder = OpenModuleDecoder(reinterpret_cast<const uint8_t*>(module.data()), module.size());
  ASSERT_NE(decoder, nullptr);
  std::vector<int16_t> pcm(2 * 4410);
  ASSERT_EQ(decoder->Read(pcm.data(), 4410), 4410);
  double sum = 0;
  for (int16_t v : pcm)
    sum += double(v) * v;
  const double decoded = std::sqrt(sum / pcm.size());
  ASSERT_GT(decoded, 100);

  SetWaveOutVolume(65535);
  FModMusicInterface music;
  ASSERT_TRUE(music.LoadMusic(3, "tune.mod"));
  music.SetVolume(1.0);
  music.PlayMusic(3, 0, false);
  EXPECT_NEAR(Rms(4410) / decoded, 1.0, 0.02);
  music.StopAllMusic();
}

} // namespace
