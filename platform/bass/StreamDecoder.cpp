/*
 * Decodes WAV, Ogg Vorbis, MP3 and tracker modules held in memory into interleaved 16-bit frames
 * behind one interface. The two functions at the end choose a decoder, call its Open and return it
 * only if that succeeded; reading and seeking rely on this. The WAV, Ogg and MP3 decoders keep
 * pointing into the caller's data, which must outlive them. Ogg and MP3 reach it through the same
 * small memory reader, adapted to each library's callbacks.
 */
#include "platform/bass/StreamDecoder.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <mpg123.h>
#include <tremor/ivorbisfile.h>
#include <xmp.h>

namespace Lumo {
namespace {

// The top byte is widened before the shift so that it cannot run into the sign bit of an int.
// Bytes 44 AC 00 00 give 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class WavDecoder final : public StreamDecoder {
public:
  bool Open(const uint8_t* d, size_t n) {
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
      return false;
    size_t pos = 12;
    bool haveFormat = false;
    // Walks the chunks until the data chunk, skipping unknown ones. The format chunk must come
    // first, because the data chunk is judged by it.
    while (pos + 8 <= n) {
      uint32_t size = Le32(d + pos + 4);
      size_t body = pos + 8;
      if (std::memcmp(d + pos, "fmt ", 4) == 0 && size >= 16 && body + 16 <= n) {
        // Format 1 is plain PCM; others are refused.
        if (Le16(d + body) != 1)
          return false;
        mChannels = Le16(d + body + 2);
        mRate = static_cast<int>(Le32(d + body + 4));
        mBits = Le16(d + body + 14);
        haveFormat = true;
      } else if (std::memcmp(d + pos, "data", 4) == 0) {
        if (!haveFormat || (mChannels != 1 && mChannels != 2) || (mBits != 8 && mBits != 16) || mRate < 100 ||
            mRate > 200000)
          return false;
        mData = d + body;
        // The declared size is limited to the bytes present, and an incomplete last frame is
        // dropped: 1003 bytes of 16-bit stereo are 250 frames.
        mFrames = std::min<size_t>(size, n - body) / (mChannels * mBits / 8);
        return true;
      }
      // Chunks are padded to an even length, so a body of 7 bytes takes 8.
      pos = body + size + (size & 1);
      // The sum can wrap where size_t has 32 bits; going backwards could make the walk endless.
      if (pos < body)
        return false;
    }
    return false;
  }
  long Read(int16_t* out, int frames) override {
    // At the end this is 0, which the channel takes as the end of the sound.
    size_t k = std::min<size_t>(static_cast<size_t>(frames), mFrames - mPos);
    const size_t align = static_cast<size_t>(mChannels * mBits / 8);
    for (size_t i = 0; i < k; ++i) {
      const uint8_t* p = mData + (mPos + i) * align;
      // 8-bit samples are unsigned around 128: 192 becomes 16384 and 0 becomes -32768. 16-bit ones
      // are already signed.
      for (int c = 0; c < mChannels; ++c)
        out[i * mChannels + c] = mBits == 8 ? static_cast<int16_t>((p[c] - 128) << 8)
                                            : static_cast<int16_t>(Le16(p + 2 * c));
    }
    mPos += k;
    return static_cast<long>(k);
  }
  bool Rewind() override {
    mPos = 0;
    return true;
  }
  bool SeekFrame(uint64_t f) override {
    // The position just past the last frame is allowed; the next Read then returns 0.
    if (f > mFrames)
      return false;
    mPos = static_cast<size_t>(f);
    return true;
  }

private:
  const uint8_t* mData = nullptr;
  size_t mFrames = 0, mPos = 0;
  int mBits = 16;
};

// A read position over borrowed memory. pos never exceeds size, so the remaining length computed
// in MemRead cannot wrap.
struct MemReader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

size_t MemRead(void* ptr, size_t size, size_t nmemb, void* src) {
  auto* m = static_cast<MemReader*>(src);
  if (size == 0)
    return 0;
  // Counts whole items as fread does: with 10 bytes left and items of 4, it copies 8 bytes and
  // returns 2.
  size_t n = std::min(nmemb, (m->size - m->pos) / size);
  std::memcpy(ptr, m->data + m->pos, n * size);
  m->pos += n * size;
  return n;
}
int MemSeek(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemReader*>(src);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->pos) : static_cast<int64_t>(m->size);
  int64_t p = base + offset;
  // A target outside the data fails and leaves the position unchanged; the very end is valid.
  if (p < 0 || p > static_cast<int64_t>(m->size))
    return -1;
  m->pos = static_cast<size_t>(p);
  return 0;
}
// The memory belongs to the caller, so there is nothing to close.
int MemClose(void*) { return 0; }
long MemTell(void* src) { return static_cast<long>(static_cast<MemReader*>(src)->pos); }

} // namespace

// Compares every link of a chained file with the first. Channel count and rate are stored once at
// opening, so a link that differed would be played with the wrong layout or speed.
bool OggLinksAlike(OggVorbis_File* file) {
  const vorbis_info* first = ov_info(file, 0);
  for (long i = 1, n = ov_streams(file); first && i < n; ++i) {
    const vorbis_info* link = ov_info(file, static_cast<int>(i));
    if (!link || link->channels != first->channels || link->rate != first->rate)
      return false;
  }
  return first != nullptr;
}

namespace {

class OggDecoder final : public StreamDecoder {
public:
  OggDecoder(const uint8_t* d, size_t n) : mReader{d, n} {}
  ~OggDecoder() override {
    // ov_clear is due only after a successful open, also when a later check in Open refused the
    // file.
    if (mOpen)
      ov_clear(&mFile);
  }
  bool Open() {
    // The library keeps the address of mReader, so the decoder must stay where it is once opened;
    // its owner holds it by pointer.
    ov_callbacks cb{MemRead, MemSeek, MemClose, MemTell};
    if (ov_open_callbacks(&mReader, &mFile, nullptr, 0, cb) < 0)
      return false;
    mOpen = true;
    // A chained file is left in its last link: from the start, it plays every link.
    if (ov_streams(&mFile) > 1 && (!OggLinksAlike(&mFile) || ov_pcm_seek(&mFile, 0) != 0))
      return false;
    vorbis_info* info = ov_info(&mFile, -1);
    if (!info || info->channels < 1 || info->channels > 2)
      return false;
    mChannels = info->channels;
    mRate = static_cast<int>(info->rate);
    return true;
  }
  long Read(int16_t* out, int frames) override {
    int bitstream = 0;
    // ov_read takes and returns bytes and may give less than asked: 4096 bytes in stereo are 1024
    // frames. Negative error codes are passed on.
    long r = ov_read(&mFile, reinterpret_cast<char*>(out), frames * mChannels * 2, &bitstream);
    return r < 0 ? r : r / (mChannels * 2);
  }
  bool Rewind() override { return ov_pcm_seek(&mFile, 0) == 0; }
  bool SeekFrame(uint64_t f) override { return ov_pcm_seek(&mFile, static_cast<ogg_int64_t>(f)) == 0; }

private:
  MemReader mReader;
  OggVorbis_File mFile{};
  bool mOpen = false;
};

// With items of one byte the item count is the byte count.
ssize_t Mp3Read(void* src, void* buf, size_t n) { return static_cast<ssize_t>(MemRead(buf, 1, n, src)); }
// mpg123 expects the new position, as lseek returns it, while MemSeek only reports success.
off_t Mp3Seek(void* src, off_t offset, int whence) {
  auto* m = static_cast<MemReader*>(src);
  return MemSeek(src, offset, whence) == 0 ? static_cast<off_t>(m->pos) : -1;
}

class Mp3Decoder final : public StreamDecoder {
public:
  Mp3Decoder(const uint8_t* d, size_t n) : mReader{d, n} {}
  ~Mp3Decoder() override {
    if (mHandle) {
      mpg123_close(mHandle);
      mpg123_delete(mHandle);
    }
  }
  bool Open() {
    // The library is initialised once for the process, and a failure is remembered for later
    // decoders.
    static const int init = mpg123_init();
    if (init != MPG123_OK)
      return false;
    int err = 0;
    mHandle = mpg123_new(nullptr, &err);
    if (!mHandle)
      return false;
    mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // The callbacks must be in place before the handle is opened, since opening uses them.
    if (mpg123_replace_reader_handle(mHandle, Mp3Read, Mp3Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mHandle, &mReader) != MPG123_OK)
      return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mHandle, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2)
      return false;
    // Allows only the file's own rate and channel count as 16-bit output, so the decoded samples
    // match the int16_t buffers and the stored values.
    mpg123_format_none(mHandle);
    mpg123_format(mHandle, rate, channels, MPG123_ENC_SIGNED_16);
    mChannels = channels;
    mRate = static_cast<int>(rate);
    return true;
  }
  long Read(int16_t* out, int frames) override {
    size_t done = 0;
    int r = mpg123_read(mHandle, out, static_cast<size_t>(frames) * mChannels * 2, &done);
    // An error counts only if nothing was decoded; frames obtained before it are delivered first.
    if (r != MPG123_OK && r != MPG123_DONE && r != MPG123_NEW_FORMAT && done == 0)
      return r == MPG123_DONE ? 0 : -1;
    return static_cast<long>(done / (mChannels * 2));
  }
  bool Rewind() override { return mpg123_seek(mHandle, 0, SEEK_SET) >= 0; }
  bool SeekFrame(uint64_t f) override { return mpg123_seek(mHandle, static_cast<off_t>(f), SEEK_SET) >= 0; }

private:
  MemReader mReader;
  mpg123_handle* mHandle = nullptr;
};

class ModuleDecoder final : public StreamDecoder {
public:
  ~ModuleDecoder() override {
    // Undoes just the steps of Open that succeeded, in reverse order: player, module, context.
    if (mContext) {
      if (mStarted)
        xmp_end_player(mContext);
      if (mLoaded)
        xmp_release_module(mContext);
      xmp_free_context(mContext);
    }
  }
  // mChannels and mRate are not set here, so the base class's values must fit what the player
  // delivers: stereo at 44100.
  bool Open(const uint8_t* d, size_t n) {
    mContext = xmp_create_context();
    if (!mContext || xmp_load_module_from_memory(mContext, d, static_cast<long>(n)) != 0)
      return false;
    mLoaded = true;
    xmp_module_info info{};
    xmp_get_module_info(mContext, &info);
    mOrders = info.mod ? info.mod->len : 0;
    mStarted = xmp_start_player(mContext, 44100, 0) == 0;
    return mStarted;
  }
  long Read(int16_t* out, int frames) override {
    // One pass of the module; the channel loops it by rewinding.
    int r = xmp_play_buffer(mContext, out, frames * 4, 1);
    return r == 0 ? frames : 0;
  }
  // Restarts the player. If that fails, mStarted is false and the destructor does not end the
  // player a second time.
  bool Rewind() override {
    xmp_end_player(mContext);
    mStarted = xmp_start_player(mContext, 44100, 0) == 0;
    return mStarted;
  }
  bool SeekOrder(int order) override {
    // Valid orders are 0 to mOrders - 1; a module without information has none.
    if (order < 0 || order >= mOrders)
      return false;
    xmp_set_position(mContext, order);
    return true;
  }
  void SetAmplify(int percent) override { xmp_set_player(mContext, XMP_PLAYER_VOLUME, std::clamp(percent, 0, 200)); }

private:
  xmp_context mContext = nullptr;
  bool mLoaded = false, mStarted = false;
  int mOrders = 0;
};

} // namespace

// MP3 data need not begin with a fixed signature, so whatever is neither RIFF nor OggS is tried as
// MP3 and its Open decides. Null means the data is too short or was refused.
std::unique_ptr<StreamDecoder> OpenStreamDecoder(const uint8_t* data, size_t size) {
  if (!data || size < 4)
    return nullptr;
  if (std::memcmp(data, "RIFF", 4) == 0) {
    auto d = std::make_unique<WavDecoder>();
    return d->Open(data, size) ? std::move(d) : nullptr;
  }
  if (std::memcmp(data, "OggS", 4) == 0) {
    auto d = std::make_unique<OggDecoder>(data, size);
    return d->Open() ? std::move(d) : nullptr;
  }
  auto d = std::make_unique<Mp3Decoder>(data, size);
  return d->Open() ? std::move(d) : nullptr;
}

std::unique_ptr<StreamDecoder> OpenModuleDecoder(const uint8_t* data, size_t size) {
  if (!data || size == 0)
    return nullptr;
  auto d = std::make_unique<ModuleDecoder>();
  return d->Open(data, size) ? std::move(d) : nullptr;
}

} // namespace Lumo
