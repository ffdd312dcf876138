/*
 * Sends typed characters through the widget manager to an open plain menu and checks what they
 * change: unlock counts, completion flags, the saved profile file and the cursor setting. The
 * fixture fills small puzzle and set tables before it creates the menu, and the unlock values
 * expected later follow from the group counts in them. Each test creates its own profile where it
 * needs one, because one of them starts without any. The menu gathers letters across calls, so a
 * test that must start afresh clears them.
 */
#include <filesystem>

#include "ScreensFixture.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"

namespace {

using LumoTest::ScreensTest;

class MenuKeysTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // Two main sets of two groups, one extra set of one group; two puzzles each.
    Lumo::PuzzleTable[0].assign(2, std::vector<Lumo::PuzzleInfo>(2));
    Lumo::PuzzleTable[1].assign(1, std::vector<Lumo::PuzzleInfo>(2));
    Lumo::SetInfo two;
    // The number of groups is the unlock value that means fully open: 2 for the sets of mode 0, 1
    // for the set of mode 1.
    two.mGroupSizes = {1, 1};
    Lumo::SetInfo one;
    one.mGroupSizes = {2};
    Lumo::SetTable[0] = {two, two};
    Lumo::SetTable[1] = {one};
    mMenu = new Lumo::Menu();
    Lumo::ShowMenu(mMenu);
  }
  void Type(const std::u16string& text) {
    for (char16_t c : text)
      Manager()->KeyChar(c);
  }
  // The file's existence stands for a save, so a test that checks it repeatedly has to delete the
  // file first.
  bool Saved() const { return std::filesystem::exists(mDir.Path() / "profiles.xml"); }
  Lumo::Menu* mMenu = nullptr;
};

TEST_F(MenuKeysTest, TheUnlockWordOpensEveryGroupOfEverySet) {
  struct Case {
    std::u16string typed;
    bool matches;
  } cases[] = {{u"pelnirok", true},
               {u"xxpelnirok", true},     // after other letters
               {u"pel1ni-r ok", true},    // other characters neither count nor break it
               {u"PELNIROK", false},      // case counts
               {u"pelniro", false}};
  for (const auto& c : cases) {
    std::filesystem::remove(mDir.Path() / "profiles.xml");
    // A new list each round keeps the unlocks of a matching word from showing up in the next case.
    Lumo::gProfileList = Lumo::ProfileList();
    Lumo::ProfileManager::CreateProfile(u"Ann");
    mMenu->mTypedLetters.clear();
    Type(c.typed);
    Lumo::ProfileState* p = Lumo::ProfileManager::GetCurrentProfile();
    EXPECT_EQ(p->mModes[0][1].mUnlock, c.matches ? 2 : 0) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(p->mModes[1][0].mUnlock, c.matches ? 1 : 0);
    EXPECT_FALSE(p->mModes[0][0].mPuzzles[0].mCompleted);
    EXPECT_EQ(Saved(), c.matches);
  }
  EXPECT_LE(mMenu->mTypedLetters.size(), 8u);
}

TEST_F(MenuKeysTest, TheCompletionWordAlsoCompletesEveryPuzzleButKeepsBestTimes) {
  Lumo::ProfileManager::CreateProfile(u"Ann");
  Lumo::ProfileState* p = Lumo::ProfileManager::GetCurrentProfile();
  // Set before typing, so that a completion which rebuilt the puzzle's record would lose the 42.
  p->mModes[0][0].mPuzzles[1].mBestTime = 42;
  Type(u"pelnirhe");
  for (auto& mode : p->mModes)
    for (auto& set : mode)
      for (auto& puzzle : set.mPuzzles)
        EXPECT_TRUE(puzzle.mCompleted);
  EXPECT_EQ(p->mModes[0][0].mPuzzles[1].mBestTime, 42);
  EXPECT_TRUE(Saved());
}

TEST_F(MenuKeysTest, WithoutAProfileOrWithTheWordSwitchedOffNothingChanges) {
  Type(u"pelnirok");
  EXPECT_FALSE(Saved());
  Lumo::ProfileManager::CreateProfile(u"Ann");
  mApp->mUnlockWord.clear();
  Type(u"pelnirok");
  EXPECT_EQ(Lumo::ProfileManager::GetCurrentProfile()->mModes[0][1].mUnlock, 0);
  // Another word from the settings takes its place.
  mApp->mUnlockWord = u"opensets";
  Type(u"opensets");
  EXPECT_EQ(Lumo::ProfileManager::GetCurrentProfile()->mModes[0][1].mUnlock, 2);
}

TEST_F(MenuKeysTest, CapitalCTogglesTheCustomCursors) {
  bool before = mApp->mCustomCursorsEnabled;
  Type(u"c");
  EXPECT_EQ(mApp->mCustomCursorsEnabled, before);
  Type(u"C");
  EXPECT_EQ(mApp->mCustomCursorsEnabled, !before);
  Type(u"C");
  EXPECT_EQ(mApp->mCustomCursorsEnabled, before);
  // The toggle key is also recorded as a typed letter, in order and with its case.
  EXPECT_EQ(mMenu->mTypedLetters, u"cCC");
}

} // namespace
