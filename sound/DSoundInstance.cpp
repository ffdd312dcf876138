/*
 * Plays one sound through its own DirectSound buffer, duplicated from the source buffer that the
 * manager holds. The audible volume is the product of the instance's volume, its base volume and
 * the manager's volume, while pan is a sum, so a change to one part recomputes the whole. Without
 * a buffer the setters still store their values and playback calls do nothing. Finished instances
 * are found by polling IsReleased, which the manager does before it deletes them.
 */
#include "sound/DSoundInstance.h"

#include <cmath>

#include "platform/dsound/DSound.h"
#include "platform/win32/WinUser.h"
#include "sound/DSoundManager.h"
#include "sound/SoundFatal.h"

namespace Lumo {

namespace {
const char* DSoundErrorName(HRESULT hr) {
  switch (static_cast<uint32_t>(hr)) {
  case 0x80070057u: return "DSERR_INVALIDPARAM";
  case 0x8007000Eu: return "DSERR_OUTOFMEMORY";
  case 0x8878000Au: return "DSERR_ALLOCATED";
  case 0x88780032u: return "DSERR_INVALIDCALL";
  case 0x887800AAu: return "DSERR_UNINITIALIZED";
  default: return nullptr;
  }
}
} // namespace

DSoundInstance::DSoundInstance(DSoundManager* owner, IDirectSoundBuffer* source)
    : mOwner(owner), mSourceSoundBuffer(source) {
  if (mSourceSoundBuffer && mOwner->GetDirectSound()) {
    HRESULT hr = mOwner->GetDirectSound()->DuplicateSoundBuffer(mSourceSoundBuffer, &mSoundBuffer);
    if (hr != DS_OK) {
      mSoundBuffer = nullptr;
      if (const char* name = DSoundErrorName(hr))
        SoundFatalBox(name, "Hey", MB_OK);
      else
        SoundFatalExit();
    } else {
      DWORD hz = 0;
      if (mSoundBuffer->GetFrequency(&hz) == DS_OK)
        mDefaultFrequency = hz;
    }
  }
  ApplyVolume();
}

// Only the duplicate is released here; the source buffer stays with the manager.
DSoundInstance::~DSoundInstance() {
  if (mSoundBuffer)
    mSoundBuffer->Release();
}

void DSoundInstance::Release() {
  Stop();
  mReleased = true;
}

void DSoundInstance::SetBaseVolume(double volume) {
  mBaseVolume = volume;
  ApplyVolume();
}

void DSoundInstance::SetBasePan(int pan) {
  mBasePan = pan;
  ApplyPan();
}

void DSoundInstance::AdjustPitch(double semitones) {
  if (!mSoundBuffer)
    return;
  // Pitch is always taken from the default rate, so calls replace each other and do not add up.
  // With 44100 Hz, 12 semitones give about 88200; 24 would give about 176400 and are capped at
  // 100000.
  double f = std::pow(1.0594630943592953, semitones) * mDefaultFrequency;
  if (!(f >= 100.0)) // NaN too
    f = 100.0;
  if (f > 100000.0)
    f = 100000.0;
  mSoundBuffer->SetFrequency(static_cast<DWORD>(f));
}

void DSoundInstance::SetVolume(double volume) {
  mVolume = volume;
  ApplyVolume();
}

void DSoundInstance::SetPan(int pan) {
  mPan = pan;
  ApplyPan();
}

bool DSoundInstance::Play(bool looping, bool autoRelease) {
  // Stop rewinds the buffer and clears mAutoRelease, so it has to run before the new flag is
  // stored.
  Stop();
  mHasPlayed = true;
  mAutoRelease = autoRelease;
  if (!mSoundBuffer)
    return false;
  return mSoundBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0) == DS_OK;
}

void DSoundInstance::Stop() {
  if (mSoundBuffer) {
    mSoundBuffer->Stop();
    mSoundBuffer->SetCurrentPosition(0);
  }
  mAutoRelease = false;
}

bool DSoundInstance::IsPlaying() {
  if (!mHasPlayed || !mSoundBuffer)
    return false;
  DWORD status = 0;
  if (mSoundBuffer->GetStatus(&status) != DS_OK)
    return false;
  return (status & DSBSTATUS_PLAYING) != 0;
}

bool DSoundInstance::IsReleased() {
  // An auto-release instance turns into a released one here, on the first poll after its sound has
  // ended. The mHasPlayed test keeps an instance that was never started from being taken for a
  // finished one.
  if (!mReleased && mAutoRelease && mHasPlayed && !IsPlaying())
    Release();
  return mReleased;
}

double DSoundInstance::GetVolume() { return mVolume; }

void DSoundInstance::ApplyVolume() {
  if (!mSoundBuffer)
    return;
  double v = mVolume * mBaseVolume * mOwner->GetManagerVolume();
  mSoundBuffer->SetVolume(DSoundManager::VolumeToDecibels(v));
}

void DSoundInstance::ApplyPan() {
  if (!mSoundBuffer)
    return;
  mSoundBuffer->SetPan(mBasePan + mPan);
}

} // namespace Lumo
