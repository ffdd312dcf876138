#pragma once
// The game's application class: the settings its constructor makes and the hooks it
// overrides. The screens, the sound player and the loading work join it as they are
// built.

#include <string>

#include "core/app/LumoAppBase.h"
#include "core/Color.h"

namespace Lumo {

class GameApp : public LumoAppBase {
public:
  GameApp();
  ~GameApp() override;

  void Initialize() override;
  void LoadingThreadBody() override;
  void OnLoadingCompleted() override;
  void RunOneUpdate() override;
  void PlaySoundByIdEx(int id, int pan) override;
  void OnFocusLost() override;
  void OnFocusGained() override;

  // Sound and music of the game's screens and scripts.
  void PlaySoundByName(const std::u16string& name);
  void PlayMusicTrack(int musicId);
  void StartSoundLoop(int soundId);
  void StopSoundLoop(int soundId);
  void StopAllSoundLoops();
  // One step of the loading bar (loading thread).
  void AdvanceLoadingProgress();

  int mPauseCount = 0;
  bool mLoadingCompleted = false;
};

extern GameApp* gGameApp;

// A ColorConstants entry (opaque black, entered, when missing).
Color GetColorConstant(const std::u16string& name);
// The short puzzle label: "X" for extra puzzles, the set from 1, the puzzle as a letter.
void FormatPuzzleId(std::u16string& out, int mode, int set, int puzzle);

} // namespace Lumo
