// The whole game as a player meets it, on the fake host with the data the build
// generated: the start-up screens to the title, the loading, the first player's name,
// the main menu, the intro, the first set's puzzles, a puzzle solved with the brush
// and one lost, the options box, and quitting through the question with the players
// saved. Time moves only through the application's own update steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/ResourceManager.h"
#include "flow/FlowApp.h"
#include "core/app/LumoAppBase.h"
#include "game/content/ProfileList.h"
#include "game/content/ProfileManager.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/PlayTileGrid.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/Board.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/IntroMenu.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelFailMenu.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MainMenuButton.h"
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

  Lumo::WidgetManager* Manager() { return mApp->mWidgetManager; }

  // Runs update steps until the condition holds; false when it never did.
  bool RunUntil(const std::function<bool()>& done, int limit = 6000) {
    for (int i = 0; i < limit; ++i) {
      if (done())
        return true;
      if (mApp->mShutdown)
        return done();
      mApp->RunLoopIteration();
    }
    return done();
  }
  void Run(int updates) {
    for (int i = 0; i < updates && !mApp->mShutdown; ++i)
      mApp->RunLoopIteration();
  }

  template <typename T>
  T* Top() {
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }
  template <typename T>
  T* WaitForTop(int limit = 6000) {
    RunUntil([&] { return Top<T>() != nullptr; }, limit);
    return Top<T>();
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
      // The first hidden cell asked for, and the line of like cells from it.
      int ax = -1, ay = -1;
      for (int x = 0; x < size && ax < 0; ++x)
        for (int y = 0; y < size && ax < 0; ++y)
          if (t->mTutorialCells[size_t(x)][size_t(y)].mPermitted != 0 && !t->IsRevealed(x, y))
            ax = x, ay = y;
      if (ax < 0) {
        Run(1);
        continue;
      }
      const int bits = t->mTutorialCells[size_t(ax)][size_t(ay)].mPermitted;
      auto asked = [&](int x, int y) {
        return x < size && y < size && t->mTutorialCells[size_t(x)][size_t(y)].mPermitted == bits &&
               !t->IsRevealed(x, y);
      };
      int down = ay, right = ax;
      while (asked(ax, down + 1))
        ++down;
      while (asked(right + 1, ay))
        ++right;
      if (right - ax > down - ay)
        down = ay;
      else
        right = ax;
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

  // Everything between the start of the main loop and quitting.
  void Walk() {
    // Start-up screens to the title; the loading finishes and the play button shows.
    ASSERT_TRUE(RunUntil([&] { return mApp->mTitleScreen != nullptr; }, 20000)) << "no title screen";
    ASSERT_TRUE(RunUntil([&] { return mApp->mLoadingCompleted; }, 200000)) << "loading never completed\n" << Boxes();
    Lumo::TitleScreen* title = mApp->mTitleScreen;
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->mPlayButtonShown);

    // Nobody has played: play asks for a name, which makes the player and the board.
    Click(title->mPlayButton);
    auto* name = WaitForTop<Lumo::EnterNameMenu>(600);
    ASSERT_NE(name, nullptr) << "no name entry";
    Manager()->SetFocus(name->mEdit);
    for (char16_t ch : std::u16string(u"Ann"))
      Manager()->KeyChar(ch);
    EXPECT_EQ(name->mEdit->mText, u"Ann");
    Click(name->mOkButton);
    ASSERT_TRUE(RunUntil([&] { return mApp->mBoard != nullptr; })) << "the board never started";
    ASSERT_NE(Lumo::ProfileManager::GetCurrentProfile(), nullptr);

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

    // Quit, after the question; the player is on disk.
    Click(menu->mQuitButton);
    auto* quit = WaitForTop<Lumo::ConfirmQuitMenu>(600);
    ASSERT_NE(quit, nullptr) << "no question before quitting";
    Click(quit->mConfirmButton);
    EXPECT_TRUE(RunUntil([&] { return mApp->mShutdown.load(); })) << "the game did not stop";
  }

  Lumo::FakeHost* mHost = nullptr;
  Lumo::PlayPuzzleMenu* mPlay = nullptr;
};

TEST_F(GameFlow, APlayerStartsSolvesLosesAndQuitsWithTheProfileSaved) {
  mApp = new FlowApp();
  mApp->mWalk = [this] { Walk(); };
  ASSERT_EQ(mApp->Start(), "") << Boxes();
  mApp->Run();
  EXPECT_TRUE(mApp->mShutdown.load()) << "the walk did not end in quitting";
  delete mApp;
  mApp = nullptr;
  std::ifstream saved(ProfilesPath(), std::ios::binary);
  ASSERT_TRUE(saved) << "no players saved";
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // One line of UTF-16 text.
  EXPECT_NE(text.find(std::string("A\0n\0n\0", 6)), std::string::npos);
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
