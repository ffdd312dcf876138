#include "game/screens/GameApp.h"

namespace Lumo {

GameApp* gGameApp = nullptr;

GameApp::GameApp() {
  gGameApp = this;
  mProdName = "Pellam Orinth";
  mCompanyName = "Vorlin";
  mWindowTitle = u"Pellam Orinth";
  mRegKey = mCompanyName + "\\" + mProdName;
  mProductVersion = "v1.1";
  mWidth = 800;
  mHeight = 600;
  mIsWindowed = false;
  mAutoEnable3D = false;
  mTest3D = true;
  mCustomCursorsEnabled = true;
  mSmoothMode = true;
}

GameApp::~GameApp() { gGameApp = nullptr; }

void GameApp::Initialize() {
  LumoAppBase::Initialize();
  // The resource manifest, the first resource groups, the cursor images, the sound
  // player and the first screen are set up here as the game's parts land.
}

void GameApp::LoadingThreadBody() {
  // The data files, the profiles and the remaining resource groups load here.
}

void GameApp::OnLoadingCompleted() {
  if (mShutdown)
    return;
  mLoadingCompleted = true;
}

void GameApp::RunOneUpdate() {
  // The sound player's update runs first once it exists.
  LumoAppBase::RunOneUpdate();
}

void GameApp::PlaySoundByIdEx(int id, int pan) { LumoAppBase::PlaySoundByIdEx(id, pan); }

void GameApp::OnFocusLost() {
  ++mPauseCount;
  SetCursorKind(CURSOR_POINTER);
}

void GameApp::OnFocusGained() {
  if (mPauseCount > 0)
    --mPauseCount;
}

} // namespace Lumo
