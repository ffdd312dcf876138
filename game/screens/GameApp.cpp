/*
 * Carries the application from start-up to shutdown and keeps the menus stacked above the board.
 * Initialize loads what the first screens need and counts the remaining work, which
 * LoadingThreadBody does on the loading thread while the logo, two splash screens and the title
 * screen follow each other. StartBoard then puts the board in place of the title screen, and
 * AddMenu stacks menus on it. The menu methods share mOpenMenus, mCloseQueue and mActiveMenu, and
 * mActiveMenu has to be cleared before the menu it points to is closed.
 */
#include "game/screens/GameApp.h"

#include <algorithm>

#include "core/Common.h"
#include "core/ResourceManager.h"
#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/ContentServices.h"
#include "game/content/GameStats.h"
#include "game/content/Localization.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/SetStats.h"
#include "game/content/SoundPlayer.h"
#include "game/screens/Board.h"
#include "game/screens/DistributorScreen.h"
#include "game/screens/LogoScreen.h"
#include "game/screens/MainMenu.h"
#include "game/screens/Menu.h"
#include "game/screens/TitleScreen.h"
#include "rasteriser/TriangleFiller.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

namespace Lumo {

GameApp* gGameApp = nullptr;

// Ownership passes in with the call, so without an application to take the menu it is deleted
// here. A null menu is ignored.
void ShowMenu(Menu* menu) {
  if (!menu)
    return;
  if (!gGameApp) {
    delete menu;
    return;
  }
  gGameApp->AddMenu(menu->mDialogId, menu);
}

void ShowMainMenu() { ShowMenu(new MainMenu()); }

GameApp::GameApp() {
  gGameApp = this;
  mProdName = "Pellam Orinth";
  mProductVersion = "v1.1";
  mWindowTitle = StringToWString(mProdName);
  mCompanyName = "Vorlin";
  // Joined from the two names set above, so it has to come after them.
  mRegKey = mCompanyName + "\\" + mProdName;
  mWidth = 800;
  mHeight = 600;
  mIsWindowed = false;
  mAutoEnable3D = false;
  mTest3D = true;
  mCustomCursorsEnabled = true;
  mSmoothMode = true;
}

// Menus go first, then the screens, and only then the resources both may still draw with. The base
// version of CloseDialogById is called because the override would erase entries from mOpenMenus
// during the loop.
GameApp::~GameApp() {
  for (Menu* menu : mOpenMenus)
    LumoAppBase::CloseDialogById(menu->mDialogId);
  mOpenMenus.clear();
  mActiveMenu = nullptr;
  Widget* screens[] = {mBoard, mTitleScreen, mSecondSplash, mFirstSplash, mLogoScreen};
  for (Widget* screen : screens) {
    if (!screen)
      continue;
    // A screen that was never added, or has already been taken out, has no widget manager and is
    // only deleted.
    if (mWidgetManager && screen->mWidgetManager)
      mWidgetManager->RemoveWidget(screen);
    delete screen; // the board saves the profiles
  }
  mBoard = nullptr;
  mTitleScreen = nullptr;
  mSecondSplash = mFirstSplash = nullptr;
  mLogoScreen = nullptr;
  RunDeferredDeletes();
  ReleaseAssets();
  ReleaseArtTileShades();
  if (mResourceManager)
    mResourceManager->DeleteResources("");
  delete mSoundPlayer;
  mSoundPlayer = nullptr;
  mCloseQueue.clear();
  if (gGameApp == this)
    gGameApp = nullptr;
}

// The table points at the members, so one loop fills all three words. A setting that cannot be
// read leaves the default from the class declaration.
void GameApp::ReadCodeWords() {
  struct Word {
    const char* name;
    std::u16string* value;
  } words[] = {{"UnlockWord", &mUnlockWord},
               {"CompleteWord", &mCompleteWord},
               {"InstantWinWord", &mInstantWinWord}};
  for (const Word& w : words) {
    std::string text;
    if (ReadRegistryString(w.name, &text))
      *w.value = StringToWString(text);
  }
}

// The base class comes first, since the resource manager is used right after it. When either group
// fails, shutdown is requested and the method returns before the logo screen exists, so the chain
// of start-up screens does not begin.
void GameApp::Initialize() {
  LumoAppBase::Initialize();
  ReadCodeWords();
  ReadResourceManifest();
  if (!mResourceManager->LoadResources("Init") || !ExtractInitResources(mResourceManager)) {
    mShutdownRequested.store(true);
    ReportResourceError(true);
    return;
  }
  SetSoftwareCursorImage(CURSOR_POINTER, IMAGE_CUSTOM_POINTER);
  SetSoftwareCursorImage(CURSOR_HAND, IMAGE_CUSTOM_HAND);
  SetSoftwareCursorImage(CURSOR_DRAGGING, IMAGE_CUSTOM_DRAGGING);
  SetSoftwareCursorImage(CURSOR_TEXT, IMAGE_CUSTOM_TEXT);
  if (!mResourceManager->LoadResources("TitleScreen") ||
      !ExtractTitleScreenResources(mResourceManager)) {
    mShutdownRequested.store(true);
    ReportResourceError(true);
    return;
  }
  mSoundPlayer = new SoundPlayer(this);
  InitTriangleFillers();
  if (mMusicInterface)
    mMusicInterface->SetVolume(1.0);

  // These temporary objects are made only for their element counts. LoadingThreadBody makes the
  // same classes again with false.
  int items = Assets(true).mElementCount;
  int animations = AnimationStats(true).mElementCount;
  // The 7 stands for the direct AdvanceLoadingProgress calls in LoadingThreadBody, and
  // LoadGroupSteps adds one step per resource of the two groups. A step added there must be added
  // here too, or the total no longer matches the steps done.
  mNumLoadingThreadTasks = items + animations + mResourceManager->GetNumResources("Game") +
                           mResourceManager->GetNumResources("PellamOrinth") + 7;
  mLoadingCompleted = false;
  mLogoScreen = new LogoScreen(this);
  mWidgetManager->AddWidget(mLogoScreen);
}

// True means only that the loop ran to its end, so callers still ask HadError. The shutdown flag
// is read after each resource, which lets the player quit in the middle of a group.
bool GameApp::LoadGroupSteps(const std::string& group) {
  mResourceManager->StartLoadResources(group);
  while (mResourceManager->LoadNextResource()) {
    AdvanceLoadingProgress();
    if (mShutdown)
      return false;
  }
  return true;
}

// The shutdown request also makes OnLoadingCompleted return early, so the play button stays hidden
// after a failure.
void GameApp::LoadingFailed() {
  ReportResourceError(false);
  mShutdownRequested.store(true);
  BeginShutdown();
}

// Each braced object is dropped at once; only what its construction leaves behind is used later. A
// false from LoadGroupSteps ends the thread's work without a report, because the run is already
// ending.
void GameApp::LoadingThreadBody() {
  { Assets assets(false); }
  SetMusicVolume(GetMusicVolume());
  SetSfxVolume(GetSfxVolume());
  { Constants constants; }
  AdvanceLoadingProgress();
  { AnimationStats animations(false); }
  { PuzzleStats puzzles; }
  AdvanceLoadingProgress();
  { SetStats sets; }
  AdvanceLoadingProgress();
  { GameStats game; }
  AdvanceLoadingProgress();
  { ProfileManager profiles; }
  AdvanceLoadingProgress();
  { Localization texts; }
  AdvanceLoadingProgress();
  BuildArtTileShades();
  AdvanceLoadingProgress();
  if (!LoadGroupSteps("Game"))
    return;
  if (mResourceManager->HadError() || !ExtractFontResources(mResourceManager)) {
    LoadingFailed();
    return;
  }
  if (!LoadGroupSteps("PellamOrinth"))
    return;
  if (mResourceManager->HadError() || !ExtractPellamOrinthResources(mResourceManager))
    LoadingFailed();
}

// Loading and the splash screens can finish in either order. If the title screen is already up,
// its button appears here; otherwise mLoadingCompleted tells SplashDone to show it.
void GameApp::OnLoadingCompleted() {
  LumoAppBase::OnLoadingCompleted();
  if (mShutdownRequested || mShutdown)
    return;
  if (mTitleScreen)
    mTitleScreen->ShowPlayButton();
  mLoadingCompleted = true;
}

void GameApp::RunOneUpdate() {
  // A damaged data file found by the loading thread is shown here, on the main thread.
  ShowQueuedDataErrors();
  if (mSoundPlayer)
    mSoundPlayer->Update();
  LumoAppBase::RunOneUpdate();
}

void GameApp::PlaySoundByIdEx(int id, int gap) {
  if (mSoundPlayer)
    mSoundPlayer->Play(id, gap);
}

void GameApp::OnFocusLost() {
  LumoAppBase::OnFocusLost();
  ChangePauseCount(true);
}

void GameApp::OnFocusGained() {
  LumoAppBase::OnFocusGained();
  ChangePauseCount(false);
}

// Pauses are counted so that they can overlap: with one pause held, losing the focus makes 2 and
// regaining it makes 1, and the board stays paused. A surplus release leaves the count at 0.
void GameApp::ChangePauseCount(bool up) {
  if (up) {
    ++mPauseCount;
    SetCursorKind(CURSOR_POINTER);
  } else if (mPauseCount > 0) {
    --mPauseCount;
  }
  if (mBoard)
    mBoard->SetPaused(mPauseCount > 0);
  if (mActiveMenu)
    mActiveMenu->SetActive(mPauseCount == 0);
}

void GameApp::AddMenu(int id, Menu* menu) {
  mOpenMenus.push_back(menu);
  LumoAppBase::AttachDialogAs(id, menu);
  // The newest menu takes the keyboard focus.
  if (menu->mWidgetManager && mWidgetManager && mWidgetManager->mFocusWidget != menu)
    mWidgetManager->SetFocus(menu);
  // A menu can ask to close before it is on the list, when a close by id would not find it. Such a
  // request is carried out now.
  if (menu->mClosing)
    CloseDialogById(id);
}

// Takes the first attached menu with this id off the list. The base class is called even when none
// matches, so dialogs that are not menus close this way too.
void GameApp::CloseDialogById(int id) {
  bool wasActive = false;
  for (auto it = mOpenMenus.begin(); it != mOpenMenus.end(); ++it) {
    Menu* menu = *it;
    if (menu->mDialogId == id && menu->mWidgetManager) {
      wasActive = menu == mActiveMenu;
      mOpenMenus.erase(it);
      break;
    }
  }
  // The closed menu is deleted after this pass: it is never used as the active one
  // again. The newest remaining menu takes over once the closed one's modal layer is
  // gone, since removing the layer moves the focus as well.
  if (wasActive)
    mActiveMenu = nullptr;
  LumoAppBase::CloseDialogById(id);
  if (wasActive && !mOpenMenus.empty() && mWidgetManager) {
    Menu* newest = mOpenMenus.back();
    // If the newest menu already has the focus, no focus change is needed, and it is made active
    // directly.
    if (mWidgetManager->mFocusWidget != newest)
      mWidgetManager->SetFocus(newest);
    else if (mActiveMenu != newest)
      SetActiveMenu(newest);
  }
}

// First half of a screen change: the menus leave the open list but stay alive, so the next screen
// can be added before CloseQueuedMenus closes the old ones.
void GameApp::QueueAllMenusForClose() {
  for (Menu* menu : mOpenMenus) {
    if (menu == mActiveMenu)
      mActiveMenu = nullptr;
    mCloseQueue.push_back(menu);
  }
  mOpenMenus.clear();
}

void GameApp::CloseQueuedMenus() {
  std::list<Menu*> queue;
  // Swapping into a local list keeps the loop unaffected if closing a menu queues another; that
  // one waits for the next call.
  queue.swap(mCloseQueue);
  for (Menu* menu : queue)
    LumoAppBase::CloseDialogById(menu->mDialogId);
}

// Null leaves no menu active. Passing the menu that is already active only activates it again.
void GameApp::SetActiveMenu(Menu* menu) {
  if (mActiveMenu && mActiveMenu != menu)
    mActiveMenu->SetActive(false);
  mActiveMenu = menu;
  if (menu)
    menu->SetActive(true);
}

void GameApp::LogoScreenDone() {
  mLogoScreen = nullptr;
  mFirstSplash = new DistributorScreen(this, "splash");
  mWidgetManager->AddWidget(mFirstSplash);
}

// Runs once for each splash screen, and a set mFirstSplash tells that the first one has just
// ended.
void GameApp::SplashDone() {
  if (mFirstSplash) {
    mFirstSplash = nullptr;
    mSecondSplash = new DistributorScreen(this, "splash2");
    mWidgetManager->AddWidget(mSecondSplash);
    return;
  }
  mSecondSplash = nullptr;
  mTitleScreen = new TitleScreen(this);
  mWidgetManager->AddWidget(mTitleScreen);
  if (mLoadingCompleted)
    mTitleScreen->ShowPlayButton();
}

void GameApp::StartBoard() {
  mTitleScreen = nullptr;
  if (mBoard)
    return;
  mBoard = new Board(this);
  // The group's images are freed here, so the pointers to them are cleared straight afterwards.
  mResourceManager->DeleteResources("TitleScreen");
  ClearTitleScreenResources();
  mBoard->Resize(0, 0, mWidth, mHeight);
  mWidgetManager->AddWidget(mBoard);
  if (mMusicInterface)
    mMusicInterface->FadeIn(GameMusic.mMainMenu, -1, 0.008, false);
}

void GameApp::PlaySoundByName(const std::u16string& name) {
  // A missing name is entered with id 0.
  auto [it, added] = SoundTable.try_emplace(name, 0);
  (void)added;
  PlaySoundById(it->second);
}

void GameApp::PlayMusicTrack(int musicId) {
  if (!mMusicInterface)
    return;
  // The fade-out covers every track, so it has to come before the new one starts.
  mMusicInterface->FadeOutAll(true, 0.004);
  mMusicInterface->FadeIn(musicId, -1, 0.002, false);
}

void GameApp::StartSoundLoop(int soundId) {
  if (mSoundPlayer)
    mSoundPlayer->StartLoop(soundId);
}

void GameApp::StopSoundLoop(int soundId) {
  if (mSoundPlayer)
    mSoundPlayer->StopLoop(soundId);
}

void GameApp::StopAllSoundLoops() {
  if (mSoundPlayer)
    mSoundPlayer->StopAllLoops();
}

// An atomic step, because the loading thread counts while the main thread may be reading.
void GameApp::AdvanceLoadingProgress() { mCompletedLoadingThreadTasks.fetch_add(1); }

Color GetColorConstant(const std::u16string& name) { return ColorConstants[name]; }

// Set 2, puzzle 3 gives "3-D" in mode 0 and "X3-D" in any other mode. The puzzle is not
// range-checked, and only 0 to 25 give a letter from A to Z.
void FormatPuzzleId(std::u16string& out, int mode, int set, int puzzle) {
  out = WStrFormat(u"%s%d-%c", mode != 0 ? u"X" : u"", set + 1, int(u'A' + puzzle));
}

} // namespace Lumo
