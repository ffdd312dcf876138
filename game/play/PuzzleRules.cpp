/*
 * Judges the cells uncovered on a square puzzle grid and keeps the counts that decide when play
 * ends. A press chooses a tool, a drag is locked to one row or column, and ApplyLine walks that
 * line through RevealCell, which picks a row of the case table, updates the counters and refreshes
 * the clue flags of the cell's column and row. The current action is shared by these steps: it has
 * to be set before ApplyLine, and the last allowed mistake or last solid cell clears it, so
 * BaseCanApply refuses whatever is left of the line.
 */
#include "game/play/PuzzleRules.h"

#include <algorithm>
#include <cstdlib>

namespace Lumo {

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// GetRevealCase picks rows by position, so their order matters: 0 and 1 are the brush on a solid
// cell and on a hole, 2 and 3 the shovel on a hole and on a solid cell.
constexpr RevealCase kCases[] = {
    {RevealKind::Solid, u"solid", u"Globe%d", u"SolidSand%d", u"revealed_tile", TrailTarget::Jar,
     false, true},
    {RevealKind::InvalidHole, u"invalid_hole", u"Hole%d", u"HoleSand%d",
     u"incorrectly_revealed_hole", TrailTarget::Dynamite, true, false},
    {RevealKind::Hole, u"hole", u"Hole%d", u"HoleSand%d", nullptr, TrailTarget::None, false, false},
    {RevealKind::InvalidSolid, u"invalid_solid", u"CrackedGlobe%d", u"SolidSand%d",
     u"incorrectly_revealed_tile", TrailTarget::Dynamite, true, true},
};

// The clue at index c when there is one; a clue list that does not match the line
// (a stale table) ends a scan instead of reading past it.
Clue* ClueAt(ClueList& clues, int c) {
  return c >= 0 && c < static_cast<int>(clues.size()) ? &clues[static_cast<size_t>(c)] : nullptr;
}

} // namespace

PressResult ChoosePressAction(const PressContext& press) {
  if (press.mActionSet || !press.mInside || press.mDisabled ||
      press.mMistakes >= press.mMistakesAllowed)
    return {};
  if (press.mClickCount < 0) {
    // Tested before the shovel's availability, so in toggle mode a right press still asks for the
    // next tool when the shovel is unavailable.
    if (press.mToggleMode)
      return {TileAction::None, true};
    if (press.mShovelUnavailable)
      return {};
    return {TileAction::Shovel, false};
  }
  return {press.mShovelSelected ? TileAction::Shovel : TileAction::Brush, false};
}

Point CellOfPoint(int x, int y, int cellSize) {
  if (cellSize <= 0)
    return {0, 0};
  // Division truncates towards zero: with cells of 30, 59 gives 1 but -5 gives 0, so the result
  // alone does not tell whether the point was on the grid.
  return {x / cellSize, y / cellSize};
}

Point LockDragToLine(Point start, Point over, int size) {
  const int last = std::max(size - 1, 0);
  const int mx = std::clamp(over.mX, 0, last);
  const int my = std::clamp(over.mY, 0, last);
  // From (2,2) towards (6,4) the move is 4 wide and 2 high, so the line ends at (6,2). A tie goes
  // to the column.
  if (std::abs(mx - start.mX) > std::abs(my - start.mY))
    return {mx, start.mY};
  return {start.mX, my};
}

Point LineStep(Point start, Point end) {
  if (start.mX != end.mX)
    return {Sign(end.mX - start.mX), 0};
  return {0, Sign(end.mY - start.mY)};
}

const RevealCase& GetRevealCase(TileAction action, bool solid) {
  if (action == TileAction::Shovel)
    return solid ? kCases[3] : kCases[2];
  return solid ? kCases[0] : kCases[1];
}

// Scans inwards from both ends, pairing runs with clues in order. With S for solid and h for hole,
// take S h S S h S, clues 1 2 1 and all but cell 3 uncovered: the forward scan marks the first
// clue and stops at 3, the backward scan marks the last, and the middle clue stays open.
void UpdateDoneFlags(const std::vector<int>& solution, const std::vector<int>& revealed,
                     ClueList& clues) {
  const int n = static_cast<int>(std::min(solution.size(), revealed.size()));
  auto solid = [&](int i) { return IsSolidCell(solution[static_cast<size_t>(i)]); };
  auto open = [&](int i) { return revealed[static_cast<size_t>(i)] == 1; };

  bool complete = true;
  for (int i = 0; i < n; ++i)
    if (solid(i) && !open(i))
      complete = false;
  // Also wipes the flags of earlier calls; the scans below only ever set a flag to true.
  for (Clue& clue : clues)
    clue.mDone = complete;
  if (complete)
    return;

  // Forward from the start of the line.
  int c = -1;
  int r = 0;
  int stop = 0;
  bool ended = false;
  for (int i = 0; i < n && !ended; ++i) {
    stop = i;
    if (!open(i)) {
      ended = true;
    } else if (solid(i)) {
      // A solid cell after a non-solid one starts a new run and so moves on to the next clue.
      if (!(i > 0 && solid(i - 1)))
        ++c;
      ++r;
    } else if (r > 0) {
      Clue* clue = ClueAt(clues, c);
      if (clue && r == clue->mLength) {
        clue->mDone = true;
        r = 0;
      } else {
        // Steps back to the first cell of the run that did not match, so the backward scan may
        // still try it against a clue counted from the other end.
        stop = i - r;
        r = 0;
        ended = true;
      }
    }
  }
  if (!ended) {
    stop = n;
    if (Clue* clue = ClueAt(clues, c); clue && r > 0 && r == clue->mLength)
      clue->mDone = true;
  }
  if (stop > n - 1)
    return;

  // Backward from the end of the line, down to the cell the forward scan ended at.
  c = static_cast<int>(clues.size());
  r = 0;
  ended = false;
  for (int i = n - 1; i >= stop && !ended; --i) {
    if (!open(i)) {
      ended = true;
    } else if (solid(i)) {
      if (!(i < n - 1 && solid(i + 1)))
        --c;
      ++r;
    } else if (r > 0) {
      Clue* clue = ClueAt(clues, c);
      if (clue && r == clue->mLength)
        clue->mDone = true;
      else
        ended = true;
      r = 0;
    }
  }
  // Reached when the scan comes down to stop over uncovered cells only, as it can after a forward
  // mismatch. The run beginning at stop has met no hole on its near side, so it is compared here.
  if (!ended)
    if (Clue* clue = ClueAt(clues, c); clue && r > 0 && r == clue->mLength)
      clue->mDone = true;
}

PuzzleRules::PuzzleRules(const CellGrid& solution, int mistakesAllowed)
    : mSize(static_cast<int>(solution.size())), mCells(solution),
      mMistakesAllowed(mistakesAllowed) {
  // Longer columns are cut as well. This precedes ComputeClues so that clues, cells and mRevealed
  // all agree on mSize.
  for (auto& column : mCells)
    column.resize(static_cast<size_t>(mSize), 0);
  mRevealed.assign(static_cast<size_t>(mSize), std::vector<int>(static_cast<size_t>(mSize), 0));
  ComputeClues(mCells, mClues);
  for (const auto& column : mCells)
    mHiddenSolids += static_cast<int>(std::count_if(column.begin(), column.end(), IsSolidCell));
}

bool PuzzleRules::IsRevealed(int x, int y) const {
  return InGrid(x, y) && mRevealed[static_cast<size_t>(x)][static_cast<size_t>(y)] == 1;
}

// Touches neither counter: a solid cell marked here still counts as hidden until FoundSolid is
// called for it.
void PuzzleRules::MarkRevealed(int x, int y) {
  if (InGrid(x, y))
    mRevealed[static_cast<size_t>(x)][static_cast<size_t>(y)] = 1;
}

std::optional<CellJudgement> PuzzleRules::RevealCell(int x, int y, int& delay,
                                                     const CanApplyFn& canApply) {
  if (!InGrid(x, y) || IsRevealed(x, y))
    return std::nullopt;
  auto may = [&](TileAction action) {
    return canApply ? canApply(x, y, action) : BaseCanApply(action);
  };
  // The brush is asked first, and the action that is granted becomes mAction, which then selects
  // the case.
  if (may(TileAction::Brush))
    mAction = TileAction::Brush;
  else if (may(TileAction::Shovel))
    mAction = TileAction::Shovel;
  else
    return std::nullopt;
  MarkRevealed(x, y);

  CellJudgement judged;
  judged.mCell = {x, y};
  judged.mCase = &GetRevealCase(mAction, IsSolidCell(mCells[static_cast<size_t>(x)][static_cast<size_t>(y)]));
  judged.mDelay = delay;
  judged.mMistakeIndex = mMistakes;
  if (judged.mCase->mCountsMistake) {
    judged.mMistake = true;
    // CountMistake may clear mAction, but the case is already chosen, so a solid cell dug up by
    // the last allowed mistake still reaches FoundSolid.
    judged.mEndsPlay |= CountMistake();
  }
  if (judged.mCase->mCountsFound)
    judged.mEndsPlay |= FoundSolid();
  delay += 11;
  UpdateLineFlags(x, y);
  return judged;
}

std::vector<CellJudgement> PuzzleRules::ApplyLine(Point start, Point end,
                                                  const CanApplyFn& canApply) {
  std::vector<CellJudgement> judged;
  if (mAction != TileAction::None) {
    // From (2,3) to (5,3) the step is (1,0) and the count 4. Equal ends give a zero step and a
    // count of 1, so a plain click judges one cell.
    const Point step = LineStep(start, end);
    // One cell more than the distance along the line; the line never runs sideways.
    const int count =
        (step.mX ? std::abs(end.mX - start.mX) : std::abs(end.mY - start.mY)) + 1;
    int delay = 0;
    Point cell = start;
    for (int i = 0; i < count; ++i) {
      if (auto one = RevealCell(cell.mX, cell.mY, delay, canApply))
        judged.push_back(*one);
      cell.mX += step.mX;
      cell.mY += step.mY;
    }
  }
  mAction = TileAction::None;
  return judged;
}

bool PuzzleRules::FoundSolid() {
  --mHiddenSolids;
  // True just for the call that brings the count to exactly 0.
  if (mHiddenSolids != 0)
    return false;
  mAction = TileAction::None;
  return true;
}

bool PuzzleRules::CountMistake() {
  ++mMistakes;
  if (!AtMistakeLimit())
    return false;
  mAction = TileAction::None;
  return true;
}

void PuzzleRules::UpdateLineFlags(int x, int y) {
  if (!InGrid(x, y))
    return;
  const size_t cx = static_cast<size_t>(x);
  UpdateDoneFlags(mCells[cx], mRevealed[cx], mClues[0][cx]);
  // Cells are stored column first, so the column is passed as it is while the row has to be
  // gathered into temporaries.
  std::vector<int> rowCells(static_cast<size_t>(mSize));
  std::vector<int> rowOpen(static_cast<size_t>(mSize));
  for (size_t i = 0; i < static_cast<size_t>(mSize); ++i) {
    rowCells[i] = mCells[i][static_cast<size_t>(y)];
    rowOpen[i] = mRevealed[i][static_cast<size_t>(y)];
  }
  UpdateDoneFlags(rowCells, rowOpen, mClues[1][static_cast<size_t>(y)]);
}

} // namespace Lumo
