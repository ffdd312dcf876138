/*
 * Checks the rules of play without a screen or widgets: how a press chooses a tool, how a drag
 * becomes a straight line, how the cells of that line are judged and which clues count as done.
 * SetAction arms a PuzzleRules with a tool, then ApplyLine walks from the start cell to the end
 * cell, judges what is still covered and returns one record per judged cell. The action is back to
 * None afterwards, so a new SetAction comes before the next line. Hidden solids and mistakes build
 * up inside the PuzzleRules across lines, and both bear on whether play ends solved or lost. Grids
 * are indexed [x][y], so each inner vector is a column.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/play/PuzzleRules.h"

namespace LumoTest {
namespace {

using namespace Lumo;

std::string Str(Point p) { return "(" + std::to_string(p.mX) + ", " + std::to_string(p.mY) + ")"; }

TEST(Press, ChoosesTheTool) {
  // Each case starts from a new PressContext with three mistakes allowed and changes only the
  // fields it names, so no case inherits the state of another. The limit of 3 is what makes the
  // last case, with mMistakes = 3, refuse the press.
  auto make = [](auto change) {
    PressContext press;
    press.mMistakesAllowed = 3;
    change(press);
    return press;
  };
  struct Case {
    const char* what;
    PressContext press;
    TileAction action;
    bool nextTool;
  } cases[] = {
      {"left", make([](PressContext&) {}), TileAction::Brush, false},
      {"left, shovel selected", make([](PressContext& p) { p.mShovelSelected = true; }),
       TileAction::Shovel, false},
      {"middle", make([](PressContext& p) { p.mClickCount = 3; }), TileAction::Brush, false},
      {"right", make([](PressContext& p) { p.mClickCount = -1; }), TileAction::Shovel, false},
      {"right double", make([](PressContext& p) { p.mClickCount = -2; }), TileAction::Shovel, false},
      {"right, toggle mode", make([](PressContext& p) { p.mClickCount = -1, p.mToggleMode = true; }),
       TileAction::None, true},
      {"right, one tool", make([](PressContext& p) { p.mClickCount = -1, p.mShovelUnavailable = true; }),
       TileAction::None, false},
      {"another button held", make([](PressContext& p) { p.mActionSet = true; }), TileAction::None,
       false},
      {"held, right in toggle mode",
       make([](PressContext& p) { p.mActionSet = true, p.mClickCount = -1, p.mToggleMode = true; }),
       TileAction::None, false},
      {"outside", make([](PressContext& p) { p.mInside = false; }), TileAction::None, false},
      {"disabled", make([](PressContext& p) { p.mDisabled = true; }), TileAction::None, false},
      {"at the mistake limit", make([](PressContext& p) { p.mMistakes = 3; }), TileAction::None,
       false},
  };
  // The refusals come first: a held button in toggle mode gives neither an action nor a tool
  // switch. Otherwise the sign of the click count matters, not its size: 3 brushes like a plain
  // left press, -2 digs like -1.
  for (const Case& c : cases) {
    const PressResult result = ChoosePressAction(c.press);
    EXPECT_EQ(result.mAction, c.action) << c.what;
    EXPECT_EQ(result.mNextTool, c.nextTool) << c.what;
  }
}

// The longer side of the drag picks the axis. From (2, 3) to (6, 5) it is 4 across and 2 down, so
// the end stays in row 3 at (6, 3).
TEST(Drag, LockedToTheStartCellsRowOrColumn) {
  struct Case {
    Point start, over, end, step;
  } cases[] = {
      {{2, 3}, {6, 5}, {6, 3}, {1, 0}},
      {{2, 3}, {4, 5}, {2, 5}, {0, 1}}, // a tie keeps the column
      {{2, 3}, {0, 3}, {0, 3}, {-1, 0}},
      {{2, 3}, {1, 0}, {2, 0}, {0, -1}},
      {{2, 3}, {2, 3}, {2, 3}, {0, 0}},
      {{2, 3}, {25, 4}, {9, 3}, {1, 0}},   // clamped to the last column
      {{2, 3}, {3, -7}, {2, 0}, {0, -1}},  // clamped to the first row
      {{9, 9}, {40, 40}, {9, 9}, {0, 0}},
  };
  for (const Case& c : cases) {
    const Point end = LockDragToLine(c.start, c.over, 10);
    EXPECT_EQ(end, c.end) << Str(c.start) << " over " << Str(c.over) << " gave " << Str(end);
    // The step is the sign of the difference on each axis, so a line can run backwards, and a drag
    // that ends on its start cell gives (0, 0).
    EXPECT_EQ(LineStep(c.start, end), c.step) << Str(c.start) << " to " << Str(end);
  }
  // Both sides of a cell border: with 40-pixel cells, 79 still belongs to cell 1 and 80 is the
  // first pixel of cell 2.
  EXPECT_EQ(CellOfPoint(79, 80, 40), Point(1, 2));
}

// Columns [x][y] of a 5 x 5 puzzle; solid cells marked 1.
const CellGrid kPuzzle = {
    {1, 1, 0, 1, 1},
    {0, 0, 0, 0, 0},
    {1, 0, 1, 0, 1},
    {0, 1, 1, 1, 0},
    {1, 1, 1, 1, 1},
};

// A solid cell leaves the hidden count whichever tool uncovers it, so digging up a solid costs a
// mistake and still lowers 15 to 14. A hole never changes that count.
TEST(Judgement, ActionAndCellChooseTheCaseAndTheCounters) {
  struct Case {
    TileAction action;
    Point cell;
    RevealKind kind;
    TrailTarget trail;
    int mistakes, hidden;
  } cases[] = {
      {TileAction::Brush, {0, 0}, RevealKind::Solid, TrailTarget::Jar, 0, 14},
      {TileAction::Brush, {1, 0}, RevealKind::InvalidHole, TrailTarget::Dynamite, 1, 15},
      {TileAction::Shovel, {1, 0}, RevealKind::Hole, TrailTarget::None, 0, 15},
      {TileAction::Shovel, {0, 0}, RevealKind::InvalidSolid, TrailTarget::Dynamite, 1, 14},
  };
  for (const Case& c : cases) {
    // New rules for each case, so the counters start at 0 mistakes and 15 hidden solids.
    PuzzleRules rules(kPuzzle, 5);
    ASSERT_EQ(rules.GetHiddenSolids(), 15);
    rules.SetAction(c.action);
    const auto judged = rules.ApplyLine(c.cell, c.cell);
    // Must be an ASSERT: the lines below read judged[0], which would be out of range if nothing
    // was judged.
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_EQ(judged[0].mCase->mKind, c.kind);
    EXPECT_EQ(judged[0].mCase->mTrail, c.trail);
    EXPECT_EQ(judged[0].mCase->mTrailScript != nullptr, c.trail != TrailTarget::None);
    EXPECT_EQ(judged[0].mDelay, 0);
    EXPECT_EQ(rules.GetMistakes(), c.mistakes);
    EXPECT_EQ(rules.GetHiddenSolids(), c.hidden);
    EXPECT_TRUE(rules.IsRevealed(c.cell.mX, c.cell.mY));
    EXPECT_EQ(rules.GetAction(), TileAction::None);
  }
  const RevealCase& cracked = GetRevealCase(TileAction::Shovel, true);
  // Wrapped in std::u16string to compare the text; two plain character pointers would be compared
  // by address.
  EXPECT_EQ(std::u16string(cracked.mName), u"invalid_solid");
  EXPECT_EQ(std::u16string(cracked.mCellImage), u"CrackedGlobe%d");
  EXPECT_EQ(std::u16string(cracked.mSandImage), u"SolidSand%d");
  EXPECT_EQ(std::u16string(cracked.mTrailScript), u"incorrectly_revealed_tile");
}

TEST(Judgement, LineSkipsUncoveredCellsAndSpacesTheDelays) {
  PuzzleRules rules(kPuzzle, 5);
  int delay = 0;
  rules.SetAction(TileAction::Brush);
  ASSERT_TRUE(rules.RevealCell(4, 1, delay));
  // The refused second call leaves the delay at 11; only a cell that is really judged moves it on.
  EXPECT_FALSE(rules.RevealCell(4, 1, delay)) << "judged twice";
  EXPECT_EQ(delay, 11);
  EXPECT_FALSE(rules.RevealCell(5, 0, delay)) << "outside the grid";

  rules.SetAction(TileAction::Brush);
  // The line runs upwards and starts its own delays at 0. The uncovered (4, 1) takes no slot, so
  // (4, 0) gets 33, not 44.
  const auto judged = rules.ApplyLine({4, 4}, {4, 0});
  ASSERT_EQ(judged.size(), 4u);
  const Point cells[] = {{4, 4}, {4, 3}, {4, 2}, {4, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(judged[i].mCell, cells[i]) << i;
    EXPECT_EQ(judged[i].mDelay, static_cast<int>(11 * i)) << i;
  }
  EXPECT_EQ(rules.GetHiddenSolids(), 10);
  EXPECT_EQ(rules.GetMistakes(), 0);
}

// Brushing row 1 from the left finds a solid, then two holes. The second hole reaches the limit of
// 2, so the walk stops there and the solid at (3, 1) stays covered.
TEST(Judgement, TheLastAllowedMistakeEndsPlayAndTheRestOfTheLine) {
  PuzzleRules rules(kPuzzle, 2);
  rules.SetAction(TileAction::Brush);
  const auto judged = rules.ApplyLine({0, 1}, {4, 1}); // row 1: 1 0 0 1 1
  ASSERT_EQ(judged.size(), 3u);
  // The index is the number of mistakes made before this one, so the first mistake has 0.
  EXPECT_EQ(judged[1].mMistakeIndex, 0);
  EXPECT_EQ(judged[2].mMistakeIndex, 1);
  EXPECT_TRUE(judged[2].mEndsPlay);
  EXPECT_FALSE(rules.IsRevealed(3, 1));
  EXPECT_TRUE(rules.AtMistakeLimit());
  EXPECT_FALSE(rules.IsSolved());
}

TEST(Judgement, Solved) {
  // All found: solved. All found but the last find was the last allowed mistake:
  // lost, not solved. Mistakes below the limit do not spoil it.
  const CellGrid puzzle = {{1, 0}, {0, 1}};
  // Digging up the last solid is one mistake. With 1 allowed it reaches the limit and the game is
  // lost; with 2 allowed it is solved. Play ends either way.
  for (int allowed : {1, 2}) {
    PuzzleRules rules(puzzle, allowed);
    rules.SetAction(TileAction::Brush);
    rules.ApplyLine({0, 0}, {0, 0});
    EXPECT_FALSE(rules.IsSolved());
    rules.SetAction(TileAction::Shovel);
    const auto judged = rules.ApplyLine({1, 1}, {1, 1});
    ASSERT_EQ(judged.size(), 1u);
    EXPECT_TRUE(judged[0].mEndsPlay);
    EXPECT_EQ(rules.GetHiddenSolids(), 0);
    EXPECT_EQ(rules.IsSolved(), allowed == 2) << allowed;
  }
}

TEST(Judgement, HookDecidesWhichActionUncovers) {
  PuzzleRules rules(kPuzzle, 5);
  // A line refused as a whole uncovers nothing.
  rules.SetAction(TileAction::Brush);
  EXPECT_TRUE(rules.ApplyLine({0, 0}, {0, 4}, [](int, int, TileAction) { return false; }).empty());
  // A permission for the shovel only digs with it even on a brush line.
  rules.SetAction(TileAction::Brush);
  // The hook is asked about an action, not just a cell. It refuses the brush here but allows the
  // shovel, so the hole at (1, 0) is dug and costs no mistake.
  const auto judged = rules.ApplyLine({1, 0}, {1, 0}, [](int, int, TileAction action) {
    return action == TileAction::Shovel;
  });
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].mCase->mKind, RevealKind::Hole);
  EXPECT_EQ(rules.GetMistakes(), 0);
}

// Turns a string of digits into a line of cells, one per character: "11011" becomes 1, 1, 0, 1, 1.
std::vector<int> Line(const char* text) {
  std::vector<int> out;
  for (; *text; ++text)
    out.push_back(*text - '0');
  return out;
}

// A run is done when uncovered cells reach from an edge of the line through the run and the hole
// that closes it. In "11011" with "11100" that holds for the first pair only. Once every solid is
// uncovered, all the clues are done whatever the holes show.
TEST(DoneFlags, OfOneLine) {
  struct Case {
    const char* solution;
    const char* revealed;
    std::vector<bool> done;
  } cases[] = {
      {"11011", "11100", {true, false}},
      {"11011", "00111", {false, true}},
      {"11011", "11011", {true, true}}, // holes need not be uncovered
      {"11011", "11000", {false, false}}, // not closed by an uncovered hole
      {"11011", "01100", {false, false}}, // not uncovered up to the start
      {"11011", "00000", {false, false}},
      {"10101", "11100", {true, false, false}},
      {"10101", "11111", {true, true, true}},
      {"10101", "00011", {false, false, true}},
      {"01110", "11110", {true}},
      {"01110", "10000", {false}},
      {"00000", "10100", {}},
  };
  for (const Case& c : cases) {
    ClueList clues = LineClues(Line(c.solution));
    for (Clue& clue : clues)
      clue.mDone = true; // stale flags are recomputed
    UpdateDoneFlags(Line(c.solution), Line(c.revealed), clues);
    std::vector<bool> done;
    for (const Clue& clue : clues)
      done.push_back(clue.mDone);
    EXPECT_EQ(done, c.done) << c.solution << " revealed " << c.revealed;
  }
}

// The line has three runs but the list has one clue, or none. Past the first check, the test is
// that the calls return without indexing beyond the list, from either end or when the line is
// complete.
TEST(DoneFlags, MismatchedCluesNeverReadPastTheList) {
  ClueList clues = {{1, false}};
  UpdateDoneFlags(Line("10101"), Line("11111"), clues); // complete
  EXPECT_TRUE(clues[0].mDone);
  clues = {{1, false}};
  UpdateDoneFlags(Line("10101"), Line("11100"), clues);
  UpdateDoneFlags(Line("10101"), Line("00111"), clues);
  ClueList none;
  UpdateDoneFlags(Line("11011"), Line("11111"), none);
  UpdateDoneFlags(Line("11011"), Line("00111"), none);
}

TEST(DoneFlags, JudgingACellUpdatesItsColumnAndRow) {
  PuzzleRules rules(kPuzzle, 5);
  rules.SetAction(TileAction::Shovel);
  // Both cells are holes, so the shovel makes no mistake. The one at (0, 2) later closes the top
  // run of column 0.
  rules.ApplyLine({0, 2}, {1, 2}); // row 2: 0 0 1 1 1
  rules.SetAction(TileAction::Brush);
  rules.ApplyLine({0, 0}, {0, 1}); // column 0: 1 1 0 1 1
  // The first index is 0 for columns and 1 for rows, then comes the line, then the clue. It is a
  // reference, so the checks after later lines see the updated flags.
  const ClueTables& clues = rules.GetClues();
  EXPECT_TRUE(clues[0][0][0].mDone);
  EXPECT_FALSE(clues[0][0][1].mDone);
  EXPECT_FALSE(clues[1][2][0].mDone);
  rules.SetAction(TileAction::Brush);
  rules.ApplyLine({2, 2}, {4, 2});
  // Row 2 had its two holes open but its 3 covered; uncovering the last three cells completes it.
  EXPECT_TRUE(clues[1][2][0].mDone);
  EXPECT_TRUE(clues[0][1].empty());
  // The intro's uncovering leaves the flags alone.
  rules.MarkRevealed(3, 0);
  rules.MarkRevealed(4, 0);
  EXPECT_FALSE(clues[1][0][1].mDone);
}

} // namespace
} // namespace LumoTest
