#pragma once
// The screen one puzzle is played on: the set's entrance script, then the HUD (box,
// time, options, the brush and shovel with their outline, hint coins, the sand jar
// and the dynamite) and the grid, the "play_intro" script with its own commands, the
// clock, the end as solved or lost, the result in the player's profile, and the hand
// over to the result screens.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "game/play/HintMeter.h"
#include "game/play/PlayTileGrid.h"
#include "game/screens/Menu.h"

namespace Lumo {

class DynamicWidget;
class HintIcon;
class Icon;
class Image;
class MemoryImage;
class MistakeMeter;
class PlayArtGrid;

enum class PlayState : int { Setup = 0, Intro = 1, Playing = 2, Won = 3, Lost = 4, Finished = 5 };

class PlayPuzzleMenu : public InterpreterMenu, public HintAwarder, public PlayGridScreen {
public:
  // The interpreter's state while "wait-for-numbers" waits for the grid.
  static constexpr int kWaitForNumbers = 4;

  struct Tool {
    Icon* mButton = nullptr;
    int mOutlineX = 0;
    int mOutlineY = 0;
    Image* mCursor = nullptr;
  };

  PlayPuzzleMenu(int mode, int set, int puzzle);
  ~PlayPuzzleMenu() override;

  void RemoveWidget(Widget* widget) override;
  void Update() override;
  void Draw(Graphics* g) override;
  void DrawQueuedOverlay(Graphics* g, int priority) override;
  void KeyChar(char16_t ch) override;
  void MouseDown(int x, int y, int clickCount) override;
  bool HandleCommand(const std::u16string& tag) override;
  void OnScriptFinished() override;
  void OnEmptyScript() override;
  void ButtonPressed(int id) override;
  void ButtonClicked(int id) override;

  // Called by the grid and the jar.
  void NextTool() override;
  void DisableControls() override;
  void AwardHint() override;
  void TrackFlyingWidget(DynamicWidget* piece) override;
  void ShowFailScreen() override;

  void FinishPuzzle();
  // The widgets attached to the manager drawn with their children into a new
  // screen-sized image, which the caller owns; with remove they then leave the screen.
  MemoryImage* RenderWidgetsToImage(const std::deque<Widget*>& widgets, bool remove);
  // The widgets leave at once; their picture (with the HUD texts) fades out.
  void FadeOutWidgets(const std::deque<Widget*>& widgets, bool withTexts);

  PlayTileGrid* mGrid = nullptr;
  PlayArtGrid* mPicture = nullptr;
  Widget* mOptionsButton = nullptr;
  int mMode = 0;
  int mSet = 0;
  int mPuzzle = 0;
  std::u16string mPuzzleId;
  int mTicks = 0;
  PlayState mPlayState = PlayState::Setup;
  std::vector<Tool> mTools;
  DynamicWidget* mToolOutline = nullptr;
  int mCurrentTool = 0;
  bool* mToggleMode = nullptr;
  bool mFirstSolve = false;
  bool mSetFinished = false;
  int mHintsUsed = 0;
  HintMeter* mJar = nullptr;
  MistakeMeter* mDynamite = nullptr;
  std::vector<HintIcon*> mCoinSlots;
  std::deque<Widget*> mPlayStartWidgets;
  std::set<Widget*> mFlyingPieces;
  bool mControlsDisabled = false; // play has ended: tools and coins take no input

private:
  void SetUpPlay();
  void StartPlaying();
  void SelectTool(int index);
  void AddHidden(Widget* widget, bool queued);
  // The widgets' picture in a sprite that owns it.
  DynamicWidget* MakePicture(const std::deque<Widget*>& widgets, bool remove, bool withTexts,
                             int x, int y, double opacity);
  // The "add-grid" and "add-hud" commands: a still picture for the script to move.
  void AddPicture(const std::deque<Widget*>& widgets, bool withTexts);
  std::deque<Widget*> HudWidgets() const;
  void RecordSolve();
};

} // namespace Lumo
