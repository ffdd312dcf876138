/*
 * Loads and plays music through the functions found in fmod.dll, with one record per song id in
 * mMusicMap. A record holds either a module song, driven through its handle, or a sample, driven
 * through the channel whose number is the song id; a null mHMusic selects the sample path. Songs
 * are loaded first and then started by PlayMusic or FadeIn. Fades only set a step in the record,
 * and it takes repeated Update calls to move the volume. The public methods take mLock around the
 * map, and the private helpers rely on their callers for that.
 */
#include "sound/FModMusicInterface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"
#include "platform/win32/XdgFolders.h"
#include "sound/SharedLibraryInstance.h"
#include "sound/SoundFatal.h"

namespace Lumo {

namespace {

// The sound manager and each music interface hold a count of their own, so every GetFModInstance
// is paired with one ReleaseFModInstance.
SharedLibraryInstance<FMOD_INSTANCE> gFMod("Can't find fmod.dll.");

// Finds one function by its stdcall name, where the number after @ is the size of the arguments in
// bytes: _FSOUND_Sample_Load@16 takes four of 4 bytes. A missing function leaves its slot null and
// returns false.
template <class F>
bool Look(HMODULE m, F& slot, const char* decorated) {
  slot = reinterpret_cast<F>(GetProcAddress(m, decorated));
  if (slot)
    return true;
  SoundFatalBox(StrFormat("\"%s\" function not found in fmod.dll", decorated), "Error", MB_ICONERROR);
  return false;
}

// Bytes go out lowest first, as WAV requires, whatever the byte order of the machine: 44100
// (0xAC44) is written as 44 AC.
void PutU16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
void PutU32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}

} // namespace

FMOD_INSTANCE::FMOD_INSTANCE() {
  RegisterFModLibrary();
  mModule = LoadLibraryA("fmod.dll");
  if (!mModule)
    return;
  HMODULE m = mModule;
  // The chain stops at the first missing function, so only one error box appears and the later
  // slots stay null. The table may be called through only when mReady is true.
  mReady = Look(m, FSOUND_SetBufferSize, "_FSOUND_SetBufferSize@4") && Look(m, FSOUND_SetHWND, "_FSOUND_SetHWND@4") &&
           Look(m, FSOUND_Init, "_FSOUND_Init@12") && Look(m, FSOUND_Close, "_FSOUND_Close@0") &&
           Look(m, FSOUND_Sample_Load, "_FSOUND_Sample_Load@16") &&
           Look(m, FSOUND_Sample_Alloc, "_FSOUND_Sample_Alloc@28") &&
           Look(m, FSOUND_Sample_Free, "_FSOUND_Sample_Free@4") &&
           Look(m, FSOUND_Sample_Lock, "_FSOUND_Sample_Lock@28") &&
           Look(m, FSOUND_Sample_Unlock, "_FSOUND_Sample_Unlock@20") &&
           Look(m, FSOUND_Sample_SetLoopPoints, "_FSOUND_Sample_SetLoopPoints@12") &&
           Look(m, FSOUND_Sample_GetLength, "_FSOUND_Sample_GetLength@4") &&
           Look(m, FSOUND_Sample_GetDefaults, "_FSOUND_Sample_GetDefaults@20") &&
           Look(m, FSOUND_Sample_GetMode, "_FSOUND_Sample_GetMode@4") &&
           Look(m, FSOUND_PlaySound, "_FSOUND_PlaySound@8") && Look(m, FSOUND_StopSound, "_FSOUND_StopSound@4") &&
           Look(m, FSOUND_SetVolume, "_FSOUND_SetVolume@8") && Look(m, FSOUND_SetPaused, "_FSOUND_SetPaused@8") &&
           Look(m, FSOUND_SetLoopMode, "_FSOUND_SetLoopMode@8") &&
           Look(m, FSOUND_IsPlaying, "_FSOUND_IsPlaying@4") &&
           Look(m, FSOUND_Stream_OpenFile, "_FSOUND_Stream_OpenFile@12") &&
           Look(m, FSOUND_Stream_Close, "_FSOUND_Stream_Close@4") &&
           Look(m, FSOUND_Stream_Play, "_FSOUND_Stream_Play@8") && Look(m, FMUSIC_LoadSong, "_FMUSIC_LoadSong@4") &&
           Look(m, FMUSIC_PlaySong, "_FMUSIC_PlaySong@4") && Look(m, FMUSIC_StopSong, "_FMUSIC_StopSong@4") &&
           Look(m, FMUSIC_SetLooping, "_FMUSIC_SetLooping@8") && Look(m, FMUSIC_SetOrder, "_FMUSIC_SetOrder@8") &&
           Look(m, FMUSIC_SetPaused, "_FMUSIC_SetPaused@8") &&
           Look(m, FMUSIC_SetMasterVolume, "_FMUSIC_SetMasterVolume@8") &&
           Look(m, FMUSIC_IsPlaying, "_FMUSIC_IsPlaying@4");
}

FMOD_INSTANCE::~FMOD_INSTANCE() {
  if (mModule)
    FreeLibrary(mModule);
}

FMOD_INSTANCE* GetFModInstance() { return gFMod.Acquire(); }

void ReleaseFModInstance() { gFMod.Release(); }

FMOD_INSTANCE* CurrentFModInstance() { return gFMod.Current(); }

// mFMod may be null here; loads then fail and the other calls have no effect on playback.
FModMusicInterface::FModMusicInterface() { mFMod = GetFModInstance(); }

FModMusicInterface::~FModMusicInterface() { ReleaseFModInstance(); }

// Returns null both for an unknown id and when the library is missing, so callers need a single
// check before they use mFMod. The pointer leads into the map, so mLock must be held while it is
// used.
FModMusicInfo* FModMusicInterface::Find(int id) {
  if (!mFMod)
    return nullptr;
  auto it = mMusicMap.find(id);
  return it == mMusicMap.end() ? nullptr : &it->second;
}

// Scales the song's volume by the master volume and the maximum: 0.5 x 0.5 x 100 sends 25. mFMod
// must not be null; callers check it directly or through Find.
void FModMusicInterface::ApplyVolume(int id, const FModMusicInfo& m) {
  if (m.mHMusic)
    mFMod->FMUSIC_SetMasterVolume(m.mHMusic, static_cast<int>(m.mVolume * mMasterVolume * mMaxMusicVolume));
  else
    mFMod->FSOUND_SetVolume(id, static_cast<int>(mMasterVolume * m.mVolume * mMaxSampleVolume));
}

void FModMusicInterface::StopSong(int id, FModMusicInfo& m) {
  if (m.mHMusic)
    mFMod->FMUSIC_StopSong(m.mHMusic);
  else
    mFMod->FSOUND_StopSound(id);
}

bool FModMusicInterface::LoadMusic(int id, const std::string& fileName) {
  if (!mFMod)
    return false;
  FMUSIC_MODULE* song = mFMod->FMUSIC_LoadSong(fileName.c_str());
  if (!song)
    return false;
  // The lock is taken only after the file has been read, so a slow load does not hold up Update or
  // playback calls.
  std::lock_guard<std::recursive_mutex> g(mLock);
  // A new record has volume 0. PlayMusic raises it to the cap at once, while FadeIn climbs from
  // there.
  FModMusicInfo info;
  info.mHMusic = song;
  mMusicMap.emplace(id, info);
  return true;
}

std::string FModMusicInterface::SampleCachePath(const std::string& name) {
  // Kept apart from the sound effects' scrambled cache files of the same names.
  return ProgramFolder(XdgKind::Cache) + "/cached/music/" + GetFileNameWithoutExtension(name) + ".wav";
}

// Tries the cached WAV first and decodes name + ".ogg" only when that fails, then writes the WAV
// for the next time. A cache that cannot be written does no harm to the load, since the decoded
// sample is returned either way. The caller must have checked mFMod.
FSOUND_SAMPLE* FModMusicInterface::LoadFModSample(const std::string& name) {
  std::string cachePath = SampleCachePath(name);
  // The folder has to exist before the fopen below, which does not create folders.
  MakeDirectories(GetFileDirectory(cachePath));
  if (FSOUND_SAMPLE* cached = mFMod->FSOUND_Sample_Load(FSOUND_FREE, cachePath.c_str(), 0, 0))
    return cached;
  FSOUND_SAMPLE* sample = mFMod->FSOUND_Sample_Load(FSOUND_FREE, (name + ".ogg").c_str(), 0, 0);
  if (!sample)
    return nullptr;
  unsigned mode = mFMod->FSOUND_Sample_GetMode(sample);
  int freq = 0;
  mFMod->FSOUND_Sample_GetDefaults(sample, &freq, nullptr, nullptr, nullptr);
  uint16_t channels = (mode & FSOUND_MONO) ? 1 : 2;
  uint16_t bits = (mode & FSOUND_8BITS) ? 8 : 16;
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  // The length is counted in samples, and align is the bytes of one sample over all channels.
  // 44100 samples of 16-bit stereo make 44100 x 4 = 176400 bytes.
  uint32_t s = mFMod->FSOUND_Sample_GetLength(sample) * align;
  void *p1 = nullptr, *p2 = nullptr;
  unsigned l1 = 0, l2 = 0;
  if (mFMod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(s), &p1, &p2, &l1, &l2)) {
    if (std::FILE* f = std::fopen(cachePath.c_str(), "wb")) {
      std::fwrite("RIFF", 1, 4, f);
      // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk
      // and 8 for the data header make 36, plus the samples.
      PutU32(f, s + 36);
      std::fwrite("WAVEfmt ", 1, 8, f);
      PutU32(f, 16);
      // Format tag 1 is uncompressed PCM.
      PutU16(f, 1);
      PutU16(f, channels);
      PutU32(f, static_cast<uint32_t>(freq));
      PutU32(f, align * static_cast<uint32_t>(freq));
      PutU16(f, align);
      PutU16(f, bits);
      std::fwrite("data", 1, 4, f);
      PutU32(f, s);
      // The count is capped at s, so the file never gets more sample bytes than its header
      // announces.
      std::fwrite(p1, 1, l1 < s ? l1 : s, f);
      std::fclose(f);
    }
    // Every successful lock is undone, also when the file could not be opened.
    mFMod->FSOUND_Sample_Unlock(sample, p1, p2, l1, l2);
  }
  return sample;
}

bool FModMusicInterface::LoadSampleSong(int id, const std::string& name, bool loop) {
  if (!mFMod)
    return false;
  FSOUND_SAMPLE* sample = LoadFModSample(name);
  if (!sample)
    return false;
  std::lock_guard<std::recursive_mutex> g(mLock);
  FModMusicInfo info;
  info.mHSample = sample;
  // The repeat choice is kept with the song, because looping is set on the channel each time
  // playback starts.
  info.mRepeats = loop;
  mMusicMap.emplace(id, info);
  return true;
}

// Builds one sample out of an intro and a loop part, with loop points around the second part only.
// On failure whatever was loaded or allocated is freed and no record is added.
bool FModMusicInterface::LoadIntroLoopSample(int id, const std::string& introName, const std::string& loopName,
                                             bool loop) {
  if (!mFMod)
    return false;
  FSOUND_SAMPLE* intro = LoadFModSample(introName);
  FSOUND_SAMPLE* tail = LoadFModSample(loopName);
  // Either pointer may be null, since one of the two loads can fail alone.
  auto freeBoth = [&] {
    if (intro)
      mFMod->FSOUND_Sample_Free(intro);
    if (tail)
      mFMod->FSOUND_Sample_Free(tail);
  };
  if (!intro || !tail) {
    freeBoth();
    return false;
  }
  int f1 = 0, f2 = 0;
  mFMod->FSOUND_Sample_GetDefaults(intro, &f1, nullptr, nullptr, nullptr);
  mFMod->FSOUND_Sample_GetDefaults(tail, &f2, nullptr, nullptr, nullptr);
  unsigned m1 = mFMod->FSOUND_Sample_GetMode(intro), m2 = mFMod->FSOUND_Sample_GetMode(tail);
  unsigned n1 = mFMod->FSOUND_Sample_GetLength(intro), n2 = mFMod->FSOUND_Sample_GetLength(tail);
  // The joined sample has a single rate and mode, and the bytes are copied without conversion, so
  // both parts must match exactly.
  if (f1 != f2 || m1 != m2) {
    freeBoth();
    return false;
  }
  FSOUND_SAMPLE* joined =
      mFMod->FSOUND_Sample_Alloc(FSOUND_FREE, static_cast<int>(n1 + n2), m1 | FSOUND_LOOP_NORMAL, f1, 255, 128, 0);
  // Bytes per sample over all channels, 4 for 16-bit stereo. Sample_Alloc and the loop points
  // count samples, while locks and copies count bytes.
  const unsigned b = ((m1 & FSOUND_MONO) ? 1 : 2) * ((m1 & FSOUND_8BITS) ? 1 : 2);
  bool copied = false;
  void *j1 = nullptr, *j2 = nullptr;
  unsigned jl1 = 0, jl2 = 0;
  if (joined && mFMod->FSOUND_Sample_Lock(joined, 0, static_cast<int>((n1 + n2) * b), &j1, &j2, &jl1, &jl2)) {
    copied = true;
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    if (mFMod->FSOUND_Sample_Lock(intro, 0, static_cast<int>(n1 * b), &p1, &p2, &l1, &l2)) {
      // The smaller of the two lengths keeps the copy inside both locked regions.
      std::memcpy(j1, p1, std::min(l1, jl1));
      mFMod->FSOUND_Sample_Unlock(intro, p1, p2, l1, l2);
    } else {
      copied = false;
    }
    if (mFMod->FSOUND_Sample_Lock(tail, 0, static_cast<int>(n2 * b), &p1, &p2, &l1, &l2)) {
      // The tail starts right behind the intro: 1000 intro samples of 4 bytes put it at byte 4000.
      // The test that follows keeps jl1 - at from wrapping around, as both are unsigned.
      unsigned at = n1 * b;
      if (at < jl1)
        std::memcpy(static_cast<uint8_t*>(j1) + at, p1, std::min(l1, jl1 - at));
      mFMod->FSOUND_Sample_Unlock(tail, p1, p2, l1, l2);
    } else {
      copied = false;
    }
    mFMod->FSOUND_Sample_Unlock(joined, j1, j2, jl1, jl2);
  }
  // The parts are no longer needed, whether or not the join worked, because their bytes now live
  // in the joined sample.
  freeBoth();
  // A join the library could not make is a failed load, not an empty song.
  if (!copied) {
    if (joined)
      mFMod->FSOUND_Sample_Free(joined);
    return false;
  }
  // The end point is inclusive. With 1000 intro and 3000 tail samples the loop runs from 1000 to
  // 3999, so the intro is heard once.
  mFMod->FSOUND_Sample_SetLoopPoints(joined, static_cast<int>(n1), static_cast<int>(n1 + n2 - 1));
  std::lock_guard<std::recursive_mutex> g(mLock);
  FModMusicInfo info;
  info.mHSample = joined;
  info.mRepeats = loop;
  mMusicMap.emplace(id, info);
  return true;
}

// Starts at the volume cap and cancels any running fade. The offset and noLoop arguments matter
// only for module songs; a sample song follows the repeat flag from its load.
void FModMusicInterface::PlayMusic(int id, int offset, bool noLoop) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  FModMusicInfo* m = Find(id);
  if (!m)
    return;
  m->mVolume = m->mVolumeCap;
  m->mVolumeAdd = 0;
  if (m->mHMusic) {
    mFMod->FMUSIC_SetMasterVolume(m->mHMusic, static_cast<int>(m->mVolumeCap * mMasterVolume * mMaxMusicVolume));
    mFMod->FMUSIC_SetLooping(m->mHMusic, !noLoop);
    mFMod->FMUSIC_PlaySong(m->mHMusic);
    // The order is set after the start, so the jump acts on the song that is now playing.
    mFMod->FMUSIC_SetOrder(m->mHMusic, offset);
  } else {
    mFMod->FSOUND_PlaySound(id, m->mHSample);
    // Loop mode and volume belong to the channel, so they are set after PlaySound has put the
    // sample on it.
    mFMod->FSOUND_SetLoopMode(id, m->mRepeats ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF);
    ApplyVolume(id, *m);
  }
}

void FModMusicInterface::StopMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (FModMusicInfo* m = Find(id)) {
    // With the volume at 0, a later FadeIn begins from silence.
    m->mVolume = 0;
    StopSong(id, *m);
  }
}

void FModMusicInterface::PauseMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (FModMusicInfo* m = Find(id)) {
    if (m->mHMusic)
      mFMod->FMUSIC_SetPaused(m->mHMusic, 1);
    else
      mFMod->FSOUND_SetPaused(id, 1);
  }
}

void FModMusicInterface::ResumeMusic(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (FModMusicInfo* m = Find(id)) {
    if (m->mHMusic)
      mFMod->FMUSIC_SetPaused(m->mHMusic, 0);
    else
      mFMod->FSOUND_SetPaused(id, 0);
  }
}

void FModMusicInterface::StopAllMusic() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  // This loop does not go through Find, so it needs its own check for the library.
  if (!mFMod)
    return;
  for (auto& [id, m] : mMusicMap) {
    m.mVolume = 0;
    StopSong(id, m);
  }
}

// Climbs from the song's present volume, so a fade-out can be turned around midway. A song that is
// already playing is not restarted. The speed is added once per Update: 0.002 takes about 500
// calls from 0 to a cap of 1.0.
void FModMusicInterface::FadeIn(int id, int offset, double speed, bool noLoop) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  FModMusicInfo* m = Find(id);
  if (!m)
    return;
  m->mVolumeAdd = speed;
  if (m->mHMusic) {
    ApplyVolume(id, *m);
    mFMod->FMUSIC_SetLooping(m->mHMusic, !noLoop);
    if (!mFMod->FMUSIC_IsPlaying(m->mHMusic))
      mFMod->FMUSIC_PlaySong(m->mHMusic);
    // An offset of -1 leaves the position alone.
    if (offset != -1)
      mFMod->FMUSIC_SetOrder(m->mHMusic, offset);
  } else {
    if (!mFMod->FSOUND_IsPlaying(id)) {
      mFMod->FSOUND_PlaySound(id, m->mHSample);
      mFMod->FSOUND_SetLoopMode(id, m->mRepeats ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF);
    }
    ApplyVolume(id, *m);
  }
}

// Nothing is sent to the library here; Update lowers the volume and stops the song at the bottom
// if asked to.
void FModMusicInterface::FadeOut(int id, bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (FModMusicInfo* m = Find(id)) {
    m->mVolumeAdd = -speed;
    m->mStopOnFade = stopWhenFaded;
  }
}

void FModMusicInterface::FadeOutAll(bool stopWhenFaded, double speed) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  for (auto& [id, m] : mMusicMap) {
    m.mVolumeAdd = -speed;
    m.mStopOnFade = stopWhenFaded;
  }
}

// A fade in progress is not cancelled: the next Update goes on from the new volume.
void FModMusicInterface::SetSongVolume(int id, double volume) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (FModMusicInfo* m = Find(id)) {
    m->mVolume = volume;
    ApplyVolume(id, *m);
  }
}

bool FModMusicInterface::IsPlaying(int id) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  FModMusicInfo* m = Find(id);
  if (!m)
    return false;
  return m->mHMusic ? mFMod->FMUSIC_IsPlaying(m->mHMusic) != 0 : mFMod->FSOUND_IsPlaying(id) != 0;
}

void FModMusicInterface::SetVolume(double volume) {
  std::lock_guard<std::recursive_mutex> g(mLock);
  // Stored before the library check, so the value is kept even when there is nothing to apply it
  // to.
  mMasterVolume = volume;
  if (!mFMod)
    return;
  for (auto& [id, m] : mMusicMap)
    ApplyVolume(id, m);
}

void FModMusicInterface::Update() {
  std::lock_guard<std::recursive_mutex> g(mLock);
  if (!mFMod)
    return;
  for (auto& [id, m] : mMusicMap) {
    // A step of 0 means no fade, and the song's volume is left as it was set.
    if (m.mVolumeAdd == 0)
      continue;
    m.mVolume += m.mVolumeAdd;
    // A step past either end is clamped and ends the fade: 0.999 + 0.002 becomes the cap 1.0, and
    // 0.003 - 0.004 becomes 0. Only the lower end can stop the song.
    if (m.mVolume > m.mVolumeCap) {
      m.mVolume = m.mVolumeCap;
      m.mVolumeAdd = 0;
    } else if (m.mVolume < 0) {
      m.mVolume = 0;
      m.mVolumeAdd = 0;
      if (m.mStopOnFade)
        StopSong(id, m);
    }
    ApplyVolume(id, m);
  }
}

} // namespace Lumo
