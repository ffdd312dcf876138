#pragma once
// Sound effects by sound id (0 to 255): the interface the application, the resource
// manager and the game use. Volumes are 0..1, pan in DirectSound units (hundredths of
// a decibel, negative to the left), pitch in semitones. DSoundManager implements it
// over DirectSound; NullSoundManager is a silent stand-in that only keeps the ids'
// names and base settings.

#include <array>
#include <string>

#include "platform/win32/WinTypes.h"

namespace Lumo {

// One playing (or ready) copy of a loaded sound. It belongs to the manager: a caller
// uses it until it releases it, and an instance played with auto-release is not used
// after it has finished.
class SoundInstance {
public:
  virtual ~SoundInstance() = default;
  virtual void Release() = 0;
  virtual void SetBaseVolume(double volume) = 0;
  virtual void SetBasePan(int pan) = 0;
  virtual void AdjustPitch(double semitones) = 0;
  virtual void SetVolume(double volume) = 0;
  virtual void SetPan(int pan) = 0;
  virtual bool Play(bool looping, bool autoRelease) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsReleased() = 0;
  virtual double GetVolume() = 0;
};

class SoundManager {
public:
  enum { MAX_SOURCE_SOUNDS = 256, MAX_CHANNELS = 32 };

  virtual ~SoundManager() = default;
  virtual bool IsInitialized() = 0;
  // The id already recorded for the name, else a new load into the highest free id.
  virtual int LoadSound(const std::string& fileName) = 0;
  // Loads the named sound (no extension: every known form is tried) into id.
  virtual bool LoadSoundInto(int id, const std::string& fileName) = 0;
  virtual void ReleaseSound(int id) = 0;
  // The effect volume, applied to every live instance.
  virtual void SetVolume(double volume) = 0;
  // False for an id above 255; only instances made afterwards take the value.
  virtual bool SetBaseVolume(int id, double volume) = 0;
  virtual bool SetBasePan(int id, int pan) = 0;
  // A new instance of a loaded id; null when the id holds nothing or no slot is free.
  virtual SoundInstance* GetSoundInstance(int id) = 0;
  virtual void ReleaseSounds() = 0;
  virtual void ReleaseInstances() = 0;
  // The system mixer's wave-out volume.
  virtual double GetMasterVolume() = 0;
  virtual void SetMasterVolume(double volume) = 0;
  virtual void Reserved() = 0;
  virtual void SetCooperativeWindow(HWND window, bool windowed) = 0;
  virtual void StopAllSounds() = 0;
  // The lowest id that holds no sound; -1 when all are in use.
  virtual int GetFreeSoundId() = 0;
  virtual int GetNumSounds() = 0;
};

// The silent stand-in (tests of the callers): remembers which ids are loaded and
// their base settings, plays nothing and gives no instances.
class NullSoundManager : public SoundManager {
public:
  bool IsInitialized() override { return true; }
  int LoadSound(const std::string& fileName) override {
    for (int i = 0; i < MAX_SOURCE_SOUNDS; ++i)
      if (mNames[static_cast<size_t>(i)] == fileName)
        return i;
    int id = GetFreeSoundId();
    return id >= 0 && LoadSoundInto(id, fileName) ? id : -1;
  }
  bool LoadSoundInto(int id, const std::string& fileName) override {
    if (id < 0 || id >= MAX_SOURCE_SOUNDS || fileName.empty())
      return false;
    mNames[static_cast<size_t>(id)] = fileName;
    return true;
  }
  void ReleaseSound(int id) override {
    if (id >= 0 && id < MAX_SOURCE_SOUNDS)
      mNames[static_cast<size_t>(id)].clear();
  }
  void SetVolume(double volume) override { mVolume = volume; }
  double GetVolume() const { return mVolume; }
  bool SetBaseVolume(int id, double volume) override {
    if (id < 0 || id >= MAX_SOURCE_SOUNDS)
      return false;
    mBaseVolumes[static_cast<size_t>(id)] = volume;
    return true;
  }
  bool SetBasePan(int id, int pan) override {
    if (id < 0 || id >= MAX_SOURCE_SOUNDS)
      return false;
    mBasePans[static_cast<size_t>(id)] = pan;
    return true;
  }
  SoundInstance* GetSoundInstance(int) override { return nullptr; }
  void ReleaseSounds() override {
    for (auto& s : mNames)
      s.clear();
  }
  void ReleaseInstances() override {}
  double GetMasterVolume() override { return mMasterVolume; }
  void SetMasterVolume(double volume) override { mMasterVolume = volume; }
  void Reserved() override {}
  void SetCooperativeWindow(HWND, bool) override {}
  void StopAllSounds() override {}
  int GetFreeSoundId() override {
    for (int i = 0; i < MAX_SOURCE_SOUNDS; ++i)
      if (mNames[static_cast<size_t>(i)].empty())
        return i;
    return -1;
  }
  int GetNumSounds() override {
    int n = 0;
    for (const auto& s : mNames)
      n += s.empty() ? 0 : 1;
    return n;
  }

protected:
  double mVolume = 1.0;
  double mMasterVolume = 1.0;
  std::array<std::string, MAX_SOURCE_SOUNDS> mNames{};
  std::array<double, MAX_SOURCE_SOUNDS> mBaseVolumes{};
  std::array<int, MAX_SOURCE_SOUNDS> mBasePans{};
};

} // namespace Lumo
