/*
 * Plays songs through bass.dll, whose functions are looked up at run time into one shared table.
 * LoadMusic reads a whole file into memory, makes a stream or module handle from it and stores
 * both under an id; the other calls find the song by that id. Fades are only recorded by FadeIn
 * and FadeOut: Update adds the step to the volume and passes the result to the library. The song
 * map is guarded by a recursive lock, because some methods call others that lock again. Without
 * the library no song can be loaded, and the calls do nothing.
 */
#include "sound/BassMusicInterface.h"

#include <atomic>

#include "core/Common.h"
#include "core/PakInterface.h"
#include "platform/dsound/WaveMixer.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"
#include "sound/SharedLibraryInstance.h"
#include "sound/SoundFatal.h"

namespace Lumo {

namespace {

SharedLibraryInstance<BASS_INSTANCE> gBass("Can't find bass.dll.");

// BASS_SetGlobalVolumes has to come before BASS_SetVolume, whose branch in the constructor tests
// both slots. A name without a branch of its own lands in mOther, yet its absence still fails the
// load unless Optional lists it.
const char* const kBassNames[] = {
    "BASS_Init", "BASS_Free", "BASS_Stop", "BASS_Start", "BASS_SetGlobalVolumes", "BASS_SetVolume",
    "BASS_SetConfig", "BASS_GetConfig", "BASS_GetVolume", "BASS_GetInfo", "BASS_GetVersion",
    "BASS_ChannelStop", "BASS_ChannelPlay", "BASS_ChannelPause", "BASS_ChannelSetAttributes",
    "BASS_ChannelGetAttributes", "BASS_ChannelSetPosition", "BASS_ChannelGetPosition", "BASS_ChannelIsActive",
    "BASS_ChannelSetFlags", "BASS_ChannelSlideAttributes", "BASS_ChannelIsSliding", "BASS_ChannelGetLevel",
    "BASS_ChannelSetSync", "BASS_ChannelRemoveSync", "BASS_ChannelGetData", "BASS_FXSetParameters",
    "BASS_FXGetParameters", "BASS_ChannelSetFX", "BASS_ChannelRemoveFX", "BASS_MusicLoad", "BASS_MusicFree",
    "BASS_MusicGetAttribute", "BASS_MusicSetAttribute", "BASS_StreamCreateFile", "BASS_StreamFree",
    "BASS_MusicGetOrders", "BASS_MusicGetOrderPosition", "BASS_SampleLoad", "BASS_SampleFree",
    "BASS_SampleSetInfo", "BASS_SampleGetInfo", "BASS_SampleGetChannel", "BASS_SampleStop", "BASS_ErrorGetCode"};

// These differ between generations of the library, so a missing one leaves its slot null instead
// of failing the load.
bool Optional(const std::string& n) {
  return n == "BASS_SetGlobalVolumes" || n == "BASS_SetVolume" || n == "BASS_SetConfig" || n == "BASS_GetConfig";
}

// F is deduced from the slot, so the field's declared type alone decides the signature and calling
// convention used for the call.
template <class F>
void Take(F& slot, FARPROC p) {
  slot = reinterpret_cast<F>(p);
}

// The wave-out line's volume control, kept across the library's start.
struct WaveOutControl {
  // Each query feeds the next: the wave-out line gives a line id, that id gives the volume
  // control, and the control id reads the present value.
  WaveOutControl() {
    mixerOpen(&mixer, 0, 0, 0, 0);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE);
    MIXERCONTROLA control{};
    control.cbStruct = sizeof control;
    MIXERLINECONTROLSA controls{sizeof(MIXERLINECONTROLSA), line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1,
                                sizeof(MIXERCONTROLA), &control};
    mixerGetLineControlsA(mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
    // details keeps a pointer to this object's own value, which Restore sends back, so the object
    // must not be copied or moved. One channel means a single value for the whole line.
    details = MIXERCONTROLDETAILS{sizeof(MIXERCONTROLDETAILS), control.dwControlID, 1, 0, sizeof value, &value};
    mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE);
  }
  void Restore() { mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE); }
  ~WaveOutControl() { mixerClose(mixer); }
  HMIXER mixer = nullptr;
  MIXERCONTROLDETAILS_UNSIGNED value{0};
  MIXERCONTROLDETAILS details{};
};

} // namespace

// Every early return leaves mReady false and the remaining slots null; only a complete lookup sets
// it.
BASS_INSTANCE::BASS_INSTANCE() {
  RegisterBassLibrary();
  mModule = LoadLibraryA(".\\bass.dll");
  if (!mModule)
    return;
  for (const char* name : kBassNames) {
    FARPROC p = GetProcAddress(mModule, name);
    std::string n = name;
    if (!p && !Optional(n)) {
      SoundFatalBox(StrFormat("%s function not found in bass.dll", name), "Error", MB_ICONERROR);
      return;
    }
    if (n == "BASS_Init") Take(BASS_Init, p);
    else if (n == "BASS_Free") Take(BASS_Free, p);
    else if (n == "BASS_Stop") Take(BASS_Stop, p);
    else if (n == "BASS_Start") Take(BASS_Start, p);
    else if (n == "BASS_SetGlobalVolumes") Take(BASS_SetGlobalVolumes, p);
    else if (n == "BASS_SetVolume") {
      Take(BASS_SetVolume, p);
      // Either of the two will do, so each is optional alone and only the lack of both is fatal.
      if (!BASS_SetVolume && !BASS_SetGlobalVolumes) {
        SoundFatalBox("Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll", "Error", MB_ICONERROR);
        return;
      }
    } else if (n == "BASS_SetConfig") Take(BASS_SetConfig, p);
    else if (n == "BASS_GetConfig") Take(BASS_GetConfig, p);
    else if (n == "BASS_ChannelStop") Take(BASS_ChannelStop, p);
    else if (n == "BASS_ChannelPlay") Take(BASS_ChannelPlay, p);
    else if (n == "BASS_ChannelPause") Take(BASS_ChannelPause, p);
    else if (n == "BASS_ChannelSetAttributes") Take(BASS_ChannelSetAttributes, p);
    else if (n == "BASS_ChannelSetPosition") Take(BASS_ChannelSetPosition, p);
    else if (n == "BASS_ChannelIsActive") Take(BASS_ChannelIsActive, p);
    else if (n == "BASS_ChannelSetFlags") Take(BASS_ChannelSetFlags, p);
    else if (n == "BASS_MusicLoad") Take(BASS_MusicLoad, p);
    else if (n == "BASS_MusicFree") Take(BASS_MusicFree, p);
    else if (n == "BASS_MusicSetAttribute") Take(BASS_MusicSetAttribute, p);
    else if (n == "BASS_StreamCreateFile") Take(BASS_StreamCreateFile, p);
    else if (n == "BASS_StreamFree") Take(BASS_StreamFree, p);
    else mOther[n] = p;
  }
  // The presence of BASS_SetConfig is the test for the newer library; every later choice between
  // the two call styles goes by this flag.
  mNewLib = BASS_SetConfig != nullptr;
  if (mNewLib) {
    // Both generations export the same name with different parameters. The pointer moves to the
    // slot with the right type and the old slot is cleared, so the wrong signature cannot be
    // called by accident.
    BASS_InitNew = reinterpret_cast<BASS_InitFn>(reinterpret_cast<FARPROC>(BASS_Init));
    BASS_Init = nullptr;
    BASS_MusicLoadNew = reinterpret_cast<BASS_MusicLoadFn>(reinterpret_cast<FARPROC>(BASS_MusicLoad));
    BASS_MusicLoad = nullptr;
    // Looked up outside the table, so these may be null without failing the load.
    BASS_PluginLoad = GetProcAddress(mModule, "BASS_PluginLoad");
    BASS_ChannelGetLength = GetProcAddress(mModule, "BASS_ChannelGetLength");
    BASS_ChannelPreBuf = GetProcAddress(mModule, "BASS_ChannelPreBuf");
  }
  mReady = true;
}

BASS_INSTANCE::~BASS_INSTANCE() {
  if (mModule)
    FreeLibrary(mModule);
}

BASS_INSTANCE* GetBassInstance() { return gBass.Acquire(); }

void ReleaseBassInstance() { gBass.Release(); }

BassMusicInterface::BassMusicInterface(HWND window) {
  mBass = GetBassInstance();
  if (!mBass)
    return;
  {
    // Must be built before the library starts, since it records the volume that Restore puts back
    // afterwards. The end of the block closes the mixer.
    WaveOutControl wave;
    if (mBass->mNewLib) {
      mBass->BASS_InitNew(1, 44100, 0, window, nullptr);
      // The buffer length, in milliseconds, applies to channels created later, so it is set before
      // any song is loaded.
      mBass->BASS_SetConfig(BASS_CONFIG_BUFFER, 2000);
    } else {
      mBass->BASS_Init(-1, 44100, 0, window);
    }
    wave.Restore();
    mBass->BASS_Start();
  }
  mMaxMusicVolume = 40;
  // Used for modules only. Streams are created without flags and get their looping when they are
  // started.
  mMusicLoadFlags = mBass->mNewLib ? (BASS_MUSIC_RAMP | BASS_SAMPLE_LOOP) : BASS_SAMPLE_LOOP;
}

// The library is shut down here in the body, before the members go, because its channels may still
// read the file data held in mMusicMap. The table is released last, as that may unload the
// functions just called.
BassMusicInterface::~BassMusicInterface() {
  if (mBass) {
    mBass->BASS_Stop();
    mBass->BASS_Free();
  }
  ReleaseBassInstance();
}

// Call with mLock held. A non-null result also proves that mBass is set, which is why callers
// don't test it again. The pointer survives later loads, since map nodes don't move, but not the
// erasing of its own song.
BassMusicInfo* BassMusicInterface::Find(int id) {
  if (!mBass)
    return nullptr;
  auto it = mMusicMap.find(id);
  return it == mMusicMap.end() ? nullptr : &it->second;
}

// Scales 0..1 to whole percent, dropping the fraction: 0.357 is sent as 35. The -1 and -101 leave
// frequency and panning as they are.
void BassMusicInterface::SetChannelVolume(const BassMusicInfo& info) {
  mBass->BASS_ChannelSetAttributes(info.Channel(), -1, static_cast<int>(info.mVolume * 100), -101);
}

// Reading and handle creation run outside the lock, so a slow load doesn't hold up Update or
// playback; only the insertion is locked.
bool BassMusicInterface::LoadMusic(int id, const std::string& fileName) {
  if (!mBass)
    return false;
  std::string ext;
  size_t dot = fileName.rfind('.');
  if (dot != std::string::npos)
    ext = StringToLower(fileName.substr(dot + 1));
  PakFile* f = PakOpen(fileName.c_str());
  if (!f)
    return false;
  // The size comes from seeking to the end; without the seek back the read would start there and
  // get nothing.
  PakSeek(f, 0, SEEK_END);
  long size = PakTell(f);
  PakSeek(f, 0, SEEK_SET);
  BassMusicInfo info;
  if (size > 0)
    info.mData.resize(static_cast<size_t>(size));
  int got = size > 0 ? PakRead(info.mData.data(), 1, static_cast<int>(size), f) : 0;
  PakClose(f);
  if (size <= 0 || got != size)
    return false;
  // The extension alone picks the kind. Any other one, or a name without a dot, is tried as a
  // module.
  if (ext == "wav" || ext == "ogg" || ext == "mp3") {
    info.mHStream = mBass->BASS_StreamCreateFile(TRUE, info.mData.data(), 0, info.mData.size(), 0);
  } else {
    // The block's size goes with it: a module read from memory needs its end.
    DWORD length = static_cast<DWORD>(info.mData.size());
    info.mHMusic = mBass->mNewLib
                       ? mBass->BASS_MusicLoadNew(TRUE, info.mData.data(), 0, length, mMusicLoadFlags, 0)
                       : mBass->BASS_MusicLoad(TRUE, info.mData.data(), 0, length, mMusicLoadFlags);
  }
  if (!info.Channel())
    return false;
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (mMusicMap.count(id)) {
    // The earlier song stays; this one's handle is not needed.
    if (info.mHStream)
      mBass->BASS_StreamFree(info.mHStream);
    else
      mBass->BASS_MusicFree(info.mHMusic);
    return true;
  }
  // Moving the vector hands over its buffer without relocating it, so the address given to the
  // library stays valid. A copy would leave the library reading freed memory.
  mMusicMap.emplace(id, std::move(info));
  return true;
}

void BassMusicInterface::StartModule(DWORD music, int offset, DWORD flags) {
  mBass->BASS_ChannelStop(music);
  // Only the low 16 bits of offset count; bit 31 is set and then sign-extended, so 5 becomes
  // 0xFFFFFFFF80000005.
  QWORD pos = static_cast<QWORD>(static_cast<int64_t>(static_cast<int32_t>(0x80000000u | (offset & 0xFFFF))));
  mBass->BASS_ChannelSetPosition(music, pos);
  mBass->BASS_ChannelSetFlags(music, flags);
  // FALSE means no restart, which would discard the position just set.
  mBass->BASS_ChannelPlay(music, FALSE);
}

void BassMusicInterface::PlayMusic(int id, int offset, bool noLoop) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  if (!m)
    return;
  // Starts at full cap and cancels a running fade, unlike FadeIn, which goes on from the present
  // volume.
  m->mVolume = m->mVolumeCap;
  m->mVolumeAdd = 0;
  m->mStopOnFade = noLoop;
  mBass->BASS_ChannelSetAttributes(m->Channel(), -1, static_cast<int>(m->mVolumeCap * 100), -101);
  mBass->BASS_ChannelStop(m->Channel());
  if (m->mHMusic) {
    DWORD flags = noLoop ? 0 : BASS_SAMPLE_LOOP;
    if (mBass->mNewLib)
      flags |= BASS_MUSIC_POSRESET | BASS_MUSIC_RAMP;
    StartModule(m->mHMusic, offset, flags);
  } else {
    mBass->BASS_ChannelSetFlags(m->mHStream, noLoop ? 0 : BASS_SAMPLE_LOOP);
    // An offset of -1 asks for no restart, and 0 plays from the beginning. A positive offset is
    // applied after the start, because the restart would otherwise undo it.
    mBass->BASS_ChannelPlay(m->mHStream, offset != -1);
    if (offset > 0)
      mBass->BASS_ChannelSetPosition(m->mHStream, static_cast<QWORD>(offset));
  }
}

void BassMusicInterface::StopMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id)) {
    // With the volume at 0, a later FadeIn begins from silence.
    m->mVolume = 0;
    mBass->BASS_ChannelStop(m->Channel());
  }
}

void BassMusicInterface::PauseMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id))
    mBass->BASS_ChannelPause(m->Channel());
}

void BassMusicInterface::ResumeMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id))
    mBass->BASS_ChannelPlay(m->Channel(), FALSE);
}

void BassMusicInterface::StopAllMusic() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mBass)
    return;
  for (auto& [id, m] : mMusicMap) {
    m.mVolume = 0;
    mBass->BASS_ChannelStop(m.Channel());
  }
}

// The handle is freed before the entry is erased, since erasing destroys the file data the library
// reads. StopMusic takes the lock a second time, which the recursive mutex allows.
void BassMusicInterface::UnloadMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  if (!m)
    return;
  StopMusic(id);
  if (m->mHStream)
    mBass->BASS_StreamFree(m->mHStream);
  else
    mBass->BASS_MusicFree(m->mHMusic);
  mMusicMap.erase(id);
}

void BassMusicInterface::UnloadAllMusic() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mBass)
    return;
  StopAllMusic();
  for (auto& [id, m] : mMusicMap) {
    if (m.mHStream)
      mBass->BASS_StreamFree(m.mHStream);
    else
      mBass->BASS_MusicFree(m.mHMusic);
  }
  mMusicMap.clear();
}

void BassMusicInterface::PauseAllMusic() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mBass)
    return;
  for (auto& [id, m] : mMusicMap)
    if (mBass->BASS_ChannelIsActive(m.Channel()) == BASS_ACTIVE_PLAYING)
      mBass->BASS_ChannelPause(m.Channel());
}

// Goes by the library's state, so stopped songs stay stopped, but a song paused singly through
// PauseMusic is resumed too.
void BassMusicInterface::ResumeAllMusic() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mBass)
    return;
  for (auto& [id, m] : mMusicMap)
    if (mBass->BASS_ChannelIsActive(m.Channel()) == BASS_ACTIVE_PAUSED)
      mBass->BASS_ChannelPlay(m.Channel(), FALSE);
}

// speed is added once per Update: 0.002 takes a song from 0 to a cap of 1 in about 500 updates.
void BassMusicInterface::FadeIn(int id, int offset, double speed, bool noLoop) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  if (!m)
    return;
  m->mVolumeAdd = speed;
  m->mStopOnFade = noLoop;
  mBass->BASS_ChannelStop(m->Channel());
  // Set before playback starts, so nothing is heard at the channel's old level.
  SetChannelVolume(*m);
  if (m->mHMusic) {
    // For a module -1 means from the beginning, with the flags it already has; for a stream below,
    // -1 means no restart.
    if (offset == -1) {
      mBass->BASS_ChannelPlay(m->mHMusic, TRUE);
    } else {
      DWORD flags = noLoop ? 0 : BASS_SAMPLE_LOOP;
      if (mBass->mNewLib)
        flags |= BASS_MUSIC_RAMP;
      StartModule(m->mHMusic, offset, flags);
    }
  } else {
    mBass->BASS_ChannelSetFlags(m->mHStream, noLoop ? 0 : BASS_SAMPLE_LOOP);
    mBass->BASS_ChannelPlay(m->mHStream, offset != -1);
    if (offset > 0)
      mBass->BASS_ChannelSetPosition(m->mHStream, static_cast<QWORD>(offset));
  }
}

void BassMusicInterface::FadeOut(int id, bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  if (!m)
    return;
  // A silent song keeps its step; only the stop flag changes.
  if (m->mVolume != 0)
    m->mVolumeAdd = -speed;
  m->mStopOnFade = stopWhenFaded;
}

// Needs no test of mBass: it calls no library function, and the map is empty without one. Silent
// songs get the step too, and the next Update clamps them to 0 and clears it.
void BassMusicInterface::FadeOutAll(bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  for (auto& [id, m] : mMusicMap) {
    m.mVolumeAdd = -speed;
    m.mStopOnFade = stopWhenFaded;
  }
}

// Neither the cap nor a running fade is changed, so a value above the cap lasts until a fade step
// pulls it down.
void BassMusicInterface::SetSongVolume(int id, double volume) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id)) {
    m->mVolume = volume;
    SetChannelVolume(*m);
  }
}

// Lowering the cap pulls the volume down with it, but raising it doesn't bring the volume back:
// 0.8 under a cap of 0.5 becomes 0.5 and stays there.
void BassMusicInterface::SetSongMaxVolume(int id, double volume) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id)) {
    m->mVolumeCap = volume;
    m->mVolume = std::min(m->mVolume, volume);
    SetChannelVolume(*m);
  }
}

// False for a paused song, but true for one faded to silence without being stopped.
bool BassMusicInterface::IsPlaying(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  return m && mBass->BASS_ChannelIsActive(m->Channel()) == BASS_ACTIVE_PLAYING;
}

// Sets the level for all songs together: 0.5 is sent as 50 to the newer library and as 20 to the
// older one, whose scale ends at mMaxMusicVolume.
void BassMusicInterface::SetVolume(double volume) {
  if (!mBass)
    return;
  if (mBass->mNewLib) {
    DWORD v = static_cast<DWORD>(static_cast<int>(volume * 100));
    mBass->BASS_SetConfig(BASS_CONFIG_GVOL_MUSIC, v);
    mBass->BASS_SetConfig(BASS_CONFIG_GVOL_STREAM, v);
  } else if (mBass->BASS_SetGlobalVolumes) {
    int v = static_cast<int>(volume * mMaxMusicVolume);
    mBass->BASS_SetGlobalVolumes(v, v, v);
  }
}

void BassMusicInterface::SetMusicAmplify(int id, double amplify) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (BassMusicInfo* m = Find(id))
    mBass->BASS_MusicSetAttribute(m->Channel(), BASS_MUSIC_ATTRIB_AMPLIFY, static_cast<DWORD>(static_cast<int>(amplify * 100)));
}

void BassMusicInterface::Update() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mBass)
    return;
  for (auto& [id, m] : mMusicMap) {
    if (m.mVolumeAdd == 0)
      continue;
    m.mVolume += m.mVolumeAdd;
    // The tests are strict, so a fade ends on the update that passes the limit. From 0.003 a step
    // of -0.004 gives -0.001, which becomes 0, clears the step and stops the song if asked.
    if (m.mVolume > m.mVolumeCap) {
      m.mVolume = m.mVolumeCap;
      m.mVolumeAdd = 0;
    } else if (m.mVolume < 0) {
      m.mVolume = 0;
      m.mVolumeAdd = 0;
      if (m.mStopOnFade)
        mBass->BASS_ChannelStop(m.Channel());
    }
    SetChannelVolume(m);
  }
}

// volume and step are left untouched when the result is false.
bool BassMusicInterface::GetSongState(int id, double& volume, double& step) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  BassMusicInfo* m = Find(id);
  if (!m)
    return false;
  volume = m->mVolume;
  step = m->mVolumeAdd;
  return true;
}

} // namespace Lumo
