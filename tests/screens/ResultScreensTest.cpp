/*
 * Follows the screens around a puzzle: the intro before it, the solved and failed screens after
 * it, and the closing screen of a finished land. SetUp gives the result screens short scripts with
 * a continue and a quit button, while long pauses hold the play and finished screens in place for
 * inspection. Tests show a screen, step the application, click a button and step again, then look
 * at what is left in mOpenMenus. They rely on each screen closing the menus of the old puzzle
 * before the next screen is examined.
 */
#include "FlowFixture.h"
#include "game/content/DynamicWidget.h"
#include "game/play/PlayArtGrid.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/FancyCheckbox.h"
#include "game/screens/FinishedSetMenu.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/MapMenu.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/TextboxPopup.h"

namespace {

using LumoTest::FlowTest;

class ResultScreensTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    AddImage(u"Checkbox", 24, 22);
    AddImage(u"map", 800, 600);
    // Sands has three puzzles in two groups and dunes has one, which makes dunes the last land of
    // mode 0.
    AddSet(0, u"sands", {2, 1});
    AddSet(0, u"dunes", {1});
    AddSet(1, u"stars", {2});
    mProfile = CreatePlayer();
    AddScript(u"default_play", {{{u"tag", u"pause"}, {u"time", u"100000"}}});
    // The ids matter more than the labels: "ok" becomes the result screen's continue button and
    // "quit" its quit button.
    const LumoTest::Command ok = {{u"tag", u"add-button"}, {u"text", u"next"}, {u"x", u"300"},
                                  {u"y", u"500"}, {u"id", u"ok"}};
    const LumoTest::Command quit = {{u"tag", u"add-button"}, {u"text", u"leave"}, {u"x", u"500"},
                                    {u"y", u"500"}, {u"id", u"quit"}};
    for (const char16_t* name :
         {u"level_complete", u"level_complete_first", u"level_complete_extra", u"level_fail"})
      AddScript(name, {ok, quit});
    // The pause keeps a finished-land screen open, so a test can still find it one update after it
    // appeared.
    AddScript(u"sands_finished", {{{u"tag", u"pause"}, {u"time", u"100000"}}});
  }
  // The play screen below a result screen, as the game has them.
  Lumo::PlayPuzzleMenu* OpenPlay(int mode, int set, int puzzle) {
    auto* play = new Lumo::PlayPuzzleMenu(mode, set, puzzle);
    Lumo::ShowMenu(play);
    Step();
    return play;
  }
  void CloseAll() {
    // Walks a copy of the list, so closing a menu cannot upset the loop, whatever it does to
    // mOpenMenus.
    for (Lumo::Menu* m : std::vector<Lumo::Menu*>(mApp->mOpenMenus.begin(), mApp->mOpenMenus.end()))
      m->Close();
    Step();
  }
  Lumo::ProfileState* mProfile = nullptr;
};

TEST_F(ResultScreensTest, TheSolvedScreenPicksItsScriptAndDescribesThePuzzle) {
  // With a limit of 1 only puzzle 0 of the first land takes the "first" script; puzzle 1 and the
  // second land take the plain one, and mode 1 has its own.
  Lumo::IntConstants[u"puzzles_with_journal"] = 1;
  using Lumo::LevelCompleteMenu;
  EXPECT_EQ(LevelCompleteMenu::ScriptName(0, 0, 0), u"level_complete_first");
  EXPECT_EQ(LevelCompleteMenu::ScriptName(0, 0, 1), u"level_complete");
  EXPECT_EQ(LevelCompleteMenu::ScriptName(0, 1, 0), u"level_complete");
  EXPECT_EQ(LevelCompleteMenu::ScriptName(1, 0, 0), u"level_complete_extra");

  Lumo::LocalizedText[u"complete_puzzle_id"] = u"Puzzle %s";
  Lumo::LocalizedText[u"complete_time"] = u"%d:%02d";
  Lumo::LocalizedText[u"complete_mistakes"] = u"%d slips";
  Lumo::LocalizedText[u"complete_hints"] = u"%d coins";
  // The key is "difficulty" followed by the puzzle's mDifficulty, which is set to 3 below.
  Lumo::LocalizedText[u"difficulty3"] = u"Hard";
  Lumo::PuzzleTable[0][0][1].mDifficulty = 3;
  // The texts are matched by puzzle index: puzzle 1 gets the second note, and puzzle 2 has none.
  Lumo::PuzzleNames[u"sands"] = {u"sands", {u"first note", u"second note"}};
  // After mode, set and puzzle come the seconds, mistakes and hints. The 125 seconds pass through
  // the "%d:%02d" format as 2 and 5, giving 2:05.
  LevelCompleteMenu menu(0, 0, 1, 125, 2, 1, nullptr, true, false);
  const std::pair<const char16_t*, const char16_t*> expected[] = {
      {u"puzzle_name", u"sands 1"},      {u"puzzle_id", u"Puzzle 1-B"},
      {u"puzzle_difficulty", u"Hard"},   {u"puzzle_dim", u"5x5"},
      {u"puzzle_time", u"2:05"},         {u"puzzle_mistakes", u"2 slips"},
      {u"puzzle_hints", u"1 coins"},     {u"puzzle_info", u"second note"},
  };
  for (const auto& [name, value] : expected)
    EXPECT_EQ(menu.mParameters[name], value) << Lumo::WStringToString(name);
  // Past the set's list of texts the info is empty.
  LevelCompleteMenu third(0, 0, 2, 0, 0, 0, nullptr, false, false);
  EXPECT_EQ(third.mParameters[u"puzzle_info"], u"");
}

TEST_F(ResultScreensTest, TheSolvedPictureBecomesTheScriptsArtSprite) {
  // The art has to be as large as the 5x5 grid before PlayArtGrid is built from the puzzle.
  Lumo::PuzzleTable[0][0][0].mArt.assign(5, std::vector<int>(5, 0));
  Lumo::PlayArtGrid art(Lumo::PuzzleTable[0][0][0]);
  // The place and size given here must reappear on the sprite: position 209, 209 and an image 100
  // wide.
  art.Resize(209, 209, 100, 100);
  auto* menu = new Lumo::LevelCompleteMenu(0, 0, 0, 10, 0, 0, &art, true, false);
  // The scripts of this fixture place only two buttons, so the sprite named "art" has to come from
  // the menu itself.
  Lumo::ShowMenu(menu);
  Step();
  auto* picture = dynamic_cast<Lumo::DynamicWidget*>(menu->FindSprite(u"art"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->mX, 209);
  EXPECT_EQ(picture->mY, 209);
  ASSERT_NE(picture->mImage, nullptr);
  EXPECT_EQ(picture->mImage->GetWidth(), 100);
  // The widget, not the art grid on this stack, is marked as the owner of the image.
  EXPECT_TRUE(picture->mOwnsImage);
}

TEST_F(ResultScreensTest, GoingOnOrLeavingClosesEveryMenuAndOpensTheNextScreen) {
  // Each row is one way out of a result screen. The mode matters only for a finished set: a land
  // gets its closing screen, while an extra set goes back to its puzzle list.
  struct Case {
    const char* name;
    bool complete, firstSolve, setFinished, quit;
    int mode;
  } cases[] = {
      {"solved first time", true, true, false, false, 0},
      {"solved again", true, false, false, false, 0},
      {"land finished", true, true, true, false, 0},
      {"extra set finished", true, true, true, false, 1},
      {"solved, quit", true, true, false, true, 0},
      {"lost, retry", false, false, false, false, 0},
      {"lost, quit", false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The play screen is opened first because a result screen has to close it as well as itself.
    OpenPlay(c.mode, 0, 1);
    Lumo::LevelStatusMenu* result = nullptr;
    // Both result screens are handled through their common base, which holds the two buttons
    // clicked below.
    if (c.complete)
      result = new Lumo::LevelCompleteMenu(c.mode, 0, 1, 30, 0, 0, nullptr, c.firstSolve,
                                           c.setFinished);
    else
      result = new Lumo::LevelFailMenu(c.mode, 0, 1, 30, 3, 0);
    Lumo::ShowMenu(result);
    Step();
    ASSERT_NE(result->mContinueButton, nullptr);
    ASSERT_NE(result->mQuitButton, nullptr);
    Click(c.quit ? result->mQuitButton : result->mContinueButton);
    Step();
    EXPECT_EQ(CountOpen<Lumo::LevelStatusMenu>(), 0);
    if (c.quit && c.complete) {
      // On to the main menu: every menu of the puzzle is gone.
      EXPECT_EQ(CountOpen<Lumo::PlayPuzzleMenu>(), 0);
      CloseAll();
      continue;
    }
    // A single menu may remain, the next screen; a play screen left open underneath would make it
    // two.
    ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
    Lumo::Menu* next = mApp->mOpenMenus.back();
    if (!c.complete) {
      auto* play = dynamic_cast<Lumo::PlayPuzzleMenu*>(next);
      auto* list = dynamic_cast<Lumo::PuzzleSelectMenu*>(next);
      // Quitting a lost puzzle leads to its list with nothing focused, while retrying starts
      // puzzle 1 again.
      if (c.quit) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->mFocusedPuzzle, -1);
      } else {
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->mPuzzle, 1);
      }
    } else if (c.setFinished && c.mode == 0) {
      EXPECT_NE(dynamic_cast<Lumo::FinishedSetMenu*>(next), nullptr);
    } else {
      auto* list = dynamic_cast<Lumo::PuzzleSelectMenu*>(next);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->mMode, c.mode);
      // Only a first solve focuses the puzzle, so that the list can reveal its new picture; a
      // repeated solve passes -1.
      EXPECT_EQ(list->mFocusedPuzzle, c.firstSolve ? 1 : -1);
    }
    // Leftover menus would break the count of one in the next case.
    CloseAll();
  }
}

TEST_F(ResultScreensTest, TheIntroSetsTheTipsFlagAndStartsThePuzzleOrIsSkippedWithoutScript) {
  // The name counts set and puzzle from 1, so this script serves set 0, puzzle 1.
  AddScript(u"intro-1-2", {{{u"tag", u"checkbox"}, {u"x", u"300"}, {u"y", u"480"}},
                           {{u"tag", u"ok"}, {u"label", u"go"}, {u"x", u"400"}, {u"y", u"420"}}});
  auto* intro = new Lumo::LevelIntroMenu(0, 0, 1);
  Lumo::ShowMenu(intro);
  Step();
  ASSERT_NE(intro->mCheckbox, nullptr);
  ASSERT_NE(intro->mContinueButton, nullptr);
  // The box takes the script's position as its top left corner and its size from the 24 by 22
  // image.
  EXPECT_EQ(intro->mCheckbox->GetRect(), Lumo::Rect(300, 480, 24, 22));
  EXPECT_FALSE(intro->mCheckbox->mChecked);
  Click(intro->mContinueButton);
  Step();
  auto* play = Top<Lumo::PlayPuzzleMenu>();
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->mPuzzle, 1);
  EXPECT_EQ(CountOpen<Lumo::LevelIntroMenu>(), 0);
  play->Close();
  Step();

  // Ticking and unticking the box; a box opened later shows the flag.
  intro = new Lumo::LevelIntroMenu(0, 0, 1);
  Lumo::ShowMenu(intro);
  Step();
  // The clicks go through the widget manager, 3 pixels inside the box's corner. The flag must
  // change as soon as the button is released, so no Step comes between a click and its check.
  Lumo::Point p = intro->mCheckbox->GetAbsPos();
  Manager()->MouseMove(p.mX + 3, p.mY + 3);
  Manager()->MouseDown(p.mX + 3, p.mY + 3, 1);
  Manager()->MouseUp(p.mX + 3, p.mY + 3, 1);
  EXPECT_TRUE(mProfile->mDisableTips);
  Manager()->MouseDown(p.mX + 3, p.mY + 3, 1);
  Manager()->MouseUp(p.mX + 3, p.mY + 3, 1);
  EXPECT_FALSE(mProfile->mDisableTips);
  intro->Close();
  Step();
  // The flag is set before the menu is built, so the box has to take its state from the profile.
  mProfile->mDisableTips = true;
  intro = new Lumo::LevelIntroMenu(0, 0, 1);
  Lumo::ShowMenu(intro);
  Step();
  EXPECT_TRUE(intro->mCheckbox->mChecked);
  intro->Close();
  Step();

  // No script for the first puzzle: its play screen opens straight away.
  Lumo::ShowMenu(new Lumo::LevelIntroMenu(0, 0, 0));
  Step();
  // The count of one shows that the intro has closed itself and not merely been covered.
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  play = Top<Lumo::PlayPuzzleMenu>();
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->mPuzzle, 0);
}

TEST_F(ResultScreensTest, AFinishedLandShowsItsPicturesWaitsForEachOkThenOpensTheMapOrTheCredits) {
  // The frame is 60 wide and buttons are centred on x, so the picture placed at 200 starts at 200
  // - 30 = 170.
  AddImage(u"FrameUp", 60, 60);
  AddScript(u"sands_finished",
            {{{u"tag", u"use"}, {u"button", u"Frame"}},
             {{u"tag", u"add-button"}, {u"x", u"200"}, {u"y", u"100"}, {u"id", u"p0"}},
             {{u"tag", u"add-button"}, {u"x", u"300"}, {u"y", u"100"}, {u"id", u"p1"}},
             {{u"tag", u"pause"}, {u"time", u"2"}},
             {{u"tag", u"popup"}, {u"text", u"well done"}, {u"lookup", u"false"}, {u"x", u"400"},
              {u"y", u"300"}},
             {{u"tag", u"ok"}},
             {{u"tag", u"ok"}, {u"label", u"onwards"}, {u"x", u"400"}, {u"y", u"530"}}});
  auto* finished = new Lumo::FinishedSetMenu(0, 0);
  Lumo::ShowMenu(finished);
  // Three updates are enough to get past the pause of 2 and open the popup.
  Step(3);
  // The pictures: button images with the puzzle's icon, entered by their ids.
  auto* first = dynamic_cast<Lumo::DynamicWidget*>(finished->FindSprite(u"p0"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mX, 170);
  EXPECT_EQ(first->mY, 100);
  EXPECT_EQ(finished->mPicturesShown, 2);
  // The popup waits for its own button.
  ASSERT_NE(finished->mPopup, nullptr);
  Lumo::TextboxPopup* popup = finished->mPopup;
  EXPECT_EQ(Top<Lumo::TextboxPopup>(), popup);
  // However long it waits, the script must not get past the first "ok" while the popup is open.
  // The popup's button is enabled by the end of this time.
  Step(30);
  EXPECT_EQ(finished->mContinueButton, nullptr);
  ASSERT_FALSE(popup->mOkButton->mDisabled);
  // The click is handed to the finished screen, which closes the popup and lets the script run on
  // to its second "ok".
  finished->ButtonClicked(popup->mOkButton->mId);
  Step();
  EXPECT_EQ(CountOpen<Lumo::TextboxPopup>(), 0);
  EXPECT_EQ(finished->mPopup, nullptr);
  // Then the continue button; a second click does not run the script on.
  ASSERT_NE(finished->mContinueButton, nullptr);
  // Without a click on the continue button the screen stays, even though the script has no
  // commands left.
  Step(5);
  EXPECT_EQ(Top<Lumo::FinishedSetMenu>(), finished);
  Click(finished->mContinueButton);
  Step();
  auto* map = Top<Lumo::MapMenu>();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(mApp->mOpenMenus.size(), 1u);
  map->Close();
  Step();

  // After the last land the credits follow; an "ok" with neither label nor popup
  // does not leave the screen waiting for ever.
  AddScript(u"dunes_finished", {{{u"tag", u"ok"}}});
  // Set 1 is the last land here, since SetUp adds only sands and dunes to mode 0.
  Lumo::ShowMenu(new Lumo::FinishedSetMenu(0, 1));
  Step();
  EXPECT_NE(Top<Lumo::CreditsMenu>(), nullptr);
  EXPECT_EQ(mApp->mOpenMenus.size(), 1u);
}

} // namespace
