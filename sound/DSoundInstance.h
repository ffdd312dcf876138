#pragma once
// One instance of a loaded sound: a duplicate of its id's buffer (sharing the
// samples) with its own volume, pan and pitch. A silent instance has no buffer.

#include <cstdint>

#include "sound/SoundManager.h"

class IDirectSoundBuffer;

namespace Lumo {

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
  DSoundInstance(DSoundManager* owner, IDirectSoundBuffer* source);
  ~DSoundInstance() override;
  DSoundInstance(const DSoundInstance&) = delete;
  DSoundInstance& operator=(const DSoundInstance&) = delete;

  void Release() override;
  void SetBaseVolume(double volume) override;
  void SetBasePan(int pan) override;
  void AdjustPitch(double semitones) override;
  void SetVolume(double volume) override;
  void SetPan(int pan) override;
  bool Play(bool looping, bool autoRelease) override;
  void Stop() override;
  bool IsPlaying() override;
  bool IsReleased() override;
  double GetVolume() override;

  void ApplyVolume();
  void ApplyPan();
  IDirectSoundBuffer* GetBuffer() const { return mSoundBuffer; }
  bool IsAutoRelease() const { return mAutoRelease; }
  void SetAutoRelease(bool on) { mAutoRelease = on; }

private:
  DSoundManager* mOwner;
  IDirectSoundBuffer* mSourceSoundBuffer;
  IDirectSoundBuffer* mSoundBuffer = nullptr;
  bool mAutoRelease = false;
  bool mHasPlayed = false;
  bool mReleased = false;
  int mBasePan = 0;
  double mBaseVolume = 1.0;
  int mPan = 0;
  double mVolume = 1.0;
  uint32_t mDefaultFrequency = 44100;
};

} // namespace Lumo
