/*
 * Provides DirectSound buffers held in ordinary memory and played by the software mixer.
 * DirectSoundCreate makes a MemDirectSound, which keeps the audio device acquired for as long as
 * it lives and creates or duplicates buffers. Play puts a buffer on the mixer's voice list, and
 * from then on RenderAudio calls its Mix, which resamples, applies volume and pan and moves the
 * position, until Stop or the end of the sound takes it off. Setters that Mix depends on change
 * their fields under the mixer lock. Reference counts decide when objects are deleted.
 */
#include "platform/dsound/DSound.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dsound/AudioMixer.h"
#include "platform/win32/WinBase.h"

namespace {

// DS_OK lets duplication work; any other code is what DuplicateSoundBuffer returns.
std::atomic<HRESULT> gDuplicateFailure{DS_OK};
std::atomic<bool> gPriorityRefused{false};
std::atomic<int> gLiveBuffers{0};

// Sample memory shared by a buffer and its duplicates.
struct SampleData {
  // A write through one buffer's Lock is heard in all buffers sharing this; the last of them to go
  // frees it.
  std::vector<uint8_t> bytes;
  WAVEFORMATEX format{};
};

// Mix relies on these limits: one or two channels of 8 or 16 bits, packed without padding. 16-bit
// stereo must have a block align of 2 * 16 / 8 = 4.
bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Volume is in hundredths of a decibel, so 2000 units are a factor of ten: -2000 gives 0.1 and
// -600 about 0.5. The lowest setting is made true silence instead of a very small gain.
float MilliBelToGain(LONG mb) { return mb <= DSBVOLUME_MIN ? 0.0f : std::pow(10.0f, mb / 2000.0f); }

// One buffer, both the COM-style object and the mixer voice. A primary buffer has no sample data:
// it only remembers a format and cannot be played. Other buffers share their samples with
// duplicates but have their own position, volume, pan and frequency.
class MemSoundBuffer final : public IDirectSoundBuffer, public Lumo::AudioVoice {
public:
  MemSoundBuffer(std::shared_ptr<SampleData> data, bool primary) : mData(std::move(data)), mPrimary(primary) {
    if (mData)
      mFrequency = mData->format.nSamplesPerSec;
    ++gLiveBuffers;
  }
  ~MemSoundBuffer() override {
    // Waits for the mixer lock, so a Mix running on the audio thread ends before the members go
    // away.
    Lumo::RemoveAudioVoice(this);
    --gLiveBuffers;
  }

  std::shared_ptr<SampleData> Data() const { return mData; }
  bool IsPrimary() const { return mPrimary; }

  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG n = --mRefs;
    // The count starts at 1 for the creator. Being on the voice list adds no reference, so the
    // last Release also silences a playing buffer.
    if (n == 0)
      delete this;
    return n;
  }

  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
    if (!format && !written)
      return DSERR_INVALIDPARAM;
    // Without a format the call only asks for the size needed.
    if (!format) {
      *written = sizeof(WAVEFORMATEX);
      return DS_OK;
    }
    WAVEFORMATEX f = mData ? mData->format : mPrimaryFormat;
    // A smaller caller buffer gets a cut-off copy, and written tells how much.
    DWORD n = size < sizeof f ? size : static_cast<DWORD>(sizeof f);
    std::memcpy(format, &f, n);
    if (written)
      *written = n;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    if (!mPrimary)
      return DSERR_INVALIDCALL;
    if (!format || !ValidFormat(*format))
      return DSERR_BADFORMAT;
    // Stored for GetFormat only; the mixer's output format does not follow it.
    mPrimaryFormat = *format;
    return DS_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status)
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    *status = mPlaying ? (DSBSTATUS_PLAYING | (mLooping ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
  }
  HRESULT GetFrequency(DWORD* hz) override {
    if (!hz)
      return DSERR_INVALIDPARAM;
    *hz = mFrequency;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD hz) override {
    // This check also guards the mData access below, as a primary buffer has none.
    if (mPrimary)
      return DSERR_INVALIDCALL;
    if (hz == DSBFREQUENCY_ORIGINAL)
      hz = mData->format.nSamplesPerSec;
    if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX)
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    mFrequency = hz;
    return DS_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume)
      return DSERR_INVALIDPARAM;
    *volume = mVolume;
    return DS_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    mVolume = volume;
    return DS_OK;
  }
  HRESULT GetPan(LONG* pan) override {
    if (!pan)
      return DSERR_INVALIDPARAM;
    *pan = mPan;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    mPan = pan;
    return DS_OK;
  }
  // Continues from the current position instead of rewinding. On a buffer already playing it only
  // updates the loop flag, since a voice is added just once.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (mPrimary || !mData)
      return DSERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    mPlaying = true;
    mLooping = (flags & DSBPLAY_LOOPING) != 0;
    Lumo::AddAudioVoice(this);
    return DS_OK;
  }
  // The position is kept, so a later Play goes on from here.
  HRESULT Stop() override {
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    mPlaying = false;
    Lumo::RemoveAudioVoice(this);
    return DS_OK;
  }
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    // Whole frames turned into bytes: position 100.7 with 4-byte frames reports 400. Play and
    // write cursors are the same.
    DWORD pos = mData ? static_cast<DWORD>(mPos) * mData->format.nBlockAlign : 0;
    if (play)
      *play = pos;
    if (write)
      *write = pos;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (!mData)
      return DSERR_INVALIDCALL;
    if (position >= mData->bytes.size())
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(Lumo::AudioMixerLock());
    // Rounds down to a whole frame, so byte 403 with 4-byte frames is frame 100; the fraction left
    // from resampling is dropped.
    mPos = position / mData->format.nBlockAlign;
    return DS_OK;
  }
  // Hands out pointers straight into the shared samples, so writes need no copy back and Unlock
  // has nothing to do. In a buffer of 1000 bytes, locking 300 at 900 gives 100 bytes there and 200
  // at the start.
  HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
               DWORD) override {
    if (!mData || !part1 || !bytes1)
      return DSERR_INVALIDPARAM;
    size_t size = mData->bytes.size();
    if (offset >= size || bytes > size)
      return DSERR_INVALIDPARAM;
    // A lock past the end wraps to the start, as on a ring of samples.
    DWORD first = static_cast<DWORD>(std::min<size_t>(bytes, size - offset));
    *part1 = mData->bytes.data() + offset;
    *bytes1 = first;
    if (part2)
      *part2 = bytes > first ? mData->bytes.data() : nullptr;
    if (bytes2)
      *bytes2 = bytes - first;
    return DS_OK;
  }
  HRESULT Unlock(void* part1, DWORD, void*, DWORD) override {
    if (!mData || !part1)
      return DSERR_INVALIDPARAM;
    return DS_OK;
  }

  // Mixer side (lock held).
  bool Mix(float* out, int frames) override {
    if (!mPlaying || !mData)
      return false;
    const WAVEFORMATEX& f = mData->format;
    const uint8_t* bytes = mData->bytes.data();
    // Counted in whole frames; spare bytes at the end are not played.
    const size_t total = mData->bytes.size() / f.nBlockAlign;
    if (total == 0) {
      mPlaying = false;
      return false;
    }
    float gain = MilliBelToGain(mVolume);
    // Pan only lowers the far side: +2000 leaves the right as it is and takes the left to a tenth.
    float left = gain * (mPan > 0 ? MilliBelToGain(-mPan) : 1.0f);
    float right = gain * (mPan < 0 ? MilliBelToGain(mPan) : 1.0f);
    // Source frames per output frame: a 22050 Hz sound moves 0.5 each time, so every second output
    // lies halfway between two source frames.
    const double step = static_cast<double>(mFrequency) / Lumo::kMixRate;
    const int ch = f.nChannels;
    const bool eight = f.wBitsPerSample == 8;
    auto sample = [&](size_t frame, int c) -> float {
      const uint8_t* p = bytes + frame * f.nBlockAlign;
      // 8-bit samples are unsigned around 128: 0 becomes -1.0 and 128 silence. 16-bit ones are
      // signed.
      if (eight)
        return (static_cast<int>(p[c]) - 128) / 128.0f;
      int16_t v;
      std::memcpy(&v, p + 2 * c, 2);
      return v / 32768.0f;
    };
    for (int i = 0; i < frames; ++i) {
      size_t a = static_cast<size_t>(mPos);
      float t = static_cast<float>(mPos - static_cast<double>(a));
      // After the last frame a loop blends into frame 0; a single play repeats the last frame, so
      // nothing is read past the end.
      size_t b = a + 1 < total ? a + 1 : (mLooping ? 0 : a);
      float l = sample(a, 0) * (1 - t) + sample(b, 0) * t;
      float r = ch == 2 ? sample(a, 1) * (1 - t) + sample(b, 1) * t : l;
      out[2 * i] += l * left;
      out[2 * i + 1] += r * right;
      mPos += step;
      if (mPos >= static_cast<double>(total)) {
        if (!mLooping) {
          mPlaying = false;
          // Rewound, so the next Play starts from the beginning.
          mPos = 0;
          return false;
        }
        // fmod keeps the fraction, so loops stay in time, and copes with a step longer than the
        // sound: 2 frames at step 2.5 go from 1 to 3.5 and wrap to 1.5.
        mPos = std::fmod(mPos, static_cast<double>(total));
      }
    }
    return true;
  }

private:
  std::atomic<ULONG> mRefs{1};
  std::shared_ptr<SampleData> mData;
  bool mPrimary = false;
  WAVEFORMATEX mPrimaryFormat{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  bool mPlaying = false;
  bool mLooping = false;
  // In source frames, with a fraction; below the frame count between Mix calls.
  double mPos = 0;
  LONG mVolume = 0;
  LONG mPan = 0;
  // Replaced by the sample rate when there is data; a primary buffer keeps this.
  DWORD mFrequency = 22050;
};

// Holds one use of the audio device. Buffers take none, so the device can close while buffers
// still exist.
class MemDirectSound final : public IDirectSound {
public:
  MemDirectSound() { Lumo::AcquireAudioDevice(); }
  ~MemDirectSound() override { Lumo::ReleaseAudioDevice(); }

  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG n = --mRefs;
    if (n == 0)
      delete this;
    return n;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
    if (!out)
      return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!desc || desc->dwSize < 20 || outer)
      return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
        return DSERR_INVALIDPARAM;
      *out = new MemSoundBuffer(nullptr, true);
      return DS_OK;
    }
    if (!desc->lpwfxFormat)
      return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& f = *desc->lpwfxFormat;
    // The byte rate must agree too: 22050 Hz with 4-byte frames needs 88200.
    if (!ValidFormat(f) || f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec)
      return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
      return DSERR_INVALIDPARAM;
    auto data = std::make_shared<SampleData>();
    try {
      // Filled with silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
      data->bytes.assign(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
      return DSERR_OUTOFMEMORY;
    }
    data->format = f;
    // Only the plain struct is kept, so no extra format bytes may be announced.
    data->format.cbSize = 0;
    *out = new MemSoundBuffer(std::move(data), false);
    return DS_OK;
  }
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* source, IDirectSoundBuffer** out) override {
    if (!out)
      return DSERR_INVALIDPARAM;
    *out = nullptr;
    // Gives null for a null source or a foreign implementation, so both end in the error below.
    auto* src = dynamic_cast<MemSoundBuffer*>(source);
    if (!src || src->IsPrimary())
      return DSERR_INVALIDCALL;
    if (HRESULT fail = gDuplicateFailure.load(); fail != DS_OK)
      return fail;
    // Shares the samples without copying them; the duplicate starts stopped at frame 0 with its
    // own reference count.
    auto* dup = new MemSoundBuffer(src->Data(), false);
    DWORD hz = 0;
    src->GetFrequency(&hz);
    dup->SetFrequency(hz);
    *out = dup;
    return DS_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    if (level < DSSCL_NORMAL || level > 3)
      return DSERR_INVALIDPARAM;
    // The level is checked but not stored; only priority and above can be refused.
    if (level >= DSSCL_PRIORITY && gPriorityRefused.load())
      return DSERR_ALLOCATED;
    return DS_OK;
  }

private:
  std::atomic<ULONG> mRefs{1};
};

} // namespace

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** out, void* outer) {
  if (!out || outer)
    return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (device)
    return DSERR_NODRIVER; // only the default device exists
  *out = new MemDirectSound;
  return DS_OK;
}

namespace Lumo {

void RegisterDSoundLibrary() {
  static std::once_flag once;
  // Registers once per process, however often and from whichever thread this is called.
  std::call_once(once, [] { RegisterLibraryFunction("dsound.dll", "DirectSoundCreate", &::DirectSoundCreate); });
}

// Affects later duplications only; passing DS_OK turns the failure off again.
void SetDSoundDuplicateFailure(HRESULT code) { gDuplicateFailure.store(code); }
void SetDSoundPriorityRefused(bool refused) { gPriorityRefused.store(refused); }
// Counts primary buffers and duplicates as well.
int DSoundLiveBuffers() { return gLiveBuffers.load(); }

} // namespace Lumo
