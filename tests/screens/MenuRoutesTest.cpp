/*
 * Checks which screen each choice leads to, by calling the play function or a button handler and
 * then looking at the top of the application's open menus. The fixture supplies the images, the
 * scripts of the animated screens and a new player. Between routes the open menus are queued,
 * closed and stepped away, so each route starts from an empty stack. The profile carries over
 * within a test, and the order of its routes depends on that.
 */
#include <string>

#include "ScreensFixture.h"
#include "game/content/AnimationStats.h"
#include "game/content/ProfileList.h"
#include "game/content/SetStats.h"
#include "game/screens/ConfirmPuzzleSelectMenu.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/IntroMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/MapMenu.h"
#include "game/screens/OptionsMenu.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/SelectSetMenu.h"

namespace {

using LumoTest::ScreensTest;

class PlayGameTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    AddImage(u"Background", 800, 600);
    AddImage(u"ButtonUp", 120, 40);
    AddImage(u"ScrollButtonEnd", 20, 80);
    // Scripted screens that stay open.
    for (const char16_t* name : {u"intro", u"tips", u"select_set", u"default_select"}) {
      Lumo::AnimationScript script;
      script.mName = name;
      // The pause is far longer than the few steps a test takes, so a script does not end and move
      // on to another screen by itself.
      script.mCommands.push_back({{u"tag", u"pause"}, {u"time", u"100000"}});
      Lumo::AnimationTable[name] = script;
    }
    Lumo::ProfileManager::CreateProfile(u"Ann");
  }
public: // tables of the tests take its address
  template <class T>
  bool TopIs() {
    // The emptiness test must come first, since back() on an empty container is undefined. The
    // cast also accepts classes derived from T.
    return !mApp->mOpenMenus.empty() && dynamic_cast<T*>(mApp->mOpenMenus.back());
  }
};

// Where play leads: the intro once, then the first land's puzzles while the second
// land is locked (or there is none), then the map.
TEST_F(PlayGameTest, PlayLeadsToTheIntroThenThePuzzlesThenTheMap) {
  Lumo::ProfileState* profile = Lumo::ProfileManager::GetCurrentProfile();
  profile->mModes[0].resize(1);
  Lumo::PlayGame();
  EXPECT_TRUE(TopIs<Lumo::IntroMenu>());
  EXPECT_TRUE(profile->mStarted);
  // Queuing takes the menus off the open list, closing marks them, and the step removes them.
  mApp->QueueAllMenusForClose();
  mApp->CloseQueuedMenus();
  Step();

  // The first call set mStarted, so the intro is not shown again.
  Lumo::PlayGame(); // no second land at all
  EXPECT_TRUE(TopIs<Lumo::PuzzleSelectMenu>());
  mApp->QueueAllMenusForClose();
  mApp->CloseQueuedMenus();
  Step();

  // The added land is default-constructed, and its unlock value has to count as locked.
  profile->mModes[0].resize(2);
  Lumo::PlayGame(); // the second land still locked
  EXPECT_TRUE(TopIs<Lumo::PuzzleSelectMenu>());
  mApp->QueueAllMenusForClose();
  mApp->CloseQueuedMenus();
  Step();

  profile->mModes[0][1].mUnlock = 1;
  Lumo::PlayGame();
  EXPECT_TRUE(TopIs<Lumo::MapMenu>());
}

TEST_F(PlayGameTest, MainMenuChoicesReplaceItWithTheirScreens) {
  // Pairs a button, as a pointer to a data member, with the check for its screen, so one loop
  // serves all rows.
  struct Case {
    Lumo::MainMenuButton* Lumo::MainMenu::*button;
    bool (PlayGameTest::*opened)();
  } cases[] = {
      {&Lumo::MainMenu::mTipsButton, &PlayGameTest::TopIs<Lumo::TipsMenu>},
      {&Lumo::MainMenu::mCreditsButton, &PlayGameTest::TopIs<Lumo::CreditsMenu>},
      {&Lumo::MainMenu::mExtraPuzzlesButton, &PlayGameTest::TopIs<Lumo::SelectSetMenu>},
      {&Lumo::MainMenu::mPlayButton, &PlayGameTest::TopIs<Lumo::IntroMenu>},
  };
  for (const Case& c : cases) {
    auto* menu = new Lumo::MainMenu();
    Lumo::ShowMenu(menu);
    // The button is looked up in the menu just built, because each round has new widgets with new
    // ids.
    menu->ButtonClicked((menu->*c.button)->mId);
    Step();
    // One open menu after the step means that the main menu went away and its successor stayed.
    // The player has not started yet, so the play row ends at the intro.
    EXPECT_EQ(mApp->mOpenMenus.size(), 1u);
    EXPECT_TRUE((this->*c.opened)());
    mApp->QueueAllMenusForClose();
    mApp->CloseQueuedMenus();
    Step();
  }
}

// Leaving a puzzle from its options asks first, over the options box.
TEST_F(PlayGameTest, LeavingAPuzzleAsksFirst) {
  AddImage(u"Dialog", 520, 380);
  auto* options = new Lumo::OptionsMenu(u"playing", 0, 1);
  Lumo::ShowMenu(options);
  options->ButtonClicked(options->mQuitButton->mId);
  EXPECT_TRUE(TopIs<Lumo::ConfirmPuzzleSelectMenu>());
  // Two open menus show that the options box stays beneath the question.
  EXPECT_EQ(mApp->mOpenMenus.size(), 2u);
}

} // namespace
