#pragma once
// The grid the player works on: a press picks the brush or the shovel, a drag is locked
// to one row or column and the release judges every hidden cell of that line, each
// with its tile and sand animations and the trail that flies to the jar or the
// dynamite. It draws the clue numbers and the hover and drag highlights, flies the
// numbers in at the start, uncovers the cells a hint coin chose, and is thrown aside
// when the dynamite explodes. The rules themselves are PuzzleRules'.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Point.h"
#include "core/RandomGenerator.h"
#include "game/play/PuzzleRules.h"
#include "game/play/TileGrid.h"

namespace Lumo {

class AnimationWidget;
class DynamicWidget;
class Graphics;
class HintMeter;
class Image;
class MistakeMeter;

// What the grid asks of the screen it is played on (its parent).
class PlayGridScreen {
public:
  virtual ~PlayGridScreen() = default;
  // The right button in toggle mode: the next tool.
  virtual void NextTool() = 0;
  // Play has ended on the grid: the tools and coins take no more input.
  virtual void DisableControls() = 0;
  // A piece thrown off by the explosion: the screen adds it and waits for it to land.
  virtual void TrackFlyingWidget(DynamicWidget* piece) = 0;
  // The explosion has thrown its pieces: the fail screen, once none is flying.
  virtual void ShowFailScreen() = 0;
};

// Shuffles the cells of a hint. Kept apart from Rand so hints never shift the draws
// that shape sprites, and seeded from the run's seed so a demo replays the same cells.
RandomGenerator& GetHintRandom();

class PlayTileGrid : public TileGrid {
public:
  PlayTileGrid(int mode, int set, int puzzle);
  ~PlayTileGrid() override;

  // Where trails fly; null detaches (arriving trails then change nothing).
  void SetMeters(HintMeter* jar, MistakeMeter* dynamite);
  void SetDisabled(bool disabled) override;

  void Draw(Graphics* g) override;
  void DrawOverlay(Graphics* g) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void MouseMove(int x, int y) override;
  void MouseDown(int x, int y, int clickCount) override;
  void MouseUpAt(int x, int y) override;
  void MouseDrag(int x, int y) override;
  void OnUpdate() override;
  void OnUpdateF(float fraction) override;

  // The hooks of a scripted grid. Play begins (after the screen's intro).
  virtual void StartPlay() {}
  // May this action (a TileAction bit) uncover the hidden cell? The current action's.
  virtual bool CanApply(int x, int y, int action);
  // Before a released line is judged; setting the action to None refuses it.
  virtual void CheckDrag(Point /*start*/, Point /*end*/, Point /*step*/) {}
  // After every released line that had an action.
  virtual void AfterDrag() {}
  // Clue index of line (kind 0 column, 1 row), top-left at (x, y).
  virtual void DrawClue(Graphics* g, int x, int y, int kind, int line, int index,
                        bool highlighted);

  void AnimationEnded(int id) override;
  void AnimationPersisted(int id) override;
  void AnimationSignal(int id, const std::u16string& message) override;

  // The end cell follows the point, locked to the start cell's row or column.
  void LockDragToLine(int x, int y);
  // Judges one cell (nothing when it is uncovered or no action may uncover it).
  void RevealCell(int x, int y, int& delay);
  // An animation of the cell's script centred on it, entered as the cell's sprite.
  void StartTileAnimation(int x, int y, const std::u16string& script,
                          const std::u16string& image, int delay);
  // Mistakes reached the limit, the last trail landed and the fuse burnt out.
  bool IsFailureSettled();
  void StartFadeOut() { mNumbersFading = true; }

  // The clue numbers fly in; lines without clues are uncovered at once.
  void StartIntro();
  void AddIntroNumber(int x, int y, int length);
  // Trails from `from` (the play screen's coordinates) uncover up to count hidden
  // solid cells.
  void RevealHint(Point from, int count);
  // The numbers fade and the dynamite goes off; its "explode" signal throws the grid.
  void Explode();

  TileAction GetAction() const { return mRules.GetAction(); }
  void SetAction(TileAction action) { mRules.SetAction(action); }
  int GetHiddenSolids() const { return mRules.GetHiddenSolids(); }
  int GetMistakes() const { return mRules.GetMistakes(); }
  int GetMistakesAllowed() const { return mRules.GetMistakesAllowed(); }
  bool IsSolved() const { return mRules.IsSolved(); }
  bool IsRevealed(int x, int y) const { return mRules.IsRevealed(x, y); }
  // The cell lies on the hover or drag line being shown.
  bool ShowsLine() const;

  PuzzleRules mRules; // the cells, the uncovered ones, the clues and the counters
  std::vector<std::vector<AnimationWidget*>> mCellSprites; // children, not owned
  int mShovelSelected = 0;
  const bool* mToggleMode = nullptr; // the current profile's flag
  bool mShovelUnavailable = false;
  bool mMouseOver = false;
  Point mStartCell;
  Point mEndCell;
  Image* mHighlightImage = nullptr;
  Image* mCrossImage = nullptr;
  Image* mNumbersImage = nullptr;
  std::set<int> mRunningTileAnimations;
  std::set<int> mIntroAnimations;
  HintMeter* mJar = nullptr;          // not owned
  MistakeMeter* mDynamite = nullptr; // not owned
  bool mFailureSettled = false;
  std::set<int> mJarTrails;
  std::set<int> mDynamiteTrails;
  std::map<int, Point> mHintTrails;
  bool mNumbersFading = false;
  double mNumberAlpha = 0.0;
  std::vector<AnimationWidget*> mIntroSprites; // children, not owned
  Color mHighlightColor;
  bool mExploding = false;
  bool mExploded = false; // the explosion signal came (once is acted on)
  Point mHome;
  double mVelX = 0, mVelY = 0;
  double mSpringX = 0, mSpringY = 0;
  double mDamping = 0;

private:
  // The rules changed cells or clues: the tile grid's copies follow.
  void SyncFromRules();
  // The effects of one judged cell: counters' consequences, sprites, trail.
  void ApplyJudgement(const CellJudgement& judged);
  void PlayEnded();
  void EndIntro();
  PlayGridScreen* Screen() const;
  Point CellCentre(Point cell) const;

  std::map<int, Point> mCellSpriteIds; // own id of each cell sprite -> its cell
  bool mStartingIntro = false;
};

} // namespace Lumo
