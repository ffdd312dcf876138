#pragma once
// The game's application class: the settings its constructor makes and the hooks it
// overrides. The screens, the sound player and the loading work join it as they are
// built.

#include "core/app/LumoAppBase.h"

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

  int mPauseCount = 0;
  bool mLoadingCompleted = false;
};

extern GameApp* gGameApp;

} // namespace Lumo
