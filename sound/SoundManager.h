#pragma once
// Sound effects by sound id (0 to 255): the interface the application, the resource
// manager and the game use. Volumes are 0..1, pan in DirectSound units (hundredths of
// a decibel, -10000 left to 10000 right). NullSoundManager is the silent manager used
// where no sound device is wanted; the DirectSound one implements the same interface.

#include <array>
#include <string>

#include "platform/win32/WinTypes.h"

namespace Lumo {

class SoundInstance {
public:
  virtual ~SoundInstance() = default;
  virtual void Release() = 0;
  virtual void SetVolume(double volume) = 0;
  virtual void SetPan(int pan) = 0;
  virtual void AdjustPitch(double semitones) = 0;
  // An auto-release instance deletes itself when it has finished playing.
  virtual bool Play(bool looping, bool autoRelease) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsReleased() = 0;
  virtual double GetVolume() = 0;
};

class SoundManager {
public:
  enum { MAX_SOURCE_SOUNDS = 256 };

  virtual ~SoundManager() = default;
  virtual bool Initialized() = 0;
  // The effect volume, applied to every live instance.
  virtual void SetVolume(double volume) = 0;
  virtual double GetVolume() = 0;
  // Loads the named sound (no extension: every known form is tried) into id.
  virtual bool LoadSoundInto(int id, const std::string& filename) = 0;
  // The lowest id that holds no sound; -1 when all are in use.
  virtual int GetFreeSoundId() = 0;
  virtual int GetNumSounds() = 0;
  virtual void ReleaseSound(int id) = 0;
  // False for an id above 255.
  virtual bool SetBaseVolume(int id, double volume) = 0;
  virtual bool SetBasePan(int id, int pan) = 0;
  // A new instance of a loaded id; null when the id holds nothing or no slot is free.
  virtual SoundInstance* GetSoundInstance(int id) = 0;
  virtual void ReleaseSounds() = 0;
  virtual void ReleaseChannels() = 0;
  // The system mixer's wave-out volume.
  virtual double GetMasterVolume() = 0;
  virtual void SetMasterVolume(double volume) = 0;
  virtual void Flush() = 0;
  virtual void SetCooperativeWindow(HWND window, bool windowed) = 0;
  virtual void StopAllSounds() = 0;
};

// The silent manager: remembers which ids are loaded and their base settings, plays
// nothing and gives no instances.
class NullSoundManager : public SoundManager {
public:
  bool Initialized() override { return true; }
  void SetVolume(double volume) override { mVolume = volume; }
  double GetVolume() override { return mVolume; }
  bool LoadSoundInto(int id, const std::string& filename) override {
    if (id < 0 || id >= MAX_SOURCE_SOUNDS || filename.empty())
      return false;
    mNames[static_cast<size_t>(id)] = filename;
    return true;
  }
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
  void ReleaseSound(int id) override {
    if (id >= 0 && id < MAX_SOURCE_SOUNDS)
      mNames[static_cast<size_t>(id)].clear();
  }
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
  void ReleaseChannels() override {}
  double GetMasterVolume() override { return mMasterVolume; }
  void SetMasterVolume(double volume) override { mMasterVolume = volume; }
  void Flush() override {}
  void SetCooperativeWindow(HWND, bool) override {}
  void StopAllSounds() override {}

protected:
  double mVolume = 1.0;
  double mMasterVolume = 1.0;
  std::array<std::string, MAX_SOURCE_SOUNDS> mNames{};
  std::array<double, MAX_SOURCE_SOUNDS> mBaseVolumes{};
  std::array<int, MAX_SOURCE_SOUNDS> mBasePans{};
};

} // namespace Lumo
