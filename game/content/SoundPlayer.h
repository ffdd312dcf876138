#pragma once
// The game's front end to the sound manager: one-shot sounds with a repeat throttle
// measured in updates, and looping sounds held by sound id so scripts can start and
// stop them by name.

#include <map>

namespace Lumo {

class GameApp;
class SoundInstance;
class SoundManager;

class SoundPlayer {
public:
  // app may be null (or have no sound manager): then nothing is heard.
  explicit SoundPlayer(GameApp* app);
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;
  // Drops both maps; the looping instances are not released here.
  virtual ~SoundPlayer();

  // Plays the sound once unless this call played it no more than gap updates ago.
  // A throttled call does not renew the time; gap -1 never throttles.
  void Play(int soundId, int gap);
  // Starts the sound looping unless a loop of that id is already held.
  void StartLoop(int soundId);
  // Stops and releases the loop of that id, if any.
  void StopLoop(int soundId);
  void StopAllLoops();
  // One update: called first in every update, also while the game is paused.
  void Update();

  int GetTick() const { return mTick; }
  bool IsLooping(int soundId) const { return mLoops.count(soundId) != 0; }

  GameApp* mApp = nullptr;
  std::map<int, int> mLastPlay;
  std::map<int, SoundInstance*> mLoops;
  int mTick = 0;

private:
  SoundManager* GetSoundManager() const;
};

} // namespace Lumo
