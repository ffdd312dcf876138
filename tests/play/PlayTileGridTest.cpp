// The play grid: presses and lines, the judgement of each cell with its sprites and
// trails, the first-mistake notice, the ends of play, the intro of the numbers, hints
// and the explosion.

#include <gtest/gtest.h>

#include "PlayGridFixture.h"
#include "game/content/Profile.h"
#include "game/content/TrailWidget.h"
#include "game/play/HintMeter.h"
#include "game/play/MistakeMeter.h"
#include "game/screens/NoticeMenu.h"
#include "graphics/Graphics.h"
#include "rasteriser/TriangleFiller.h"

namespace LumoTest {
namespace {

using namespace Lumo;

int Notices(GameApp* app) {
  int n = 0;
  for (Menu* menu : app->mOpenMenus)
    n += dynamic_cast<NoticeMenu*>(menu) != nullptr;
  return n;
}

std::u16string ScriptOf(AnimationRunner* runner) {
  return runner && runner->mScript ? runner->mScript->mName : u"";
}

TEST_F(PlayGridTest, ALineJudgesItsHiddenCellsElevenUpdatesApart) {
  PlayTileGrid* grid = AddGrid();
  EXPECT_FALSE(grid->mDisabled);
  EXPECT_EQ(grid->GetHiddenSolids(), 13);

  Line(grid, {3, 2}, {3, 2}); // one cell alone: delay 0
  EXPECT_EQ(Param(grid->mCellSprites[3][2], u"delay"), u"0");
  Line(grid, {3, 0}, {3, 4}); // passes over the uncovered (3, 2)
  const struct {
    int y;
    const char16_t* delay;
  } cells[] = {{0, u"0"}, {1, u"11"}, {3, u"22"}, {4, u"33"}};
  for (const auto& c : cells) {
    AnimationWidget* sprite = grid->mCellSprites[3][size_t(c.y)];
    ASSERT_NE(sprite, nullptr) << c.y;
    EXPECT_EQ(ScriptOf(sprite), u"tile_solid");
    EXPECT_EQ(Param(sprite, u"image"), u"Globe5");
    EXPECT_EQ(Param(sprite, u"delay"), c.delay) << c.y;
    EXPECT_EQ(sprite->mX, 3 * 40 + 20);
    EXPECT_EQ(sprite->mY, c.y * 40 + 20);
  }
  EXPECT_EQ(grid->GetHiddenSolids(), 8);
  EXPECT_EQ(grid->GetMistakes(), 0);
  EXPECT_EQ(grid->GetAction(), TileAction::None);
  EXPECT_TRUE(grid->mRunningTileAnimations.empty()); // the cell scripts persisted
  EXPECT_TRUE(grid->mClues[0][3][0].mDone);          // column 3 solved

  // Column 0 is 1 1 0 1 1: the top run closed by a dug hole is done, the other not.
  Line(grid, {0, 0}, {0, 1});
  Line(grid, {0, 2}, {0, 2}, -1);
  EXPECT_TRUE(grid->mClues[0][0][0].mDone);
  EXPECT_FALSE(grid->mClues[0][0][1].mDone);
  EXPECT_EQ(ScriptOf(grid->mCellSprites[0][2]), u"tile_hole");
}

TEST_F(PlayGridTest, ADragIsLockedToTheStartCellsRowOrColumn) {
  SetPuzzle(CellGrid(10, std::vector<int>(10, 1)));
  PlayTileGrid* grid = AddGrid();
  const struct {
    int x, y; // the point, in pixels of 20-pixel cells
    Point end;
  } cases[] = {{6 * 20 + 5, 5 * 20 + 5, {6, 3}}, // wider than high: the row
               {4 * 20 + 5, 5 * 20 + 5, {2, 5}}, // a tie keeps the column
               {900, 3 * 20, {9, 3}},            // beyond the edge: the last column
               {2 * 20, -50, {2, 0}}};
  for (const auto& c : cases) {
    grid->MouseDown(2 * 20 + 1, 3 * 20 + 1, 1);
    grid->MouseDrag(c.x, c.y);
    EXPECT_EQ(grid->mEndCell, c.end) << c.x << "," << c.y;
    grid->MouseDown(c.x, c.y, -1); // another button cancels the line
    grid->MouseUpAt(c.x, c.y);
  }
  EXPECT_EQ(grid->GetHiddenSolids(), 100);
}

TEST_F(PlayGridTest, PressesThatCannotActJudgeNothing) {
  PlayTileGrid* grid = AddGrid();
  ProfileState* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);

  // The right button digs, or in toggle mode switches the tool.
  Line(grid, {2, 1}, {2, 1}, -1);
  EXPECT_EQ(ScriptOf(grid->mCellSprites[2][1]), u"tile_hole");
  profile->mToggleMode = true;
  Line(grid, {4, 1}, {4, 1}, -1);
  EXPECT_EQ(mScreen->nextTools, 1);
  EXPECT_FALSE(grid->IsRevealed(4, 1));
  profile->mToggleMode = false;
  grid->mShovelUnavailable = true;
  Line(grid, {4, 1}, {4, 1}, -2);
  EXPECT_FALSE(grid->IsRevealed(4, 1));

  // The selected shovel is what the left button uses.
  grid->mShovelSelected = 1;
  Line(grid, {4, 1}, {4, 1});
  EXPECT_EQ(ScriptOf(grid->mCellSprites[4][1]), u"tile_hole");
  grid->mShovelSelected = 0;

  // Disabled, or outside the grid.
  grid->SetDisabled(true);
  Line(grid, {0, 0}, {0, 0});
  grid->SetDisabled(false);
  grid->MouseDown(-5, 10, 1);
  grid->MouseUpAt(10, 10);
  EXPECT_FALSE(grid->IsRevealed(0, 0));
  EXPECT_EQ(grid->GetMistakes(), 0);
  EXPECT_EQ(grid->GetHiddenSolids(), 13);
}

class MeteredGridTest : public PlayGridTest {
protected:
  void SetUp() override {
    PlayGridTest::SetUp();
    GetGridRules(5).mHints = 2;
    IntConstants[u"jar_sand_frames"] = 4;
    DoubleConstants[u"dynamite_wick_fraction"] = 0.3;
    grid = AddGrid();
    jar = new HintMeter(695, 213, 5, false);
    dynamite = new MistakeMeter(620, 165, 5);
    mScreen->AddWidget(jar);
    mScreen->AddWidget(dynamite);
    grid->SetMeters(jar, dynamite);
  }
  TrailWidget* OnlyTrail() {
    TrailWidget* found = nullptr;
    for (Widget* w : mScreen->mWidgets)
      if (auto* trail = dynamic_cast<TrailWidget*>(w))
        found = trail;
    return found;
  }
  PlayTileGrid* grid = nullptr;
  HintMeter* jar = nullptr;
  MistakeMeter* dynamite = nullptr;
};

TEST_F(MeteredGridTest, EachJudgementHasItsScriptsTrailAndCounters) {
  const struct {
    Point cell;
    int click;
    const char16_t *kind, *image, *sand, *trail;
    int mistakes, hidden;
  } cases[] = {
      {{0, 0}, 1, u"solid", u"Globe5", u"SolidSand5", u"revealed_tile", 0, 12},
      {{4, 0}, 1, u"invalid_hole", u"Hole5", u"HoleSand5", u"incorrectly_revealed_hole", 1, 12},
      {{2, 1}, -1, u"hole", u"Hole5", u"HoleSand5", nullptr, 1, 12},
      {{0, 1}, -1, u"invalid_solid", u"CrackedGlobe5", u"SolidSand5", u"incorrectly_revealed_tile", 2, 11},
  };
  for (const auto& c : cases) {
    const int mistakesBefore = grid->GetMistakes();
    Line(grid, c.cell, c.cell, c.click);
    AnimationWidget* tile = grid->mCellSprites[size_t(c.cell.mX)][size_t(c.cell.mY)];
    EXPECT_EQ(ScriptOf(tile), std::u16string(u"tile_") + c.kind);
    EXPECT_EQ(Param(tile, u"image"), c.image);
    AnimationWidget* sand = nullptr;
    for (Widget* w : grid->mWidgets)
      if (auto* a = dynamic_cast<AnimationWidget*>(w); a && ScriptOf(a) == std::u16string(u"sand_") + c.kind)
        sand = a;
    ASSERT_NE(sand, nullptr) << WStringToString(c.kind);
    EXPECT_EQ(Param(sand, u"image"), c.sand);
    EXPECT_EQ(sand->mZOrder, 1);
    EXPECT_EQ(grid->GetMistakes(), c.mistakes);
    EXPECT_EQ(grid->GetHiddenSolids(), c.hidden);

    TrailWidget* trail = OnlyTrail();
    if (!c.trail) {
      EXPECT_EQ(trail, nullptr);
      continue;
    }
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(ScriptOf(trail), c.trail);
    EXPECT_EQ(trail->mListener, grid);
    EXPECT_EQ(Param(trail, u"source-x"), WStrFormat(u"%d", 209 + c.cell.mX * 40 + 20));
    const Point target = c.mistakes ? dynamite->GetTrailTarget(mistakesBefore)
                                    : Point{jar->mX + jar->mWidth / 2, jar->mY};
    EXPECT_EQ(Param(trail, u"target-x"), WStrFormat(u"%d", target.mX));
    EXPECT_EQ(Param(trail, u"target-y"), WStrFormat(u"%d", target.mY));
    Step(8); // lands
    EXPECT_EQ(OnlyTrail(), nullptr);
  }
  EXPECT_GT(jar->mTarget, 0);
  EXPECT_EQ(dynamite->mMistakesArrived, 2);
  EXPECT_TRUE(grid->mJarTrails.empty());
  EXPECT_TRUE(grid->mDynamiteTrails.empty());

  // Only the first mistake of the player shows the notice.
  EXPECT_EQ(Notices(mApp.get()), 1);
  EXPECT_TRUE(ProfileManager::GetCurrentProfile()->mMadeMistake);
}

TEST_F(MeteredGridTest, ADetachedMeterHearsNothingOfTrailsStillFlying) {
  Line(grid, {0, 0}, {0, 1});
  ASSERT_EQ(grid->mJarTrails.size(), 2u);
  grid->SetMeters(nullptr, nullptr);
  Step(8);
  EXPECT_TRUE(grid->mJarTrails.empty());
  EXPECT_EQ(jar->mTarget, 0);
  Line(grid, {4, 0}, {4, 0}); // a mistake with no dynamite: no trail
  EXPECT_EQ(OnlyTrail(), nullptr);
  EXPECT_EQ(grid->GetMistakes(), 1);
}

TEST_F(MeteredGridTest, TrailsStillFlyingWhenTheGridGoesReachNobody) {
  Line(grid, {0, 0}, {0, 0});
  Line(grid, {4, 0}, {4, 0});
  ASSERT_NE(OnlyTrail(), nullptr);
  mScreen->RemoveWidget(grid); // deleted after the update
  Step(10);
  EXPECT_EQ(OnlyTrail(), nullptr);
  EXPECT_EQ(jar->mTarget, 0);
  EXPECT_EQ(dynamite->mMistakesArrived, 0);
}

TEST_F(MeteredGridTest, TheLastAllowedMistakeEndsPlayAndTheFailureSettlesLater) {
  ProfileManager::GetCurrentProfile()->mMadeMistake = true;
  Line(grid, {4, 0}, {4, 1}); // two holes
  EXPECT_FALSE(grid->mDisabled);
  Line(grid, {2, 3}, {2, 3}); // the third mistake
  EXPECT_EQ(grid->GetMistakes(), 3);
  EXPECT_TRUE(grid->mDisabled);
  EXPECT_EQ(mScreen->disabled, 1);
  EXPECT_EQ(Notices(mApp.get()), 0);
  EXPECT_FALSE(grid->IsFailureSettled()); // its trail still flies
  Step(8);
  dynamite->mToBurn = 0; // the fuse has burnt out
  EXPECT_TRUE(grid->IsFailureSettled());
  dynamite->mToBurn = 1;
  EXPECT_TRUE(grid->IsFailureSettled()); // remembered

  // At the limit a press takes no action.
  grid->SetDisabled(false);
  Line(grid, {0, 0}, {0, 0});
  EXPECT_FALSE(grid->IsRevealed(0, 0));
}

TEST_F(PlayGridTest, TheLastHiddenSolidEndsPlay) {
  SetPuzzle({{0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}});
  PlayTileGrid* grid = AddGrid();
  EXPECT_TRUE(grid->IsRevealed(0, 3)); // columns and rows without clues
  Line(grid, {2, 1}, {2, 3});
  Line(grid, {1, 2}, {1, 2});
  EXPECT_FALSE(grid->mDisabled);
  Line(grid, {3, 2}, {3, 2});
  EXPECT_EQ(grid->GetHiddenSolids(), 0);
  EXPECT_TRUE(grid->mDisabled);
  EXPECT_EQ(mScreen->disabled, 1);
  EXPECT_TRUE(grid->mRunningTileAnimations.empty());
}

// Drawing -----------------------------------------------------------------------------

TEST_F(PlayGridTest, NumbersStandBesideTheirLinesInTheirStyleAndTheHoverStripesCrossTheCell) {
  InitTriangleFillers();
  // GridNumbers: cell i of the three styles of size 5 is blue 4 (i + 1).
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 61; ++i)
    colours.push_back(0xFF000000u | (4 * (i + 1)));
  AddCells(u"GridNumbers", 10, 10, 20, 12, colours);
  ColorConstants[u"highlight_color"] = Color(0, 0, 255, 255);
  PlayTileGrid* grid = AddGrid();
  Line(grid, {3, 0}, {3, 4}); // column 3 solved
  grid->MouseEnter();
  grid->MouseMove(3 * 40 + 5, 2 * 40 + 5);

  Canvas();
  Graphics g(mCanvas.get());
  g.Translate(grid->mX, grid->mY);
  grid->Draw(&g);
  grid->DrawOverlay(&g);
  const struct {
    int x, y; // on the screen
    int column, row;
    const char* what;
  } cases[] = {
      {209 + 15, 209 - 65, 1, 0, "column 0's first 2, above the second"},
      {209 + 15, 209 - 25, 1, 0, "column 0's last 2, right above the grid"},
      {209 + 135, 209 - 25, 4, 2, "column 3's 5: done wins over the hover"},
      {209 + 95, 209 - 25, 0, 0, "column 2's last 1: not hovered"},
      {209 - 25, 209 + 95, 2, 1, "row 2's 3: hovered"},
      {209 - 65, 209 + 15, 0, 0, "row 0's first 1, left of its 2"},
  };
  // The blit may lose the lowest bit of a channel.
  for (const auto& c : cases)
    EXPECT_NEAR(double(Pixel(c.x + 5, c.y + 5) & 0xFF), 4.0 * (c.row * 20 + c.column + 1), 1.0)
        << c.what;
  EXPECT_EQ(Pixel(209 + 10, 209 + 90), 0xFF0000FFu);  // the stripe left of the cell
  EXPECT_EQ(Pixel(209 + 130, 209 + 10), 0xFF0000FFu); // and above it
  EXPECT_NE(Pixel(209 + 140, 209 + 100), 0xFF0000FFu); // the cell itself is free
  EXPECT_NE(Pixel(209 + 10, 209 + 10), 0xFF0000FFu);
}

// Intro -------------------------------------------------------------------------------

TEST_F(PlayGridTest, TheIntroUncoversEmptyLinesAndFliesEveryClueIn) {
  AddScript(u"intro_number", {{{u"tag", u"pause"}, {u"time", u"100000"}}});
  PlayTileGrid* grid = AddGrid(false);
  grid->StartIntro();
  for (int y = 0; y < 5; ++y) {
    EXPECT_TRUE(grid->IsRevealed(1, y));
    EXPECT_EQ(ScriptOf(grid->mCellSprites[1][size_t(y)]), u"init_hole");
    EXPECT_EQ(Param(grid->mCellSprites[1][size_t(y)], u"image"), u"Hole5");
  }
  EXPECT_EQ(grid->GetHiddenSolids(), 13);
  // 7 column clues (none for column 1) and 9 row clues.
  ASSERT_EQ(grid->mIntroSprites.size(), 16u);
  for (AnimationWidget* number : grid->mIntroSprites) {
    const int delay = std::stoi(WStringToString(Param(number, u"delay")));
    EXPECT_GE(delay, 10);
    EXPECT_LT(delay, 160);
  }
  // Column 0's clues 2 and 2 stand above the grid, the last right above it.
  EXPECT_EQ(Param(grid->mIntroSprites[0], u"x"), u"15");
  EXPECT_EQ(Param(grid->mIntroSprites[0], u"y"), u"-65");
  EXPECT_EQ(Param(grid->mIntroSprites[1], u"y"), u"-25");
  EXPECT_EQ(Param(grid->mIntroSprites[1], u"frame"), u"1");

  // Enabled when the last number settles, not before.
  const std::vector<AnimationWidget*> numbers = grid->mIntroSprites;
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    grid->AnimationPersisted(numbers[i]->mOwnId);
  EXPECT_TRUE(grid->mDisabled);
  EXPECT_EQ(grid->mNumberAlpha, 0.0);
  numbers.back()->Finish(); // one that ends instead of settling still counts
  Step();
  EXPECT_FALSE(grid->mDisabled);
  EXPECT_EQ(grid->mNumberAlpha, 1.0);
  EXPECT_TRUE(grid->mIntroSprites.empty());
  int left = 0; // every number is gone
  for (Widget* w : grid->mWidgets)
    left += ScriptOf(dynamic_cast<AnimationWidget*>(w)) == u"intro_number";
  EXPECT_EQ(left, 0);
}

TEST_F(PlayGridTest, IntroNumbersUseTheStyleRowOfTheGridSize) {
  CellGrid tiles(10, std::vector<int>(10, 0));
  tiles[4] = {0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  SetPuzzle(tiles);
  PlayTileGrid* grid = AddGrid(false);
  grid->StartIntro();
  ASSERT_EQ(grid->mIntroSprites.size(), 4u); // rows 1-3's ones, then column 4's 3
  EXPECT_EQ(Param(grid->mIntroSprites[0], u"frame"), u"60");
  EXPECT_EQ(Param(grid->mIntroSprites[3], u"frame"), u"62");
}

TEST_F(PlayGridTest, AGridWithoutCluesIsReadyAtOnce) {
  SetPuzzle(CellGrid(5, std::vector<int>(5, 0)));
  PlayTileGrid* grid = AddGrid(false);
  grid->StartIntro();
  EXPECT_FALSE(grid->mDisabled);
  EXPECT_EQ(grid->mNumberAlpha, 1.0);
  EXPECT_TRUE(grid->IsRevealed(4, 4));
}

// Hints -------------------------------------------------------------------------------

TEST_F(PlayGridTest, AHintFliesToHiddenSolidCellsAndUncoversThemOnArrival) {
  PlayTileGrid* grid = AddGrid();
  Line(grid, {3, 0}, {3, 4}); // 8 solid cells stay hidden
  GetHintRandom().SetSeed(7);
  grid->RevealHint({775, 232}, 3);
  ASSERT_EQ(grid->mHintTrails.size(), 3u);
  int delay = 0;
  for (Widget* w : mScreen->mWidgets)
    if (auto* trail = dynamic_cast<TrailWidget*>(w)) {
      EXPECT_EQ(Param(trail, u"delay"), WStrFormat(u"%d", delay));
      EXPECT_EQ(Param(trail, u"source-x"), u"775");
      EXPECT_EQ(trail->mZOrder, 1);
      delay += 11;
    }
  EXPECT_EQ(delay, 33);
  for (const auto& [id, cell] : grid->mHintTrails) {
    EXPECT_EQ(grid->mCells[size_t(cell.mX)][size_t(cell.mY)], 3);
    EXPECT_NE(cell.mX, 3);
  }
  EXPECT_EQ(grid->GetHiddenSolids(), 8);

  // A second hint cannot choose them; it takes only what is left.
  grid->RevealHint({775, 232}, 20);
  EXPECT_EQ(grid->mHintTrails.size(), 8u);
  // The player finds one of them first: it is not judged again.
  const Point first = grid->mHintTrails.begin()->second;
  Line(grid, first, first);
  EXPECT_EQ(grid->GetHiddenSolids(), 7);

  Step(10);
  EXPECT_TRUE(grid->mHintTrails.empty());
  EXPECT_EQ(grid->GetHiddenSolids(), 0);
  EXPECT_TRUE(grid->mJarTrails.empty()); // hints feed no jar
  EXPECT_TRUE(grid->mDisabled);
  EXPECT_EQ(mScreen->disabled, 1);
  grid->RevealHint({775, 232}, 3); // nothing left: no trail
  EXPECT_TRUE(grid->mHintTrails.empty());
}

// Explosion ---------------------------------------------------------------------------

TEST_F(PlayGridTest, TheExplosionThrowsUncoveredSolidsOffAndSwingsTheGridHome) {
  AddCells(u"Globe5", 30, 30, 1, 1, {0xFF00FF00});
  for (const char16_t* name : {u"tile_solid", u"tile_invalid_solid", u"tile_hole"})
    AddScript(name, {{{u"tag", u"add"}, {u"id", u"globe"}, {u"image", u"image"}},
                     {{u"tag", u"persist"}}});
  DoubleConstants[u"explosion_grid_speed_horiz"] = 8;
  DoubleConstants[u"explosion_grid_speed_vert"] = 4;
  DoubleConstants[u"explosion_grid_spring_horiz"] = 0.05;
  DoubleConstants[u"explosion_grid_spring_vert"] = 0.05;
  DoubleConstants[u"explosion_grid_dampening"] = 0.95;
  PlayTileGrid* grid = AddGrid();
  Line(grid, {3, 0}, {3, 1});
  Line(grid, {0, 1}, {0, 1}, -1); // a cracked solid flies too
  Line(grid, {2, 1}, {2, 1}, -1); // a hole does not
  Step();

  grid->Explode(); // no dynamite: the grid is thrown at once
  EXPECT_TRUE(grid->mNumbersFading);
  EXPECT_EQ(mScreen->pieces.size(), 3u);
  EXPECT_EQ(mScreen->failScreens, 1);
  EXPECT_EQ(grid->mCellSprites[3][0], nullptr);
  EXPECT_NE(grid->mCellSprites[2][1], nullptr);
  for (DynamicWidget* piece : mScreen->pieces) {
    EXPECT_TRUE(piece->mArc);
    EXPECT_TRUE(piece->mFinishWhenDone);
  }
  grid->AnimationSignal(0, u"explode"); // once only
  EXPECT_EQ(mScreen->pieces.size(), 3u);
  EXPECT_EQ(mScreen->failScreens, 1);

  Step();
  EXPECT_LT(grid->mX, 209);
  EXPECT_LT(grid->mY, 209);
  bool passedRight = false;
  for (int i = 0; i < 3000 && grid->mExploding; ++i) {
    Step();
    passedRight |= grid->mX > 209;
  }
  EXPECT_TRUE(passedRight);
  EXPECT_FALSE(grid->mExploding);
  EXPECT_EQ(grid->mX, 209);
  EXPECT_EQ(grid->mY, 209);
}

} // namespace
} // namespace LumoTest
