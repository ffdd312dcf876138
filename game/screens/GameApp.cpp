#include "game/screens/GameApp.h"

#include "core/Common.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"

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

void GameApp::PlaySoundByName(const std::u16string& name) {
  // A missing name is entered with id 0.
  auto [it, added] = SoundTable.try_emplace(name, 0);
  (void)added;
  PlaySoundById(it->second);
}

// The sound player and the music fades take these over as they land.
void GameApp::PlayMusicTrack(int musicId) { (void)musicId; }
void GameApp::StartSoundLoop(int soundId) { (void)soundId; }
void GameApp::StopSoundLoop(int soundId) { (void)soundId; }
void GameApp::StopAllSoundLoops() {}
void GameApp::AdvanceLoadingProgress() {}

Color GetColorConstant(const std::u16string& name) { return ColorConstants[name]; }

void FormatPuzzleId(std::u16string& out, int mode, int set, int puzzle) {
  out = WStrFormat(u"%s%d-%c", mode != 0 ? u"X" : u"", set + 1, int(u'A' + puzzle));
}

} // namespace Lumo
