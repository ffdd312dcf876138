// The whole game as a player meets it, on the fake host with the data the build
// generated: the start-up screens to the title, the loading, the first player's name,
// the main menu, the intro, the first set's puzzles, a puzzle solved with the brush
// and one lost, the options box, and quitting through the question with the players
// saved; and a journey: the first land played through to the flight to the next, a
// puzzle of every size, and the progress still there when the program starts again.
// Time moves only through the application's own update steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ResourceManager.h"
#include "game/content/AnimationStats.h"
#include "game/content/Assets.h"
#include "game/content/PassiveWidget.h"
#include "flow/FlowApp.h"
#include "core/app/LumoAppBase.h"
#include "game/content/ProfileList.h"
#include "game/content/ProfileManager.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/PlayTileGrid.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/Board.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/FinishedSetMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/IntroMenu.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelFailMenu.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/MapMenu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/OptionsMenu.h"
#include "game/screens/PuzzleSelectButton.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/TextboxPopup.h"
#include "game/screens/TitleScreen.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "rasteriser/TriangleFiller.h"
#include "support/TestSupport.h"
#include "widgets/EditWidget.h"
#include "widgets/WidgetManager.h"

namespace {

namespace fs = std::filesystem;

using LumoTest::FlowApp;
using LumoTest::GameDir;

class GameFlow : public LumoTest::GameWalkTest {
protected:
  void SetUp() override {
    if (!fs::exists(GameDir() / "main.pak"))
      GTEST_SKIP() << "the game's data is not built: " << GameDir();
    auto host = std::make_unique<Lumo::FakeHost>();
    mHost = host.get();
    mHost->boxAnswerDefault = 0;
    UseHost(std::move(host));
    fs::remove(ProfilesPath());
  }

  static fs::path ProfilesPath() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Vorlin" / "Pellam Orinth" / "profiles.xml";
  }

  // The message boxes shown so far, for failure messages.
  std::string Boxes() const {
    std::string text;
    for (const auto& box : mHost->boxes)
      text += box.caption + ": " + box.text + "\n";
    return text;
  }


  // A press and release in the middle of the widget, as the mouse would make them.
  void Click(Lumo::Widget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunUntil([&] { return w->mVisible && !w->mDisabled; }))
        << "the button never became usable";
    Lumo::Point p = w->GetAbsPos();
    const int x = p.mX + w->mWidth / 2, y = p.mY + w->mHeight / 2;
    Manager()->MouseMove(x, y);
    Manager()->MouseDown(x, y, 1);
    Manager()->MouseUp(x, y, 1);
  }

  // A notice over play (the tip after a first mistake) read and closed.
  void CloseNotices() {
    for (int i = 0; i < 20; ++i) {
      auto* notice = Top<Lumo::NoticeMenu>();
      if (!notice)
        return;
      Click(notice->mButton);
      RunUntil([&] { return Top<Lumo::NoticeMenu>() != notice; }, 600);
    }
  }

  // Presses the brush on each cell of the grid the test wants (solid or hole).
  void Brush(Lumo::PlayTileGrid* grid, bool solid) {
    const auto& cells = grid->mRules.GetCells();
    const int size = grid->GetSize(), c = grid->GetCellSize();
    Lumo::Point origin = grid->GetAbsPos();
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        const bool isSolid = cells[size_t(x)][size_t(y)] % 2 == 1;
        if (isSolid != solid || grid->IsRevealed(x, y))
          continue;
        CloseNotices();
        Press(grid, origin.mX + x * c + c / 2, origin.mY + y * c + c / 2);
        Run(1);
        if (mPlay && mPlay->mPlayState != Lumo::PlayState::Playing)
          return;
      }
  }
  void Press(Lumo::PlayTileGrid* grid, int x, int y) { Drag(grid, x, y, x, y, 1); }
  // A press, a drag and a release on the grid; clicks -1 is the right button.
  void Drag(Lumo::PlayTileGrid*, int x1, int y1, int x2, int y2, int clicks) {
    Manager()->MouseMove(x1, y1);
    Manager()->MouseDown(x1, y1, clicks);
    Manager()->MouseMove(x2, y2);
    Manager()->MouseUp(x2, y2, clicks);
  }

  // Does what the tutorial asks (its popups read and closed, the cells it flashes
  // brushed or dug one asked line at a time) until it lets the player go.
  void FollowTutorial(Lumo::TutorialGrid* t) {
    const int size = t->GetSize(), c = t->GetCellSize();
    for (int step = 0; step < 20000 && !t->mFreePlay; ++step) {
      if (mPlay->mPlayState != Lumo::PlayState::Playing)
        return;
      if (auto* notice = Top<Lumo::NoticeMenu>()) {
        ADD_FAILURE() << "the tutorial refused a line it asked for";
        Click(notice->mButton);
        return;
      }
      if (auto* popup = Top<Lumo::TextboxPopup>()) {
        if (popup->mOkButton && popup->mOkButton->mVisible && !popup->mOkButton->mDisabled)
          Click(popup->mOkButton);
        Run(1);
        continue;
      }
      LumoTest::TutorialStroke stroke;
      if (!LumoTest::NextTutorialStroke(*t, size, stroke)) {
        Run(1);
        continue;
      }
      const int ax = stroke.x, ay = stroke.y, right = stroke.toX, down = stroke.toY, bits = stroke.bits;
      Lumo::Point o = t->GetAbsPos();
      Drag(t, o.mX + ax * c + c / 2, o.mY + ay * c + c / 2, o.mX + right * c + c / 2,
           o.mY + down * c + c / 2, (bits & Lumo::ActionBits(Lumo::TileAction::Brush)) ? 1 : -1);
      Run(1);
    }
    EXPECT_TRUE(t->mFreePlay) << "the tutorial never let the player go";
  }

  // From the main menu to the first set's puzzles: the intro the first time.
  Lumo::PuzzleSelectMenu* PlayToSelection() {
    auto* menu = WaitForTop<Lumo::MainMenu>();
    EXPECT_NE(menu, nullptr) << "no main menu";
    if (!menu)
      return nullptr;
    Click(menu->mPlayButton);
    if (auto* intro = WaitForTop<Lumo::IntroMenu>(600)) {
      RunUntil([&] { return intro->mContinueButton != nullptr; });
      Click(intro->mContinueButton);
    }
    return WaitForTop<Lumo::PuzzleSelectMenu>();
  }

  // Chooses the puzzle on the list and goes through its tutorial intro to play.
  Lumo::PlayPuzzleMenu* OpenPuzzle(Lumo::PuzzleSelectMenu* select, int puzzle) {
    EXPECT_LT(size_t(puzzle), select->mEntries.size());
    Click(select->mEntries[size_t(puzzle)].mButton);
    RunUntil([&] { return Top<Lumo::LevelIntroMenu>() || Top<Lumo::PlayPuzzleMenu>(); });
    if (auto* intro = Top<Lumo::LevelIntroMenu>()) {
      RunUntil([&] { return intro->mContinueButton != nullptr; });
      Click(intro->mContinueButton);
    }
    mPlay = WaitForTop<Lumo::PlayPuzzleMenu>();
    EXPECT_NE(mPlay, nullptr) << "the puzzle did not open";
    if (mPlay) {
      EXPECT_TRUE(RunUntil([&] { return mPlay->mPlayState == Lumo::PlayState::Playing; }))
          << "play never began";
    }
    return mPlay;
  }

  // Start-up screens to the title; the loading finishes, the play button shows and
  // is clicked.
  void PlayFromTheTitle() {
    ASSERT_TRUE(RunUntil([&] { return mApp->mTitleScreen != nullptr; }, 20000)) << "no title screen";
    ASSERT_TRUE(RunUntil([&] { return mApp->mLoadingCompleted; }, 200000)) << "loading never completed\n" << Boxes();
    Lumo::TitleScreen* title = mApp->mTitleScreen;
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->mPlayButtonShown);
    Click(title->mPlayButton);
  }

  // Nobody has played: play asks for a name, which makes the player and the board.
  void EnterName(const std::u16string& who) {
    auto* name = WaitForTop<Lumo::EnterNameMenu>(600);
    ASSERT_NE(name, nullptr) << "no name entry";
    Manager()->SetFocus(name->mEdit);
    for (char16_t ch : who)
      Manager()->KeyChar(ch);
    EXPECT_EQ(name->mEdit->mText, who);
    Click(name->mOkButton);
    ASSERT_TRUE(RunUntil([&] { return mApp->mBoard != nullptr; })) << "the board never started";
    ASSERT_NE(Lumo::ProfileManager::GetCurrentProfile(), nullptr);
  }

  // Both of the above, for a first player; false when either failed.
  bool StartAsNewPlayer(const std::u16string& who) {
    PlayFromTheTitle();
    if (!HasFatalFailure())
      EnterName(who);
    return !HasFatalFailure();
  }

  // Everything between the start of the main loop and quitting.
  void Walk() {
    if (!StartAsNewPlayer(u"Ann"))
      return;

    // Play: the intro, then the first set's puzzles.
    Lumo::PuzzleSelectMenu* select = PlayToSelection();
    ASSERT_NE(select, nullptr) << "no puzzle selection";
    EXPECT_EQ(select->mMode, 0);
    EXPECT_EQ(select->mSet, 0);
    ASSERT_FALSE(select->mEntries.empty());

    // The first puzzle solved with the brush over its solid cells.
    Lumo::PlayPuzzleMenu* play = OpenPuzzle(select, 0);
    ASSERT_NE(play, nullptr);
    if (auto* tutorial = dynamic_cast<Lumo::TutorialGrid*>(play->mGrid))
      FollowTutorial(tutorial);
    Brush(play->mGrid, true);
    EXPECT_TRUE(play->mGrid->mRules.IsSolved());
    auto* complete = WaitForTop<Lumo::LevelCompleteMenu>(20000);
    ASSERT_NE(complete, nullptr) << "no complete screen";
    EXPECT_TRUE(complete->mFirstSolve);
    RunUntil([&] { return complete->mContinueButton != nullptr; });
    Click(complete->mContinueButton);
    select = WaitForTop<Lumo::PuzzleSelectMenu>(20000);
    ASSERT_NE(select, nullptr) << "the complete screen did not lead back to the puzzles";
    EXPECT_GT(select->mEntries[0].mBestTime, -1);

    // The next open puzzle lost: the brush on the holes until the dynamite goes off.
    int next = -1;
    for (size_t i = 1; i < select->mEntries.size() && next < 0; ++i)
      if (select->mEntries[i].mGridSize > 0)
        next = int(i);
    ASSERT_GE(next, 0) << "no second puzzle open";
    play = OpenPuzzle(select, next);
    ASSERT_NE(play, nullptr);
    if (auto* tutorial = dynamic_cast<Lumo::TutorialGrid*>(play->mGrid))
      FollowTutorial(tutorial);
    Brush(play->mGrid, false);
    EXPECT_GE(play->mGrid->GetMistakes(), play->mGrid->GetMistakesAllowed());
    auto* fail = WaitForTop<Lumo::LevelFailMenu>(20000);
    ASSERT_NE(fail, nullptr) << "no fail screen";
    RunUntil([&] { return fail->mQuitButton != nullptr; });
    Click(fail->mQuitButton);
    select = WaitForTop<Lumo::PuzzleSelectMenu>(20000);
    ASSERT_NE(select, nullptr) << "the fail screen did not lead back to the puzzles";
    Click(select->mQuitButton);

    // The options box over the main menu, opened and closed.
    auto* menu = WaitForTop<Lumo::MainMenu>(20000);
    ASSERT_NE(menu, nullptr) << "the puzzles did not lead back to the main menu";
    Click(menu->mOptionsButton);
    auto* options = WaitForTop<Lumo::OptionsMenu>(600);
    ASSERT_NE(options, nullptr) << "no options box";
    Click(options->mCloseButton);
    ASSERT_TRUE(RunUntil([&] { return Top<Lumo::MainMenu>() == menu; })) << "the options box stayed";

    Quit(menu);
  }

  // Quit, after the question; the player is on disk.
  void Quit(Lumo::MainMenu* menu) {
    Click(menu->mQuitButton);
    auto* quit = WaitForTop<Lumo::ConfirmQuitMenu>(600);
    ASSERT_NE(quit, nullptr) << "no question before quitting";
    Click(quit->mConfirmButton);
    EXPECT_TRUE(RunUntil([&] { return mApp->mShutdown.load(); })) << "the game did not stop";
  }

  // The program started, walked through and ended, as one run of it.
  void RunGame(const std::function<void()>& walk) {
    delete mApp;
    mApp = new FlowApp();
    mApp->mWalk = walk;
    ASSERT_EQ(mApp->Start(), "") << Boxes();
    mApp->Run();
    EXPECT_TRUE(mApp->mShutdown.load()) << "the walk did not end in quitting";
    delete mApp;
    mApp = nullptr;
  }

  // Plays the open puzzle to its complete screen: some seconds on the clock first so
  // that its time counts, then the brush over its solid cells.
  Lumo::LevelCompleteMenu* SolveOpenPuzzle() {
    if (auto* tutorial = dynamic_cast<Lumo::TutorialGrid*>(mPlay->mGrid))
      FollowTutorial(tutorial);
    Run(120);
    Brush(mPlay->mGrid, true);
    EXPECT_TRUE(mPlay->mGrid->mRules.IsSolved());
    for (int i = 0; i < 20000 && !Top<Lumo::LevelCompleteMenu>(); ++i) {
      CloseNotices();
      Run(1);
    }
    auto* complete = Top<Lumo::LevelCompleteMenu>();
    if (complete)
      RunUntil([&] { return complete->mContinueButton != nullptr; });
    return complete;
  }

  // The first land solved puzzle by puzzle, its groups opening one after the other,
  // its finished screen, and the flight to the second land; then a puzzle of every
  // size the land did not have, from wherever the pack first has one.
  void JourneyWalk() {
    if (!StartAsNewPlayer(u"Cai"))
      return;
    Lumo::PuzzleSelectMenu* select = PlayToSelection();
    ASSERT_NE(select, nullptr) << "no puzzle selection";
    const std::vector<int> groups = Lumo::GetSetInfo(0, 0).mGroupSizes;
    const size_t count = Lumo::GetPuzzleList(0, 0).size();
    ASSERT_EQ(select->mEntries.size(), count);
    size_t groupEnd = 0, group = 0;
    for (size_t i = 0; i < count; ++i) {
      if (i == groupEnd)
        groupEnd += size_t(groups[group++]);
      ASSERT_GT(select->mEntries[i].mGridSize, 0) << "puzzle " << i << " is not open";
      // The next group stays shut until this one is all solved.
      if (groupEnd < count) {
        EXPECT_EQ(select->mEntries[groupEnd].mGridSize, 0) << "puzzle " << groupEnd << " opened early";
      }
      ASSERT_NE(OpenPuzzle(select, int(i)), nullptr);
      mSizesPlayed.insert(mPlay->mGrid->GetSize());
      Lumo::LevelCompleteMenu* complete = SolveOpenPuzzle();
      ASSERT_NE(complete, nullptr) << "no complete screen after puzzle " << i;
      EXPECT_TRUE(complete->mFirstSolve);
      EXPECT_EQ(Lumo::ProfileManager::GetCurrentProfile()->mModes[0][0].mUnlock,
                int(group) + (i + 1 == groupEnd && groupEnd < count ? 1 : 0));
      Click(complete->mContinueButton);
      if (i + 1 == count)
        break;
      select = WaitForTop<Lumo::PuzzleSelectMenu>(20000);
      ASSERT_NE(select, nullptr) << "the complete screen did not lead back to the puzzles";
    }

    // The land is finished: its pictures, its farewell, and on to the map, where the
    // aircraft flies to the next land.
    auto* finished = WaitForTop<Lumo::FinishedSetMenu>(20000);
    ASSERT_NE(finished, nullptr) << "no finished screen after the last puzzle of the land";
    for (int i = 0; i < 40000 && !Top<Lumo::MapMenu>(); ++i) {
      auto* popup = Top<Lumo::TextboxPopup>();
      if (popup && popup->mOkButton && popup->mOkButton->mVisible && !popup->mOkButton->mDisabled)
        Click(popup->mOkButton);
      else if (Top<Lumo::FinishedSetMenu>() == finished && finished->mContinueButton &&
               finished->mContinueButton->mVisible && !finished->mContinueButton->mDisabled)
        Click(finished->mContinueButton);
      Run(1);
    }
    auto* map = Top<Lumo::MapMenu>();
    ASSERT_NE(map, nullptr) << "the finished land did not lead to the map";
    EXPECT_EQ(map->mMarkers.size(), 2u);
    // The map closes itself on landing: it is looked at only while it is on top.
    bool flew = false;
    int country = -1;
    RunUntil([&] {
      if (Top<Lumo::MapMenu>() != map)
        return true;
      flew = map->mFlying && map->mTrailProgress > 0;
      country = map->mCurrentCountry;
      return flew;
    });
    EXPECT_TRUE(flew) << "no flight to the next land";
    EXPECT_EQ(country, 1);
    ASSERT_TRUE(RunUntil([&] {
      auto* next = Top<Lumo::PuzzleSelectMenu>();
      return next && next->mSet == 1;
    }, 20000)) << "the flight did not land at the second land's puzzles";
    select = Top<Lumo::PuzzleSelectMenu>();
    EXPECT_GT(select->mEntries[0].mGridSize, 0);

    // Every other size: its first puzzle in the pack, extra sets first, played to its
    // complete screen and back to its set's puzzles.
    for (int n : {5, 10, 15, 20}) {
      if (mSizesPlayed.count(n))
        continue;
      int found[3] = {-1, -1, -1};
      for (int mode : {1, 0})
        for (int s = 0; s < Lumo::GetSetCount(mode) && found[0] < 0; ++s) {
          const auto& list = Lumo::GetPuzzleList(mode, s);
          for (size_t i = 0; i < list.size() && found[0] < 0; ++i)
            if (int(list[i].mTiles.size()) == n)
              found[0] = mode, found[1] = s, found[2] = int(i);
        }
      ASSERT_GE(found[0], 0) << "the pack has no puzzle of " << n << "x" << n;
      mPlay = new Lumo::PlayPuzzleMenu(found[0], found[1], found[2]);
      mApp->AddMenu(mPlay->mDialogId, mPlay);
      ASSERT_TRUE(RunUntil([&] { return mPlay->mPlayState == Lumo::PlayState::Playing; })) << "play never began";
      EXPECT_EQ(mPlay->mGrid->GetSize(), n);
      Lumo::LevelCompleteMenu* complete = SolveOpenPuzzle();
      ASSERT_NE(complete, nullptr) << "no complete screen for the " << n << "x" << n << " puzzle";
      Click(complete->mContinueButton);
      select = WaitForTop<Lumo::PuzzleSelectMenu>(20000);
      ASSERT_NE(select, nullptr) << "the complete screen did not lead back to the puzzles";
      EXPECT_EQ(select->mMode, found[0]);
      mSizesPlayed.insert(n);
      mOthers.push_back({found[0], found[1], found[2]});
    }
    Click(select->mQuitButton);
    auto* menu = WaitForTop<Lumo::MainMenu>(20000);
    ASSERT_NE(menu, nullptr) << "the puzzles did not lead back to the main menu";
    Quit(menu);
  }

  // The program again: the player is back with all the progress.
  void ComeBackWalk() {
    PlayFromTheTitle();
    if (HasFatalFailure())
      return;
    auto* menu = WaitForTop<Lumo::MainMenu>(600);
    ASSERT_NE(menu, nullptr) << "the saved player did not lead to the main menu";
    const Lumo::ProfileState* profile = Lumo::ProfileManager::GetCurrentProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_GE(profile->mModes[0].size(), 2u);
    const Lumo::SetProgress& first = profile->mModes[0][0];
    EXPECT_EQ(first.mUnlock, int(Lumo::GetSetInfo(0, 0).mGroupSizes.size()));
    ASSERT_EQ(first.mPuzzles.size(), Lumo::GetPuzzleList(0, 0).size());
    for (size_t i = 0; i < first.mPuzzles.size(); ++i) {
      EXPECT_TRUE(first.mPuzzles[i].mCompleted) << i;
      EXPECT_GE(first.mPuzzles[i].mBestTime, 1) << i;
    }
    EXPECT_GE(profile->mModes[0][1].mUnlock, 1) << "the second land is not open";
    EXPECT_FALSE(profile->mModes[0][1].mPuzzles.empty() || profile->mModes[0][1].mPuzzles[0].mCompleted);
    EXPECT_EQ(profile->mCurrentCountry, 1);
    for (const auto& at : mOthers) {
      const Lumo::PuzzleProgress& p = profile->mModes[size_t(at[0])][size_t(at[1])].mPuzzles[size_t(at[2])];
      EXPECT_TRUE(p.mCompleted) << at[0] << " " << at[1] << " " << at[2];
      EXPECT_GE(p.mBestTime, 1) << at[0] << " " << at[1] << " " << at[2];
    }
    Quit(menu);
  }

  Lumo::FakeHost* mHost = nullptr;
  Lumo::PlayPuzzleMenu* mPlay = nullptr;
  std::set<int> mSizesPlayed;
  std::vector<std::array<int, 3>> mOthers; // mode, set, puzzle of the other sizes played
};

TEST_F(GameFlow, APlayerStartsSolvesLosesAndQuitsWithTheProfileSaved) {
  RunGame([this] { Walk(); });
  if (HasFatalFailure())
    return;
  std::ifstream saved(ProfilesPath(), std::ios::binary);
  ASSERT_TRUE(saved) << "no players saved";
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // One line of UTF-16 text.
  EXPECT_NE(text.find(std::string("A\0n\0n\0", 6)), std::string::npos);
}

// A player's journey on the real pack: the first land played through to its flight
// to the next, every grid size solved, and all of it still there when the program
// starts again.
TEST_F(GameFlow, TheFirstLandAndEverySizePlayedThroughAreKeptOverARestart) {
  RunGame([this] { JourneyWalk(); });
  if (HasFatalFailure())
    return;
  EXPECT_EQ(mSizesPlayed, (std::set<int>{5, 10, 15, 20}));
  RunGame([this] { ComeBackWalk(); });
}

// Every result screen stands on its own set's backdrop, however many sets showed one
// before in the same run: the screens' scripts are shared by all sets, so what the
// first one put up must not stay for the next.
TEST_F(GameFlow, EveryResultScreenShowsItsOwnSetsBackdropWhateverCameBefore) {
  RunGame([this] {
    if (!StartAsNewPlayer(u"Bo"))
      return;
    auto* menu = WaitForTop<Lumo::MainMenu>();
    ASSERT_NE(menu, nullptr) << "no main menu";
    // Lands and extra sets by turns; the first land's first puzzle has a script of its own.
    const int shown[][3] = {{0, 0, 0}, {0, 3, 2}, {1, 0, 0}, {0, 7, 1}, {1, 5, 3}, {0, 0, 5}, {1, 2, 1}};
    std::set<Lumo::Image*> backdrops;
    for (int fail = 0; fail < 2; ++fail)
      for (const auto& at : shown) {
        const int mode = at[0], set = at[1], puzzle = at[2];
        ASSERT_LT(set, Lumo::GetSetCount(mode));
        const std::string where = (fail ? "fail screen of " : "complete screen of ") +
                                  Lumo::WStringToString(Lumo::GetSetInfo(mode, set).mName);
        // The set's own backdrop: the one its puzzle list shows.
        Lumo::Image* own = nullptr;
        for (const Lumo::ScriptCommand& c :
             Lumo::FindAnimationScript(Lumo::GetSetInfo(mode, set).mName + u"_select").mCommands)
          if (c.count(u"image") && c.count(u"id") && c.at(u"id") == u"backdrop")
            own = Lumo::ImageTable[c.at(u"image")];
        ASSERT_NE(own, nullptr) << where;
        backdrops.insert(own);
        Lumo::LevelStatusMenu* result =
            fail ? static_cast<Lumo::LevelStatusMenu*>(new Lumo::LevelFailMenu(mode, set, puzzle, 30, 4, 0))
                 : new Lumo::LevelCompleteMenu(mode, set, puzzle, 30, 0, 0, nullptr, true, false);
        Lumo::ShowMenu(result);
        ASSERT_TRUE(RunUntil([&] { return result->mQuitButton != nullptr; })) << where;
        auto sprite = result->mSprites.find(u"backdrop");
        ASSERT_NE(sprite, result->mSprites.end()) << where;
        auto* backdrop = dynamic_cast<Lumo::PassiveWidget*>(sprite->second);
        ASSERT_NE(backdrop, nullptr) << where;
        EXPECT_EQ(backdrop->mImage, own) << where;
        // Behind everything else on the screen.
        EXPECT_EQ(result->mWidgets.empty() ? nullptr : result->mWidgets.front(), sprite->second) << where;
        result->Close();
        ASSERT_TRUE(RunUntil([&] { return Top<Lumo::MainMenu>() == menu; })) << where;
      }
    EXPECT_EQ(backdrops.size(), std::size(shown) - 1) << "the sets shown share backdrops";
    Quit(menu);
  });
}

// The game fills the filler table itself, once its first resource groups are in;
// the framework's start leaves it alone.
TEST_F(GameFlow, TheGameFillsTheFillerTableOnceItsFirstGroupsHaveLoaded) {
  Lumo::TriangleFiller saved[128];
  std::copy(std::begin(Lumo::TriangleFillerTable), std::end(Lumo::TriangleFillerTable), saved);
  std::fill(std::begin(Lumo::TriangleFillerTable), std::end(Lumo::TriangleFillerTable), nullptr);
  bool filledByFramework = true, titleLoaded = true;
  mApp = new FlowApp();
  mApp->mInitEnd = [&] {
    filledByFramework = std::any_of(std::begin(Lumo::TriangleFillerTable),
                                    std::end(Lumo::TriangleFillerTable), [](auto f) { return f; });
    titleLoaded = mApp->mResourceManager && mApp->mResourceManager->IsGroupLoaded("TitleScreen");
  };
  EXPECT_EQ(mApp->Start(), "") << Boxes();
  EXPECT_FALSE(titleLoaded);
  EXPECT_FALSE(filledByFramework);
  for (int i = 0; i < 128; ++i)
    EXPECT_NE(Lumo::TriangleFillerTable[i], nullptr) << i;
  std::copy(std::begin(saved), std::end(saved), std::begin(Lumo::TriangleFillerTable));
}

} // namespace
