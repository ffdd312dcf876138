#pragma once
// Songs by id with volumes and fades. This base class is the silent implementation:
// every operation does nothing. BassMusicInterface and FModMusicInterface derive from
// it. Fade speeds are volume units per update; an offset of -1 means from where the
// song is; noLoop plays a song once.

#include <string>

namespace Lumo {

class MusicInterface {
public:
  MusicInterface() = default;
  virtual ~MusicInterface() = default;
  MusicInterface(const MusicInterface&) = delete;
  MusicInterface& operator=(const MusicInterface&) = delete;

  virtual bool LoadMusic(int /*id*/, const std::string& /*fileName*/) { return false; }
  virtual void PlayMusic(int /*id*/, int /*offset*/ = 0, bool /*noLoop*/ = false) {}
  virtual void StopMusic(int /*id*/) {}
  virtual void PauseMusic(int /*id*/) {}
  virtual void ResumeMusic(int /*id*/) {}
  virtual void StopAllMusic() {}
  virtual void UnloadMusic(int /*id*/) {}
  virtual void UnloadAllMusic() {}
  virtual void PauseAllMusic() {}
  virtual void ResumeAllMusic() {}
  virtual void FadeIn(int /*id*/, int /*offset*/ = -1, double /*speed*/ = 0.002, bool /*noLoop*/ = false) {}
  virtual void FadeOut(int /*id*/, bool /*stopWhenFaded*/ = true, double /*speed*/ = 0.004) {}
  virtual void FadeOutAll(bool /*stopWhenFaded*/ = true, double /*speed*/ = 0.004) {}
  virtual void SetSongVolume(int /*id*/, double /*volume*/) {}
  virtual void SetSongMaxVolume(int /*id*/, double /*volume*/) {}
  virtual bool IsPlaying(int /*id*/) { return false; }
  // The volume of the whole back-end (0 while the application is muted).
  virtual void SetVolume(double /*volume*/) {}
  virtual void SetMusicAmplify(int /*id*/, double /*amplify*/) {}
  // Once per update: advances the fades.
  virtual void Update() {}
};

} // namespace Lumo
