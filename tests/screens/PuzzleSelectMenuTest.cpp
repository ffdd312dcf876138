/*
 * Runs the puzzle list and the list of extra sets as real menus on the test application. SetUp
 * supplies the images, the layout scripts, two lands in mode 0 and a player. The tests edit the
 * profile, open a list, then read its entries and drawn texts or click a button and look at which
 * menu is on top. Clicks and closings are followed by a Step before the open menus are checked,
 * because the menus change over during an update.
 */
#include "FlowFixture.h"
#include "game/content/PuzzleIcon.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/SmallGrid.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/MapMenu.h"
#include "game/screens/PuzzleSelectButton.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/SelectSetMenu.h"

namespace {

using Lumo::PuzzleSelectMenu;
using LumoTest::FlowTest;

class PuzzleSelectMenuTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    AddImage(u"PuzUp", 60, 40);
    // At 82 pixels wide, a thumbnail centred on x 400 starts at 400 - 41 = 359.
    AddImage(u"SmallGrid5", 82, 82);
    // Four places for the first land's puzzles, the thumbnail's top centre at (400, 100).
    std::vector<LumoTest::Command> script = {{{u"tag", u"puzzle-pos"}, {u"x", u"400"}, {u"y", u"100"}},
                                             {{u"tag", u"use"}, {u"button", u"Puz"}}};
    // The buttons go down the page at y 100, 150, 200 and 250.
    for (int i = 0; i < 4; ++i)
      script.push_back({{u"tag", u"add-button"}, {u"x", u"100"},
                        {u"y", Lumo::StringToWString(std::to_string(100 + 50 * i))}});
    script.push_back({{u"tag", u"map-button"}, {u"x", u"100"}, {u"y", u"500"}});
    script.push_back({{u"tag", u"quit-button"}, {u"x", u"300"}, {u"y", u"500"}});
    AddScript(u"sands_select", script);
    AddScript(u"dunes_select", script);
    // The play screen waits in its entrance for as long as a test runs.
    AddScript(u"default_play", {{{u"tag", u"pause"}, {u"time", u"100000"}}});
    // The numbers are puzzles per group: three groups of two make six in sands, more than the four
    // places in its script.
    AddSet(0, u"sands", {2, 2, 2});
    AddSet(0, u"dunes", {2});
    mProfile = CreatePlayer();
    Lumo::LocalizedText[u"unsolved_puzzle_preview"] = u"?";
    Lumo::LocalizedText[u"choose_puzzle_prefix"] = u"Puzzle ";
  }
  // Shows a new list and runs one update, so the buttons placed by its script exist on return. The
  // pointer must not be followed once the menu has been closed and a Step has run. A focus of -1
  // singles out no puzzle.
  PuzzleSelectMenu* Open(int mode, int set, int focus = -1) {
    auto* menu = new PuzzleSelectMenu(mode, set, focus);
    Lumo::ShowMenu(menu);
    Step();
    return menu;
  }
  Lumo::ProfileState* mProfile = nullptr;
};

TEST_F(PuzzleSelectMenuTest, OnlyTheOpenGroupsCanBeChosenAndTheUnlockIsClampedToTheGroups) {
  // One group open: its two puzzles have thumbnails, the rest are locked.
  PuzzleSelectMenu* menu = Open(0, 0);
  // There is one entry for each placed button, not one for each of the land's six puzzles.
  ASSERT_EQ(menu->mEntries.size(), 4u);
  EXPECT_EQ(menu->mAvailablePuzzles, 2);
  for (size_t i = 0; i < 4; ++i) {
    const auto& e = menu->mEntries[i];
    EXPECT_EQ(e.mButton->mDisabled, i >= 2) << i;
    EXPECT_EQ(e.mThumbnail != nullptr, i < 2) << i;
    EXPECT_EQ(e.mGridSize, i < 2 ? 5 : 0) << i;
  }
  EXPECT_EQ(menu->mEntries[1].mId, u"1-B");
  // The thumbnail's top centre is the script's place; it shows only when hovered.
  EXPECT_EQ(menu->mEntries[0].mThumbnail->GetRect(), Lumo::Rect(359, 100, 82, 82));
  EXPECT_FALSE(menu->mEntries[0].mThumbnail->mVisible);
  // The first land has no way to the map while the second is closed.
  EXPECT_EQ(menu->mMapButton, nullptr);
  ASSERT_NE(menu->mQuitButton, nullptr);
  // The first list is closed before the profile changes; a second one is opened to take up the new
  // unlocks.
  menu->Close();
  Step();

  // More groups open than the land has: stored back as 3, every puzzle open.
  mProfile->mModes[0][0].mUnlock = 5;
  // Opening the second land is what gives the first land's list its map button.
  mProfile->mModes[0][1].mUnlock = 1;
  menu = Open(0, 0);
  EXPECT_EQ(mProfile->mModes[0][0].mUnlock, 3);
  // Three groups of two puzzles make 6, although only four of them have a button.
  EXPECT_EQ(menu->mAvailablePuzzles, 6);
  EXPECT_FALSE(menu->mEntries[3].mButton->mDisabled);
  EXPECT_NE(menu->mMapButton, nullptr);
}

TEST_F(PuzzleSelectMenuTest, HoverShowsTheThumbnailWithLabelSizeAndForSolvedPuzzlesNameAndTime) {
  // The second value is the solving time in seconds: 125 = 2 * 60 + 5, drawn below as 2:05.
  mProfile->mModes[0][0].mPuzzles[0] = {true, 125};
  PuzzleSelectMenu* menu = Open(0, 0);
  const auto& solved = menu->mEntries[0];
  const auto& unsolved = menu->mEntries[1];
  // A solved puzzle carries its picture; an unsolved one the blinking question label.
  bool hasIcon = false;
  // The picture is a child widget of the button, so it is looked for among the button's children
  // by type.
  for (Lumo::Widget* w : solved.mButton->mWidgets)
    hasIcon = hasIcon || dynamic_cast<Lumo::PuzzleIcon*>(w);
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(unsolved.mButton->mLabel, u"?");
  // A counter of -1 means the label does not blink; a value from 0 up means it does.
  EXPECT_EQ(unsolved.mButton->mBlinkCounter >= 0, true);
  EXPECT_EQ(solved.mButton->mBlinkCounter, -1);

  EXPECT_TRUE(DrawTexts(menu).empty()); // nothing hovered yet
  // The handler takes the button's id, so hovering can be played without moving a mouse.
  menu->ButtonMouseEnter(solved.mButton->mId);
  EXPECT_TRUE(solved.mThumbnail->mVisible);
  auto texts = DrawTexts(menu);
  int x = 0, y = 0;
  EXPECT_TRUE(HasText(texts, u"Puzzle 1-A", &x, &y));
  // The label starts at the thumbnail's left edge, and its y is 8 above the thumbnail's top at
  // 100.
  EXPECT_EQ(x, 359);
  EXPECT_EQ(y, 92);
  EXPECT_TRUE(HasText(texts, u"5x5"));
  EXPECT_TRUE(HasText(texts, u"2:05", nullptr, &y));
  // The time is placed from the thumbnail's bottom edge: 44 below 182 gives 226.
  EXPECT_EQ(y, 100 + 82 + 44);
  EXPECT_TRUE(HasText(texts, u"sands 0"));

  // Another puzzle takes over; leaving it keeps it shown.
  menu->ButtonMouseEnter(unsolved.mButton->mId);
  menu->ButtonMouseLeave(unsolved.mButton->mId);
  EXPECT_FALSE(solved.mThumbnail->mVisible);
  EXPECT_TRUE(unsolved.mThumbnail->mVisible);
  texts = DrawTexts(menu);
  EXPECT_TRUE(HasText(texts, u"Puzzle 1-B"));
  // The name would give the solution away, so it must not be drawn for an unsolved puzzle.
  EXPECT_FALSE(HasText(texts, u"sands 1"));
  EXPECT_EQ(texts.size(), 2u); // label and size only
}

TEST_F(PuzzleSelectMenuTest, EarlyPuzzlesOpenTheirIntroUnlessTipsAreOffOrTheyArePastTheLimits) {
  // The two limits count differently. Set 0 is still within a set limit of 0, but puzzle 2 is
  // already past a puzzle limit of 2, so only puzzles 0 and 1 of the first land get an intro.
  Lumo::IntConstants[u"max_intro_set"] = 0;
  Lumo::IntConstants[u"max_intro_puzzle"] = 2;
  AddSet(1, u"stars", {3});
  struct Case {
    int mode, set, puzzle;
    bool tipsOff, intro;
  } cases[] = {
      {0, 0, 0, false, true}, {0, 0, 1, false, true}, {0, 0, 2, false, false},
      {0, 0, 0, true, false}, {0, 1, 0, false, false}, {1, 0, 0, false, false},
  };
  // PlaysDirectly needs only a constructed menu, so these lists live on the stack and are not
  // shown.
  for (const Case& c : cases) {
    mProfile->mDisableTips = c.tipsOff;
    PuzzleSelectMenu menu(c.mode, c.set, -1);
    EXPECT_EQ(menu.PlaysDirectly(c.puzzle), !c.intro)
        << c.mode << " " << c.set << " " << c.puzzle << " " << c.tipsOff;
  }
  mProfile->mDisableTips = false;

  // The intro opens in place of the list; with tips off the play screen does.
  AddScript(u"intro-1-1", {{{u"tag", u"ok"}, {u"label", u"go"}, {u"x", u"400"}, {u"y", u"400"}}});
  // Script names count from 1, so intro-1-1 belongs to set 0, puzzle 0, the entry clicked next.
  PuzzleSelectMenu* menu = Open(0, 0);
  Click(menu->mEntries[0].mButton);
  Step();
  auto* intro = Top<Lumo::LevelIntroMenu>();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->mPuzzle, 0);
  EXPECT_EQ(CountOpen<PuzzleSelectMenu>(), 0);
  intro->Close();
  Step();

  mProfile->mDisableTips = true;
  menu = Open(0, 0);
  Click(menu->mEntries[1].mButton);
  Step();
  auto* play = Top<Lumo::PlayPuzzleMenu>();
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->mPuzzle, 1);
  EXPECT_EQ(CountOpen<PuzzleSelectMenu>(), 0);
}

TEST_F(PuzzleSelectMenuTest, TheMapButtonLeadsToTheMapOrTheSetListAndQuitLeaves) {
  // With the second land open, its own list has a way to the map.
  mProfile->mModes[0][1].mUnlock = 1;
  PuzzleSelectMenu* menu = Open(0, 1);
  ASSERT_NE(menu->mMapButton, nullptr);
  Click(menu->mMapButton);
  Step();
  EXPECT_NE(Top<Lumo::MapMenu>(), nullptr);
  EXPECT_EQ(CountOpen<PuzzleSelectMenu>(), 0);
  Top<Lumo::MapMenu>()->Close();
  Step();

  // In mode 1 the same button leads to the list of sets and takes its label from another text. The
  // script places no puzzles because only the two navigation buttons matter here.
  AddSet(1, u"stars", {3});
  AddScript(u"stars_select", {{{u"tag", u"map-button"}, {u"x", u"100"}, {u"y", u"500"}},
                              {{u"tag", u"quit-button"}, {u"x", u"300"}, {u"y", u"500"}}});
  Lumo::LocalizedText[u"puzzle_select_set"] = u"Sets";
  menu = Open(1, 0);
  EXPECT_EQ(menu->mMapButton->mLabel, u"Sets");
  Click(menu->mMapButton);
  Step();
  EXPECT_NE(Top<Lumo::SelectSetMenu>(), nullptr);
  Top<Lumo::SelectSetMenu>()->Close();
  Step();

  menu = Open(0, 0);
  Click(menu->mQuitButton);
  Step();
  EXPECT_EQ(CountOpen<PuzzleSelectMenu>(), 0);
}

TEST_F(PuzzleSelectMenuTest, AFocusedSolvedPuzzleRevealsItsNewPicture) {
  // Both puzzles are solved, so any difference between their pictures comes from the focus alone.
  mProfile->mModes[0][0].mPuzzles[1] = {true, 10};
  mProfile->mModes[0][0].mPuzzles[0] = {true, 10};
  Lumo::SoundTable[u"RevealPuzzle"] = 7;
  mSounds->LoadSoundInto(7, "reveal");
  PuzzleSelectMenu* menu = Open(0, 0, 1);
  // Finds the picture among a button's children, or returns null if it has none; the assertions on
  // it must come before its opacity is read.
  auto iconOf = [](const PuzzleSelectMenu::Entry& e) -> Lumo::PuzzleIcon* {
    for (Lumo::Widget* w : e.mButton->mWidgets)
      if (auto* icon = dynamic_cast<Lumo::PuzzleIcon*>(w))
        return icon;
    return nullptr;
  };
  ASSERT_NE(iconOf(menu->mEntries[0]), nullptr);
  ASSERT_NE(iconOf(menu->mEntries[1]), nullptr);
  // Without the focus, a solved picture is fully opaque from the start.
  EXPECT_DOUBLE_EQ(iconOf(menu->mEntries[0])->mOpacity, 1.0);
  EXPECT_LT(iconOf(menu->mEntries[1])->mOpacity, 1.0); // fading in
  EXPECT_EQ(mSounds->PlaysOf(7), 1);
}

TEST_F(PuzzleSelectMenuTest, ExtraSetsAreListedUpToTheFirstClosedOneAndLeadToTheirPuzzles) {
  // The last argument is the grid size, read back below as "10 by 10".
  for (const char16_t* name : {u"a", u"b", u"c", u"d"})
    AddSet(1, name, {2}, 0, 0, 10);
  // This player is made after the four sets were added, and the test works on it instead of the
  // fixture's mProfile.
  Lumo::ProfileManager::CreateProfile(u"Bea");
  Lumo::ProfileState* profile = Lumo::ProfileManager::GetCurrentProfile();
  profile->mModes[1][0].mUnlock = 1;
  profile->mModes[1][1].mUnlock = 1;
  profile->mModes[1][3].mUnlock = 1; // behind the closed third set: not listed
  Lumo::LocalizedText[u"extra_set_number"] = u"Set %d";
  Lumo::LocalizedText[u"extra_set_dim"] = u"%d by %d";
  Lumo::LocalizedText[u"extra_set_num_puzzles"] = u"%d puzzles";
  // The title is looked up under "set_" followed by the set's name, here b.
  Lumo::LocalizedText[u"set_b"] = u"Bees";
  AddScript(u"select_set", {{{u"tag", u"pause"}, {u"time", u"3"}}});

  auto* list = new Lumo::SelectSetMenu(1);
  Lumo::ShowMenu(list);
  Step();
  EXPECT_TRUE(list->mSetButtons.empty()); // not before the script has ended
  // One update has run already; five more outlast the script's pause of 3.
  Step(5);
  // The third set has no unlock, so the listing stops after two buttons even though the fourth set
  // is open.
  ASSERT_EQ(list->mSetButtons.size(), 2u);
  EXPECT_EQ(list->mSetButtons[0]->mLabel, u"Set 1");
  EXPECT_EQ(list->mSetButtons[0]->GetRect(), Lumo::Rect(110, 150, 80, 30));
  EXPECT_EQ(list->mSetButtons[1]->GetRect(), Lumo::Rect(310, 150, 80, 30));
  ASSERT_NE(list->mQuitButton, nullptr);

  list->ButtonMouseEnter(list->mSetButtons[1]->mId);
  auto texts = DrawTexts(list);
  int y = 0;
  EXPECT_TRUE(HasText(texts, u"Set 2", nullptr, &y));
  EXPECT_EQ(y, 215);
  EXPECT_TRUE(HasText(texts, u"Bees", nullptr, &y));
  EXPECT_EQ(y, 250);
  EXPECT_TRUE(HasText(texts, u"10 by 10"));
  EXPECT_TRUE(HasText(texts, u"2 puzzles", nullptr, &y));
  EXPECT_EQ(y, 320);

  // Button 1 must lead to set 1 of the same mode, and the set list must be gone by then.
  Click(list->mSetButtons[1]);
  Step();
  auto* puzzles = Top<PuzzleSelectMenu>();
  ASSERT_NE(puzzles, nullptr);
  EXPECT_EQ(puzzles->mMode, 1);
  EXPECT_EQ(puzzles->mSet, 1);
  EXPECT_EQ(CountOpen<Lumo::SelectSetMenu>(), 0);
}

} // namespace
