/*
 * Plays decoded samples on 64 numbered channels, and module songs beside them, by adding both into
 * the software mixer's float output. A sample is held in memory as PCM and shared by the channels
 * that play it, while a song pulls its PCM from a decoder block by block. Playing registers a
 * voice with the mixer, which then calls its Mix; a false return says that the voice has nothing
 * more to give. Handles are looked up in the sets of FModState before they are used. Calls that
 * change channels or songs take the mixer's lock, because Mix reads the same fields.
 */
#include "platform/fmod/FMod.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/bass/StreamDecoder.h"
#include "platform/dsound/AudioMixer.h"
#include "platform/win32/WinBase.h"

// PCM data with its format. A frame is one sample for each channel, so 16-bit stereo has an Align
// of 4 and 4000 bytes make 1000 frames. Without the mono or 8-bit flag, a sample counts as stereo
// or 16-bit.
struct FSOUND_SAMPLE {
  std::vector<uint8_t> bytes;
  unsigned mode = FSOUND_16BITS | FSOUND_STEREO;
  int freq = 44100;
  // Kept in the sample and not in the channel, so a change reaches all channels that are looping
  // it.
  unsigned loopStart = 0, loopEnd = 0; // frames, end inclusive
  int Channels() const { return (mode & FSOUND_MONO) ? 1 : 2; }
  int Bits() const { return (mode & FSOUND_8BITS) ? 8 : 16; }
  unsigned Align() const { return static_cast<unsigned>(Channels() * Bits() / 8); }
  unsigned Frames() const { return static_cast<unsigned>(bytes.size() / Align()); }
};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Channel and song volumes run 0..100, the scale the music back-end hands over.
constexpr int kFullVolume = 100;

// A numbered sample channel.
struct SampleChannel final : Lumo::AudioVoice {
  ~SampleChannel() override { Lumo::RemoveAudioVoice(this); }
  // Adds the sample to the block at the channel's own position and rate, taking the frame at the
  // truncated position without interpolation. Both a missing sample and a pause return false,
  // which is why SetPaused adds the voice again on resuming.
  bool Mix(float* out, int frames) override {
    if (!sample || paused)
      return !paused && sample;
    const FSOUND_SAMPLE& s = *sample;
    const unsigned total = s.Frames();
    if (total == 0) {
      sample = nullptr;
      return false;
    }
    const bool loop = (loopMode & FSOUND_LOOP_NORMAL) != 0;
    // The inclusive loop end becomes an exclusive one, cut to the sample's length because
    // SampleSetLoopPoints does not check against it. Points 100 and 199 give start 100 and end
    // 200.
    const double end = loop ? std::min(s.loopEnd, total - 1) + 1.0 : total;
    const double start = loop ? std::min(s.loopStart, total - 1) : 0;
    // Source frames per output frame: at a mix rate of 44100, a 22050 Hz sample steps by 0.5, so
    // each frame is heard twice.
    const double step = static_cast<double>(s.freq) / Lumo::kMixRate;
    const float gain = std::clamp(volume, 0, kFullVolume) / static_cast<float>(kFullVolume);
    auto at = [&](unsigned f, int c) -> float {
      const uint8_t* p = s.bytes.data() + static_cast<size_t>(f) * s.Align();
      if (s.Bits() == 8)
        return static_cast<int8_t>(p[c]) / 128.0f; // signed 8-bit samples
      int16_t v;
      std::memcpy(&v, p + 2 * c, 2);
      return v / 32768.0f;
    };
    for (int i = 0; i < frames; ++i) {
      unsigned f = static_cast<unsigned>(pos);
      float l = at(f, 0), r = s.Channels() == 2 ? at(f, 1) : l;
      out[2 * i] += l * gain;
      out[2 * i + 1] += r * gain;
      pos += step;
      if (pos >= end) {
        // A one-shot drops its sample at the end, and IsPlaying reads that as finished.
        if (!loop) {
          sample = nullptr;
          return false;
        }
        // Carries the overshoot into the next round so that the loop keeps its pitch: with start
        // 100 and end 200, position 200.5 becomes 100.5. The remainder also covers a step longer
        // than the loop.
        pos = start + std::fmod(pos - end, std::max(1.0, end - start));
      }
    }
    return true;
  }
  FSOUND_SAMPLE* sample = nullptr;
  double pos = 0;
  int volume = kFullVolume;
  bool paused = false;
  unsigned loopMode = FSOUND_LOOP_OFF;
};

struct ModuleSong final : Lumo::AudioVoice {
  ~ModuleSong() override { Lumo::RemoveAudioVoice(this); }
  // Adds the decoder's 16-bit stereo output, scaled to floats. A short read means the song has
  // ended: the decoder is rewound at once, the rest of the block gets nothing from this song, and
  // a looping song goes on from the start in the next block.
  bool Mix(float* out, int frames) override {
    if (!playing || paused)
      return false;
    pcm.resize(static_cast<size_t>(frames) * 2);
    long got = decoder->Read(pcm.data(), frames);
    const float gain = std::clamp(volume, 0, kFullVolume) / static_cast<float>(kFullVolume) / 32768.0f;
    for (long i = 0; i < got * 2; ++i)
      out[i] += pcm[static_cast<size_t>(i)] * gain;
    if (got < frames) {
      decoder->Rewind();
      if (!looping) {
        playing = false;
        return false;
      }
    }
    return true;
  }
  // Declared before the decoder, so that on destruction the decoder goes first and the bytes it
  // was opened on outlive it.
  std::vector<uint8_t> file;
  std::unique_ptr<Lumo::StreamDecoder> decoder;
  std::vector<int16_t> pcm;
  bool playing = false, paused = false, looping = true;
  int volume = kFullVolume;
};

struct FModState {
  bool initialised = false;
  std::array<SampleChannel, 64> channels;
  std::set<FSOUND_SAMPLE*> samples;
  std::set<FMUSIC_MODULE*> songs;
};
// Built on first use and never deleted, so no channel destructor calls into the mixer while the
// process exits.
FModState& S() {
  static FModState* s = new FModState;
  return *s;
}

// Reads a whole file, turning backslashes in the path into slashes. An empty file, one of 1 GiB or
// more, and a short read all count as failure; out may then already have been resized.
bool ReadDiskFile(const char* name, std::vector<uint8_t>& out) {
  if (!name)
    return false;
  std::string path = name;
  for (char& c : path)
    if (c == '\\')
      c = '/';
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  bool ok = n > 0 && n < (1L << 30);
  if (ok) {
    out.resize(static_cast<size_t>(n));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

int SetBufferSize(int) { return 1; }
int SetHWND(void*) { return 1; }
// Takes the audio device once however often it is called, so that the single release in Close
// balances it. The rate, channel count and flags are ignored.
int Init(int, int, unsigned) {
  Guard g(Lumo::AudioMixerLock());
  if (!S().initialised)
    Lumo::AcquireAudioDevice();
  S().initialised = true;
  return 1;
}
// Detaches the sample channels under the lock. The inner block ends before ReleaseAudioDevice, so
// the device is given back without this function holding the mixer lock. Samples stay registered
// and their handles stay valid.
void Close() {
  {
    Guard g(Lumo::AudioMixerLock());
    if (!S().initialised)
      return;
    for (auto& c : S().channels) {
      c.sample = nullptr;
      Lumo::RemoveAudioVoice(&c);
    }
    S().initialised = false;
  }
  Lumo::ReleaseAudioDevice();
}

// Decodes the whole file to 16-bit PCM in blocks of 4096 frames; the index, mode and length
// arguments are ignored. The mode it sets has no loop flag, so PlaySound starts such a sample as a
// one-shot unless SetLoopMode follows.
FSOUND_SAMPLE* SampleLoad(int, const char* name, unsigned, int) {
  std::vector<uint8_t> file;
  if (!ReadDiskFile(name, file))
    return nullptr;
  auto d = Lumo::OpenStreamDecoder(file.data(), file.size());
  if (!d)
    return nullptr;
  auto* s = new FSOUND_SAMPLE;
  s->mode = FSOUND_16BITS | (d->Channels() == 1 ? FSOUND_MONO : FSOUND_STEREO);
  s->freq = d->Rate();
  std::vector<int16_t> block(4096 * static_cast<size_t>(d->Channels()));
  for (;;) {
    long got = d->Read(block.data(), 4096);
    // Ends on the decoder's end or error, or once more than 256 MiB are held; the block just read
    // is then dropped.
    if (got <= 0 || s->bytes.size() > (1u << 28))
      break;
    const auto* p = reinterpret_cast<const uint8_t*>(block.data());
    s->bytes.insert(s->bytes.end(), p, p + got * d->Channels() * 2);
  }
  // The test for an empty sample keeps 0 - 1 from wrapping to the largest unsigned value.
  s->loopEnd = s->Frames() ? s->Frames() - 1 : 0;
  Guard g(Lumo::AudioMixerLock());
  S().samples.insert(s);
  return s;
}
// The length counts frames, not bytes: 1000 frames of 16-bit stereo allocate 4000 zero bytes,
// which is silence for signed samples. Volume, pan and priority are not stored.
FSOUND_SAMPLE* SampleAlloc(int, int length, unsigned mode, int freq, int, int, int) {
  if (length <= 0 || length > (1 << 26) || freq <= 0)
    return nullptr;
  auto* s = new FSOUND_SAMPLE;
  s->mode = mode;
  s->freq = freq;
  s->bytes.assign(static_cast<size_t>(length) * s->Align(), 0);
  s->loopEnd = static_cast<unsigned>(length - 1);
  Guard g(Lumo::AudioMixerLock());
  S().samples.insert(s);
  return s;
}
// Compares the pointer with the registered ones and does not dereference it, so a null or
// unregistered handle is turned away before its fields are read.
bool Known(FSOUND_SAMPLE* s) { return s && S().samples.count(s); }
// Channels still holding the sample are cleared before it is deleted, under the lock that keeps
// Mix out, so that no channel reads freed memory.
void SampleFree(FSOUND_SAMPLE* s) {
  Guard g(Lumo::AudioMixerLock());
  if (!Known(s))
    return;
  for (auto& c : S().channels)
    if (c.sample == s)
      c.sample = nullptr;
  S().samples.erase(s);
  delete s;
}
// Offset and length are in bytes. The data is one contiguous block, so the second part is always
// empty, and the length is cut at the end: offset 900 and length 200 in 1000 bytes give 100. The
// pointer leads straight into the sample's memory.
int SampleLock(FSOUND_SAMPLE* s, int offset, int length, void** p1, void** p2, unsigned* l1, unsigned* l2) {
  Guard g(Lumo::AudioMixerLock());
  if (!Known(s) || !p1 || !l1 || offset < 0 || length < 0 || static_cast<size_t>(offset) > s->bytes.size())
    return 0;
  *p1 = s->bytes.data() + offset;
  *l1 = static_cast<unsigned>(std::min<size_t>(static_cast<size_t>(length), s->bytes.size() - static_cast<size_t>(offset)));
  if (p2)
    *p2 = nullptr;
  if (l2)
    *l2 = 0;
  return 1;
}
int SampleUnlock(FSOUND_SAMPLE* s, void*, void*, unsigned, unsigned) { return Known(s) ? 1 : 0; }
int SampleSetLoopPoints(FSOUND_SAMPLE* s, int start, int end) {
  Guard g(Lumo::AudioMixerLock());
  if (!Known(s) || start < 0 || end < start)
    return 0;
  s->loopStart = static_cast<unsigned>(start);
  s->loopEnd = static_cast<unsigned>(end);
  return 1;
}
unsigned SampleGetLength(FSOUND_SAMPLE* s) { return Known(s) ? s->Frames() : 0; }
// Only the frequency comes from the sample; volume, pan and priority are fixed answers whatever
// SampleAlloc was given.
int SampleGetDefaults(FSOUND_SAMPLE* s, int* freq, int* vol, int* pan, int* pri) {
  if (!Known(s))
    return 0;
  if (freq)
    *freq = s->freq;
  if (vol)
    *vol = 255;
  if (pan)
    *pan = 128;
  if (pri)
    *pri = 0;
  return 1;
}
unsigned SampleGetMode(FSOUND_SAMPLE* s) { return Known(s) ? s->mode : 0; }

SampleChannel* Channel(int n) { return n >= 0 && n < 64 ? &S().channels[static_cast<size_t>(n)] : nullptr; }
// Replaces whatever the channel was playing and starts at frame 0, keeping its volume. The loop
// mode is taken anew from the sample, so SetLoopMode must come after this call to have an effect.
// A negative channel number is refused with -1; no free channel is searched for.
int PlaySound(int n, FSOUND_SAMPLE* s) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  if (!c || !Known(s))
    return -1;
  c->sample = s;
  c->pos = 0;
  c->paused = false;
  c->loopMode = (s->mode & FSOUND_LOOP_NORMAL) ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF;
  Lumo::AddAudioVoice(c);
  return n;
}
int StopSound(int n) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  if (!c)
    return 0;
  c->sample = nullptr;
  Lumo::RemoveAudioVoice(c);
  return 1;
}
int SetVolume(int n, int v) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  if (!c)
    return 0;
  c->volume = std::clamp(v, 0, kFullVolume);
  return 1;
}
int SetPaused(int n, int paused) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  if (!c)
    return 0;
  c->paused = paused != 0;
  if (c->sample && !c->paused)
    Lumo::AddAudioVoice(c);
  return 1;
}
int SetLoopMode(int n, unsigned mode) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  if (!c)
    return 0;
  c->loopMode = mode;
  return 1;
}
int IsPlaying(int n) {
  Guard g(Lumo::AudioMixerLock());
  SampleChannel* c = Channel(n);
  return c && c->sample && Lumo::IsAudioVoiceActive(c) ? 1 : 0;
}
// Streams are not offered: opening returns null, and closing and playing report failure.
FSOUND_STREAM* StreamOpenFile(const char*, unsigned, int) { return nullptr; }
int StreamClose(FSOUND_STREAM*) { return 0; }
int StreamPlay(int, FSOUND_STREAM*) { return -1; }

// Undoes the cast made in LoadSong, and only after the handle was found in the set, so an unknown
// pointer is never treated as a song.
ModuleSong* Song(FMUSIC_MODULE* m) {
  return m && S().songs.count(m) ? reinterpret_cast<ModuleSong*>(m) : nullptr;
}
// Until the decoder has opened, the unique_ptr frees everything on a failed return. A loaded song
// is silent until PlaySong and loops by default.
FMUSIC_MODULE* LoadSong(const char* name) {
  auto song = std::make_unique<ModuleSong>();
  if (!ReadDiskFile(name, song->file))
    return nullptr;
  song->decoder = Lumo::OpenModuleDecoder(song->file.data(), song->file.size());
  if (!song->decoder)
    return nullptr;
  auto* m = reinterpret_cast<FMUSIC_MODULE*>(song.release());
  Guard g(Lumo::AudioMixerLock());
  S().songs.insert(m);
  return m;
}
// Rewinds first, so playing again restarts the song, and a SetOrder call belongs after this one.
int PlaySong(FMUSIC_MODULE* m) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  if (!s)
    return 0;
  s->decoder->Rewind();
  s->playing = true;
  s->paused = false;
  Lumo::AddAudioVoice(s);
  return 1;
}
int StopSong(FMUSIC_MODULE* m) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  if (!s)
    return 0;
  s->playing = false;
  Lumo::RemoveAudioVoice(s);
  return 1;
}
int SetLooping(FMUSIC_MODULE* m, int on) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  if (!s)
    return 0;
  s->looping = on != 0;
  return 1;
}
int SetOrder(FMUSIC_MODULE* m, int order) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  return s && s->decoder->SeekOrder(order) ? 1 : 0;
}
// Resuming adds the voice again, since a paused Mix returns false; a stopped song is not started
// by it.
int SetSongPaused(FMUSIC_MODULE* m, int paused) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  if (!s)
    return 0;
  s->paused = paused != 0;
  if (s->playing && !s->paused)
    Lumo::AddAudioVoice(s);
  return 1;
}
int SetMasterVolume(FMUSIC_MODULE* m, int v) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  if (!s)
    return 0;
  s->volume = std::clamp(v, 0, kFullVolume);
  return 1;
}
int SongIsPlaying(FMUSIC_MODULE* m) {
  Guard g(Lumo::AudioMixerLock());
  ModuleSong* s = Song(m);
  return s && s->playing && Lumo::IsAudioVoiceActive(s) ? 1 : 0;
}

} // namespace

namespace Lumo {

// The keys must match the names looked up letter for letter. The number after @ is the stdcall
// argument size, 4 bytes for each argument: Sample_Alloc takes seven and ends in 28. A function's
// signature must stay equal to its Fn alias in FMod.h, through which callers use the pointer.
void RegisterFModLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* lib = "fmod.dll";
    RegisterLibraryFunction(lib, "_FSOUND_SetBufferSize@4", &SetBufferSize);
    RegisterLibraryFunction(lib, "_FSOUND_SetHWND@4", &SetHWND);
    RegisterLibraryFunction(lib, "_FSOUND_Init@12", &Init);
    RegisterLibraryFunction(lib, "_FSOUND_Close@0", &Close);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_Load@16", &SampleLoad);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_Alloc@28", &SampleAlloc);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_Free@4", &SampleFree);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_Lock@28", &SampleLock);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_Unlock@20", &SampleUnlock);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_SetLoopPoints@12", &SampleSetLoopPoints);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_GetLength@4", &SampleGetLength);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_GetDefaults@20", &SampleGetDefaults);
    RegisterLibraryFunction(lib, "_FSOUND_Sample_GetMode@4", &SampleGetMode);
    RegisterLibraryFunction(lib, "_FSOUND_PlaySound@8", &PlaySound);
    RegisterLibraryFunction(lib, "_FSOUND_StopSound@4", &StopSound);
    RegisterLibraryFunction(lib, "_FSOUND_SetVolume@8", &SetVolume);
    RegisterLibraryFunction(lib, "_FSOUND_SetPaused@8", &SetPaused);
    RegisterLibraryFunction(lib, "_FSOUND_SetLoopMode@8", &SetLoopMode);
    RegisterLibraryFunction(lib, "_FSOUND_IsPlaying@4", &IsPlaying);
    RegisterLibraryFunction(lib, "_FSOUND_Stream_OpenFile@12", &StreamOpenFile);
    RegisterLibraryFunction(lib, "_FSOUND_Stream_Close@4", &StreamClose);
    RegisterLibraryFunction(lib, "_FSOUND_Stream_Play@8", &StreamPlay);
    RegisterLibraryFunction(lib, "_FMUSIC_LoadSong@4", &LoadSong);
    RegisterLibraryFunction(lib, "_FMUSIC_PlaySong@4", &PlaySong);
    RegisterLibraryFunction(lib, "_FMUSIC_StopSong@4", &StopSong);
    RegisterLibraryFunction(lib, "_FMUSIC_SetLooping@8", &SetLooping);
    RegisterLibraryFunction(lib, "_FMUSIC_SetOrder@8", &SetOrder);
    RegisterLibraryFunction(lib, "_FMUSIC_SetPaused@8", &SetSongPaused);
    RegisterLibraryFunction(lib, "_FMUSIC_SetMasterVolume@8", &SetMasterVolume);
    RegisterLibraryFunction(lib, "_FMUSIC_IsPlaying@4", &SongIsPlaying);
  });
}

} // namespace Lumo
