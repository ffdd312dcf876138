// The sound file readers (WAV, Ogg Vorbis, Sun AU, MP3 through the second audio
// library) and the decoded-sound cache of the DirectSound manager.
#include "sound/SoundFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "core/PakInterface.h"
#include "platform/dsound/DSound.h"
#include "platform/bass/StreamDecoder.h"
#include "platform/fmod/FMod.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/XdgFolders.h"
#include "sound/DSoundManager.h"
#include "sound/FModMusicInterface.h"

namespace Lumo {

// The time is also the cache's freshness stamp: WriteCachedWav stores it and ReadWavFile compares
// it. Both ignore the return value and rely on the zeroed result, so a source with no regular file
// on disk is stamped 0 and keeps matching until such a file appears.
bool GetFileWriteTime(const std::string& path, FILETIME& out) {
  out = FILETIME{0, 0};
  // stat, not open: the name comes from a file on disk and may name a pipe or device.
  struct stat st{};
  if (path.empty() || ::stat(ResolvePathNoCase(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  // FILETIME counts 100 ns units from 1601, Unix time counts seconds from 1970, and 11644473600 is
  // the number of seconds between them. Unix second 1 with 500 ns becomes 11644473601 * 10000000 +
  // 5.
  uint64_t t = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  out.dwLowDateTime = static_cast<DWORD>(t);
  out.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return true;
}

namespace {

// An open archive file, closed on every way out.
struct PakHandle {
  // f is null when the open fails, and the helpers below use it unchecked, so a caller tests f
  // before anything else.
  explicit PakHandle(const std::string& path) : f(PakOpen(path.c_str())) {}
  ~PakHandle() {
    if (f)
      PakClose(f);
  }
  // A copy would close the same file a second time.
  PakHandle(const PakHandle&) = delete;
  PakHandle& operator=(const PakHandle&) = delete;
  // Measures by seeking to the end, then goes back to where the reader was, so it can be called
  // between reads.
  int64_t Length() {
    long here = PakTell(f);
    PakSeek(f, 0, SEEK_END);
    long end = PakTell(f);
    PakSeek(f, here, SEEK_SET);
    return end;
  }
  // All or nothing: a short read counts as failure. Zero bytes succeed without touching the file,
  // which lets an empty string be read.
  bool Read(void* p, size_t n) { return n == 0 || PakRead(p, 1, static_cast<int>(n), f) == static_cast<int>(n); }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Read(b, 2))
      return false;
    v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Read(b, 4))
      return false;
    // The top byte is widened to unsigned before the shift; as an int, a value of 0x80 or more
    // would be shifted into the sign bit.
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  // Big-endian twin of U32, for the Sun AU header: bytes 00 00 00 18 give 24.
  bool U32BE(uint32_t& v) {
    uint8_t b[4];
    if (!Read(b, 4))
      return false;
    v = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return true;
  }
  PakFile* f;
};

// Writes byte by byte, low byte first, so the file does not depend on the byte order of the
// machine. PakHandle::U16 reads it back.
void PutU16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void PutU32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

// Mu-law with a bias of 128: magnitudes 0 .. 31616.
int16_t MuLawSample(uint8_t c) {
  // The code is stored inverted. The low seven bits, flipped, split into an exponent of 0 to 7 and
  // a mantissa of 0 to 15. For 0x80, t is 127, e is 7 and m is 15, so the magnitude is (248 << 7)
  // - 128 = 31616; for 0xFF, t is 0 and the result is 0.
  int t = (~c) & 0x7F;
  int e = t / 16;
  int m = t % 16;
  int magnitude = ((8 * m + 128) << e) - 128;
  // A set top bit means positive: 0x80 gives 31616 and 0x00 gives -31616.
  return static_cast<int16_t>(c >= 0x80 ? magnitude : -magnitude);
}

#ifdef LUMO_FUZZ_IGNORE_CHECKSUMS
// Fuzzing build only: the decoder reads the whole file from memory, every complete
// page's checksum made right first, so that mutated pages reach the decoding instead
// of being skipped as damaged. The archive file stays open until the decoder closes.
struct OggMemory {
  PakFile* file = nullptr;
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

// The Ogg page checksum: highest bit first, starting from 0 and with no final inversion. Common
// CRC-32 routines reflect the bits and invert, so they cannot replace it.
uint32_t OggPageCrc(const uint8_t* p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(p[i]) << 24;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

void RestampOggPages(std::vector<uint8_t>& b) {
  size_t i = 0;
  // A page header has 27 fixed bytes, so a shorter tail cannot hold a page.
  while (i + 27 <= b.size()) {
    if (std::memcmp(&b[i], "OggS", 4) != 0) {
      ++i;
      continue;
    }
    // Byte 26 is the number of segments; that many length bytes follow the fixed header, and their
    // sum is the body size. Two segments of 255 and 10 give a header of 29 and a page of 294
    // bytes.
    const size_t header = 27 + b[i + 26];
    size_t length = header;
    for (size_t k = 27; k < header && i + k < b.size(); ++k)
      length += b[i + k];
    // A page that runs past the end is left as it is. The scan moves on by one byte, since another
    // page may start inside it.
    if (i + length > b.size()) {
      ++i;
      continue;
    }
    // The checksum is defined over the page with its own field, bytes 22 to 25, set to zero, so
    // the field is cleared before the sum is taken. It is then stored low byte first.
    std::memset(&b[i + 22], 0, 4);
    const uint32_t crc = OggPageCrc(&b[i], length);
    for (int k = 0; k < 4; ++k)
      b[i + 22 + static_cast<size_t>(k)] = static_cast<uint8_t>(crc >> (8 * k));
    i += length;
  }
}

size_t OggMemoryRead(void* ptr, size_t size, size_t nmemb, void* source) {
  auto* m = static_cast<OggMemory*>(source);
  if (size == 0 || m->pos >= m->bytes.size())
    return 0;
  // Hands out whole items, as fread does: with 10 bytes left and a size of 4, at most 2 items are
  // copied and 2 bytes stay unread.
  const size_t n = std::min(nmemb, (m->bytes.size() - m->pos) / size);
  std::memcpy(ptr, m->bytes.data() + m->pos, n * size);
  m->pos += n * size;
  return n;
}
int OggMemorySeek(void* source, ogg_int64_t offset, int origin) {
  auto* m = static_cast<OggMemory*>(source);
  const int64_t base = origin == SEEK_SET   ? 0
                       : origin == SEEK_CUR ? static_cast<int64_t>(m->pos)
                       : origin == SEEK_END ? static_cast<int64_t>(m->bytes.size())
                                            : -1;
  // The limits are compared without adding offset to base first, so an extreme offset cannot
  // overflow. Seeking exactly to the end is allowed, and a refused seek leaves pos unchanged.
  if (base < 0 || offset < -base || offset > static_cast<int64_t>(m->bytes.size()) - base)
    return -1;
  m->pos = static_cast<size_t>(base + offset);
  return 0;
}
// Runs when the decoder is cleared, and releases both the archive file and the memory copy.
int OggMemoryClose(void* source) {
  auto* m = static_cast<OggMemory*>(source);
  int r = PakClose(m->file);
  delete m;
  return r;
}
long OggMemoryTell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

int OpenOggFromPak(PakFile* file, OggVorbis_File* vf) {
  auto* m = new OggMemory{file, {}, 0};
  uint8_t chunk[4096];
  for (int n; (n = PakRead(chunk, 1, sizeof chunk, file)) > 0;)
    m->bytes.insert(m->bytes.end(), chunk, chunk + n);
  RestampOggPages(m->bytes);
  ov_callbacks cb{OggMemoryRead, OggMemorySeek, OggMemoryClose, OggMemoryTell};
  int r = ov_open_callbacks(m, vf, nullptr, 0, cb);
  // A failed open does not call the close callback, so the memory copy has to be freed here.
  if (r < 0)
    delete m; // the caller closes the file
  return r;
}
#else
// The decoder reads straight through the archive layer.
size_t OggRead(void* ptr, size_t size, size_t nmemb, void* source) {
  if (!source || size == 0)
    return 0;
  return static_cast<size_t>(PakRead(ptr, static_cast<int>(size), static_cast<int>(nmemb), static_cast<PakFile*>(source)));
}
int OggSeekCallback(void* source, ogg_int64_t offset, int origin) {
  if (!source)
    return -1;
  // Keeps the low 32 bits and reads them as signed, so a negative offset survives: -1 becomes
  // 0xFFFFFFFF and then -1 again.
  return PakSeek(static_cast<PakFile*>(source), static_cast<int32_t>(offset & 0xFFFFFFFF), origin);
}
int OggClose(void* source) { return source ? PakClose(static_cast<PakFile*>(source)) : 0; }
long OggTell(void* source) { return source ? PakTell(static_cast<PakFile*>(source)) : -1; }

// On success the decoder owns the file and ov_clear closes it through OggClose. On failure the
// file still belongs to the caller, which must close it.
int OpenOggFromPak(PakFile* file, OggVorbis_File* vf) {
  ov_callbacks cb{OggRead, OggSeekCallback, OggClose, OggTell};
  return ov_open_callbacks(file, vf, nullptr, 0, cb);
}
#endif

// True when the mixer plays the format; otherwise the debug output says why.
bool IsPlayableOrSay(const std::string& path, uint32_t channels, uint32_t rate, uint32_t bits) {
  if (DSoundManager::IsPlayableFormat(channels, rate, bits))
    return true;
  OutputDebugStringA(StrFormat("Sound file %s: %u channels of %u bits at %u Hz cannot be played (the mixer "
                               "takes 1 or 2 channels of 8 or 16 bits at %u to %u Hz)\r\n",
                               path.c_str(), channels, bits, rate, static_cast<unsigned>(DSBFREQUENCY_MIN),
                               static_cast<unsigned>(DSBFREQUENCY_MAX))
                         .c_str());
  return false;
}

} // namespace

// Maps "sounds/click" to cached/sounds/click.wav under the program's cache folder. An empty result
// means the sound is not cached: it is given for names of one or two characters, for names that
// start with a slash or backslash, and for names with a drive letter, which cannot be appended to
// a folder.
std::string DSoundManager::CachePathFor(const std::string& name) {
  if (name.size() <= 2 || name[0] == '\\' || name[0] == '/' || name[1] == ':')
    return std::string();
  return ProgramFolder(XdgKind::Cache) + "/cached/" + name + ".wav";
}

// Tries the forms in a fixed order and stops at the first that loads: cached copy, WAV, MP3 when
// FMod is in use, Ogg, AU. The decoded forms are then written to the cache; a plain WAV is not, as
// it needs no decoding. A failed cache write is ignored because the sound is already loaded.
bool DSoundManager::LoadFromFiles(int id, const std::string& name) {
  std::string cachePath = CachePathFor(name);
  if (!cachePath.empty()) {
    if (ReadWavFile(id, cachePath))
      return true;
    // The cached copy is absent or was refused, so its folder is made now for WriteCachedWav,
    // which creates only the file.
    MakeDirectories(GetFileDirectory(ResolvePathNoCase(cachePath)));
  }
  if (ReadWavFile(id, name + ".wav"))
    return true;
  if (mUseFMod && LoadFModFile(id, name + ".mp3")) {
    WriteCachedWav(cachePath, id, name + ".mp3");
    return true;
  }
  if (LoadOggFile(id, name + ".ogg")) {
    WriteCachedWav(cachePath, id, name + ".ogg");
    return true;
  }
  if (LoadAuFile(id, name + ".au")) {
    WriteCachedWav(cachePath, id, name + ".au");
    return true;
  }
  return false;
}

// Walks the chunks until "data" and fills the buffer from it. Plain WAV files and cached copies
// both come through here; the cached ones also carry "dep " (source path and write time) and "xor
// " (sample key). Chunks after "data" are not looked at, so the format, dependency and key must
// come before it.
bool DSoundManager::ReadWavFile(int id, const std::string& path) {
  // The cast turns a negative id into a huge number, so one comparison checks both ends of the
  // range.
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  PakHandle in(path);
  if (!in.f)
    return false;
  const int64_t length = in.Length();
  char tag[4];
  uint32_t riffSize = 0;
  if (!in.Read(tag, 4) || std::memcmp(tag, "RIFF", 4) != 0 || !in.U32(riffSize) || !in.Read(tag, 4) ||
      std::memcmp(tag, "WAVE", 4) != 0)
    return false;
  // These values hold when no "fmt " chunk comes before the data: mono, 16 bits, 22050 Hz. The key
  // of 0 leaves the samples of an ordinary WAV unchanged.
  int channels = 1, bits = 16;
  uint32_t rate = 22050;
  uint8_t key = 0;
  // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The RIFF size is read but not
  // used; the real file length sets the bounds.
  int64_t pos = 12;
  for (;;) {
    uint32_t size = 0;
    if (pos + 8 > length || !in.Read(tag, 4) || !in.U32(size))
      return false;
    const int64_t p = pos + 8;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      uint16_t formatTag = 0, ch = 0, align = 0, bps = 0;
      uint32_t r = 0, avg = 0;
      if (!in.U16(formatTag) || !in.U16(ch) || !in.U32(r) || !in.U32(avg) || !in.U16(align) || !in.U16(bps))
        return false;
      if (formatTag != WAVE_FORMAT_PCM)
        return false;
      channels = ch;
      rate = r;
      bits = bps;
    } else if (std::memcmp(tag, "dep ", 4) == 0) {
      uint16_t n = 0;
      if (!in.U16(n))
        return false;
      if (n > 255)
        n = 255;
      std::string source(n, '\0');
      uint32_t low = 0, high = 0;
      if (!in.Read(source.data(), n) || !in.U32(low) || !in.U32(high))
        return false;
      // The cached copy counts only while its source has the stored write time. Any difference,
      // older or newer, refuses it, and LoadFromFiles goes on to the source files. A source
      // missing from disk compares as 0.
      FILETIME now;
      GetFileWriteTime(source, now);
      if (now.dwLowDateTime != low || now.dwHighDateTime != high)
        return false;
    } else if (std::memcmp(tag, "xor ", 4) == 0) {
      if (!in.Read(&key, 1))
        return false;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      // The size is checked against the file before anything is allocated.
      if (static_cast<int64_t>(size) > length - p || size < DSBSIZE_MIN || size > DSBSIZE_MAX)
        return false;
      if (!IsPlayableOrSay(path, static_cast<uint32_t>(channels), rate, static_cast<uint32_t>(bits)))
        return false;
      if (PakSeek(in.f, static_cast<long>(p), SEEK_SET) != 0)
        return false;
      if (!CreateSourceBuffer(id, channels, rate, bits, size))
        return false;
      IDirectSoundBuffer* b = mSourceSounds[static_cast<size_t>(id)];
      void* data = nullptr;
      DWORD got = 0;
      if (b->Lock(0, size, &data, &got, nullptr, nullptr, 0) != DS_OK) {
        DropSourceBuffer(id);
        return false;
      }
      // Reads straight into the locked buffer and removes the key in place; XOR with the same byte
      // undoes what WriteCachedWav did.
      int r = PakRead(data, 1, static_cast<int>(size), in.f);
      auto* bytes = static_cast<uint8_t*>(data);
      for (uint32_t i = 0; i < size; ++i)
        bytes[i] ^= key;
      // Unlock stands first in the condition so that it also runs after a short read. The partly
      // filled buffer is then dropped.
      if (b->Unlock(data, got, nullptr, 0) != DS_OK || r != static_cast<int>(size)) {
        DropSourceBuffer(id);
        return false;
      }
      return true;
    }
    // Odd sizes are not padded. Positions only grow, so a bad size cannot loop.
    pos = p + size;
    if (pos >= length || PakSeek(in.f, static_cast<long>(pos), SEEK_SET) != 0)
      return false;
  }
}

// Decodes the whole file into one 16-bit buffer whose size is fixed beforehand from the decoder's
// sample total. Once the open succeeds, each way out calls ov_clear, which also closes the archive
// file.
bool DSoundManager::LoadOggFile(int id, const std::string& path) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  PakFile* file = PakOpen(path.c_str());
  if (!file)
    return false;
  OggVorbis_File vf;
  if (OpenOggFromPak(file, &vf) < 0) {
    // The decoder has not taken the file over, so it is closed here and not by ov_clear.
    PakClose(file);
    return false;
  }
  // Opening a chained file leaves the decoder in its last link; from the start, it
  // reads through every link. Links of another format would not fit one buffer.
  if (ov_streams(&vf) > 1 && (!OggLinksAlike(&vf) || ov_pcm_seek(&vf, 0) != 0)) {
    ov_clear(&vf);
    return false;
  }
  vorbis_info* info = ov_info(&vf, -1);
  // Link -1 asks for the total over all links, counted per channel. A negative total is an error
  // code and is refused together with 0.
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (!info || total <= 0 || info->channels < 1 || info->rate < 0 ||
      !IsPlayableOrSay(path, static_cast<uint32_t>(info->channels),
                       static_cast<uint32_t>(std::min<long>(info->rate, 0xFFFFFFFFL)), 16)) {
    ov_clear(&vf);
    return false;
  }
  const int align = info->channels * 2;
  // Multiplied in 64 bits so that a huge total is caught by the limit instead of wrapping to a
  // small size. One second of stereo at 44100 Hz is 44100 * 4 = 176400 bytes.
  const uint64_t s64 = static_cast<uint64_t>(total) * static_cast<uint64_t>(align);
  if (s64 > DSBSIZE_MAX || !CreateSourceBuffer(id, info->channels, static_cast<uint32_t>(info->rate), 16,
                                               static_cast<uint32_t>(s64))) {
    DropSourceBuffer(id);
    ov_clear(&vf);
    return false;
  }
  const uint32_t s = static_cast<uint32_t>(s64);
  IDirectSoundBuffer* b = mSourceSounds[static_cast<size_t>(id)];
  void* data = nullptr;
  DWORD got = 0;
  if (b->Lock(0, s, &data, &got, nullptr, nullptr, 0) != DS_OK) {
    DropSourceBuffer(id);
    ov_clear(&vf);
    return false;
  }
  auto* out = static_cast<char*>(data);
  int64_t remaining = got;
  // ov_read may return less than it was asked for, so the loop goes on until the buffer is full.
  // It asks for at most 64 KiB at a time. Zero (end of data) or a negative error code ends it
  // early.
  while (remaining > 0) {
    int bitstream = 0;
    int want = remaining > 0x10000 ? 0x10000 : static_cast<int>(remaining);
    long r = ov_read(&vf, out, want, &bitstream);
    if (r <= 0)
      break;
    out += r;
    remaining -= r;
  }
  b->Unlock(data, got, nullptr, 0);
  ov_clear(&vf);
  // The stream gave less than its total promised; a sound with an unfilled tail is dropped rather
  // than kept.
  if (remaining != 0) {
    DropSourceBuffer(id);
    return false;
  }
  return true;
}

// Reads the big-endian header, loads the raw data into memory and converts it into the buffer:
// mu-law grows to 16 bits, signed 8-bit samples become unsigned.
bool DSoundManager::LoadAuFile(int id, const std::string& path) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  PakHandle in(path);
  if (!in.f)
    return false;
  const int64_t length = in.Length();
  char magic[4];
  uint32_t offset = 0, size = 0, encoding = 0, rate = 0, channels = 0;
  if (!in.Read(magic, 4) || std::memcmp(magic, ".snd", 4) != 0)
    return false;
  if (!in.U32BE(offset) || !in.U32BE(size) || !in.U32BE(encoding) || !in.U32BE(rate) || !in.U32BE(channels))
    return false;
  // The six header fields take 24 bytes, so the samples cannot start earlier. A larger offset
  // skips the annotation text that may follow the header.
  if (offset < 24 || offset > length || PakSeek(in.f, static_cast<long>(offset), SEEK_SET) != 0)
    return false;
  // Encoding 1 is 8-bit mu-law, played as 16 bits; encoding 2 is 8-bit linear. The others give 0
  // and are refused.
  int bits = encoding == 1 ? 16 : encoding == 2 ? 8 : 0;
  if (!bits || !IsPlayableOrSay(path, channels, rate, static_cast<uint32_t>(bits)))
    return false;
  // 0xFFFFFFFF is "size unknown": the data runs to the end of the file.
  const int64_t available = length - offset;
  const int64_t dataSize = size == 0xFFFFFFFFu ? available : size;
  // Both encodings store one byte per sample, so this is the size after conversion: 1000 mu-law
  // bytes need 2000, 1000 linear bytes need 1000.
  const int64_t s = dataSize * bits / 8;
  if (dataSize > available || s < DSBSIZE_MIN || s > DSBSIZE_MAX)
    return false;
  std::vector<uint8_t> raw(static_cast<size_t>(dataSize));
  if (!in.Read(raw.data(), raw.size()))
    return false;
  if (!CreateSourceBuffer(id, static_cast<int>(channels), rate, bits, static_cast<uint32_t>(s)))
    return false;
  IDirectSoundBuffer* b = mSourceSounds[static_cast<size_t>(id)];
  void* data = nullptr;
  DWORD got = 0;
  if (b->Lock(0, static_cast<DWORD>(s), &data, &got, nullptr, nullptr, 0) != DS_OK) {
    DropSourceBuffer(id);
    return false;
  }
  if (bits == 16) {
    auto* out = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < raw.size(); ++i) {
      int16_t v = MuLawSample(raw[i]);
      std::memcpy(out + 2 * i, &v, 2);
    }
  } else {
    auto* out = static_cast<uint8_t*>(data);
    // AU stores 8-bit samples signed, while DirectSound wants them unsigned with silence at 128.
    // Flipping the top bit adds that offset: 0x00 becomes 0x80 and 0x80 (-128) becomes 0.
    for (size_t i = 0; i < raw.size(); ++i)
      out[i] = raw[i] ^ 0x80;
  }
  if (b->Unlock(data, got, nullptr, 0) != DS_OK) {
    DropSourceBuffer(id);
    return false;
  }
  return true;
}

// Lets FMod decode the file into a sample of its own, copies that into a DirectSound buffer and
// frees the sample on each path after it has loaded. The path goes directly to FMod, not through
// PakOpen.
bool DSoundManager::LoadFModFile(int id, const std::string& path) {
  if (!mUseFMod || static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  FMOD_INSTANCE* fmod = CurrentFModInstance();
  if (!fmod || !fmod->mReady)
    return false;
  FSOUND_SAMPLE* sample = fmod->FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0);
  if (!sample)
    return false;
  unsigned mode = fmod->FSOUND_Sample_GetMode(sample);
  int freq = 0;
  fmod->FSOUND_Sample_GetDefaults(sample, &freq, nullptr, nullptr, nullptr);
  int channels = (mode & FSOUND_MONO) ? 1 : 2;
  int bits = (mode & FSOUND_8BITS) ? 8 : 16;
  if (freq < 0 || !IsPlayableOrSay(path, static_cast<uint32_t>(channels), static_cast<uint32_t>(freq),
                                   static_cast<uint32_t>(bits))) {
    fmod->FSOUND_Sample_Free(sample);
    return false;
  }
  // The length is in sample frames, so it is multiplied by the bytes per frame: 1000 frames of
  // 16-bit stereo are 1000 * 4 = 4000 bytes.
  uint64_t s = static_cast<uint64_t>(fmod->FSOUND_Sample_GetLength(sample)) * (channels * bits / 8);
  if (s > DSBSIZE_MAX || !CreateSourceBuffer(id, channels, static_cast<uint32_t>(freq), bits, static_cast<uint32_t>(s))) {
    fmod->FSOUND_Sample_Free(sample);
    return false;
  }
  IDirectSoundBuffer* b = mSourceSounds[static_cast<size_t>(id)];
  void* data = nullptr;
  DWORD got = 0;
  bool copied = false;
  if (b->Lock(0, static_cast<DWORD>(s), &data, &got, nullptr, nullptr, 0) == DS_OK) {
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    if (fmod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(s), &p1, &p2, &l1, &l2)) {
      // Copies the smaller of the two locked sizes, so neither the sample nor the buffer is
      // overrun.
      std::memcpy(data, p1, l1 < got ? l1 : got);
      fmod->FSOUND_Sample_Unlock(sample, p1, p2, l1, l2);
      copied = true;
    }
    b->Unlock(data, got, nullptr, 0);
  }
  fmod->FSOUND_Sample_Free(sample);
  if (!copied)
    DropSourceBuffer(id);
  return copied;
}

// Writes the loaded buffer as a WAV with two extra chunks, in the order ReadWavFile needs: "fmt ",
// "dep ", "xor ", "data". An empty cachePath, from a name that is not cached, writes nothing.
bool DSoundManager::WriteCachedWav(const std::string& cachePath, int id, const std::string& sourcePath) {
  if (cachePath.empty() || static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  IDirectSoundBuffer* b = mSourceSounds[static_cast<size_t>(id)];
  const uint32_t s = mSourceDataSizes[static_cast<size_t>(id)];
  void* data = nullptr;
  DWORD got = 0;
  if (!b || b->Lock(0, s, &data, &got, nullptr, nullptr, 0) != DS_OK)
    return false;
  std::FILE* f = std::fopen(ResolvePathNoCase(cachePath).c_str(), "wb");
  if (!f) {
    b->Unlock(data, got, nullptr, 0);
    return false;
  }
  const uint16_t n = static_cast<uint16_t>(sourcePath.size() > 0xFFFF ? 0xFFFF : sourcePath.size());
  std::fwrite("RIFF", 1, 4, f);
  // Everything after this field: "WAVE" 4, "fmt " 8 + 16, "dep " 8 + 10 + n, "xor " 8 + 1, "data"
  // 8 + s, which makes 63 + n + s.
  PutU32(f, s + n + 63);
  std::fwrite("WAVE", 1, 4, f);
  DWORD formatSize = 0;
  // The first call asks for the format's size, the second fills the block. The block is at least
  // one zeroed WAVEFORMATEX long, so the copy into fmt stays inside it even if less is reported.
  b->GetFormat(nullptr, 0, &formatSize);
  std::vector<uint8_t> block(formatSize < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : formatSize, 0);
  b->GetFormat(reinterpret_cast<WAVEFORMATEX*>(block.data()), formatSize, nullptr);
  WAVEFORMATEX fmt;
  std::memcpy(&fmt, block.data(), sizeof fmt);
  const uint16_t align = static_cast<uint16_t>(fmt.nChannels * fmt.wBitsPerSample / 8);
  std::fwrite("fmt ", 1, 4, f);
  PutU32(f, 16);
  PutU16(f, WAVE_FORMAT_PCM);
  PutU16(f, fmt.nChannels);
  PutU32(f, fmt.nSamplesPerSec);
  PutU32(f, align * fmt.nSamplesPerSec);
  PutU16(f, align);
  PutU16(f, fmt.wBitsPerSample);
  FILETIME t;
  GetFileWriteTime(sourcePath, t);
  std::fwrite("dep ", 1, 4, f);
  // Two bytes of path length, the n bytes of the path without a terminator, and eight bytes of
  // write time.
  PutU32(f, n + 10u);
  PutU16(f, n);
  std::fwrite(sourcePath.data(), 1, n, f);
  PutU32(f, t.dwLowDateTime);
  PutU32(f, t.dwHighDateTime);
  std::fwrite("xor ", 1, 4, f);
  PutU32(f, 1);
  std::fputc(kCacheKey, f);
  std::fwrite("data", 1, 4, f);
  PutU32(f, s);
  // Scrambled through a scratch block: the live samples stay as they are.
  const auto* in = static_cast<const uint8_t*>(data);
  uint8_t chunk[4096];
  for (uint32_t done = 0; done < got;) {
    // The last block may be shorter: 10000 bytes go out as 4096, 4096 and 1808.
    uint32_t k = got - done < sizeof chunk ? got - done : static_cast<uint32_t>(sizeof chunk);
    for (uint32_t i = 0; i < k; ++i)
      chunk[i] = in[done + i] ^ kCacheKey;
    std::fwrite(chunk, 1, k, f);
    done += k;
  }
  std::fclose(f);
  return b->Unlock(data, got, nullptr, 0) == DS_OK;
}

} // namespace Lumo
