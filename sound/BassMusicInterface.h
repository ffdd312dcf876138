#pragma once
// Music through the first audio library (".\bass.dll"): streams and modules loaded
// whole from the archive layer into memory, fades advanced once per update.

#include <map>
#include <mutex>
#include <vector>

#include "platform/bass/Bass.h"
#include "sound/MusicInterface.h"

namespace Lumo {

// The shared table of the library's functions; one per process, reference counted.
struct BASS_INSTANCE {
  BASS_INSTANCE();
  virtual ~BASS_INSTANCE();
  BASS_INSTANCE(const BASS_INSTANCE&) = delete;
  BASS_INSTANCE& operator=(const BASS_INSTANCE&) = delete;

  HMODULE mModule = nullptr;
  bool mNewLib = false;
  bool mReady = false; // every required function was found

  BASS_OldInitFn BASS_Init = nullptr;
  BASS_InitFn BASS_InitNew = nullptr;
  BASS_FreeFn BASS_Free = nullptr;
  BASS_StopFn BASS_Stop = nullptr;
  BASS_StartFn BASS_Start = nullptr;
  BASS_SetGlobalVolumesFn BASS_SetGlobalVolumes = nullptr;
  BASS_SetVolumeFn BASS_SetVolume = nullptr;
  BASS_SetConfigFn BASS_SetConfig = nullptr;
  BASS_GetConfigFn BASS_GetConfig = nullptr;
  BASS_ChannelStopFn BASS_ChannelStop = nullptr;
  BASS_ChannelPlayFn BASS_ChannelPlay = nullptr;
  BASS_ChannelPauseFn BASS_ChannelPause = nullptr;
  BASS_ChannelSetAttributesFn BASS_ChannelSetAttributes = nullptr;
  BASS_ChannelSetPositionFn BASS_ChannelSetPosition = nullptr;
  BASS_ChannelIsActiveFn BASS_ChannelIsActive = nullptr;
  BASS_ChannelSetFlagsFn BASS_ChannelSetFlags = nullptr;
  BASS_OldMusicLoadFn BASS_MusicLoad = nullptr;
  BASS_MusicLoadFn BASS_MusicLoadNew = nullptr;
  BASS_MusicFreeFn BASS_MusicFree = nullptr;
  BASS_MusicSetAttributeFn BASS_MusicSetAttribute = nullptr;
  BASS_StreamCreateFileFn BASS_StreamCreateFile = nullptr;
  BASS_StreamFreeFn BASS_StreamFree = nullptr;
  // Looked up but not called.
  std::map<std::string, FARPROC> mOther;
  FARPROC BASS_PluginLoad = nullptr;
  FARPROC BASS_ChannelGetLength = nullptr;
  FARPROC BASS_ChannelPreBuf = nullptr;
};

// Null (after the fatal box) when the library or a required function is missing.
BASS_INSTANCE* GetBassInstance();
void ReleaseBassInstance();

struct BassMusicInfo {
  HMUSIC mHMusic = 0;
  HSTREAM mHStream = 0;
  double mVolume = 0.0;
  double mVolumeAdd = 0.0;
  double mVolumeCap = 1.0;
  bool mStopOnFade = false;
  std::vector<uint8_t> mData; // the file, kept while the library may read it
  DWORD Channel() const { return mHMusic ? mHMusic : mHStream; }
};

class BassMusicInterface : public MusicInterface {
public:
  explicit BassMusicInterface(HWND window);
  ~BassMusicInterface() override;

  bool LoadMusic(int id, const std::string& fileName) override;
  void PlayMusic(int id, int offset = 0, bool noLoop = false) override;
  void StopMusic(int id) override;
  void PauseMusic(int id) override;
  void ResumeMusic(int id) override;
  void StopAllMusic() override;
  void UnloadMusic(int id) override;
  void UnloadAllMusic() override;
  void PauseAllMusic() override;
  void ResumeAllMusic() override;
  void FadeIn(int id, int offset = -1, double speed = 0.002, bool noLoop = false) override;
  void FadeOut(int id, bool stopWhenFaded = true, double speed = 0.004) override;
  void FadeOutAll(bool stopWhenFaded = true, double speed = 0.004) override;
  void SetSongVolume(int id, double volume) override;
  void SetSongMaxVolume(int id, double volume) override;
  bool IsPlaying(int id) override;
  void SetVolume(double volume) override;
  void SetMusicAmplify(int id, double amplify) override;
  void Update() override;

  // Tests: the song's current volume and step; false when the id is not loaded.
  bool GetSongState(int id, double& volume, double& step);

private:
  BassMusicInfo* Find(int id);
  void SetChannelVolume(const BassMusicInfo& info);
  void StartModule(DWORD music, int offset, DWORD flags);

  BASS_INSTANCE* mBass = nullptr;
  std::recursive_mutex mLock; // the song map: loads come from the loading thread
  std::map<int, BassMusicInfo> mMusicMap;
  int mMaxMusicVolume = 40;
  DWORD mMusicLoadFlags = 0;
};

} // namespace Lumo
