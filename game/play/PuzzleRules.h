#pragma once
// The rules of a puzzle in play, apart from any drawing: which tool a press takes,
// the line a drag is locked to, the judgement of each uncovered cell, the counters
// of hidden solid cells and of mistakes, the clue done flags and the solved test.
// The play grid widget turns the mouse into these calls and draws from the results.

#include <functional>
#include <optional>
#include <vector>

#include "core/Point.h"
#include "game/content/PuzzleStats.h"
#include "game/play/Clue.h"

namespace Lumo {

// Bit values: the tutorial keeps the actions it permits on a cell as a mask.
enum class TileAction : int { None = 0, Brush = 1, Shovel = 2 };

inline int ActionBits(TileAction action) { return static_cast<int>(action); }

// What a press on the grid knows of its widget and of the play screen.
struct PressContext {
  bool mActionSet = false;  // another button is held
  bool mInside = true;      // the point lies on the grid
  bool mDisabled = false;   // the grid takes no input
  int mMistakes = 0;
  int mMistakesAllowed = 0;
  int mClickCount = 1;      // 1 left, 2 left double, -1 right, -2 right double, 3 middle
  bool mToggleMode = false; // the right button switches tools
  bool mShovelUnavailable = false;
  bool mShovelSelected = false;
};

struct PressResult {
  TileAction mAction = TileAction::None;
  bool mNextTool = false; // the play screen switches to its next tool
};

PressResult ChoosePressAction(const PressContext& press);

// The cell under a point in the grid's own coordinates.
Point CellOfPoint(int x, int y, int cellSize);
// The end cell of a drag from start towards the cell `over` (clamped into the grid):
// the start cell's row when the move is wider than high, else its column.
Point LockDragToLine(Point start, Point over, int size);
// One step from start towards end along the line: (sign dx, 0) when the columns
// differ, else (0, sign dy).
Point LineStep(Point start, Point end);

enum class RevealKind { Solid, InvalidHole, Hole, InvalidSolid };
enum class TrailTarget { None, Jar, Dynamite };

// One row of the judgement table. Image names are formats of the grid size.
struct RevealCase {
  RevealKind mKind;
  const char16_t* mName;        // "tile_" + name and "sand_" + name are the scripts
  const char16_t* mCellImage;
  const char16_t* mSandImage;
  const char16_t* mTrailScript; // null: no trail
  TrailTarget mTrail;
  bool mCountsMistake;
  bool mCountsFound; // after the mistake when both
};

// action is Brush or Shovel.
const RevealCase& GetRevealCase(TileAction action, bool solid);

// What judging one cell did.
struct CellJudgement {
  Point mCell;
  const RevealCase* mCase = nullptr;
  int mDelay = 0;           // updates before the cell's effects start
  int mMistakeIndex = 0;    // mistakes made before this cell (the trail's target)
  bool mMistake = false;    // a mistake was counted
  bool mEndsPlay = false;   // the last hidden solid or the last allowed mistake
};

// Recomputes the done flags of one line from its solution and revealed values.
// A clue is done when the whole line is solved, or when its run is uncovered, closed
// towards the middle by an uncovered hole, and uncovered all the way to its end of
// the line.
void UpdateDoneFlags(const std::vector<int>& solution, const std::vector<int>& revealed,
                     ClueList& clues);

class PuzzleRules {
public:
  // Lets a cell be uncovered by the action; the play grid's own hook by default
  // (the current action, bit-and).
  using CanApplyFn = std::function<bool(int x, int y, TileAction action)>;

  // The solution, square N x N; a ragged matrix is filled up with holes.
  PuzzleRules(const CellGrid& solution, int mistakesAllowed);

  int GetSize() const { return mSize; }
  const CellGrid& GetCells() const { return mCells; }
  CellGrid& GetCells() { return mCells; } // hints mark their cells (value + 2)
  const CellGrid& GetRevealed() const { return mRevealed; }
  bool IsRevealed(int x, int y) const;
  // Uncovers a cell without judging it (the intro); flags are not recomputed.
  void MarkRevealed(int x, int y);
  ClueTables& GetClues() { return mClues; }
  const ClueTables& GetClues() const { return mClues; }

  int GetHiddenSolids() const { return mHiddenSolids; }
  int GetMistakes() const { return mMistakes; }
  int GetMistakesAllowed() const { return mMistakesAllowed; }
  bool AtMistakeLimit() const { return mMistakes >= mMistakesAllowed; }

  TileAction GetAction() const { return mAction; }
  void SetAction(TileAction action) { mAction = action; }
  bool BaseCanApply(TileAction action) const {
    return (ActionBits(mAction) & ActionBits(action)) != 0;
  }

  // Judges one cell: nothing when it is uncovered already, outside the grid, or no
  // action may uncover it (delay unchanged); else the cell is uncovered, counted,
  // the flags of its column and row recomputed and delay advanced by 11.
  std::optional<CellJudgement> RevealCell(int x, int y, int& delay,
                                          const CanApplyFn& canApply = {});
  // Judges every cell from start to end (one row or column) with delays 0, 11, 22 ...
  // over the cells judged; the action is None afterwards.
  std::vector<CellJudgement> ApplyLine(Point start, Point end, const CanApplyFn& canApply = {});

  // The counters. Both return true when play ends with them (action None).
  bool FoundSolid();
  bool CountMistake();

  // Done flags of column x, then of row y.
  void UpdateLineFlags(int x, int y);

  // Every solid cell found within the mistakes allowed. A last mistake that digs up
  // the last solid cell loses the puzzle; it does not solve it.
  bool IsSolved() const { return mHiddenSolids <= 0 && !AtMistakeLimit(); }

private:
  bool InGrid(int x, int y) const { return x >= 0 && y >= 0 && x < mSize && y < mSize; }

  int mSize = 0;
  CellGrid mCells;
  CellGrid mRevealed;
  ClueTables mClues;
  int mHiddenSolids = 0;
  int mMistakes = 0;
  int mMistakesAllowed = 0;
  TileAction mAction = TileAction::None;
};

} // namespace Lumo
