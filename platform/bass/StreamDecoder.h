#pragma once
// Decoders of the music libraries' stand-ins: 16-bit interleaved PCM from a memory
// block (WAV, Ogg Vorbis through Tremor, MP3 through libmpg123, modules through
// libxmp). The block stays owned by the caller and must outlive the decoder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct OggVorbis_File;

namespace Lumo {

class StreamDecoder {
public:
  virtual ~StreamDecoder() = default;
  int Channels() const { return mChannels; }
  int Rate() const { return mRate; }
  // Up to frames frames into out; 0 at the end, below 0 on an error.
  virtual long Read(int16_t* out, int frames) = 0;
  // Back to the start (a module: to its first order).
  virtual bool Rewind() = 0;
  // To a frame of the decoded output; false when the decoder cannot go there.
  virtual bool SeekFrame(uint64_t) { return false; }
  // Modules: to an order; false for an order the module does not have.
  virtual bool SeekOrder(int) { return false; }
  // Modules: the amplification in percent.
  virtual void SetAmplify(int) {}

protected:
  int mChannels = 2;
  int mRate = 44100;
};

enum class StreamKind { Wav, Ogg, Mp3, Module };

// The stream kind is found from the data's signature (RIFF, OggS, ID3 or an MP3
// frame). Null when the data cannot be decoded.
std::unique_ptr<StreamDecoder> OpenStreamDecoder(const uint8_t* data, size_t size);
// Modules play one pass per read run; the channel loops them by rewinding.
std::unique_ptr<StreamDecoder> OpenModuleDecoder(const uint8_t* data, size_t size);

// Whether every link of an opened Ogg Vorbis stream has the first one's channels and
// rate, so that one buffer or one channel can take all of them.
bool OggLinksAlike(OggVorbis_File* file);

} // namespace Lumo
