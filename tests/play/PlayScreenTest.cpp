// The play screen: the set's script, the HUD and the grid set up hidden, the intro's
// own commands, play with its clock and tools, coins spent and earned, the end as
// solved (profile, unlocking, the picture) or lost (the explosion, the fail screen).

#include "PlayGridFixture.h"
#include "game/content/SetStats.h"
#include "game/play/ActiveWidget.h"
#include "game/play/HintIcon.h"
#include "game/play/MistakeMeter.h"
#include "game/play/PlayArtGrid.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/content/DynamicWidget.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelFailMenu.h"
#include "game/screens/NoticeMenu.h"

namespace {

using namespace Lumo;
using LumoTest::PlayGridTest;

// Adds to the grid fixture what the whole screen needs: two sets of three puzzles, their progress
// in the profile, and a short intro. All six puzzles share one set of tiles, so the same cells
// solve or lose any of them.
class PlayScreen : public PlayGridTest {
protected:
  void SetUp() override {
    PlayGridTest::SetUp();
    IntConstants[u"max_hints"] = 3;
    IntConstants[u"starting_hints"] = 1;
    IntConstants[u"art_reveal_speed"] = 1;
    // The first set opens in groups of one and two puzzles, which the unlocking tests rely on.
    SetTable[0] = {SetInfo{u"land", 0, 0, {1, 2}, {}}, SetInfo{u"hills", 0, 0, {3}, {}}};
    PuzzleInfo puzzle = PuzzleTable[0][0][0];
    puzzle.mArt = CellGrid(5, std::vector<int>(5, 0));
    PuzzleTable[0] = {{puzzle, puzzle, puzzle}, {puzzle, puzzle, puzzle}};
    // mUnlock counts the open groups: the first set starts with one, the second is locked at 0.
    Profile()->mModes[0] = {SetProgress{std::vector<PuzzleProgress>(3), 1},
                            SetProgress{std::vector<PuzzleProgress>(3), 0}};
    Profile()->mModes[1] = {SetProgress{{}, 0}};
    // Already set, so that a full jar does not open its first-time notice over the screen under
    // test.
    Profile()->mSeenHint = true;
    Profile()->mMadeMistake = true;
    // The last command holds the screen in its intro until the numbers have settled, and only then
    // does play begin.
    AddScript(u"play_intro", {{{u"tag", u"show-grid"}},
                              {{u"tag", u"show-numbers"}},
                              {{u"tag", u"wait-for-numbers"}}});
  }
  void TearDown() override {
    SetTable[0].clear();
    PlayGridTest::TearDown();
  }
  static ProfileState* Profile() { return ProfileManager::GetCurrentProfile(); }

  // The screen of puzzle p of the first set, shown and stepped until play begins.
  PlayPuzzleMenu* Play(int p, int set = 0) {
    auto* screen = new PlayPuzzleMenu(0, set, p);
    ShowMenu(screen);
    // The limit turns an intro that does not end into a failed expectation instead of an endless
    // loop.
    for (int i = 0; i < 300 && screen->mPlayState != PlayState::Playing; ++i)
      Step();
    EXPECT_EQ(screen->mPlayState, PlayState::Playing);
    return screen;
  }
  void Type(Menu* menu, const std::u16string& text) {
    for (char16_t ch : text)
      menu->KeyChar(ch);
  }
  // Every solid cell of the fixture's puzzle, one column run at a time.
  void Solve(PlayTileGrid* grid) {
    // Points are (column, row), and each pair is one drag. Column 0 is 1 1 0 1 1 from the top, so
    // it needs two drags, rows 0-1 and rows 3-4. Together the runs cover the 13 solid cells;
    // crossing a gap would count as a mistake.
    const std::pair<Point, Point> runs[] = {{{0, 0}, {0, 1}}, {{0, 3}, {0, 4}}, {{2, 0}, {2, 0}},
                                            {{2, 2}, {2, 2}}, {{2, 4}, {2, 4}}, {{3, 0}, {3, 4}},
                                            {{4, 2}, {4, 2}}};
    for (const auto& [from, to] : runs)
      Line(grid, from, to);
  }
  int Notices() {
    int n = 0;
    for (Menu* m : mApp->mOpenMenus)
      n += dynamic_cast<NoticeMenu*>(m) != nullptr;
    return n;
  }
};

TEST_F(PlayScreen, TheHudWaitsHiddenUntilTheIntroHasEndedThenPlayBegins) {
  // The set's own script runs before the intro. Its 20 updates leave a span in which the screen is
  // in Setup and has no grid yet: after 10 updates it is still there, after 25 the intro has
  // begun.
  AddScript(u"land_play", {{{u"tag", u"pause"}, {u"time", u"20"}}});
  auto* screen = new PlayPuzzleMenu(0, 0, 0);
  ShowMenu(screen);
  EXPECT_EQ(screen->mPuzzleId, u"1-A");
  screen->KeyChar(u' '); // no tools yet: nothing happens
  Step(10);
  EXPECT_EQ(screen->mPlayState, PlayState::Setup);
  EXPECT_EQ(screen->mGrid, nullptr);
  Step(15);
  ASSERT_EQ(screen->mPlayState, PlayState::Intro);
  ASSERT_NE(screen->mGrid, nullptr);
  EXPECT_TRUE(screen->mGrid->mVisible); // "show-grid"
  EXPECT_TRUE(screen->mGrid->mDisabled);
  EXPECT_EQ(screen->mTools.size(), 2u);
  for (Widget* w : screen->mPlayStartWidgets)
    EXPECT_FALSE(w->mVisible);
  // One starting coin fills the first slot, hidden like the rest of the HUD; the next slot is
  // empty, which is a null pointer.
  EXPECT_FALSE(screen->mCoinSlots[0]->mVisible);
  EXPECT_EQ(screen->mCoinSlots[1], nullptr);
  EXPECT_EQ(screen->mGrid->mJar, screen->mJar);
  EXPECT_EQ(screen->mGrid->mDynamite, screen->mDynamite);

  for (int i = 0; i < 200 && screen->mPlayState != PlayState::Playing; ++i)
    Step();
  ASSERT_EQ(screen->mPlayState, PlayState::Playing);
  EXPECT_FALSE(screen->mGrid->mDisabled);
  for (Widget* w : screen->mPlayStartWidgets)
    EXPECT_TRUE(w->mVisible);
  EXPECT_TRUE(screen->mCoinSlots[0]->mVisible);

  // The clock runs while the screen is in front only.
  Step(30);
  EXPECT_EQ(screen->mTicks, 30);
  auto* over = new Menu();
  ShowMenu(over);
  Step(30);
  EXPECT_EQ(screen->mTicks, 30);
  over->Close();
  Step();
  mApp->SetActiveMenu(screen);
  Step(10);
  // 30 ticks from before and 10 from now, less one as slack for the change of the active menu.
  EXPECT_GE(screen->mTicks, 39);
}

TEST_F(PlayScreen, TheIntroMovesStillPicturesOfTheGridAndTheHud) {
  AddScript(u"play_intro", {{{u"tag", u"add-grid"}, {u"id", u"g"}, {u"x", u"5"}, {u"y", u"6"}},
                            {{u"tag", u"add-hud"}, {u"id", u"h"}, {u"opacity", u"0.5"}},
                            {{u"tag", u"show-grid"}},
                            {{u"tag", u"show-numbers"}},
                            {{u"tag", u"wait-for-numbers"}}});
  PlayPuzzleMenu* screen = Play(0);
  // Sprites are found by the id given in the script. Each is a picture of the full 800 x 600
  // screen, so x and y shift the whole image, and a missing opacity means fully opaque.
  auto* grid = dynamic_cast<DynamicWidget*>(screen->mSprites[u"g"]);
  auto* hud = dynamic_cast<DynamicWidget*>(screen->mSprites[u"h"]);
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(grid->GetRect(), Rect(5, 6, 800, 600));
  EXPECT_EQ(grid->mOpacity, 1.0);
  EXPECT_TRUE(grid->mOwnsImage);
  EXPECT_EQ(hud->mOpacity, 0.5);
  EXPECT_TRUE(screen->HasWidget(hud));
  EXPECT_TRUE(screen->HasWidget(screen->mGrid)); // the grid itself stays
}

TEST_F(PlayScreen, SpaceAndTheToolButtonsSwitchTools) {
  PlayPuzzleMenu* screen = Play(0);
  screen->KeyChar(u' ');
  // Tool 0 is the brush and tool 1 the shovel. The grid keeps its own flag for the choice, so each
  // switch is checked in both places.
  EXPECT_EQ(screen->mCurrentTool, 1);
  EXPECT_EQ(screen->mGrid->mShovelSelected, 1);
  EXPECT_EQ(screen->mToolOutline->mTargetX, screen->mTools[1].mOutlineX);
  screen->ButtonPressed(screen->mTools[0].mButton->mId);
  EXPECT_EQ(screen->mCurrentTool, 0);
  EXPECT_EQ(screen->mGrid->mShovelSelected, 0);
  EXPECT_EQ(screen->mTools[0].mOutlineX, 642 - 11); // no image: a button of no size
}

TEST_F(PlayScreen, EarlyPuzzlesHaveOnlyTheBrushAndNoHints) {
  // Both limits count puzzles from the start, so with 1 the first puzzle falls under each of them.
  IntConstants[u"puzzles_without_shovel"] = 1;
  IntConstants[u"puzzles_without_hints"] = 1;
  PlayPuzzleMenu* screen = Play(0);
  ASSERT_EQ(screen->mTools.size(), 1u);
  EXPECT_TRUE(screen->mGrid->mShovelUnavailable);
  EXPECT_EQ(screen->mCoinSlots[0], nullptr);
  // Without hints a full jar has nothing to pay into, so it is built as the kind that stays full.
  EXPECT_TRUE(screen->mJar->mNoAward);
  screen->KeyChar(u' ');
  // With one tool, Space has nothing to switch to and the choice stays where it was.
  EXPECT_EQ(screen->mCurrentTool, 0);
}

TEST_F(PlayScreen, CoinsAreSpentOnHintsAndEarnedIntoTheFirstFreeSlot) {
  // The long pause keeps new coins under construction while they are checked below.
  AddScript(u"construct_hint_icon", {{{u"tag", u"pause"}, {u"time", u"50"}}});
  PlayPuzzleMenu* screen = Play(0);
  HintIcon* coin = screen->mCoinSlots[0];
  // Read before the click, because a hint cannot send more trails than there are hidden solid
  // cells.
  const int hidden = screen->mGrid->GetHiddenSolids();
  screen->ButtonClicked(coin->mId);
  // Spending frees the slot at once, while the coin itself still exists and can be read through
  // the pointer kept here.
  EXPECT_EQ(screen->mCoinSlots[0], nullptr);
  EXPECT_EQ(screen->mHintsUsed, 1);
  EXPECT_TRUE(coin->mDisabled);
  EXPECT_EQ(screen->mGrid->mHintTrails.size(), size_t(std::min(hidden, screen->mJar->mHintReward)));

  // The spent coin left all three slots free, so three awards fill them in order. Only the third
  // makes the jar refuse sand; until then it must go on accepting it.
  screen->AwardHint();
  screen->AwardHint();
  EXPECT_TRUE(screen->mJar->mAcceptsSand);
  screen->AwardHint();
  EXPECT_FALSE(screen->mJar->mAcceptsSand); // the last slot is taken
  for (HintIcon* c : screen->mCoinSlots) {
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->mDisabled);
    EXPECT_NE(c->mTrail, nullptr);
  }
  HintIcon* third = screen->mCoinSlots[2];
  screen->AwardHint(); // every slot full: nothing
  EXPECT_EQ(screen->mCoinSlots[2], third);
  // Slots are 45 pixels apart from 210 downwards, which puts the third at 300.
  EXPECT_EQ(third->mY, 210 + 2 * 45);
}

// A screen that comes back to the front must not simply enable everything again: play may have
// ended while the notice covered it. The options button is the exception and has to work again.
TEST_F(PlayScreen, ControlsDisabledUnderANoticeStayDisabledWhenItCloses) {
  PlayPuzzleMenu* screen = Play(0);
  auto* notice = new Menu();
  ShowMenu(notice);
  screen->DisableControls();
  notice->Close();
  Step();
  mApp->SetActiveMenu(screen);
  EXPECT_TRUE(screen->mTools[0].mButton->mDisabled);
  EXPECT_TRUE(screen->mCoinSlots[0]->mDisabled);
  EXPECT_FALSE(dynamic_cast<Widget*>(screen->mOptionsButton)->mDisabled);
}

TEST_F(PlayScreen, SolvingRevealsThePictureAndRecordsTheSolve) {
  IntConstants[u"puzzles_without_hints"] = 9; // no coins: the jar never opens a notice
  PlayPuzzleMenu* screen = Play(0);
  // These updates give the clock something to record: at least 650 ticks, at 100 to the second,
  // make 6 whole seconds.
  Step(650);
  Solve(screen->mGrid);
  EXPECT_EQ(screen->mGrid->GetMistakes(), 0);
  Step(2);
  ASSERT_EQ(screen->mPlayState, PlayState::Won);
  ASSERT_NE(screen->mPicture, nullptr);
  EXPECT_TRUE(screen->mGrid->mDisabled);
  EXPECT_TRUE(screen->mPlayStartWidgets.empty());
  const PuzzleProgress& entry = Profile()->mModes[0][0].mPuzzles[0];
  EXPECT_TRUE(entry.mCompleted);
  EXPECT_EQ(entry.mBestTime, screen->mTicks / 100);
  EXPECT_GE(entry.mBestTime, 6);
  EXPECT_TRUE(screen->mFirstSolve);
  EXPECT_EQ(Profile()->mModes[0][0].mUnlock, 2); // the group of one puzzle is done
  EXPECT_TRUE(std::filesystem::exists(ProfileManager::GetProfilesPath()));
  // At a reveal speed of 1 a diagonal appears on each update, so a 5 x 5 picture is complete after
  // 9 and 12 leave a margin.
  Step(12);
  EXPECT_EQ(screen->mPlayState, PlayState::Finished);
  EXPECT_EQ(screen->mPicture, nullptr);
  EXPECT_EQ(screen->mGrid, nullptr); // its picture fades out
  EXPECT_NE(dynamic_cast<LevelCompleteMenu*>(mApp->mOpenMenus.back()), nullptr);
}

TEST_F(PlayScreen, ASolveInUnderASecondStoresOneSecond) {
  IntConstants[u"puzzles_without_hints"] = 9;
  PlayPuzzleMenu* screen = Play(0);
  // Solved as soon as play begins, so the division of the ticks by 100 gives 0.
  Solve(screen->mGrid);
  Step(2);
  ASSERT_EQ(screen->mPlayState, PlayState::Won);
  ASSERT_LT(screen->mTicks, 100);
  EXPECT_EQ(Profile()->mModes[0][0].mPuzzles[0].mBestTime, 1) << "0 would read as no time yet";
}

// Each case sets up the progress, wins one puzzle of the set with groups of one and two, and
// checks what opens. Puzzle 0 is a whole group, so solving it raises the unlock from 1 to 2.
// Puzzle 2 with the others done finishes the set: the unlock stays at 2, there being no third
// group, and the next set gets its first. The extra puzzles open once the finished sets reach
// sets_before_extra_puzzles, so 9 keeps them shut and 1 opens them with a notice.
TEST_F(PlayScreen, TheInstantWinWordUnlocksAsARealSolveDoes) {
  struct Case {
    const char* name;
    int set, puzzle, unlock;
    std::vector<bool> done; // the other puzzles of the set
    int sets_before_extra;
    int expectUnlock, expectNextUnlock, expectExtraUnlock, notices;
    bool finished;
  } cases[] = {
      {"mid-group", 0, 1, 2, {false, false, false}, 9, 2, 0, 0, 0, false},
      {"group still open", 0, 1, 2, {true, false, false}, 9, 2, 0, 0, 0, false},
      {"opens the next group", 0, 0, 1, {false, false, false}, 9, 2, 0, 0, 0, false},
      {"finishes the set", 0, 2, 2, {true, true, false}, 9, 2, 1, 0, 0, true},
      {"opens the extra puzzles", 0, 2, 2, {true, true, false}, 1, 2, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetProgress& s = Profile()->mModes[0][size_t(c.set)];
    s.mUnlock = c.unlock;
    for (size_t i = 0; i < 3; ++i)
      s.mPuzzles[i] = PuzzleProgress{c.done[i], 0};
    // The profile lives through all the cases, so what an earlier case unlocked has to be locked
    // again.
    Profile()->mModes[0][1].mUnlock = 0;
    Profile()->mModes[1][0].mUnlock = 0;
    IntConstants[u"sets_before_extra_puzzles"] = c.sets_before_extra;
    PlayPuzzleMenu* screen = Play(c.puzzle, c.set);
    // 120 ticks make one whole second, the best time expected below.
    Step(120);
    // The extra first letter shows that a stray key before the word does not spoil it.
    Type(screen, u"xpelnirtw");
    EXPECT_EQ(screen->mPlayState, PlayState::Won);
    EXPECT_TRUE(s.mPuzzles[size_t(c.puzzle)].mCompleted);
    EXPECT_EQ(s.mPuzzles[size_t(c.puzzle)].mBestTime, 1);
    EXPECT_EQ(s.mUnlock, c.expectUnlock);
    EXPECT_EQ(screen->mSetFinished, c.finished);
    EXPECT_EQ(Profile()->mModes[0][1].mUnlock, c.expectNextUnlock);
    EXPECT_EQ(Profile()->mModes[1][0].mUnlock, c.expectExtraUnlock);
    EXPECT_EQ(Notices(), c.notices);
    // A second solve: a better time only.
    mApp->QueueAllMenusForClose();
    mApp->CloseQueuedMenus();
    Step();
    // A worse time is planted so that the second win has something to improve on; the unlock must
    // not move again.
    s.mPuzzles[size_t(c.puzzle)].mBestTime = 5;
    screen = Play(c.puzzle, c.set);
    Step(120);
    Type(screen, u"pelnirtw");
    EXPECT_FALSE(screen->mFirstSolve);
    EXPECT_EQ(s.mPuzzles[size_t(c.puzzle)].mBestTime, 1);
    EXPECT_EQ(s.mUnlock, c.expectUnlock);
    // Notices are counted over all open menus, so one left open here would be counted in the next
    // case.
    mApp->QueueAllMenusForClose();
    mApp->CloseQueuedMenus();
    Step();
  }
}

TEST_F(PlayScreen, ALostPuzzleExplodesAndEndsWithoutChangingTheProgress) {
  // A wick this short burns out in about 10 updates at 0.002 each, so the loss follows soon after
  // the last mistake.
  DoubleConstants[u"dynamite_wick_fraction"] = 0.02;
  AddImage(u"dynamite", 40, 200);
  // The explosion sends its signal at once and then goes on for 30 updates.
  AddScript(u"explosion", {{{u"tag", u"signal"}, {u"message", u"explode"}},
                           {{u"tag", u"pause"}, {u"time", u"30"}}});
  PlayPuzzleMenu* screen = Play(0);
  // The three are empty cells of the puzzle, and three mistakes is the fixture's limit. The third
  // disables the grid and the tools immediately, yet the state stays Playing while the fuse burns
  // down.
  for (Point hole : {Point(0, 2), Point(2, 1), Point(2, 3)})
    Line(screen->mGrid, hole, hole); // three mistakes
  EXPECT_TRUE(screen->mGrid->mDisabled);
  for (const auto& tool : screen->mTools)
    EXPECT_TRUE(tool.mButton->mDisabled);
  for (int i = 0; i < 100 && screen->mPlayState == PlayState::Playing; ++i)
    Step();
  ASSERT_EQ(screen->mPlayState, PlayState::Finished); // nothing flew: at once
  EXPECT_NE(dynamic_cast<LevelFailMenu*>(mApp->mOpenMenus.back()), nullptr);
  // The explosion has replaced the dynamite, so the screen must not keep a pointer to it.
  EXPECT_EQ(screen->mDynamite, nullptr);
  EXPECT_FALSE(Profile()->mModes[0][0].mPuzzles[0].mCompleted);
  screen->KeyChar(u' '); // nothing left to switch
  Step(60);
  // Leaving the screen saves the profiles (the made-mistake flag among them).
  std::filesystem::remove(ProfileManager::GetProfilesPath());
  // The file was removed just before, so finding it afterwards proves that closing wrote it.
  screen->Close();
  Step();
  EXPECT_TRUE(std::filesystem::exists(ProfileManager::GetProfilesPath()));
}

TEST_F(PlayScreen, TheFailScreenWaitsForTheLastFlyingPiece) {
  DoubleConstants[u"dynamite_wick_fraction"] = 0.02;
  AddImage(u"dynamite", 40, 200);
  AddCells(u"piece", 8, 8, 1, 1, {0xFFFFFFFF});
  // This version of the script leaves a picture on each uncovered cell, which gives the grid
  // something to throw when it explodes; with a bare persist nothing would fly.
  AddScript(u"tile_solid", {{{u"tag", u"add"}, {u"image", u"piece"}, {u"id", u"p"}},
                            {{u"tag", u"persist"}}});
  AddScript(u"explosion", {{{u"tag", u"signal"}, {u"message", u"explode"}},
                           {{u"tag", u"pause"}, {u"time", u"30"}}});
  PlayPuzzleMenu* screen = Play(0);
  // Column 3 is solid from top to bottom, so one drag makes the five pieces counted below.
  Line(screen->mGrid, {3, 0}, {3, 4}); // five solid cells uncovered
  for (Point hole : {Point(0, 2), Point(2, 1), Point(2, 3)})
    Line(screen->mGrid, hole, hole);
  for (int i = 0; i < 100 && screen->mPlayState == PlayState::Playing; ++i)
    Step();
  ASSERT_EQ(screen->mPlayState, PlayState::Lost);
  EXPECT_EQ(screen->mFlyingPieces.size(), 5u);
  // Inside the loop at least one piece is still flying, and for that long the screen must stay
  // Lost. The limit of 2000 keeps a piece that never leaves from hanging the test.
  for (int i = 0; i < 2000 && !screen->mFlyingPieces.empty(); ++i) {
    EXPECT_EQ(screen->mPlayState, PlayState::Lost);
    Step();
  }
  EXPECT_TRUE(screen->mFlyingPieces.empty());
  EXPECT_EQ(screen->mPlayState, PlayState::Finished);
  EXPECT_EQ(screen->mGrid, nullptr);
  int failScreens = 0;
  for (Menu* m : mApp->mOpenMenus)
    failScreens += dynamic_cast<LevelFailMenu*>(m) != nullptr;
  // Several pieces end their flight, but the fail screen may open only once.
  EXPECT_EQ(failScreens, 1);
}

// The last allowed mistake, made with the shovel on the last hidden solid cell: no
// solid is left hidden, but the rules call the puzzle lost, and so does the screen.
TEST_F(PlayScreen, ALastMistakeWithTheShovelOnTheLastSolidCellLosesThePuzzle) {
  IntConstants[u"puzzles_without_hints"] = 9;
  DoubleConstants[u"dynamite_wick_fraction"] = 0.02;
  AddImage(u"dynamite", 40, 200);
  AddScript(u"explosion", {{{u"tag", u"signal"}, {u"message", u"explode"}},
                           {{u"tag", u"pause"}, {u"time", u"30"}}});
  PlayPuzzleMenu* screen = Play(0);
  PlayTileGrid* grid = screen->mGrid;
  for (Point hole : {Point(0, 2), Point(2, 1)})
    Line(grid, hole, hole); // two mistakes with the brush
  // The runs of the full solution except the single cell (4, 2), which is left for the shovel.
  const std::pair<Point, Point> runs[] = {{{0, 0}, {0, 1}}, {{0, 3}, {0, 4}}, {{2, 0}, {2, 0}},
                                          {{2, 2}, {2, 2}}, {{2, 4}, {2, 4}}, {{3, 0}, {3, 4}}};
  for (const auto& [from, to] : runs)
    Line(grid, from, to);
  ASSERT_EQ(grid->GetHiddenSolids(), 1);
  // A click value of -1 uses the shovel for this press while the brush stays selected. On a solid
  // cell that is a mistake, but the cell is uncovered all the same, so the last hidden solid and
  // the last allowed mistake go together.
  Line(grid, {4, 2}, {4, 2}, -1); // the shovel on the last solid cell
  EXPECT_EQ(grid->GetHiddenSolids(), 0);
  EXPECT_EQ(grid->GetMistakes(), 3);
  EXPECT_FALSE(grid->IsSolved());
  for (int i = 0; i < 2000 && screen->mPlayState != PlayState::Finished; ++i) {
    Step();
    // Checked on each update, because a brief pass through Won would already have recorded the
    // solve, even if the screen ended on the fail menu.
    ASSERT_NE(screen->mPlayState, PlayState::Won);
  }
  ASSERT_EQ(screen->mPlayState, PlayState::Finished);
  EXPECT_EQ(screen->mPicture, nullptr);
  EXPECT_NE(dynamic_cast<LevelFailMenu*>(mApp->mOpenMenus.back()), nullptr);
  for (Menu* m : mApp->mOpenMenus)
    EXPECT_EQ(dynamic_cast<LevelCompleteMenu*>(m), nullptr);
  EXPECT_FALSE(Profile()->mModes[0][0].mPuzzles[0].mCompleted);
  EXPECT_EQ(Profile()->mModes[0][0].mUnlock, 1);
}

// Coins still growing in when the last mistake ends play, or earned from sand that
// lands afterwards, stay disabled and cannot be spent.
TEST_F(PlayScreen, ACoinStillBeingEarnedWhenPlayEndsStaysDisabled) {
  AddScript(u"construct_hint_icon", {{{u"tag", u"pause"}, {u"time", u"20"}}});
  DoubleConstants[u"hint_reveal_speed"] = 5;
  DoubleConstants[u"dynamite_wick_fraction"] = 0.6; // burns for 300 updates: play is over, the HUD stays
  PlayPuzzleMenu* screen = Play(0);
  screen->AwardHint();
  // The starting coin holds slot 0, so the first award goes into slot 1.
  HintIcon* earning = screen->mCoinSlots[1];
  ASSERT_NE(earning, nullptr);
  // Clicks are sent by id, just as the button itself would report them.
  const int earningId = earning->mId;
  for (Point hole : {Point(0, 2), Point(2, 1), Point(2, 3)})
    Line(screen->mGrid, hole, hole); // the last mistake disables the controls
  ASSERT_TRUE(screen->mTools[0].mButton->mDisabled);
  // The controls are already disabled here, so this coin is created after the moment that disabled
  // the others and has to take the state over by itself.
  screen->AwardHint(); // sand landing after the end
  HintIcon* late = screen->mCoinSlots[2];
  ASSERT_NE(late, nullptr);
  const int lateId = late->mId;
  Step(40); // both trails have landed and the coins have grown in
  ASSERT_EQ(screen->mPlayState, PlayState::Playing);
  // The cover is gone and no longer moving, so the coin has finished growing. Being disabled is
  // then due to the end of play and not to an unfinished animation.
  EXPECT_LE(earning->mCover, 0);
  EXPECT_EQ(earning->mCoverSpeed, 0);
  EXPECT_TRUE(earning->mDisabled);
  EXPECT_TRUE(late->mDisabled);
  // An unchanged count after both clicks shows that the coins are refused and do not merely look
  // disabled.
  const int used = screen->mHintsUsed;
  screen->ButtonClicked(earningId);
  screen->ButtonClicked(lateId);
  EXPECT_EQ(screen->mHintsUsed, used);
}

} // namespace
