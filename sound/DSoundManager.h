#pragma once
// The sound manager over DirectSound: 256 sound ids with one static buffer each and at
// most 32 live instances, each a duplicate of its id's buffer. Without a window, or
// when DirectSound does not start, the manager is silent: loads succeed without
// loading, instances play nothing.

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/WinTypes.h"
#include "sound/SoundManager.h"

class IDirectSound;
class IDirectSoundBuffer;
struct WAVEFORMATEX;

namespace Lumo {

class DSoundInstance;

class DSoundManager : public SoundManager {
public:
  DSoundManager(HWND window, bool useFMod);
  ~DSoundManager() override;
  DSoundManager(const DSoundManager&) = delete;
  DSoundManager& operator=(const DSoundManager&) = delete;

  bool IsInitialized() override;
  int LoadSound(const std::string& fileName) override;
  bool LoadSoundInto(int id, const std::string& fileName) override;
  void ReleaseSound(int id) override;
  void SetVolume(double volume) override;
  bool SetBaseVolume(int id, double volume) override;
  bool SetBasePan(int id, int pan) override;
  SoundInstance* GetSoundInstance(int id) override;
  void ReleaseSounds() override;
  void ReleaseInstances() override;
  double GetMasterVolume() override;
  void SetMasterVolume(double volume) override;
  void Reserved() override {}
  void SetCooperativeWindow(HWND window, bool windowed) override;
  void StopAllSounds() override;
  int GetFreeSoundId() override;
  int GetNumSounds() override;

  // The volume curve: (log10(1 + 9 v) - 1) x 2333, truncated; -10000 below -2000.
  static int VolumeToDecibels(double volume);

  // The file readers; each creates the id's buffer itself.
  bool ReadWavFile(int id, const std::string& path);
  bool LoadFModFile(int id, const std::string& path);
  bool LoadOggFile(int id, const std::string& path);
  bool LoadAuFile(int id, const std::string& path);
  bool WriteCachedWav(const std::string& cachePath, int id, const std::string& sourcePath);
  // Where a relative sound name is cached; empty for other names.
  static std::string CachePathFor(const std::string& name);

  // For the instances and tests.
  IDirectSound* GetDirectSound() const { return mDirectSound; }
  double GetManagerVolume() const { return mVolume; }
  IDirectSoundBuffer* GetSourceBuffer(int id) const;
  uint32_t GetDataLength(int id) const;
  IDirectSoundBuffer* GetPrimaryBuffer() const { return mPrimaryBuffer; }

  // Whether the mixer plays PCM samples of this shape: 1 or 2 channels of 8 or 16
  // bits at DSBFREQUENCY_MIN .. DSBFREQUENCY_MAX Hz.
  static bool IsPlayableFormat(uint32_t channels, uint32_t rate, uint32_t bits);

  // The key byte of cache files.
  static constexpr uint8_t kCacheKey = 0x5A;

private:
  void CleanUpInstances(int& freeSlot);
  void ReleaseFinishedInstances();
  // Creates the id's buffer for the format and size, replacing any old one.
  bool CreateSourceBuffer(int id, int channels, uint32_t rate, int bits, uint32_t bytes);
  void DropSourceBuffer(int id);
  bool LoadFromFiles(int id, const std::string& name);

  std::array<IDirectSoundBuffer*, MAX_SOURCE_SOUNDS> mSourceSounds{};
  std::array<std::string, MAX_SOURCE_SOUNDS> mSourceFileNames{};
  IDirectSoundBuffer* mPrimaryBuffer = nullptr;
  std::array<uint32_t, MAX_SOURCE_SOUNDS> mSourceDataSizes{};
  std::array<double, MAX_SOURCE_SOUNDS> mBaseVolumes{};
  std::array<int, MAX_SOURCE_SOUNDS> mBasePans{};
  std::array<DSoundInstance*, MAX_CHANNELS> mPlayingSounds{};
  double mVolume = 1.0;
  uint32_t mLastReleaseTick = 0;
  IDirectSound* mDirectSound = nullptr;
  bool mUseFMod = false;
  HMODULE mDSoundModule = nullptr;
};

} // namespace Lumo
