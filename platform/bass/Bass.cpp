/*
 * Provides the playback calls that RegisterBassLibrary enters under the library's name, carried
 * out by the software mixer. Loading a stream or module wraps a StreamDecoder in a channel and
 * returns a numeric handle, which the other calls look up in one shared state. Playing hands the
 * channel to the mixer as a voice, and its Mix then pulls decoded frames, resamples them and adds
 * them to the output. The state and the channels are guarded by the recursive AudioMixerLock, so
 * calls here may nest.
 */
#include "platform/bass/Bass.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/bass/StreamDecoder.h"
#include "platform/dsound/AudioMixer.h"
#include "platform/win32/WinBase.h"

namespace {

using Lumo::AudioMixerLock;
using Guard = std::lock_guard<std::recursive_mutex>;

// One stream or module channel, mixed at the output rate.
class BassChannel final : public Lumo::AudioVoice {
public:
  BassChannel(std::unique_ptr<Lumo::StreamDecoder> d, bool module) : decoder(std::move(d)), isModule(module) {}
  // Takes the voice out of the mixer so that no pointer to a destroyed channel stays behind.
  ~BassChannel() override { Lumo::RemoveAudioVoice(this); }

  bool Mix(float* out, int frames) override;

  std::unique_ptr<Lumo::StreamDecoder> decoder;
  bool isModule;
  DWORD state = BASS_ACTIVE_STOPPED;
  DWORD flags = 0;
  // Percent, 0 to 100, multiplied with the global volume of its kind.
  int volume = 100;
  std::vector<int16_t> block; // decoded frames not yet used
  size_t blockPos = 0;        // frame within block
  // Position between frame blockPos and the next one, kept in 0 to below 1 between output frames.
  double frac = 0;
  // The decoder gave nothing more; the block may still hold a last frame.
  bool ended = false;
};

struct BassState {
  bool started = false;
  DWORD streamVolume = 100, musicVolume = 100;
  // Starts at 1 because 0 is what a failed load returns.
  DWORD nextHandle = 1;
  std::map<DWORD, std::unique_ptr<BassChannel>> channels;
};

BassState& S() {
  static BassState s;
  return s;
}

// Adds to out, which holds interleaved left and right samples, and does not clear it. False means
// the channel is not playing or ran out; frames added before the end remain in out.
bool BassChannel::Mix(float* out, int frames) {
  if (state != BASS_ACTIVE_PLAYING)
    return false;
  const int ch = decoder->Channels();
  // Source frames per output frame: a source at half the mixing rate advances by 0.5.
  const double step = static_cast<double>(decoder->Rate()) / Lumo::kMixRate;
  // Includes the scaling of 16-bit samples to the range -1 to 1. Volume 50 with a global volume of
  // 80 is a factor of 0.4, so sample 16384 becomes 0.2.
  const float gain = volume / 100.0f * (isModule ? S().musicVolume : S().streamVolume) / 100.0f / 32768.0f;
  auto frameCount = [&] { return block.size() / static_cast<size_t>(ch); };
  // Rewinds as well, so a finished channel played again without restart begins at the start.
  auto stop = [&] {
    state = BASS_ACTIVE_STOPPED;
    block.clear();
    blockPos = 0;
    frac = 0;
    ended = false;
    decoder->Rewind();
    return false;
  };
  for (int i = 0; i < frames; ++i) {
    // Two frames for the interpolation.
    int emptyReads = 0;
    while (blockPos + 1 >= frameCount()) {
      if (ended) {
        // emptyReads ends a looping source that yields nothing even after a rewind: the first
        // empty read allows one rewind, the second stops the channel. Without it this loop would
        // never finish.
        if (!(flags & BASS_SAMPLE_LOOP) || emptyReads > 1 || !decoder->Rewind())
          return stop();
        ended = false;
      }
      // With a large step blockPos can lie beyond the block, so no more is erased than is there.
      // An unused last frame moves to the front, and in a loop it is blended into the first frame
      // after the rewind.
      size_t used = std::min(blockPos, frameCount()) * static_cast<size_t>(ch);
      block.erase(block.begin(), block.begin() + static_cast<long>(used));
      blockPos = 0;
      size_t have = block.size();
      block.resize(have + 1024 * static_cast<size_t>(ch));
      long got = decoder->Read(block.data() + have, 1024);
      // Cuts the block back to what was really decoded; an error counts as no frames and so as the
      // end.
      block.resize(have + static_cast<size_t>(std::max<long>(got, 0)) * ch);
      if (got <= 0) {
        ended = true;
        ++emptyReads;
      }
    }
    const int16_t* a = block.data() + blockPos * ch;
    const int16_t* b = a + ch;
    float t = static_cast<float>(frac);
    float l = (a[0] * (1 - t) + b[0] * t) * gain;
    // Mono goes to both sides.
    float r = ch == 2 ? (a[1] * (1 - t) + b[1] * t) * gain : l;
    out[2 * i] += l;
    out[2 * i + 1] += r;
    frac += step;
    // A step above 1 can pass several frames at once: 0.5 + 2.25 moves on two frames and leaves
    // 0.75.
    while (frac >= 1.0) {
      frac -= 1.0;
      ++blockPos;
    }
  }
  return true;
}

// The caller must hold the mixer lock for as long as it uses the result, since freeing the handle
// destroys the channel.
BassChannel* Find(DWORD h) {
  auto it = S().channels.find(h);
  return it == S().channels.end() ? nullptr : it->second.get();
}

// The new channel is stopped and unknown to the mixer until BASS_ChannelPlay. A null decoder gives
// handle 0.
DWORD Add(std::unique_ptr<Lumo::StreamDecoder> d, bool module) {
  if (!d)
    return 0;
  Guard g(AudioMixerLock());
  DWORD h = S().nextHandle++;
  S().channels[h] = std::make_unique<BassChannel>(std::move(d), module);
  return h;
}

// The device and format arguments are ignored. Repeated calls acquire the audio device once,
// matching the single release in BASS_Free.
BOOL BASS_Init(int, DWORD, DWORD, HWND, const GUID*) {
  Guard g(AudioMixerLock());
  if (!S().started)
    Lumo::AcquireAudioDevice();
  S().started = true;
  return TRUE;
}
// Channels are destroyed even if the library was not started; their handles are then unknown. The
// device is released after the lock taken here is given up.
BOOL BASS_Free() {
  std::map<DWORD, std::unique_ptr<BassChannel>> gone;
  {
    Guard g(AudioMixerLock());
    gone.swap(S().channels);
    gone.clear();
    if (!S().started)
      return FALSE;
    S().started = false;
  }
  Lumo::ReleaseAudioDevice();
  return TRUE;
}
// Stop and Start report success without touching the channels.
BOOL BASS_Stop() { return TRUE; }
BOOL BASS_Start() { return TRUE; }
BOOL BASS_SetVolume(DWORD) { return TRUE; }
// Returns the value as passed, even when the stored volume was limited to 100 or the option is not
// handled.
DWORD BASS_SetConfig(DWORD option, DWORD value) {
  Guard g(AudioMixerLock());
  if (option == BASS_CONFIG_GVOL_STREAM)
    S().streamVolume = std::min<DWORD>(value, 100);
  else if (option == BASS_CONFIG_GVOL_MUSIC)
    S().musicVolume = std::min<DWORD>(value, 100);
  return value;
}
DWORD BASS_GetConfig(DWORD option) {
  Guard g(AudioMixerLock());
  return option == BASS_CONFIG_GVOL_STREAM ? S().streamVolume : option == BASS_CONFIG_GVOL_MUSIC ? S().musicVolume : 0;
}

// Keeps the decoder position and the decoded block, so playing without restart goes on from here.
BOOL BASS_ChannelStop(DWORD h) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c)
    return FALSE;
  c->state = BASS_ACTIVE_STOPPED;
  Lumo::RemoveAudioVoice(c);
  return TRUE;
}
BOOL BASS_ChannelPlay(DWORD h, BOOL restart) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c)
    return FALSE;
  // The decoded block must go along with the rewind, or its old frames would be heard first.
  if (restart) {
    c->decoder->Rewind();
    c->block.clear();
    c->blockPos = 0;
    c->frac = 0;
    c->ended = false;
  }
  c->state = BASS_ACTIVE_PLAYING;
  Lumo::AddAudioVoice(c);
  return TRUE;
}
BOOL BASS_ChannelPause(DWORD h) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c || c->state != BASS_ACTIVE_PLAYING)
    return FALSE;
  c->state = BASS_ACTIVE_PAUSED;
  Lumo::RemoveAudioVoice(c);
  return TRUE;
}
// Only the volume is used, and -1 leaves it as it is.
BOOL BASS_ChannelSetAttributes(DWORD h, int, int volume, int) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c)
    return FALSE;
  if (volume != -1)
    c->volume = std::clamp(volume, 0, 100);
  return TRUE;
}
BOOL BASS_ChannelSetPosition(DWORD h, QWORD pos) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c)
    return FALSE;
  bool ok;
  // For a module the upper word must be 0x8000 and the lower word is the order: 0x80000005 seeks
  // to order 5. For a stream the position counts bytes of 16-bit output, so 176400 in stereo is
  // frame 44100.
  if (c->isModule)
    ok = (pos >> 16 & 0xFFFF) == 0x8000 && (pos & 0xFFFF) != 0xFFFF && c->decoder->SeekOrder(static_cast<int>(pos & 0xFFFF));
  else
    ok = c->decoder->SeekFrame(pos / (static_cast<QWORD>(c->decoder->Channels()) * 2));
  // Only a successful seek discards frames decoded at the old position; after a failed one
  // playback continues undisturbed.
  if (ok) {
    c->block.clear();
    c->blockPos = 0;
    c->ended = false;
  }
  return ok ? TRUE : FALSE;
}
// An unknown or freed handle also reports stopped.
DWORD BASS_ChannelIsActive(DWORD h) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  return c ? c->state : BASS_ACTIVE_STOPPED;
}
// Replaces all flags; Mix looks only at BASS_SAMPLE_LOOP.
BOOL BASS_ChannelSetFlags(DWORD h, DWORD flags) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c)
    return FALSE;
  c->flags = flags;
  return TRUE;
}
HMUSIC BASS_MusicLoad(BOOL memory, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD) {
  if (!memory || !file || length == 0)
    return 0;
  auto d = Lumo::OpenModuleDecoder(static_cast<const uint8_t*>(file) + offset, length);
  DWORD h = Add(std::move(d), true);
  if (h)
    BASS_ChannelSetFlags(h, flags);
  return h;
}
BOOL FreeChannel(DWORD h) {
  // Declared before the guard, so it is destroyed after the lock is released. By then the channel
  // has left the map and no call can find it.
  std::unique_ptr<BassChannel> gone;
  Guard g(AudioMixerLock());
  auto it = S().channels.find(h);
  if (it == S().channels.end())
    return FALSE;
  gone = std::move(it->second);
  S().channels.erase(it);
  return TRUE;
}
BOOL BASS_MusicFree(HMUSIC h) { return FreeChannel(h); }
DWORD BASS_MusicSetAttribute(HMUSIC h, DWORD attrib, DWORD value) {
  Guard g(AudioMixerLock());
  BassChannel* c = Find(h);
  if (!c || !c->isModule || attrib != BASS_MUSIC_ATTRIB_AMPLIFY)
    return static_cast<DWORD>(-1);
  c->decoder->SetAmplify(static_cast<int>(value));
  return value;
}
// The stream decoders read from this memory as they play, so it must stay valid until the stream
// is freed.
HSTREAM BASS_StreamCreateFile(BOOL memory, const void* file, QWORD offset, QWORD length, DWORD flags) {
  if (!memory || !file || length == 0)
    return 0; // streams are made from memory only
  DWORD h = Add(Lumo::OpenStreamDecoder(static_cast<const uint8_t*>(file) + offset, static_cast<size_t>(length)), false);
  if (h)
    BASS_ChannelSetFlags(h, flags);
  return h;
}
BOOL BASS_StreamFree(HSTREAM h) { return FreeChannel(h); }

// Functions the program looks up but does not call.
DWORD NotProvided() { return 0; }

} // namespace

namespace Lumo {

void RegisterBassLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* lib = ".\\bass.dll";
    RegisterLibraryFunction(lib, "BASS_Init", &BASS_Init);
    RegisterLibraryFunction(lib, "BASS_Free", &BASS_Free);
    RegisterLibraryFunction(lib, "BASS_Stop", &BASS_Stop);
    RegisterLibraryFunction(lib, "BASS_Start", &BASS_Start);
    RegisterLibraryFunction(lib, "BASS_SetVolume", &BASS_SetVolume);
    RegisterLibraryFunction(lib, "BASS_SetConfig", &BASS_SetConfig);
    RegisterLibraryFunction(lib, "BASS_GetConfig", &BASS_GetConfig);
    RegisterLibraryFunction(lib, "BASS_ChannelStop", &BASS_ChannelStop);
    RegisterLibraryFunction(lib, "BASS_ChannelPlay", &BASS_ChannelPlay);
    RegisterLibraryFunction(lib, "BASS_ChannelPause", &BASS_ChannelPause);
    RegisterLibraryFunction(lib, "BASS_ChannelSetAttributes", &BASS_ChannelSetAttributes);
    RegisterLibraryFunction(lib, "BASS_ChannelSetPosition", &BASS_ChannelSetPosition);
    RegisterLibraryFunction(lib, "BASS_ChannelIsActive", &BASS_ChannelIsActive);
    RegisterLibraryFunction(lib, "BASS_ChannelSetFlags", &BASS_ChannelSetFlags);
    RegisterLibraryFunction(lib, "BASS_MusicLoad", &BASS_MusicLoad);
    RegisterLibraryFunction(lib, "BASS_MusicFree", &BASS_MusicFree);
    RegisterLibraryFunction(lib, "BASS_MusicSetAttribute", &BASS_MusicSetAttribute);
    RegisterLibraryFunction(lib, "BASS_StreamCreateFile", &BASS_StreamCreateFile);
    RegisterLibraryFunction(lib, "BASS_StreamFree", &BASS_StreamFree);
    for (const char* n : {"BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion", "BASS_ChannelGetAttributes",
                          "BASS_ChannelGetPosition", "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding",
                          "BASS_ChannelGetLevel", "BASS_ChannelSetSync", "BASS_ChannelRemoveSync",
                          "BASS_ChannelGetData", "BASS_FXSetParameters", "BASS_FXGetParameters", "BASS_ChannelSetFX",
                          "BASS_ChannelRemoveFX", "BASS_MusicGetAttribute", "BASS_MusicGetOrders",
                          "BASS_MusicGetOrderPosition", "BASS_SampleLoad", "BASS_SampleFree", "BASS_SampleSetInfo",
                          "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleStop", "BASS_ErrorGetCode",
                          "BASS_PluginLoad", "BASS_ChannelGetLength", "BASS_ChannelPreBuf"})
      RegisterLibraryFunction(lib, n, &NotProvided);
  });
}

} // namespace Lumo
