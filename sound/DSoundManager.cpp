/*
 * Keeps the loaded sounds and the live instances that play them through DirectSound. Loading by
 * name picks an id, frees what that id held and hands over to the file readers, which fill a
 * source buffer; GetSoundInstance then duplicates that buffer into a free slot. The manager owns
 * both the buffers and the instances, so a caller's instance pointer is valid only until the
 * manager deletes it. A null mDirectSound is the mark of a silent manager, and the methods branch
 * on it.
 */
#include "sound/DSoundManager.h"

#include <cmath>

#include "platform/dsound/DSound.h"
#include "platform/dsound/WaveMixer.h"
#include "platform/fmod/FMod.h"
#include "platform/win32/WinBase.h"
#include "sound/DSoundInstance.h"
#include "sound/FModMusicInterface.h"

namespace Lumo {

DSoundManager::DSoundManager(HWND window, bool useFMod) : mUseFMod(useFMod) {
  // The array starts out as zeros, which would make each sound silent until its base volume was
  // set.
  mBaseVolumes.fill(1.0);
  if (!window)
    return;
  RegisterDSoundLibrary();
  mDSoundModule = LoadLibraryA("dsound.dll");
  auto create = mDSoundModule ? reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(mDSoundModule, "DirectSoundCreate"))
                              : nullptr;
  if (!create || create(nullptr, &mDirectSound, nullptr) != DS_OK) {
    // Leaving mDirectSound null selects silent mode. It also tells the destructor that no FMOD
    // count was taken, since that happens only further down.
    mDirectSound = nullptr;
    return;
  }
  if (mUseFMod) {
    if (FMOD_INSTANCE* f = GetFModInstance(); f && f->mReady) {
      f->FSOUND_SetHWND(window);
      f->FSOUND_SetBufferSize(200);
      f->FSOUND_Init(44100, 64, FSOUND_INIT_GLOBALFOCUS);
    }
  }
  // Setting the primary buffer's format needs the priority level. When only the normal level is to
  // be had, mPrimaryBuffer stays null and sounds still play.
  if (mDirectSound->SetCooperativeLevel(window, DSSCL_PRIORITY) < 0) {
    mDirectSound->SetCooperativeLevel(window, DSSCL_NORMAL);
    return;
  }
  DSBUFFERDESC desc{20, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  if (mDirectSound->CreateSoundBuffer(&desc, &mPrimaryBuffer, nullptr) == DS_OK) {
    // 16-bit stereo PCM: 2 channels x 2 bytes make a block of 4, and 44100 x 4 is 176400 bytes a
    // second.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    mPrimaryBuffer->SetFormat(&f);
  } else {
    mPrimaryBuffer = nullptr;
  }
}

DSoundManager::~DSoundManager() {
  // Teardown runs from the users to what they use: instances, source buffers, primary buffer, the
  // DirectSound object, and last the module that holds their code.
  ReleaseInstances();
  ReleaseSounds();
  if (mPrimaryBuffer)
    mPrimaryBuffer->Release();
  mPrimaryBuffer = nullptr;
  if (mDirectSound) {
    // The table is read without raising the count, because the count taken in the constructor is
    // dropped below. FSOUND_Close must come before that drop, which can unload the library if this
    // was its last holder.
    FMOD_INSTANCE* f = mUseFMod ? CurrentFModInstance() : nullptr;
    if (f && f->mReady)
      f->FSOUND_Close();
    mDirectSound->Release();
    mDirectSound = nullptr;
    if (mUseFMod)
      ReleaseFModInstance();
  }
  if (mDSoundModule)
    FreeLibrary(mDSoundModule);
}

bool DSoundManager::IsInitialized() { return mDirectSound != nullptr; }

int DSoundManager::VolumeToDecibels(double volume) {
  if (!(volume > 0.0)) // 0, negative and NaN are silence
    return DSBVOLUME_MIN;
  // Full volume 1.0 gives log10(10) - 1 = 0, no attenuation. 0.5 gives (0.7404 - 1) x 2333, cut to
  // -605. 0.04 gives about -2021, which is under the -2000 floor and so becomes full silence.
  int a = static_cast<int>((std::log10(1.0 + 9.0 * volume) - 1.0) * 2333.0);
  return a < -2000 ? DSBVOLUME_MIN : a;
}

IDirectSoundBuffer* DSoundManager::GetSourceBuffer(int id) const {
  // The cast turns a negative id into a huge unsigned number, so one comparison rejects both ends
  // of the range. The other id checks work the same way.
  return static_cast<unsigned>(id) < MAX_SOURCE_SOUNDS ? mSourceSounds[static_cast<size_t>(id)] : nullptr;
}

uint32_t DSoundManager::GetDataLength(int id) const {
  return static_cast<unsigned>(id) < MAX_SOURCE_SOUNDS ? mSourceDataSizes[static_cast<size_t>(id)] : 0;
}

// A name that is already recorded returns its id without loading again. Otherwise the highest id
// without a buffer is used, while GetFreeSoundId hands out the lowest. The result is -1 when no id
// is free or the load fails.
int DSoundManager::LoadSound(const std::string& fileName) {
  for (int i = 0; i < MAX_SOURCE_SOUNDS; ++i)
    if (mSourceFileNames[static_cast<size_t>(i)] == fileName)
      return i;
  for (int i = MAX_SOURCE_SOUNDS - 1; i >= 0; --i)
    if (!mSourceSounds[static_cast<size_t>(i)])
      return LoadSoundInto(i, fileName) ? i : -1;
  return -1;
}

bool DSoundManager::LoadSoundInto(int id, const std::string& fileName) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  ReleaseSound(id);
  // A silent manager reports success so that callers carry on; no name or buffer is recorded.
  if (!mDirectSound)
    return true;
  mSourceFileNames[static_cast<size_t>(id)] = fileName;
  return LoadFromFiles(id, fileName);
}

void DSoundManager::DropSourceBuffer(int id) {
  auto& b = mSourceSounds[static_cast<size_t>(id)];
  if (b)
    b->Release();
  b = nullptr;
  mSourceDataSizes[static_cast<size_t>(id)] = 0;
}

void DSoundManager::ReleaseSound(int id) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return;
  if (mSourceSounds[static_cast<size_t>(id)]) {
    DropSourceBuffer(id);
    mSourceFileNames[static_cast<size_t>(id)].clear();
  }
}

void DSoundManager::SetVolume(double volume) {
  mVolume = volume;
  for (DSoundInstance* s : mPlayingSounds)
    if (s)
      s->ApplyVolume();
}

// The value is only stored and is applied when GetSoundInstance makes an instance, so live
// instances keep the base volume they began with. SetBasePan works likewise.
bool DSoundManager::SetBaseVolume(int id, double volume) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  mBaseVolumes[static_cast<size_t>(id)] = volume;
  return true;
}

bool DSoundManager::SetBasePan(int id, int pan) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return false;
  mBasePans[static_cast<size_t>(id)] = pan;
  return true;
}

void DSoundManager::ReleaseFinishedInstances() {
  for (auto& s : mPlayingSounds)
    if (s && s->IsReleased()) {
      delete s;
      s = nullptr;
    }
}

void DSoundManager::CleanUpInstances(int& freeSlot) {
  uint32_t now = GetTickCount();
  // The full sweep runs at most about once a second. Unsigned subtraction stays right when the
  // tick count wraps: from 4294967000 to 800 is 1096 ms.
  if (now - mLastReleaseTick > 1000) {
    ReleaseFinishedInstances();
    mLastReleaseTick = now;
  }
  freeSlot = -1;
  for (int i = 0; i < MAX_CHANNELS; ++i) {
    auto& s = mPlayingSounds[static_cast<size_t>(i)];
    // Between sweeps, slots are checked only up to the first one that is free or can be freed. If
    // none is found, freeSlot stays -1.
    if (s && s->IsReleased()) {
      delete s;
      s = nullptr;
    }
    if (!s) {
      freeSlot = i;
      return;
    }
  }
}

// Returns null for a bad id, when all slots are busy, or when a working manager has no buffer for
// the id. The instance stays owned by the manager: once it is released, a later call may delete
// it.
SoundInstance* DSoundManager::GetSoundInstance(int id) {
  if (static_cast<unsigned>(id) >= MAX_SOURCE_SOUNDS)
    return nullptr;
  int slot = -1;
  CleanUpInstances(slot);
  if (slot < 0)
    return nullptr;
  DSoundInstance* s = nullptr;
  if (mDirectSound) {
    IDirectSoundBuffer* source = mSourceSounds[static_cast<size_t>(id)];
    if (!source)
      return nullptr;
    s = new DSoundInstance(this, source);
  } else {
    s = new DSoundInstance(this, nullptr);
  }
  mPlayingSounds[static_cast<size_t>(slot)] = s;
  s->SetBasePan(mBasePans[static_cast<size_t>(id)]);
  s->SetBaseVolume(mBaseVolumes[static_cast<size_t>(id)]);
  return s;
}

void DSoundManager::ReleaseSounds() {
  for (int i = 0; i < MAX_SOURCE_SOUNDS; ++i)
    DropSourceBuffer(i);
}

void DSoundManager::ReleaseInstances() {
  for (auto& s : mPlayingSounds) {
    delete s;
    s = nullptr;
  }
}

namespace {

// The wave-out line's volume control: read (set false) or written (set true).
double WaveOutVolume(bool set, double volume) {
  HMIXER mixer = nullptr;
  mixerOpen(&mixer, 0, 0, 0, 0);
  MIXERCAPSA caps{};
  mixerGetDevCapsA(0, &caps, sizeof caps);
  MIXERLINEA line{};
  line.cbStruct = sizeof line;
  // The volume control is reached in steps: the wave-out line gives a line id, that line gives its
  // volume control's id, and that id addresses the value.
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE);
  MIXERCONTROLA control{};
  control.cbStruct = sizeof control;
  MIXERLINECONTROLSA controls{};
  controls.cbStruct = sizeof controls;
  controls.dwLineID = line.dwLineID;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof control;
  controls.pamxctrl = &control;
  mixerGetLineControlsA(mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
  MIXERCONTROLDETAILS_UNSIGNED value{0};
  MIXERCONTROLDETAILS details{};
  details.cbStruct = sizeof details;
  details.dwControlID = control.dwControlID;
  // One channel means a single value that stands for the whole line.
  details.cChannels = 1;
  details.cbDetails = sizeof value;
  details.paDetails = &value;
  double result = 0.0;
  if (set) {
    // The self-comparison fails only for NaN, which is treated as 0. The range 0 to 1 maps to 0 to
    // 65535, so 0.5 is written as 32767.
    double v = volume < 0 || !(volume == volume) ? 0.0 : volume > 1 ? 1.0 : volume;
    value.dwValue = static_cast<DWORD>(v * 65535);
    mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE);
  } else if (mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR) {
    result = value.dwValue / 65535.0;
  }
  mixerClose(mixer);
  return result;
}

} // namespace

double DSoundManager::GetMasterVolume() { return WaveOutVolume(false, 0); }

void DSoundManager::SetMasterVolume(double volume) { WaveOutVolume(true, volume); }

void DSoundManager::SetCooperativeWindow(HWND window, bool) {
  if (mDirectSound)
    mDirectSound->SetCooperativeLevel(window, DSSCL_NORMAL);
}

void DSoundManager::StopAllSounds() {
  for (DSoundInstance* s : mPlayingSounds)
    if (s) {
      // Stop clears auto-release; keep it so the instance is still freed later.
      bool autoRelease = s->IsAutoRelease();
      s->Stop();
      s->SetAutoRelease(autoRelease);
    }
}

// The id is not reserved: repeated calls return the same one until a buffer is created for it.
int DSoundManager::GetFreeSoundId() {
  for (int i = 0; i < MAX_SOURCE_SOUNDS; ++i)
    if (!mSourceSounds[static_cast<size_t>(i)])
      return i;
  return -1;
}

int DSoundManager::GetNumSounds() {
  int n = 0;
  for (auto* b : mSourceSounds)
    n += b ? 1 : 0;
  return n;
}

bool DSoundManager::IsPlayableFormat(uint32_t channels, uint32_t rate, uint32_t bits) {
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= DSBFREQUENCY_MIN &&
         rate <= DSBFREQUENCY_MAX;
}

bool DSoundManager::CreateSourceBuffer(int id, int channels, uint32_t rate, int bits, uint32_t bytes) {
  DropSourceBuffer(id);
  // The readers refuse other formats first; the block align below cannot overflow.
  if (channels < 0 || bits < 0 ||
      !IsPlayableFormat(static_cast<uint32_t>(channels), rate, static_cast<uint32_t>(bits)))
    return false;
  mSourceDataSizes[static_cast<size_t>(id)] = bytes;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  // Instances change frequency, pan and volume on duplicates of this buffer, so it must be created
  // with all three controls. Global focus keeps it audible while another window is active.
  DSBUFFERDESC desc{20,
                    DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                        DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS,
                    bytes, 0, &f};
  IDirectSoundBuffer* b = nullptr;
  if (!mDirectSound || mDirectSound->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK) {
    // The size was stored before the attempt; it goes back to 0 so that GetDataLength agrees with
    // the missing buffer.
    mSourceDataSizes[static_cast<size_t>(id)] = 0;
    return false;
  }
  mSourceSounds[static_cast<size_t>(id)] = b;
  return true;
}

} // namespace Lumo
