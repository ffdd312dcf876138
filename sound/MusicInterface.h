#pragma once
// Songs by id with volumes and fades. This base class is the silent implementation:
// every operation does nothing. The audio-library back-ends derive from it.

#include <string>

namespace Lumo {

class MusicInterface {
public:
  MusicInterface() = default;
  virtual ~MusicInterface() = default;
  MusicInterface(const MusicInterface&) = delete;
  MusicInterface& operator=(const MusicInterface&) = delete;

  virtual bool LoadMusic(int /*songId*/, const std::string& /*fileName*/) { return false; }
  virtual void PlayMusic(int /*songId*/, int /*offset*/ = 0, bool /*noLoop*/ = false) {}
  virtual void StopMusic(int /*songId*/) {}
  virtual void StopAllMusic() {}
  virtual void UnloadMusic(int /*songId*/) {}
  virtual void UnloadAllMusic() {}
  virtual void PauseMusic(int /*songId*/) {}
  virtual void ResumeMusic(int /*songId*/) {}
  virtual void FadeIn(int /*songId*/, int /*offset*/ = -1, double /*speed*/ = 0.002,
                      bool /*noLoop*/ = false) {}
  virtual void FadeOut(int /*songId*/, bool /*stopSong*/ = true, double /*speed*/ = 0.004) {}
  virtual void FadeOutAll(bool /*stopSong*/ = true, double /*speed*/ = 0.004) {}
  virtual void SetSongVolume(int /*songId*/, double /*volume*/) {}
  virtual bool IsPlaying(int /*songId*/) { return false; }
  // The volume of the whole back-end (0 while the application is muted).
  virtual void SetVolume(double /*volume*/) {}
  virtual void SetMusicAmplify(int /*songId*/, double /*amp*/) {}
  // Once per update: advances the fades.
  virtual void Update() {}
};

} // namespace Lumo
