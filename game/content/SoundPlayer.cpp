/*
 * Throttles one-shot sounds and holds looping ones, both keyed by sound id. Update advances mTick,
 * the clock Play compares against, so a throttle runs out only while Update is being called.
 * One-shots leave just a time in mLastPlay; loops keep their instance pointer in mLoops until a
 * stop releases it.
 */
#include "game/content/SoundPlayer.h"

#include "game/screens/GameApp.h"
#include "sound/SoundManager.h"

namespace Lumo {

SoundPlayer::SoundPlayer(GameApp* app) : mApp(app) {}

SoundPlayer::~SoundPlayer() = default;

SoundManager* SoundPlayer::GetSoundManager() const {
  return mApp ? mApp->mSoundManager : nullptr;
}

void SoundPlayer::Play(int soundId, int gap) {
  auto last = mLastPlay.find(soundId);
  // With gap 3, a sound played at tick 10 is blocked up to tick 13 and plays again at 14; gap 0
  // blocks only repeats within the same tick.
  if (last != mLastPlay.end() && mTick - last->second <= gap)
    return;
  if (SoundManager* sounds = GetSoundManager())
    if (SoundInstance* instance = sounds->GetSoundInstance(soundId))
      instance->Play(false, true);
  // Recorded even when nothing could play, so a failing id is not retried every update.
  mLastPlay[soundId] = mTick;
}

void SoundPlayer::StartLoop(int soundId) {
  if (mLoops.count(soundId) != 0)
    return;
  SoundManager* sounds = GetSoundManager();
  SoundInstance* instance = sounds ? sounds->GetSoundInstance(soundId) : nullptr;
  if (!instance)
    return; // nothing held: a later start tries again
  instance->Play(true, false);
  mLoops[soundId] = instance;
}

void SoundPlayer::StopLoop(int soundId) {
  auto loop = mLoops.find(soundId);
  if (loop == mLoops.end())
    return;
  loop->second->Release();
  mLoops.erase(loop);
}

void SoundPlayer::StopAllLoops() {
  for (auto& [id, instance] : mLoops)
    instance->Release();
  mLoops.clear();
}

void SoundPlayer::Update() { ++mTick; }

} // namespace Lumo
