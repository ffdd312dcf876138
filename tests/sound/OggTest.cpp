// Ogg Vorbis through the static decoder: sound effects decoded whole (and cached),
// damaged streams failing, music streams playing. tone.ogg is a 0.1 s 441 Hz mono
// tone at 22050 Hz.

#include <fstream>
#include <sstream>

#include "platform/bass/StreamDecoder.h"
#include "platform/dsound/AudioMixer.h"
#include "platform/dsound/DSound.h"
#include "platform/win32/XdgFolders.h"
#include "sound/BassMusicInterface.h"
#include "sound/DSoundManager.h"
#include "SoundFixture.h"

using namespace Lumo;
using namespace SoundTest;

namespace {

// Finds the data folder beside this source file through __FILE__, so the source tree must be
// present when the tests run. A file that cannot be opened yields an empty string.
std::string Tone() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "data" / "tone.ogg", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection, starting at 0).
uint32_t PageCrc(const std::string& page) {
  // Works from the top bit down: each byte enters at bits 24 to 31 and is shifted out to the left.
  // The checksum field inside the page must be zero before the call, as the sum covers it too.
  uint32_t crc = 0;
  for (unsigned char c : page) {
    crc ^= uint32_t(c) << 24;
    for (int i = 0; i < 8; ++i)
      crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The same stream under another serial number: a second link when appended.
std::string WithSerial(std::string ogg, uint32_t serial) {
  // Walks page by page, stopping when fewer than 27 bytes, the fixed page header, remain or the
  // capture pattern is absent.
  for (size_t at = 0; at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0;) {
    // Byte 26 holds the number of entries in the segment table, and the entries add up to the body
    // size. Two entries of 255 and 10 give 27 + 2 + 265 = 294 bytes.
    const size_t segments = static_cast<unsigned char>(ogg[at + 26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
      length += static_cast<unsigned char>(ogg[at + 27 + i]);
    for (int i = 0; i < 4; ++i) {
      // The serial sits at bytes 14 to 17, low byte first. The checksum at 22 to 25 is cleared in
      // the same loop, because it is defined over the page with that field zero.
      ogg[at + 14 + i] = static_cast<char>(serial >> (8 * i));
      ogg[at + 22 + i] = 0;
    }
    // Has to follow the serial change: a page whose checksum does not match its contents is
    // dropped by an Ogg reader.
    const uint32_t crc = PageCrc(ogg.substr(at, length));
    for (int i = 0; i < 4; ++i)
      ogg[at + 22 + i] = static_cast<char>(crc >> (8 * i));
    at += length;
  }
  return ogg;
}

using OggTest = SoundFixture;

// A chained file (two links, one after the other) decodes through both.
TEST_F(OggTest, EveryLinkOfAChainedFileIsDecoded) {
  const std::string tone = Tone();
  dir.Write("chained.ogg", tone + WithSerial(tone, 0x2468ACE1u));
  dir.Write("single.ogg", tone);
  DSoundManager m(reinterpret_cast<HWND>(uintptr_t{1}), false);
  ASSERT_TRUE(m.LoadOggFile(0, "chained.ogg"));
  // Two links of 2205 frames (0.1 s at 22050 Hz) at 2 bytes each: 8820 bytes.
  EXPECT_EQ(m.GetDataLength(0), 2u * 2205 * 2);
  ASSERT_TRUE(m.LoadOggFile(1, "single.ogg"));
  void *a = nullptr, *b = nullptr;
  DWORD na = 0, nb = 0;
  m.GetSourceBuffer(0)->Lock(0, 2 * 4410, &a, &na, nullptr, nullptr, 0);
  m.GetSourceBuffer(1)->Lock(0, 4410, &b, &nb, nullptr, nullptr, 0);
  // Confirms that the first locked region covers both links, since the comparisons below read 8820
  // bytes from it.
  ASSERT_EQ(na, 2u * 4410);
  const std::string once(static_cast<char*>(b), nb);
  EXPECT_EQ(std::string(static_cast<char*>(a), 4410), once);
  EXPECT_EQ(std::string(static_cast<char*>(a) + 4410, 4410), once) << "the second link's samples follow";

  // Music plays every link too, from the start.
  const std::string chained = tone + WithSerial(tone, 0x2468ACE1u);
  auto decoder = OpenStreamDecoder(reinterpret_cast<const uint8_t*>(chained.data()), chained.size());
  ASSERT_NE(decoder, nullptr);
  // Holds 4096 frames of up to two channels. The tone is mono, so each frame read adds 2 bytes to
  // the result.
  std::vector<int16_t> pcm(8192);
  std::string decoded;
  for (long n; (n = decoder->Read(pcm.data(), 4096)) > 0;)
    decoded.append(reinterpret_cast<const char*>(pcm.data()), size_t(n) * 2);
  // Comparing with the effect's samples shows that the music decoder and the effect loader produce
  // identical data, in link order.
  EXPECT_EQ(decoded, once + once);
}

TEST_F(OggTest, EffectsDecodeWholeAndAreCached) {
  std::string ogg = Tone();
  ASSERT_GT(ogg.size(), 1000u);
  dir.Write("fx/tone.ogg", ogg);
  DSoundManager m(reinterpret_cast<HWND>(uintptr_t{1}), false);
  // The name carries no extension; the loader finds the .ogg file itself and leaves a decoded copy
  // in the cache.
  ASSERT_TRUE(m.LoadSoundInto(4, "fx/tone"));
  WAVEFORMATEX f{};
  m.GetSourceBuffer(4)->GetFormat(&f, sizeof f, nullptr);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nSamplesPerSec, 22050u);
  EXPECT_EQ(f.wBitsPerSample, 16);
  EXPECT_EQ(m.GetDataLength(4), 2205u * 2);
  std::filesystem::path cache = ProgramFolder(XdgKind::Cache) + "/cached/fx/tone.wav";
  ASSERT_TRUE(std::filesystem::exists(cache));
  // 71 fixed bytes of headers and fields, 11 for the source name stored in the file, and 4410 of
  // samples: 4492 in total.
  EXPECT_EQ(std::filesystem::file_size(cache), 71 + std::string("fx/tone.ogg").size() + 2205 * 2);
  // The cached copy reads back to the same samples.
  ASSERT_TRUE(m.ReadWavFile(5, cache.string()));
  void *a = nullptr, *b = nullptr;
  DWORD na = 0, nb = 0;
  m.GetSourceBuffer(4)->Lock(0, 4410, &a, &na, nullptr, nullptr, 0);
  m.GetSourceBuffer(5)->Lock(0, 4410, &b, &nb, nullptr, nullptr, 0);
  // The strings are built with the locked lengths, so a copy that came back shorter would fail as
  // well as one with different samples.
  EXPECT_EQ(std::string(static_cast<char*>(a), na), std::string(static_cast<char*>(b), nb));
}

TEST_F(OggTest, AStreamThatEndsEarlyFails) {
  std::string ogg = Tone();
  // Damage the audio pages (the headers stay readable).
  for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 200; ++i)
    ogg[i] = static_cast<char>(ogg[i] ^ 0x55);
  // The middle 200 bytes now differ, so the affected pages fail their checksums and the stream
  // yields less audio than it should.
  dir.Write("bad.ogg", ogg);
  DSoundManager m(reinterpret_cast<HWND>(uintptr_t{1}), false);
  EXPECT_FALSE(m.LoadOggFile(0, "bad.ogg"));
  // A failed decode must not leave a partly filled buffer in the slot.
  EXPECT_EQ(m.GetSourceBuffer(0), nullptr);
}

TEST_F(OggTest, MusicStreamsPlayThroughTheSameDecoder) {
  dir.Write("music/tone.ogg", Tone());
  BassMusicInterface music(nullptr);
  ASSERT_TRUE(music.LoadMusic(0, "music/tone.ogg"));
  music.SetVolume(1.0);
  music.PlayMusic(0, 0, false);
  // The tone is mono at 22050 Hz but the output is stereo. 4410 output frames last 0.1 s, the
  // whole length of the tone, so the song is at its end when IsPlaying is asked.
  std::vector<int16_t> pcm(2 * 4410);
  RenderAudio(pcm.data(), 4410);
  double sum = 0;
  for (int16_t v : pcm)
    sum += double(v) * v;
  EXPECT_GT(std::sqrt(sum / pcm.size()), 3000);
  EXPECT_TRUE(music.IsPlaying(0)); // looping
  music.StopMusic(0);
}

} // namespace
