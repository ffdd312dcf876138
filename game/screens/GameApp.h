#pragma once
// The game's application class: the settings its constructor makes, the hooks it
// overrides (start-up, the loading work, every update, the pause on focus changes, the
// closing of dialogs), the menu stack above the board, the start-up chain of screens,
// and the game's sound and music operations.

#include <list>
#include <string>

#include "core/app/LumoAppBase.h"
#include "core/Color.h"

namespace Lumo {

class Board;
class DistributorScreen;
class LogoScreen;
class Menu;
class SoundPlayer;
class TitleScreen;

class GameApp : public LumoAppBase {
public:
  GameApp();
  ~GameApp() override;

  void RunOneUpdate() override;
  void OnLoadingCompleted() override;
  void LoadingThreadBody() override;
  void Initialize() override;
  void PlaySoundByIdEx(int id, int gap) override;
  void CloseDialogById(int id) override;
  void OnFocusGained() override;
  void OnFocusLost() override;
  // A demo carries the players' profiles it started from.
  std::vector<std::string> GetDemoDataFiles() override { return {"profiles.xml"}; }

  // The menu stack.
  void AddMenu(int id, Menu* menu);
  void QueueAllMenusForClose();
  void CloseQueuedMenus();
  void SetActiveMenu(Menu* menu);
  void ChangePauseCount(bool up);

  // The start-up chain: each screen's end starts the next.
  void LogoScreenDone();
  void SplashDone();
  void StartBoard();

  // Sound and music of the game's screens and scripts.
  void PlaySoundByName(const std::u16string& name);
  void PlayMusicTrack(int musicId);
  void StartSoundLoop(int soundId);
  void StopSoundLoop(int soundId);
  void StopAllSoundLoops();
  // One step of the loading bar (loading thread).
  void AdvanceLoadingProgress();

  SoundPlayer* mSoundPlayer = nullptr; // owned
  int mPauseCount = 0;
  Board* mBoard = nullptr; // owned
  // The start-up screens while each is shown.
  LogoScreen* mLogoScreen = nullptr;
  DistributorScreen* mFirstSplash = nullptr;
  DistributorScreen* mSecondSplash = nullptr;
  TitleScreen* mTitleScreen = nullptr;
  bool mLoadingCompleted = false;
  std::list<Menu*> mOpenMenus;  // oldest first; the dialog map owns them
  std::list<Menu*> mCloseQueue; // taken off the open list, not yet closed
  Menu* mActiveMenu = nullptr;

  // The code words typed on a menu, from the settings "UnlockWord", "CompleteWord" and
  // "InstantWinWord"; an empty word is switched off.
  std::u16string mUnlockWord = u"pelnirok";
  std::u16string mCompleteWord = u"pelnirhe";
  std::u16string mInstantWinWord = u"pelnirtw";

protected:
  void ReadCodeWords();
  // Loads the group step by step; false when the run is ending (nothing reported).
  bool LoadGroupSteps(const std::string& group);
  void LoadingFailed();
};

extern GameApp* gGameApp;

// Opens a game screen or dialog made on the heap; the application owns it from now on.
void ShowMenu(Menu* menu);
// Opens a new main menu.
void ShowMainMenu();
// A ColorConstants entry (opaque black, entered, when missing).
Color GetColorConstant(const std::u16string& name);
// The short puzzle label: "X" for extra puzzles, the set from 1, the puzzle as a letter.
void FormatPuzzleId(std::u16string& out, int mode, int set, int puzzle);

} // namespace Lumo
