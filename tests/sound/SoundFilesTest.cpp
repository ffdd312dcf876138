/*
 * Feeds generated wave, AU and Ogg files to DSoundManager and checks the format, samples and cache
 * files that result. Each test builds the bytes in memory, writes them into the fixture's folder,
 * loads them into a numbered slot and reads the slot's buffer back. Refused files must leave the
 * slot without a buffer. The cache test depends on its order of steps: it first fills the cache,
 * then damages the source while keeping its time, and last changes the time.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dsound/DSound.h"
#include "platform/win32/XdgFolders.h"
#include "sound/DSoundManager.h"
#include "sound/SoundFiles.h"
#include "SoundFixture.h"

using namespace Lumo;
using namespace SoundTest;

namespace {

// A made-up non-null handle; no window stands behind it.
HWND Window() { return reinterpret_cast<HWND>(uintptr_t{1}); }

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The slot must already hold a sound, as its buffer is dereferenced without a check.
WAVEFORMATEX FormatOf(DSoundManager& m, int id) {
  WAVEFORMATEX f{};
  m.GetSourceBuffer(id)->GetFormat(&f, sizeof f, nullptr);
  return f;
}

// Builds an AU file at 8000 Hz, mono, with big-endian fields. The data offset of 24 is the six
// 4-byte header fields. The size is passed apart from the data so that a test can declare more
// than the file holds.
std::string Au(uint32_t encoding, const std::string& data, uint32_t size) {
  std::string s = ".snd";
  Put32BE(s, 24);
  Put32BE(s, size);
  Put32BE(s, encoding);
  Put32BE(s, 8000);
  Put32BE(s, 1);
  return s + data;
}

using SoundFilesTest = SoundFixture;

TEST_F(SoundFilesTest, WavChunkRules) {
  DSoundManager m(Window(), false);
  // The last three fields matter just for files that load. Two sizes are chosen with care:
  // 0x0FFFFFFF claims far more than the 4 bytes present, and 0xFFFFFFF8 plus the 8-byte chunk
  // header is 0 in 32 bits, which would keep a careless reader on the same chunk. After the odd
  // chunk "abc" the next one starts directly, without a pad byte.
  struct Case {
    const char* what;
    std::string file;
    bool loads;
    int channels, rate, bits;
  } cases[] = {
      {"data only: 16-bit mono 22050", Riff(Chunk("data", std::string(8, '\1'))), true, 1, 22050, 16},
      {"fmt then data", Riff(Fmt(1, 2, 11025, 8) + Chunk("data", std::string(8, '\x80'))), true, 2, 11025, 8},
      {"format tag 3", Riff(Fmt(3, 1, 44100, 16) + Chunk("data", std::string(8, 0))), false, 0, 0, 0},
      {"odd chunk without pad", Riff(Chunk("junk", "abc") + Chunk("data", std::string(4, 0))), true, 1, 22050, 16},
      {"data longer than file", Riff(std::string("data\xff\xff\xff\x0f", 8) + "abcd"), false, 0, 0, 0},
      {"chunk size wraps", Riff(std::string("junk\xf8\xff\xff\xff", 8) + Chunk("data", "abcd")), false, 0, 0, 0},
      {"no data", Riff(Fmt(1, 1, 8000, 8)), false, 0, 0, 0},
      {"not RIFF", "RIFX", false, 0, 0, 0},
      {"zero channels", Riff(Fmt(1, 0, 8000, 16) + Chunk("data", "abcd")), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The slot is reused, so it is emptied first; a sound from the previous case would hide a
    // refused file.
    m.ReleaseSound(7);
    dir.Write("w.wav", c.file);
    EXPECT_EQ(m.ReadWavFile(7, "w.wav"), c.loads) << c.what;
    if (c.loads) {
      WAVEFORMATEX f = FormatOf(m, 7);
      EXPECT_EQ(f.nChannels, c.channels) << c.what;
      EXPECT_EQ(int(f.nSamplesPerSec), c.rate) << c.what;
      EXPECT_EQ(f.wBitsPerSample, c.bits) << c.what;
    } else {
      EXPECT_EQ(m.GetSourceBuffer(7), nullptr) << c.what; // nothing left behind
    }
  }
}

TEST_F(SoundFilesTest, MuLawAndLinearAu) {
  DSoundManager m(Window(), false);
  // The expected values follow from inverting the byte, then taking the top bit as sign, three
  // bits as e and four as m: ((8m + 128) << e) - 128. 0xE0 inverts to 0x1F, so m = 15 and e = 1,
  // giving 248 * 2 - 128 = 368. 0xFF and 0x7F are the two zeros.
  const uint8_t in[] = {0xFF, 0x7F, 0xF0, 0xE0, 0x81, 0x80, 0x00};
  const int16_t want[] = {0, 0, 120, 368, 30592, 31616, -31616};
  dir.Write("mu.au", Au(1, std::string(reinterpret_cast<const char*>(in), sizeof in), sizeof in));
  ASSERT_TRUE(m.LoadAuFile(1, "mu.au"));
  void* p = nullptr;
  DWORD n = 0;
  // Seven encoded bytes become seven 16-bit samples, hence 14 bytes.
  ASSERT_EQ(m.GetSourceBuffer(1)->Lock(0, 14, &p, &n, nullptr, nullptr, 0), DS_OK);
  for (size_t i = 0; i < 7; ++i) {
    int16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(p) + 2 * i, 2);
    EXPECT_EQ(v, want[i]) << i;
  }
  m.GetSourceBuffer(1)->Unlock(p, n, nullptr, 0);

  // Encoding 2 holds signed 8-bit samples, while 8-bit wave buffers are unsigned with silence at
  // 0x80. Each byte moves up by 128: 0x00 becomes 0x80, and 0x80 becomes 0x00. The explicit length
  // keeps the leading zero byte.
  dir.Write("lin.au", Au(2, std::string("\x00\x7f\x80\xff", 4), 4));
  ASSERT_TRUE(m.LoadAuFile(2, "lin.au"));
  ASSERT_EQ(m.GetSourceBuffer(2)->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(std::string(static_cast<char*>(p), 4), std::string("\x80\xff\x00\x7f", 4));

  // Sizes beyond the file, other encodings and a short file fail before allocating.
  dir.Write("big.au", Au(1, "abcd", 0x7FFFFFFF));
  EXPECT_FALSE(m.LoadAuFile(3, "big.au"));
  dir.Write("enc.au", Au(3, "abcd", 4));
  EXPECT_FALSE(m.LoadAuFile(3, "enc.au"));
  dir.Write("unknown.au", Au(2, "abcdef", 0xFFFFFFFF)); // size unknown: to the end
  EXPECT_TRUE(m.LoadAuFile(3, "unknown.au"));
  EXPECT_EQ(m.GetDataLength(3), 6u);
}

// The mixer plays 1 or 2 channels of 8 or 16 bits at 100 .. 100000 Hz; the readers
// refuse anything else before a buffer is made, and say why on the debug output.
TEST_F(SoundFilesTest, FormatsTheMixerCannotPlayAreRefusedWithAReason) {
  DSoundManager m(Window(), false);
  // Unlike Au above, rate and channel count vary here; the declared size of 8 matches the samples
  // appended.
  auto au = [](uint32_t encoding, uint32_t rate, uint32_t channels) {
    std::string s = ".snd";
    for (uint32_t v : {24u, 8u, encoding, rate, channels})
      Put32BE(s, v);
    return s + std::string(8, '\x10');
  };
  // A "fmt " chunk as a damaged file has it: the sizes worked out without overflow.
  auto fmt = [](uint32_t ch, uint32_t rate, uint32_t bits) {
    std::string b;
    Put16(b, 1);
    Put16(b, static_cast<uint16_t>(ch));
    Put32(b, rate);
    // For 32769 channels of 65535 bits the product passes 32 bits, so it is formed in 64 and cut
    // afterwards. The block size keeps its low 16 bits in the same way, 4095 in that case.
    Put32(b, static_cast<uint32_t>(uint64_t{rate} * ch * bits / 8));
    Put16(b, static_cast<uint16_t>(ch * bits / 8));
    Put16(b, static_cast<uint16_t>(bits));
    return Chunk("fmt ", b);
  };
  const std::string samples(16, '\x01');
  // The rate cases sit on both sides of each limit: 99 and 100 Hz, 100000 and 100001 Hz. The
  // accepted ones show that the limits themselves are playable.
  struct Case {
    const char* what;
    std::string file;
    bool loads;
  } cases[] = {
      {"damaged header: 32769 channels of 65535 bits", Riff(fmt(32769, 22050, 65535) + Chunk("data", samples)), false},
      {"3 channels", Riff(fmt(3, 22050, 16) + Chunk("data", samples)), false},
      {"24 bits", Riff(fmt(1, 22050, 24) + Chunk("data", samples)), false},
      {"0 bits", Riff(fmt(1, 22050, 0) + Chunk("data", samples)), false},
      {"99 Hz", Riff(fmt(1, 99, 16) + Chunk("data", samples)), false},
      {"100001 Hz", Riff(fmt(2, 100001, 8) + Chunk("data", samples)), false},
      {"100 Hz", Riff(fmt(1, 100, 16) + Chunk("data", samples)), true},
      {"100000 Hz stereo 8 bits", Riff(fmt(2, 100000, 8) + Chunk("data", samples)), true},
      {"AU at 50 Hz", au(2, 50, 1), false},
      {"AU with 3 channels", au(1, 8000, 3), false},
      {"AU at 0xFFFFFFFF Hz", au(1, 0xFFFFFFFFu, 2), false},
      {"AU stereo at 8000 Hz", au(1, 8000, 2), true},
  };
  std::vector<std::string> debug;
  // Debug lines collect in this vector, which is cleared for each case so that its size counts one
  // file's messages.
  SetDebugOutputCapture(&debug);
  for (const Case& c : cases) {
    debug.clear();
    m.ReleaseSound(4);
    // The leading bytes of the file choose the reader, so one table serves both formats.
    const bool isAu = c.file.compare(0, 4, ".snd") == 0;
    dir.Write("s.bin", c.file);
    EXPECT_EQ(isAu ? m.LoadAuFile(4, "s.bin") : m.ReadWavFile(4, "s.bin"), c.loads) << c.what;
    if (c.loads) {
      // A file that loads must not produce a message either.
      EXPECT_TRUE(debug.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(m.GetSourceBuffer(4), nullptr) << c.what;
    EXPECT_EQ(m.GetDataLength(4), 0u) << c.what;
    // Exactly one reason per refused file, checked before the first entry is read.
    ASSERT_EQ(debug.size(), 1u) << c.what;
    EXPECT_NE(debug[0].find("Sound file s.bin: "), std::string::npos) << debug[0];
    EXPECT_NE(debug[0].find("cannot be played"), std::string::npos) << debug[0];
  }
  SetDebugOutputCapture(nullptr);
}

TEST_F(SoundFilesTest, DecodedSoundsAreCachedWithSourceAndKey) {
  DSoundManager m(Window(), false);
  const uint8_t in[] = {0x00, 0x80, 0xF0, 0xE0};
  dir.Write("sfx/beep.au", Au(1, std::string(reinterpret_cast<const char*>(in), 4), 4));
  ASSERT_TRUE(m.LoadSoundInto(0, "sfx/beep"));
  std::filesystem::path cache = ProgramFolder(XdgKind::Cache) + "/cached/sfx/beep.wav";
  ASSERT_TRUE(std::filesystem::exists(cache));
  std::string c = ReadAll(cache);
  const std::string src = "sfx/beep.au";
  const size_t n = src.size();
  // The 71 fixed bytes are 12 for the RIFF header, 24 for "fmt ", 18 for "dep " without its path,
  // 9 for "xor " and 8 for the "data" header. With an 11-byte path and 8 bytes of samples the file
  // has 90 bytes.
  ASSERT_EQ(c.size(), 71 + n + 8);
  EXPECT_EQ(c.substr(0, 4), "RIFF");
  uint32_t riff;
  std::memcpy(&riff, c.data() + 4, 4);
  // The RIFF size leaves out its own 8-byte header: 82 for a file of 90.
  EXPECT_EQ(riff, c.size() - 8);
  EXPECT_EQ(c.substr(36, 4), "dep ");
  // "dep " starts at 36; its 8-byte header and a 2-byte path length put the path at 46. The
  // source's write time follows in 8 bytes, low half first.
  EXPECT_EQ(c.substr(46, n), src);
  FILETIME t;
  ASSERT_TRUE(GetFileWriteTime(src, t));
  uint32_t low;
  std::memcpy(&low, c.data() + 46 + n, 4);
  EXPECT_EQ(low, t.dwLowDateTime);
  EXPECT_EQ(c.substr(54 + n, 4), "xor ");
  EXPECT_EQ(uint8_t(c[62 + n]), DSoundManager::kCacheKey);
  // The one-byte "xor " chunk gets no pad byte, so "data" begins at the very next offset.
  EXPECT_EQ(c.substr(63 + n, 4), "data");
  // The first input byte, 0x00, decodes to -31616, which is 0x8480 and so stored as 80 84.
  EXPECT_EQ(uint8_t(c[71 + n]) ^ DSoundManager::kCacheKey, 0x80); // -31616 little-endian, scrambled
  EXPECT_EQ(uint8_t(c[72 + n]) ^ DSoundManager::kCacheKey, 0x84);

  ASSERT_TRUE(m.LoadSoundInto(1, "sfx/beep"));
  EXPECT_EQ(m.GetDataLength(1), 8u);
  // Reuse proven: a damaged source still loads from the cache.
  struct stat st{};
  ::stat(src.c_str(), &st);
  // The source's times were read just before this write, so they can be restored and the stored
  // time in the cache still matches.
  dir.Write("sfx/beep.au", "garbage!");
  // The nanoseconds changed with the write; put the stored time back exactly.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, src.c_str(), times, 0);
  EXPECT_TRUE(m.LoadSoundInto(2, "sfx/beep"));
  // A touched source invalidates the cache: the damaged file now fails.
  struct timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, 0}};
  ::utimensat(AT_FDCWD, src.c_str(), later, 0);
  // With the time ten seconds later the cache entry no longer counts, and the loader falls back to
  // the source, which has no AU header now. A fresh slot is used for each load, so an earlier
  // success cannot mask this.
  EXPECT_FALSE(m.LoadSoundInto(3, "sfx/beep"));

  // Names that are not relative are never cached.
  for (const char* name : {"/abs/x", "\\x\\y", "c:snd", "ab"})
    EXPECT_EQ(DSoundManager::CachePathFor(name), "") << name;
}

TEST_F(SoundFilesTest, DepPathLongerThan255NeverMatches) {
  DSoundManager m(Window(), false);
  // The "dep " layout is a 16-bit path length, the path and two 32-bit halves of the time. A
  // missing source with time 0 is accepted further down, so the length of 300 is what this file
  // tests.
  std::string path(300, 'p');
  std::string dep;
  Put16(dep, 300);
  dep += path;
  Put32(dep, 0);
  Put32(dep, 0);
  dir.Write("long.wav", Riff(Chunk("dep ", dep) + Chunk("data", "abcd")));
  EXPECT_FALSE(m.ReadWavFile(0, "long.wav"));
  std::string ok;
  Put16(ok, 4);
  ok += "none";
  Put32(ok, 0);
  Put32(ok, 0);
  dir.Write("ok.wav", Riff(Chunk("dep ", ok) + Chunk("xor ", "\x01") + Chunk("data", "abcd")));
  ASSERT_TRUE(m.ReadWavFile(0, "ok.wav")); // missing source, stored time 0: valid
  void* p = nullptr;
  DWORD n = 0;
  m.GetSourceBuffer(0)->Lock(0, 4, &p, &n, nullptr, nullptr, 0);
  // The key 1 flips the lowest bit of each byte: 'a' (0x61) becomes '`' (0x60), and 'b' and 'c'
  // change places.
  EXPECT_EQ(std::string(static_cast<char*>(p), 4), "`cbe"); // "abcd" ^ 1
}

TEST_F(SoundFilesTest, DamagedOggFailsCleanly) {
  DSoundManager m(Window(), false);
  // The capture pattern is right but the bytes after it form no valid page, so the failure comes
  // from decoding rather than from the file's first four bytes.
  dir.Write("bad.ogg", std::string("OggS") + std::string(200, '\x07'));
  EXPECT_FALSE(m.LoadOggFile(0, "bad.ogg"));
  EXPECT_FALSE(m.LoadSoundInto(0, "bad"));
  // Neither the direct load nor the search by name may count a sound that failed.
  EXPECT_EQ(m.GetNumSounds(), 0);
}

} // namespace
