#pragma once
// Music through the second audio library ("fmod.dll"): module songs from disk, and
// sample songs decoded from Ogg Vorbis (cached as plain WAV files) or joined from an
// intro and a loop. A sample song plays on the channel numbered by its song id.

#include <map>
#include <mutex>
#include <string>

#include "platform/fmod/FMod.h"
#include "platform/win32/WinTypes.h"
#include "sound/MusicInterface.h"

namespace Lumo {

// The shared table of the library's functions; one per process, reference counted.
struct FMOD_INSTANCE {
  FMOD_INSTANCE();
  virtual ~FMOD_INSTANCE();
  FMOD_INSTANCE(const FMOD_INSTANCE&) = delete;
  FMOD_INSTANCE& operator=(const FMOD_INSTANCE&) = delete;

  HMODULE mModule = nullptr;
  bool mReady = false; // all thirty functions were found

  FSOUND_SetBufferSizeFn FSOUND_SetBufferSize = nullptr;
  FSOUND_SetHWNDFn FSOUND_SetHWND = nullptr;
  FSOUND_InitFn FSOUND_Init = nullptr;
  FSOUND_CloseFn FSOUND_Close = nullptr;
  FSOUND_Sample_LoadFn FSOUND_Sample_Load = nullptr;
  FSOUND_Sample_AllocFn FSOUND_Sample_Alloc = nullptr;
  FSOUND_Sample_FreeFn FSOUND_Sample_Free = nullptr;
  FSOUND_Sample_LockFn FSOUND_Sample_Lock = nullptr;
  FSOUND_Sample_UnlockFn FSOUND_Sample_Unlock = nullptr;
  FSOUND_Sample_SetLoopPointsFn FSOUND_Sample_SetLoopPoints = nullptr;
  FSOUND_Sample_GetLengthFn FSOUND_Sample_GetLength = nullptr;
  FSOUND_Sample_GetDefaultsFn FSOUND_Sample_GetDefaults = nullptr;
  FSOUND_Sample_GetModeFn FSOUND_Sample_GetMode = nullptr;
  FSOUND_PlaySoundFn FSOUND_PlaySound = nullptr;
  FSOUND_StopSoundFn FSOUND_StopSound = nullptr;
  FSOUND_SetVolumeFn FSOUND_SetVolume = nullptr;
  FSOUND_SetPausedFn FSOUND_SetPaused = nullptr;
  FSOUND_SetLoopModeFn FSOUND_SetLoopMode = nullptr;
  FSOUND_IsPlayingFn FSOUND_IsPlaying = nullptr;
  FSOUND_Stream_OpenFileFn FSOUND_Stream_OpenFile = nullptr;
  FSOUND_Stream_CloseFn FSOUND_Stream_Close = nullptr;
  FSOUND_Stream_PlayFn FSOUND_Stream_Play = nullptr;
  FMUSIC_LoadSongFn FMUSIC_LoadSong = nullptr;
  FMUSIC_PlaySongFn FMUSIC_PlaySong = nullptr;
  FMUSIC_StopSongFn FMUSIC_StopSong = nullptr;
  FMUSIC_SetLoopingFn FMUSIC_SetLooping = nullptr;
  FMUSIC_SetOrderFn FMUSIC_SetOrder = nullptr;
  FMUSIC_SetPausedFn FMUSIC_SetPaused = nullptr;
  FMUSIC_SetMasterVolumeFn FMUSIC_SetMasterVolume = nullptr;
  FMUSIC_IsPlayingFn FMUSIC_IsPlaying = nullptr;
};

// Raises the count (making the instance on first use); null after the fatal box when
// the library or a function is missing.
FMOD_INSTANCE* GetFModInstance();
void ReleaseFModInstance();
// The instance now, without touching the count; null when none is ready.
FMOD_INSTANCE* CurrentFModInstance();

struct FModMusicInfo {
  FSOUND_SAMPLE* mHSample = nullptr;
  FMUSIC_MODULE* mHMusic = nullptr;
  double mVolume = 0.0;
  double mVolumeAdd = 0.0;
  double mVolumeCap = 1.0;
  bool mStopOnFade = false;
  bool mRepeats = false;
};

class FModMusicInterface : public MusicInterface {
public:
  FModMusicInterface();
  ~FModMusicInterface() override;

  bool LoadMusic(int id, const std::string& fileName) override;
  void PlayMusic(int id, int offset = 0, bool noLoop = false) override;
  void StopMusic(int id) override;
  void PauseMusic(int id) override;
  void ResumeMusic(int id) override;
  void StopAllMusic() override;
  void FadeIn(int id, int offset = -1, double speed = 0.002, bool noLoop = false) override;
  void FadeOut(int id, bool stopWhenFaded = true, double speed = 0.004) override;
  void FadeOutAll(bool stopWhenFaded = true, double speed = 0.004) override;
  void SetSongVolume(int id, double volume) override;
  bool IsPlaying(int id) override;
  void SetVolume(double volume) override;
  void Update() override;

  virtual bool LoadIntroLoopSample(int id, const std::string& introName, const std::string& loopName, bool loop);
  virtual bool LoadSampleSong(int id, const std::string& name, bool loop);

  // Where a sample song is cached.
  static std::string SampleCachePath(const std::string& name);

private:
  FModMusicInfo* Find(int id);
  void ApplyVolume(int id, const FModMusicInfo& info);
  void StopSong(int id, FModMusicInfo& info);
  FSOUND_SAMPLE* LoadFModSample(const std::string& name);

  FMOD_INSTANCE* mFMod = nullptr;
  std::recursive_mutex mLock;
  std::map<int, FModMusicInfo> mMusicMap;
  double mMasterVolume = 1.0;
  int mMaxMusicVolume = 100;
  int mMaxSampleVolume = 100;
};

} // namespace Lumo
