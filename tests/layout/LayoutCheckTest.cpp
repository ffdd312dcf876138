// The layout check: the real game on the fake host with the data the build
// generated, walked through every screen and popup a player meets. On each screen at
// rest the probe checks that every widget and text lies inside the 800 x 600 game
// area, that every text fits the box it is drawn in with its real font, that no
// control in use and no clue number, cell or picture is hidden under something drawn
// later, and writes the screen as a PNG for a person to look through. A second walk
// gives the game full-size sets (26 puzzles, ids A to Z), a list of 12 extra sets and
// a 20 x 20 puzzle whose rows and columns carry 10 clues each.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "LayoutProbe.h"
#include "flow/FlowApp.h"
#include "core/app/LumoAppBase.h"
#include "game/content/AnimationStats.h"
#include "game/content/DynamicWidget.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/content/ProfileManager.h"
#include "game/content/PassiveWidget.h"
#include "game/content/PuzzleIcon.h"
#include "game/content/PuzzleStats.h"
#include "game/content/SetStats.h"
#include "game/play/Clue.h"
#include "game/play/PlayPuzzleMenu.h"
#include "game/play/PlayTileGrid.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/Board.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmDeleteMenu.h"
#include "game/screens/ConfirmPuzzleSelectMenu.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/CreditsMenu.h"
#include "game/screens/DistributorScreen.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/FinishedSetMenu.h"
#include "game/screens/GameApp.h"
#include "game/screens/Hyperlink.h"
#include "game/screens/IntroMenu.h"
#include "game/screens/IrisTransition.h"
#include "game/screens/LevelCompleteMenu.h"
#include "game/screens/LevelFailMenu.h"
#include "game/screens/LevelIntroMenu.h"
#include "game/screens/LevelStatusMenu.h"
#include "game/screens/LogoScreen.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/MapMenu.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/OptionsMenu.h"
#include "game/screens/PlayerSelectMenu.h"
#include "game/screens/ProfileNameWidget.h"
#include "game/screens/PuzzleSelectButton.h"
#include "game/screens/PuzzleSelectMenu.h"
#include "game/screens/SelectSetMenu.h"
#include "game/screens/TextboxPopup.h"
#include "game/screens/TitleScreen.h"
#include "platform/host/Host.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"
#include "support/TestSupport.h"
#include "tools/contentgen/Puzzles.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Assets.h"
#include "widgets/ButtonWidget.h"
#include "widgets/EditWidget.h"
#include "widgets/WidgetManager.h"

namespace {

namespace fs = std::filesystem;
using LumoTest::LayoutProbe;

// The rules on the pixels the walks of the game apply: those the game's content
// holds to now. The others find faults still there; the test of the rules below
// shows each finding its fault.
constexpr unsigned kWalkPixelRules = LumoTest::kAllPixelRules;

// Where the screenshots go: the build's screens/layout folder.
fs::path ShotDir() {
  if (const char* dir = std::getenv("LUMO_LAYOUT_SHOTS"))
    return dir;
#ifdef LUMO_LAYOUT_SHOTS
  return LUMO_LAYOUT_SHOTS;
#else
  return fs::current_path() / "screens" / "layout";
#endif
}

using LumoTest::FlowApp;
using LumoTest::GameDir;

std::u16string Wide(const std::string& s) { return Lumo::StringToWString(s); }

// A paper in a dark frame with texts on it, drawn as a screen of the game draws, to
// put back the faults the check looks for.
class FaultPanel : public Lumo::Widget {
public:
  struct Line {
    std::u16string text;
    int x, y; // the baseline's start
    Lumo::Color colour;
    int clipBottom = 0; // clipped above this row when set
  };
  static constexpr uint32_t kFrame = 0xFF3C220Bu, kPaper = 0xFFFAEECDu;
  FaultPanel(int width, int height) {
    mPaper.Create(width, height);
    uint32_t* bits = mPaper.GetBits();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        bits[y * width + x] = x < 8 || y < 8 || x >= width - 8 || y >= height - 8 ? kFrame : kPaper;
    mPaper.mBitsChanged = true;
  }
  void Draw(Lumo::Graphics* g) override {
    g->DrawImage(&mPaper, 0, 0);
    for (const Line& line : mLines) {
      g->PushState();
      if (line.clipBottom > 0)
        g->ClipRect(0, 0, mWidth, line.clipBottom);
      g->SetFont(Lumo::FONT_SMALL);
      g->SetColor(line.colour);
      g->DrawString(line.text, line.x, line.y);
      g->PopState();
    }
  }
  Lumo::MemoryImage mPaper;
  std::vector<Line> mLines;
};

class LayoutCheck : public LumoTest::GameWalkTest {
protected:
  void SetUp() override {
    if (!fs::exists(GameDir() / "main.pak"))
      GTEST_SKIP() << "the game's data is not built: " << GameDir();
    auto host = std::make_unique<Lumo::FakeHost>();
    mHost = host.get();
    mHost->boxAnswerDefault = 0;
    UseHost(std::move(host));
    fs::remove(ProfilesPath());
    fs::create_directories(ShotDir());
  }
  void TearDown() override {
    // The game's own fonts go back before the game ends, which lets them go.
    mProbe.RemoveFonts();
    GameWalkTest::TearDown();
  }

  static fs::path ProfilesPath() {
    return fs::path(std::getenv("XDG_DATA_HOME")) / "Vorlin" / "Pellam Orinth" / "profiles.xml";
  }

  void RunGame(const std::function<void()>& walk) {
    mApp = new FlowApp();
    mApp->mWalk = walk;
    std::string boxes;
    const std::string started = mApp->Start();
    for (const auto& box : mHost->boxes)
      boxes += box.caption + ": " + box.text + "\n";
    ASSERT_EQ(started, "") << boxes;
    mApp->Run();
  }

  // Lets the screen come to rest: dialogs slide in, buttons unroll, texts fade in.
  void Settle(int updates = 160) { Run(updates); }

  void Point(int x, int y) { Manager()->MouseMove(x, y); }
  // A click in the middle of the widget, once it is in use. The label and the screen
  // it leads to are noted for the label check.
  void Click(Lumo::Widget* w, bool noteWhereItLeads = false) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunUntil([&] { return w->mVisible && !w->mDisabled; })) << "the control never became usable";
    Lumo::Point p = w->GetAbsPos();
    const int x = p.mX + w->mWidth / 2, y = p.mY + w->mHeight / 2;
    std::u16string label;
    if (auto* b = dynamic_cast<Lumo::ButtonWidget*>(w))
      label = b->mLabel;
    Lumo::Menu* before = mApp->mOpenMenus.empty() ? nullptr : mApp->mOpenMenus.back();
    Manager()->MouseMove(x, y);
    Manager()->MouseDown(x, y, 1);
    Manager()->MouseUp(x, y, 1);
    mLastClick = Lumo::Point(x, y);
    if (noteWhereItLeads) {
      RunUntil([&] { return !mApp->mOpenMenus.empty() && mApp->mOpenMenus.back() != before; }, 600);
      Lumo::Menu* after = mApp->mOpenMenus.empty() ? nullptr : mApp->mOpenMenus.back();
      mRoutes.push_back({mScreen, label, after ? TypeName(after) : std::string("nothing")});
    }
  }
  static std::string TypeName(Lumo::Menu* m) {
    if (dynamic_cast<Lumo::MainMenu*>(m))
      return "MainMenu";
    if (dynamic_cast<Lumo::OptionsMenu*>(m))
      return "OptionsMenu";
    if (dynamic_cast<Lumo::PuzzleSelectMenu*>(m) || dynamic_cast<Lumo::IrisTransition*>(m))
      return "PuzzleSelectMenu";
    return "another screen";
  }

  // Looks at the screen, writes it out and records what the probe finds.
  void Shot(const std::string& name, const std::function<void(LayoutProbe&)>& protect = {}) {
    mScreen = name;
    mProbe.Look(Manager());
    if (mApp->mBoard)
      mProbe.mIntendedOverlays.insert(mApp->mBoard); // the pause overlay darkens everything
    if (protect)
      protect(mProbe);
    if (mShots == 0) // the last run's pictures of this walk go first
      for (const auto& old : fs::directory_iterator(ShotDir())) {
        const std::string file = old.path().filename().string();
        if (file.rfind(mPrefix, 0) == 0 || file.rfind("findings-" + mPrefix, 0) == 0)
          fs::remove(old.path());
      }
    char number[16];
    std::snprintf(number, sizeof number, "%02d-", ++mShots);
    mProbe.Save(Manager(), (ShotDir() / (mPrefix + number + name + ".png")).string());
    for (const std::string& f : mProbe.Check(name))
      mFaults.push_back(f);
    // What the check found, outlined in red on the screen.
    mProbe.SaveFindings((ShotDir() / ("findings-" + mPrefix + number + name + ".png")).string());
  }

  // A result screen shows its own set's backdrop: the picture behind it has the
  // pixels of the one its set's backdrop script names.
  // The image a set's backdrop script puts behind its screens.
  static std::u16string BackdropImageOf(int mode, int set) {
    std::u16string name;
    if (auto script = Lumo::AnimationTable.find(Lumo::GetSetInfo(mode, set).mName + u"_backdrop");
        script != Lumo::AnimationTable.end())
      for (const auto& command : script->second.mCommands) {
        auto tag = command.find(u"tag"), id = command.find(u"id"), image = command.find(u"image");
        if (tag != command.end() && tag->second == u"add" && id != command.end() && id->second == u"backdrop" &&
            image != command.end())
          name = image->second;
      }
    return name;
  }
  static void CheckResultBackdrop(LayoutProbe& probe, Lumo::LevelStatusMenu* menu) {
    if (!(probe.mPixelRules & LumoTest::kResultBackdrop))
      return;
    const Lumo::SetInfo& set = Lumo::GetSetInfo(menu->mMode, menu->mSet);
    const std::u16string name = BackdropImageOf(menu->mMode, menu->mSet);
    const std::string which = "the result screen of " + LumoTest::Narrow(set.mName);
    const Lumo::Rect screen(0, 0, 800, 600);
    auto expected = Lumo::ImageTable.find(name);
    auto sprite = menu->mSprites.find(u"backdrop");
    auto* shown = sprite == menu->mSprites.end() ? nullptr : dynamic_cast<Lumo::PassiveWidget*>(sprite->second);
    if (expected == Lumo::ImageTable.end() || !shown || !shown->mImage || !shown->mVisible) {
      probe.mNoted.push_back({which + " shows no backdrop of its set's (" + LumoTest::Narrow(name) + ")", screen});
      return;
    }
    auto* want = dynamic_cast<Lumo::MemoryImage*>(expected->second);
    auto* got = dynamic_cast<Lumo::MemoryImage*>(shown->mImage);
    if (!want || !got)
      return;
    int differ = 0;
    if (want->mWidth != got->mWidth || want->mHeight != got->mHeight) {
      differ = want->mWidth * want->mHeight;
    } else {
      const uint32_t* a = want->GetBits();
      const uint32_t* b = got->GetBits();
      for (int i = 0; i < want->mWidth * want->mHeight; ++i)
        differ += a[i] != b[i];
    }
    if (differ > 0)
      probe.mNoted.push_back({which + " shows another backdrop than its set's " + LumoTest::Narrow(name) + " (" +
                                  std::to_string(differ) + " pixels differ)",
                              screen});
  }
  // Result screens of every set, lands and extra sets, one after another: each set's
  // smallest puzzle solved, and every other set's lost after it.
  void ShotResultsOfEverySet() {
    int shown = 0;
    for (int m = 0; m < 2; ++m)
      for (int s = 0; s < Lumo::GetSetCount(m); ++s) {
        const std::string set = LumoTest::Narrow(Lumo::GetSetInfo(m, s).mName);
        const auto& list = Lumo::GetPuzzleList(m, s);
        int smallest = 0;
        for (size_t i = 0; i < list.size(); ++i)
          if (list[i].mTiles.size() < list[size_t(smallest)].mTiles.size())
            smallest = int(i);
        SolveAndShot(m, s, smallest, "result-complete-" + set, false);
        if (shown++ % 2 == 0)
          continue;
        auto* play = PlayUntilPlaying(Open(new Lumo::PlayPuzzleMenu(m, s, smallest)));
        Brush(play->mGrid, false, play);
        auto* fail = WaitForTop<Lumo::LevelFailMenu>(20000);
        ASSERT_NE(fail, nullptr) << set << ": no fail screen";
        RunUntil([&] { return fail->mQuitButton != nullptr; });
        Settle(150);
        Shot("result-fail-" + set, [&](LayoutProbe& probe) { CheckResultBackdrop(probe, fail); });
      }
  }
  // The thumbnails of a puzzle list (the pictures on its buttons), which share one size.
  static std::vector<Lumo::PuzzleIcon*> Thumbnails(Lumo::PuzzleSelectMenu* select) {
    std::vector<Lumo::PuzzleIcon*> out;
    for (const auto& e : select->mEntries)
      for (Lumo::Widget* w : e.mButton->mWidgets)
        if (auto* icon = dynamic_cast<Lumo::PuzzleIcon*>(w); icon && icon->mVisible)
          out.push_back(icon);
    return out;
  }
  static void NoteThumbnails(LayoutProbe& probe, Lumo::PuzzleSelectMenu* select) {
    for (Lumo::PuzzleIcon* icon : Thumbnails(select))
      probe.mThumbnails.push_back(icon);
  }

  // The play grid's clue numbers and cells, which nothing may hide.
  // Under a tutorial's note only the cells its step asks for count: those it lets the
  // player work on and the lines whose clues it lights.
  static void ProtectGrid(LayoutProbe& probe, Lumo::PlayTileGrid* grid, bool askedOnly = false) {
    if (!grid || !grid->mVisible)
      return;
    const Lumo::Point o = grid->GetAbsPos();
    const int n = grid->GetSize(), c = grid->GetCellSize();
    auto* tutorial = askedOnly ? dynamic_cast<Lumo::TutorialGrid*>(grid) : nullptr;
    if (!tutorial) {
      probe.Protect("the grid's cells", Lumo::Rect(o.mX, o.mY, n * c, n * c), grid);
    } else {
      auto lit = [&](int kind, int line) {
        for (const auto& [key, on] : tutorial->mClueHighlights)
          if (on && std::get<0>(key) == kind && std::get<1>(key) == line)
            return true;
        return false;
      };
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
          if (tutorial->mTutorialCells[size_t(x)][size_t(y)].mPermitted != 0 || lit(0, x) || lit(1, y))
            probe.Protect("the asked cell " + std::to_string(x + 1) + "," + std::to_string(y + 1),
                          Lumo::Rect(o.mX + x * c, o.mY + y * c, c, c), grid);
    }
    Lumo::Image* numbers = grid->mNumbersImage;
    if (!numbers)
      return;
    const int nw = numbers->GetCellWidth(), nh = numbers->GetCellHeight();
    const int ox = (c - nw) / 2, oy = (c - nh) / 2;
    for (int kind = 0; kind < 2; ++kind)
      for (int i = 0; i < n; ++i) {
        const auto& clues = grid->mClues[size_t(kind)][size_t(i)];
        const int count = int(clues.size());
        for (int j = 0; j < count; ++j) {
          const int x = kind == 0 ? ox + c * i : ox - (count - j) * c;
          const int y = kind == 0 ? oy - (count - j) * c : oy + c * i;
          const Lumo::Rect r(o.mX + x, o.mY + y, nw, nh);
          const std::string what = std::string(kind == 0 ? "column " : "row ") + std::to_string(i + 1) +
                                   "'s clue " + std::to_string(j + 1);
          probe.Protect(what, r, grid);
          if (r.mX < 0 || r.mY < 0 || r.mX + r.mWidth > 800 || r.mY + r.mHeight > 600)
            probe.mProtected.back().what += " (outside the game area)";
          // Readable digits: 10 px up to 15 x 15, 8 px at 20 x 20.
          const Lumo::Point cell = Lumo::GetClueImageCell(clues[size_t(j)], false, n);
          probe.mClues.push_back({what + " (" + std::to_string(clues[size_t(j)].mLength) + ")",
                                  Lumo::Point(r.mX, r.mY), numbers, cell.mX, cell.mY, n <= 15 ? 10 : 8, grid});
        }
      }
  }

  void Report() {
    std::string all;
    for (const std::string& f : mFaults)
      all += "  " + f + "\n";
    EXPECT_TRUE(mFaults.empty()) << mFaults.size() << " layout faults:\n" << all;
    // Ways to the main menu are named so, and nothing else is.
    const std::u16string home = Lumo::LocalizedText[u"puzzle_select_quit"];
    const std::set<std::u16string> ownWords = {Lumo::LocalizedText[u"player_select_cancel"],
                                               Lumo::LocalizedText[u"credits_back"],
                                               Lumo::LocalizedText[u"tips_continue"]};
    for (const auto& r : mRoutes) {
      if (ownWords.count(r.label) || r.label.empty())
        continue;
      EXPECT_EQ(r.label == home, r.to == "MainMenu")
          << r.screen << ": the button \"" << LumoTest::Narrow(r.label) << "\" leads to " << r.to;
    }
  }

  // Outside the game area clue numbers were protected with a note; they count here.
  void CheckCluesInside() {
    for (const auto& p : mProbe.mProtected)
      if (p.what.find("(outside the game area)") != std::string::npos)
        mFaults.push_back(mScreen + ": " + p.what);
  }

  // Opens the screen alone, as the result screens do.
  template <typename T>
  T* Open(T* menu) {
    mApp->QueueAllMenusForClose();
    Lumo::ShowMenu(menu);
    mApp->CloseQueuedMenus();
    Run(2);
    return menu;
  }

  Lumo::ProfileState* Player() { return Lumo::ProfileManager::GetCurrentProfile(); }
  void UnlockEverything(bool solved) {
    Lumo::ProfileState* p = Player();
    for (int m = 0; m < 2; ++m)
      for (size_t s = 0; s < p->mModes[size_t(m)].size(); ++s) {
        auto& set = p->mModes[size_t(m)][s];
        set.mUnlock = int(Lumo::GetSetInfo(m, int(s)).mGroupSizes.size());
        for (auto& puzzle : set.mPuzzles) {
          puzzle.mCompleted = solved || puzzle.mCompleted;
          if (solved && puzzle.mBestTime == 0)
            puzzle.mBestTime = 125;
        }
      }
  }

  // The start: logo, splashes, title, the name of the first player, the main menu.
  void StartToMainMenu(const std::function<void()>& afterLoading = {}) {
    ASSERT_TRUE(RunUntil([&] { return !Manager()->mWidgets.empty(); }, 2000));
    Run(150);
    bool sawLogo = false;
    for (Lumo::Widget* w : Manager()->mWidgets)
      sawLogo = sawLogo || dynamic_cast<Lumo::LogoScreen*>(w);
    if (sawLogo)
      Shot("logo");
    RunUntil([&] {
      for (Lumo::Widget* w : Manager()->mWidgets)
        if (dynamic_cast<Lumo::DistributorScreen*>(w))
          return true;
      return mApp->mTitleScreen != nullptr;
    }, 20000);
    if (!mApp->mTitleScreen) {
      Run(100);
      Shot("distributor");
    }
    ASSERT_TRUE(RunUntil([&] { return mApp->mTitleScreen != nullptr; }, 20000)) << "no title screen";
    ASSERT_TRUE(RunUntil([&] { return mApp->mLoadingCompleted; }, 200000)) << "loading never completed";
    mProbe.InstallFonts();
    if (afterLoading)
      afterLoading();
    Settle(20);
    Shot("title");
    Lumo::TitleScreen* title = mApp->mTitleScreen;
    Click(title->mPlayButton);
    const Lumo::Point playAt = mLastClick;
    auto* name = WaitForTop<Lumo::EnterNameMenu>(600);
    ASSERT_NE(name, nullptr) << "no name entry";
    Settle(60);
    Shot("name-entry");
    Manager()->SetFocus(name->mEdit);
    for (char16_t ch : std::u16string(u"Ann"))
      Manager()->KeyChar(ch);
    Click(name->mOkButton);
    ASSERT_TRUE(RunUntil([&] { return mApp->mBoard != nullptr; })) << "the board never started";
    auto* menu = WaitForTop<Lumo::MainMenu>();
    ASSERT_NE(menu, nullptr);
    // A second click of a double click on the title's play button, up to half a
    // second later, must not land on the way out.
    for (int update = 0; update < 50; ++update) {
      Lumo::Widget* quit = menu->mQuitButton;
      const Lumo::Point p = quit->GetAbsPos();
      if (quit->mVisible && playAt.mX >= p.mX && playAt.mX < p.mX + quit->mWidth && playAt.mY >= p.mY &&
          playAt.mY < p.mY + quit->mHeight) {
        mFaults.push_back("main menu: the Quit button lies where the title's Play button was clicked, " +
                          std::to_string(update) + " updates after the menu opened");
        break;
      }
      Run(1);
    }
    Settle(200);
    ShotMainMenu(menu);
  }
  void ShotMainMenu(Lumo::MainMenu* menu) {
    Shot("main-menu", [&](LayoutProbe& probe) {
      if (Lumo::Image* backdrop = menu->mBackdrop)
        probe.Protect("the player's backdrop", Lumo::Rect(24, 490, backdrop->mWidth, backdrop->mHeight), menu,
                      true);
    });
  }

  Lumo::PlayPuzzleMenu* PlayUntilPlaying(Lumo::PlayPuzzleMenu* play) {
    EXPECT_TRUE(RunUntil([&] { return play->mPlayState == Lumo::PlayState::Playing; }, 20000))
        << "play never began";
    return play;
  }
  void ShotPlay(const std::string& name, Lumo::PlayPuzzleMenu* play, bool askedOnly = false) {
    Shot(name, [&](LayoutProbe& probe) {
      ProtectGrid(probe, play->mGrid, askedOnly);
      if (play->mToolOutline)
        probe.mIntendedOverlays.insert(static_cast<Lumo::Widget*>(play->mToolOutline)); // rings the chosen tool
      probe.mIntendedOverlayPasses.insert({play, 2}); // the chosen tool as the mouse cursor
    });
    CheckCluesInside();
  }

  void Brush(Lumo::PlayTileGrid* grid, bool solid, Lumo::PlayPuzzleMenu* play) {
    const auto& cells = grid->mRules.GetCells();
    const int size = grid->GetSize(), c = grid->GetCellSize();
    Lumo::Point origin = grid->GetAbsPos();
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        const bool isSolid = cells[size_t(x)][size_t(y)] % 2 == 1;
        if (isSolid != solid || grid->IsRevealed(x, y))
          continue;
        CloseNotices();
        const int px = origin.mX + x * c + c / 2, py = origin.mY + y * c + c / 2;
        Manager()->MouseMove(px, py);
        Manager()->MouseDown(px, py, 1);
        Manager()->MouseUp(px, py, 1);
        Run(1);
        if (play->mPlayState != Lumo::PlayState::Playing)
          return;
      }
  }
  void CloseNotices() {
    for (int i = 0; i < 20; ++i) {
      auto* notice = Top<Lumo::NoticeMenu>();
      if (!notice)
        return;
      Click(notice->mButton);
      RunUntil([&] { return Top<Lumo::NoticeMenu>() != notice; }, 600);
    }
  }

  // The tutorial's steps, each popup looked at over the grid it explains.
  void FollowTutorial(Lumo::TutorialGrid* t, Lumo::PlayPuzzleMenu* play) {
    const int size = t->GetSize(), c = t->GetCellSize();
    int popups = 0;
    for (int step = 0; step < 20000 && !t->mFreePlay; ++step) {
      if (play->mPlayState != Lumo::PlayState::Playing)
        return;
      if (auto* notice = Top<Lumo::NoticeMenu>()) {
        Click(notice->mButton);
        continue;
      }
      if (auto* popup = Top<Lumo::TextboxPopup>()) {
        if (popup->mOkButton && popup->mOkButton->mVisible && !popup->mOkButton->mDisabled) {
          ShotPlay("tutorial-popup-" + std::to_string(++popups), play, true);
          Click(popup->mOkButton);
        }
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
      const int clicks = (bits & Lumo::ActionBits(Lumo::TileAction::Brush)) ? 1 : -1;
      Manager()->MouseMove(o.mX + ax * c + c / 2, o.mY + ay * c + c / 2);
      Manager()->MouseDown(o.mX + ax * c + c / 2, o.mY + ay * c + c / 2, clicks);
      Manager()->MouseMove(o.mX + right * c + c / 2, o.mY + down * c + c / 2);
      Manager()->MouseUp(o.mX + right * c + c / 2, o.mY + down * c + c / 2, clicks);
      Run(1);
    }
  }

  // A puzzle played to its complete screen, looked at; back to its set's list.
  void SolveAndShot(int mode, int set, int puzzle, const std::string& name, bool quitToMainMenu) {
    auto* play = PlayUntilPlaying(Open(new Lumo::PlayPuzzleMenu(mode, set, puzzle)));
    if (auto* t = dynamic_cast<Lumo::TutorialGrid*>(play->mGrid))
      FollowTutorial(t, play);
    Brush(play->mGrid, true, play);
    EXPECT_TRUE(play->mGrid->mRules.IsSolved()) << name << ": the brush did not solve the puzzle, state "
                                                << int(play->mPlayState);
    // A notice the solve brings (a set finished, puzzles unlocked) stands over the
    // complete screen until read.
    Lumo::LevelCompleteMenu* complete = nullptr;
    for (int i = 0; i < 20000 && !complete; ++i) {
      if (Top<Lumo::NoticeMenu>()) {
        Settle(120);
        Shot(name + "-notice");
        CloseNotices();
      }
      for (Lumo::Menu* m : mApp->mOpenMenus)
        if (auto* c = dynamic_cast<Lumo::LevelCompleteMenu*>(m); c && m == mApp->mOpenMenus.back())
          complete = c;
      if (!complete)
        Run(1);
    }
    ASSERT_NE(complete, nullptr) << "no complete screen for " << name;
    RunUntil([&] { return complete->mQuitButton && complete->mContinueButton; });
    Settle(250);
    Shot(name, [&](LayoutProbe& probe) {
      CheckResultBackdrop(probe, complete);
      auto art = complete->mSprites.find(u"art");
      if (art != complete->mSprites.end() && art->second->mVisible) {
        Lumo::Widget* w = art->second;
        const Lumo::Point p = w->GetAbsPos();
        probe.Protect("the solved picture", Lumo::Rect(p.mX, p.mY, w->mWidth, w->mHeight), w);
      }
    });
    if (quitToMainMenu)
      Click(complete->mQuitButton, true);
    else
      Click(complete->mContinueButton, true);
    Run(30);
  }

  // Every puzzle list of every set, unsolved and solved, with a puzzle hovered.
  void ShotSelection(int mode, int set, const std::string& name) {
    auto* select = Open(new Lumo::PuzzleSelectMenu(mode, set, -1));
    Settle(200);
    for (auto& e : select->mEntries)
      if (e.mThumbnail) {
        Lumo::Point p = e.mButton->GetAbsPos();
        Point(p.mX + e.mButton->mWidth / 2, p.mY + e.mButton->mHeight / 2);
        Run(5);
      }
    Settle(40);
    Shot(name, [&](LayoutProbe& probe) { NoteThumbnails(probe, select); });
    CheckHoverLabel(select);
  }
  // The hovered puzzle's label shows its id as a word of its own.
  void CheckHoverLabel(Lumo::PuzzleSelectMenu* select) {
    if (select->mHovered < 0)
      return;
    const std::u16string& id = select->mEntries[size_t(select->mHovered)].mId;
    for (const auto& t : mProbe.mScreenTexts) {
      const size_t at = t.text.rfind(id);
      if (at != std::u16string::npos && at > 0 && at + id.size() == t.text.size() && t.text[at - 1] != u' ')
        mFaults.push_back(mScreen + ": the label \"" + LumoTest::Narrow(t.text) + "\" runs into the puzzle's id");
    }
  }

  // Ends the walk: the quit question, confirmed.
  void Quit() {
    auto* menu = Open(new Lumo::MainMenu());
    Settle(200);
    Click(menu->mQuitButton);
    auto* quit = WaitForTop<Lumo::ConfirmQuitMenu>(600);
    ASSERT_NE(quit, nullptr);
    Click(quit->mConfirmButton);
    RunUntil([&] { return mApp->mShutdown.load(); });
  }

  // A finished land: its pictures, its popup, then the map flying on.
  void WalkFinishedSet(int set) {
    const std::string land = LumoTest::Narrow(Lumo::GetSetInfo(0, set).mName);
    auto* finished = Open(new Lumo::FinishedSetMenu(0, set));
    auto protectPictures = [&](LayoutProbe& probe) {
      for (const auto& [id, sprite] : finished->mSprites)
        if (id.rfind(u"picture", 0) == 0 && sprite->mVisible) {
          const Lumo::Point p = sprite->GetAbsPos();
          probe.Protect("the picture " + LumoTest::Narrow(id), Lumo::Rect(p.mX, p.mY, sprite->mWidth, sprite->mHeight),
                        sprite);
        }
    };
    int popups = 0;
    for (int step = 0; step < 40000; ++step) {
      if (!IsOpen(finished))
        break;
      if (auto* popup = Top<Lumo::TextboxPopup>()) {
        if (popup->mOkButton->mVisible && !popup->mOkButton->mDisabled) {
          Settle(20);
          Shot("finished-" + land + "-popup-" + std::to_string(++popups), protectPictures);
          Click(popup->mOkButton);
        }
      } else if (finished->mContinueButton && finished->mContinueButton->mVisible &&
                 !finished->mContinueButton->mDisabled && Top<Lumo::FinishedSetMenu>() == finished) {
        Settle(20);
        Shot("finished-" + land, protectPictures);
        Click(finished->mContinueButton);
        Run(2);
        if (IsOpen(finished) && finished->mContinueButton)
          Run(30);
      }
      Run(1);
    }
    if (auto* map = Top<Lumo::MapMenu>()) {
      Run(40);
      Shot("map-flight-from-" + land, [&](LayoutProbe& probe) {
        if (map->mAircraft)
          probe.mIntendedOverlays.insert(map->mAircraft);
      });
      RunUntil([&] { return Top<Lumo::MapMenu>() != map; }, 4000);
      Settle(250);
    }
  }
  bool IsOpen(Lumo::Menu* menu) {
    for (Lumo::Menu* m : mApp->mOpenMenus)
      if (m == menu)
        return true;
    return false;
  }

  // The extra sets' list with each set hovered; the size it announces is the size of
  // every puzzle of the set.
  void ShotSetList() {
    auto* sets = Open(new Lumo::SelectSetMenu(1));
    RunUntil([&] { return sets->mQuitButton != nullptr; });
    Settle(60);
    for (size_t i = 0; i < sets->mSetButtons.size(); ++i) {
      Lumo::Widget* b = sets->mSetButtons[i];
      const Lumo::Point p = b->GetAbsPos();
      Point(p.mX + b->mWidth / 2, p.mY + b->mHeight / 2);
      Run(5);
      for (const auto& puzzle : Lumo::GetPuzzleList(1, int(i))) {
        const int n = int(puzzle.mTiles.size());
        if (sets->mDimensionText != Lumo::WStrFormat(Lumo::LocalizedText[u"extra_set_dim"].c_str(), n, n)) {
          mFaults.push_back("set selection: set " + std::to_string(i + 1) + " announces " +
                            LumoTest::Narrow(sets->mDimensionText) + " but holds a puzzle of " +
                            std::to_string(n) + "x" + std::to_string(n));
          break;
        }
      }
      if (i == 0 || i + 1 == sets->mSetButtons.size())
        Shot("set-selection-" + std::to_string(i + 1));
    }
  }

  struct Route {
    std::string screen;
    std::u16string label;
    std::string to;
  };
  Lumo::FakeHost* mHost = nullptr;
  LayoutProbe mProbe;
  std::vector<std::string> mFaults;
  std::vector<Route> mRoutes;
  std::string mScreen;
  std::string mPrefix = "";
  int mShots = 0;
  Lumo::Point mLastClick;
};

TEST_F(LayoutCheck, EveryScreenOfTheShippedGameHoldsTogether) {
  mPrefix = "shipped-";
  mProbe.mPixelRules = kWalkPixelRules;
  RunGame([this] {
    // Every frame of the walk drawn both ways, the kept frame cut to its changes and
    // whole, must come out the same.
    Lumo::FrameRecorder& recorder = *Manager()->mRecorder;
    recorder.mVerify = true;
    StartToMainMenu();
    auto* menu = Top<Lumo::MainMenu>();
    ASSERT_NE(menu, nullptr);

    // Players: the list, a slot being named, the question before deleting.
    Click(menu->mNotYouLink);
    auto* players = WaitForTop<Lumo::PlayerSelectMenu>(600);
    ASSERT_NE(players, nullptr);
    Settle(60);
    Shot("player-selection");
    Click(players->mNameWidgets[1]);
    Settle(30);
    Shot("player-naming");
    Click(players->mNameWidgets[0]);
    Settle(30);
    Click(players->mDeleteButton);
    auto* del = WaitForTop<Lumo::ConfirmDeleteMenu>(600);
    ASSERT_NE(del, nullptr);
    Settle(120);
    Shot("delete-question");
    Click(del->mCancelButton);
    Run(30);
    mScreen = "player selection";
    Click(players->mCancelButton, true);
    menu = WaitForTop<Lumo::MainMenu>(600);
    ASSERT_NE(menu, nullptr);
    Settle(200);

    // Options, credits, tips and the quit question from the main menu.
    Click(menu->mOptionsButton);
    auto* options = WaitForTop<Lumo::OptionsMenu>(600);
    ASSERT_NE(options, nullptr);
    Settle(120);
    Shot("options");
    Click(options->mCloseButton);
    RunUntil([&] { return Top<Lumo::MainMenu>() == menu; });
    Settle(30);
    Click(menu->mCreditsButton);
    auto* credits = WaitForTop<Lumo::CreditsMenu>(600);
    ASSERT_NE(credits, nullptr);
    for (int i = 1; i <= 3; ++i) {
      Settle(400);
      Shot("credits-" + std::to_string(i));
    }
    Click(credits->mBackButton);
    menu = WaitForTop<Lumo::MainMenu>(600);
    Settle(200);
    Click(menu->mTipsButton);
    auto* tips = WaitForTop<Lumo::TipsMenu>(600);
    ASSERT_NE(tips, nullptr);
    RunUntil([&] { return tips->mContinueButton != nullptr; });
    Settle(150);
    Shot("tips");
    Click(tips->mContinueButton);
    menu = WaitForTop<Lumo::MainMenu>(600);
    Settle(200);
    Click(menu->mQuitButton);
    auto* quit = WaitForTop<Lumo::ConfirmQuitMenu>(600);
    ASSERT_NE(quit, nullptr);
    Settle(120);
    Shot("quit-question");
    Click(quit->mCancelButton);
    Run(30);

    // Play: the intro, the first land's puzzles, the tutorial intro and the tutorial.
    Click(menu->mPlayButton);
    auto* intro = WaitForTop<Lumo::IntroMenu>(600);
    ASSERT_NE(intro, nullptr);
    RunUntil([&] { return intro->mContinueButton != nullptr; });
    Settle(200);
    Shot("intro");
    Click(intro->mContinueButton);
    auto* select = WaitForTop<Lumo::PuzzleSelectMenu>(600);
    ASSERT_NE(select, nullptr);
    Settle(150);
    Shot("puzzle-selection-first", [&](LayoutProbe& probe) { NoteThumbnails(probe, select); });
    Lumo::Point p = select->mEntries[0].mButton->GetAbsPos();
    Point(p.mX + 10, p.mY + 10);
    Settle(30);
    Shot("puzzle-selection-hover", [&](LayoutProbe& probe) { NoteThumbnails(probe, select); });
    CheckHoverLabel(select);
    Click(select->mEntries[0].mButton);
    auto* levelIntro = WaitForTop<Lumo::LevelIntroMenu>(600);
    ASSERT_NE(levelIntro, nullptr);
    RunUntil([&] { return levelIntro->mContinueButton != nullptr; });
    Settle(100);
    Shot("level-intro");
    Click(levelIntro->mContinueButton);
    auto* play = WaitForTop<Lumo::PlayPuzzleMenu>(600);
    ASSERT_NE(play, nullptr);
    PlayUntilPlaying(play);
    if (auto* t = dynamic_cast<Lumo::TutorialGrid*>(play->mGrid))
      FollowTutorial(t, play);
    Brush(play->mGrid, true, play);
    auto* complete = WaitForTop<Lumo::LevelCompleteMenu>(20000);
    ASSERT_NE(complete, nullptr);
    RunUntil([&] { return complete->mQuitButton && complete->mContinueButton; });
    Settle(250);
    Shot("complete-first", [&](LayoutProbe& probe) {
      CheckResultBackdrop(probe, complete);
      auto art = complete->mSprites.find(u"art");
      if (art != complete->mSprites.end()) {
        const Lumo::Point a = art->second->GetAbsPos();
        probe.Protect("the solved picture", Lumo::Rect(a.mX, a.mY, art->second->mWidth, art->second->mHeight),
                      art->second);
      }
    });
    Click(complete->mContinueButton, true);
    Run(60);

    // Every grid size on the play screen, every notice over it, pause, options and
    // the question before leaving, a lost puzzle and its fail screen.
    UnlockEverything(false);
    std::set<size_t> sizes;
    bool first = true;
    for (int m = 0; m < 2; ++m)
      for (int s = 0; s < Lumo::GetSetCount(m); ++s) {
        const auto& list = Lumo::GetPuzzleList(m, s);
        for (size_t i = 0; i < list.size(); ++i) {
          const size_t n = list[i].mTiles.size();
          if (sizes.count(n) || (m == 0 && s == 0 && i == 0))
            continue;
          sizes.insert(n);
          const std::string size = std::to_string(n) + "x" + std::to_string(n);
          play = PlayUntilPlaying(Open(new Lumo::PlayPuzzleMenu(m, s, int(i))));
          Settle(60);
          ShotPlay("play-" + size, play);
          if (first) {
            first = false;
            mApp->ChangePauseCount(true);
            Run(5);
            ShotPlay("paused", play);
            mApp->ChangePauseCount(false);
            Run(5);
            for (const char* key : {"mistake", "hint_intro", "incorrect_tile", "blank_tile",
                                    "completed_extra_puzzle_set", "completed_final_extra_puzzle_set",
                                    "unlocked_extra_puzzles"}) {
              Lumo::ShowMenu(new Lumo::NoticeMenu(Wide(key) + u"_title", Wide(key) + u"_text"));
              Settle(120);
              ShotPlay(std::string("notice-") + key, play);
              CloseNotices();
            }
            for (const char* key : {"3d_recommended", "3d_not_supported", "no_windowed_mode"}) {
              Lumo::ShowMenu(new Lumo::NoticeMenu(Wide(key), Wide(key) + u"_msg"));
              Settle(120);
              ShotPlay(std::string("notice-") + key, play);
              CloseNotices();
            }
            mScreen = "play screen";
            Click(play->mOptionsButton, true);
            auto* playOptions = Top<Lumo::OptionsMenu>();
            ASSERT_NE(playOptions, nullptr);
            Settle(120);
            ShotPlay("options-in-play", play);
            Click(playOptions->mQuitButton);
            auto* leave = WaitForTop<Lumo::ConfirmPuzzleSelectMenu>(600);
            ASSERT_NE(leave, nullptr);
            Settle(120);
            ShotPlay("leave-question", play);
            Click(leave->mCancelButton);
            Run(30);
            if (auto* o = Top<Lumo::OptionsMenu>())
              Click(o->mCloseButton);
            Run(60);
            // Lost: the brush on the holes.
            Brush(play->mGrid, false, play);
            auto* fail = WaitForTop<Lumo::LevelFailMenu>(20000);
            ASSERT_NE(fail, nullptr);
            RunUntil([&] { return fail->mQuitButton != nullptr; });
            Settle(150);
            Shot("fail", [&](LayoutProbe& probe) { CheckResultBackdrop(probe, fail); });
            Click(fail->mQuitButton, true);
            Run(30);
          }
        }
      }

    // Complete screens of each kind and size; the journal of the first puzzles.
    SolveAndShot(0, 0, 1, "complete-journal", true);
    std::set<size_t> solvedSizes;
    for (int m = 0; m < 2; ++m)
      for (int s = 0; s < Lumo::GetSetCount(m); ++s) {
        const auto& list = Lumo::GetPuzzleList(m, s);
        for (size_t i = 0; i < list.size(); ++i) {
          const size_t n = list[i].mTiles.size();
          if (solvedSizes.count(n * 2 + size_t(m)) || (m == 0 && s == 0 && i < 3))
            continue;
          solvedSizes.insert(n * 2 + size_t(m));
          SolveAndShot(m, s, int(i),
                       std::string(m ? "complete-extra-" : "complete-") + std::to_string(n) + "x" +
                           std::to_string(n),
                       false);
        }
      }

    // Every set's puzzle list, unsolved and solved; the finished lands, the map and
    // its flight; the extra sets' list.
    for (int solved = 0; solved < 2; ++solved) {
      UnlockEverything(solved == 1);
      for (int m = 0; m < 2; ++m)
        for (int s = 0; s < Lumo::GetSetCount(m); ++s)
          ShotSelection(m, s,
                        std::string("puzzle-selection-") + LumoTest::Narrow(Lumo::GetSetInfo(m, s).mName) +
                            (solved ? "-solved" : ""));
    }
    for (int s = 0; s < Lumo::GetSetCount(0); ++s)
      WalkFinishedSet(s);
    ShotResultsOfEverySet();
    ShotSetList();
    auto* map = Open(new Lumo::MapMenu(false));
    Settle(100);
    Shot("map", [&](LayoutProbe& probe) {
      if (map->mAircraft)
        probe.mIntendedOverlays.insert(map->mAircraft); // waits on its country's marker
    });
    EXPECT_GT(recorder.mVerifyChecks, 100);
    EXPECT_EQ(recorder.mVerifyFailures, 0) << "frames cut to their changes differ from whole ones (stderr says where)";
    Quit();
  });
  Report();
}

// The game with full-size sets added after loading: a land of 26 puzzles of every
// size (one a 20 x 20 grid whose lines carry 10 clues each), and extra sets up to a
// list of 12, the largest with 26 puzzles. Their scripts come from the generator.
class FullSizeLayoutCheck : public LayoutCheck {
protected:
  static Lumo::PuzzleInfo MakePuzzle(int n, int seed, bool tenClues) {
    Lumo::PuzzleInfo p;
    p.mName = u"Test " + Wide(std::to_string(seed));
    p.mDifficulty = 1 + seed % 4;
    p.mTested = true;
    p.mTiles.assign(size_t(n), std::vector<int>(size_t(n), 0));
    p.mArt.assign(size_t(n), std::vector<int>(size_t(n), -1));
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) {
        // The checkerboard gives every line of 20 ten runs of one.
        const bool solid = tenClues ? (x + y) % 2 == 0 : (x * 7 + y * 3 + seed) % 5 != 0;
        p.mTiles[size_t(x)][size_t(y)] = solid;
        p.mArt[size_t(x)][size_t(y)] = solid ? ((x + y + seed) % 32) * 4 : -1;
      }
    return p;
  }
  static void AddSet(ContentGen::PuzzleBook& book, int mode, const std::string& name, std::vector<int> groups,
                     const std::vector<int>& sizes, bool tenCluesFourth) {
    Lumo::SetInfo info;
    info.mName = Wide(name);
    info.mX = 400;
    info.mY = 300;
    info.mGroupSizes = groups;
    if (!Lumo::SetTable[size_t(mode)].empty())
      info.mMusicIds = Lumo::SetTable[size_t(mode)][0].mMusicIds;
    Lumo::SetTable[size_t(mode)].push_back(info);
    ContentGen::SetSource source;
    source.name = name;
    source.backdrop = mode == 0 ? "Land_oasis" : "Background";
    std::vector<Lumo::PuzzleInfo> puzzles;
    int count = 0;
    for (int g : groups)
      count += g;
    for (int i = 0; i < count; ++i) {
      const int n = sizes[size_t(i) % sizes.size()];
      puzzles.push_back(MakePuzzle(n, i, tenCluesFourth && i == 3));
      ContentGen::PuzzleSource p;
      p.name = "Test";
      source.puzzles.push_back(p);
    }
    Lumo::PuzzleTable[size_t(mode)].push_back(puzzles);
    while (book.modes.size() <= size_t(mode))
      book.modes.emplace_back();
    book.modes[size_t(mode)].push_back(source);
    Lumo::LocalizedText[u"set_" + Wide(name)] = Wide("Test set " + std::to_string(Lumo::SetTable[size_t(mode)].size()));
  }
  // The new sets' scripts as the generator writes them, read by the game's reader.
  void Enlarge() {
    ContentGen::PuzzleBook book;
    book.modes.resize(2);
    AddSet(book, 0, "layout_land", {6, 5, 5, 5, 5}, {5, 10, 15, 20}, true);
    mBigLand = Lumo::GetSetCount(0) - 1;
    int extra = 0;
    while (Lumo::GetSetCount(1) < 12) {
      const int sizes[4] = {5, 10, 15, 20};
      const int count = extra == 0 ? 26 : 8 + extra % 5;
      AddSet(book, 1, "layout_extra" + std::to_string(extra), {count}, {sizes[extra % 4]}, false);
      if (extra == 0)
        mBigExtra = Lumo::GetSetCount(1) - 1;
      ++extra;
    }
    const fs::path scripts = fs::temp_directory_path() / ("layout-scripts-" + std::to_string(getpid()) + ".xml");
    {
      std::ofstream out(scripts);
      out << "<?xml version=\"1.0\"?>\n<animations>\n" << ContentGen::SetScriptsXml(book);
      // Each set's backdrop, as the generator writes it for the shipped sets.
      for (const auto& mode : book.modes)
        for (const auto& set : mode)
          out << "  <animation name=\"" << set.name << "_backdrop\">\n    <add id=\"backdrop\" image=\""
              << set.backdrop << "\" x=\"0\" y=\"0\" />\n    <bring-to-back id=\"backdrop\" />\n  </animation>\n";
      out << "</animations>\n";
    }
    Lumo::AnimationStats reader(false);
    reader.ParseFile(scripts.string());
    fs::remove(scripts);
    ASSERT_FALSE(reader.HadError()) << LumoTest::Narrow(reader.GetErrorText());
  }
  int mBigLand = -1;
  int mBigExtra = -1;
};

TEST_F(FullSizeLayoutCheck, SetsOfTwentySixPuzzlesTwelveExtraSetsAndTenCluesALineHoldTogether) {
  mPrefix = "full-size-";
  mProbe.mPixelRules = kWalkPixelRules;
  RunGame([this] {
    StartToMainMenu([this] { Enlarge(); });
    ASSERT_GE(mBigLand, 0);
    for (int solved = 0; solved < 2; ++solved) {
      UnlockEverything(solved == 1);
      ShotSelection(0, mBigLand, solved ? "puzzle-selection-26-solved" : "puzzle-selection-26");
      ShotSelection(1, mBigExtra, solved ? "extra-selection-26-solved" : "extra-selection-26");
    }
    auto* play = PlayUntilPlaying(Open(new Lumo::PlayPuzzleMenu(0, mBigLand, 3)));
    Settle(60);
    EXPECT_EQ(play->mGrid->GetSize(), 20);
    for (int kind = 0; kind < 2; ++kind)
      for (const auto& clues : play->mGrid->mClues[size_t(kind)])
        EXPECT_EQ(clues.size(), 10u);
    ShotPlay("play-20x20-ten-clues", play);
    // The numbers are drawn from cells no smaller than a readable size and no larger
    // than a cell of the grid.
    Lumo::Image* numbers = play->mGrid->mNumbersImage;
    ASSERT_NE(numbers, nullptr);
    EXPECT_GE(numbers->GetCellHeight(), 10);
    EXPECT_LE(numbers->GetCellHeight(), play->mGrid->GetCellSize());
    EXPECT_LE(numbers->GetCellWidth(), play->mGrid->GetCellSize());
    WalkFinishedSet(mBigLand);
    ShotSetList();
    Quit();
  });
  Report();
}

// Each rule of the pixels finds its fault when the fault is put back: into a panel
// drawn for the purpose, or into a copy of the content in memory.
class PixelRuleCheck : public LayoutCheck {};

TEST_F(PixelRuleCheck, EachFindsItsFaultPutBack) {
  mPrefix = "faults-";
  RunGame([this] {
    StartToMainMenu();
    auto found = [&](const std::string& screen, const std::string& what) {
      for (const std::string& f : mFaults)
        if (f.rfind(screen + ": ", 0) == 0 && f.find(what) != std::string::npos)
          return true;
      return false;
    };

    // On a paper: a text clipped at its baseline, one over the paper's right edge, a
    // cream one on the cream paper, and a button over its bottom edge onto the frame.
    auto* panel = new FaultPanel(300, 160);
    panel->Resize(100, 100, 300, 160);
    const Lumo::Color dark(60, 34, 11), cream(250, 238, 205);
    panel->mLines = {{u"gyp cut off", 20, 40, dark, 40}, {u"over the edge", 240, 80, dark}, {u"cream on cream", 20, 120, cream}};
    Lumo::MemoryImage face;
    face.Create(100, 40);
    std::fill(face.GetBits(), face.GetBits() + 100 * 40, 0xFFD08020u);
    face.mBitsChanged = true;
    auto* button = new Lumo::ButtonWidget(0, nullptr);
    button->mButtonImage = &face;
    button->mLabel = u"Go";
    button->mFont = Lumo::FONT_SMALL->Duplicate(); // the button owns its font
    button->Resize(100, 130, 100, 40);
    panel->mZOrder = 1 << 20;
    Manager()->AddWidget(panel);
    panel->AddWidget(button);
    Run(2);
    Shot("panel");
    EXPECT_TRUE(found("panel", "the text \"gyp cut off\" is not drawn whole"));
    EXPECT_TRUE(found("panel", "the text \"over the edge\" comes within 3 px of the edge"));
    EXPECT_TRUE(found("panel", "the text \"cream on cream\" stands out from the pixels around it by 1.00:1"));
    EXPECT_TRUE(found("panel", "the control ButtonWidget \"Go\" comes within 3 px of the edge"));
    EXPECT_FALSE(found("panel", "the text \"Go\" comes within"));
    panel->RemoveWidget(button);
    Manager()->RemoveWidget(panel);
    delete button;
    delete panel;
    Run(2);

    // A blinking puzzle label is let off only in its dark flash: in its light look on a
    // face as light as the old orange one it is found.
    auto* board = new FaultPanel(300, 160);
    board->Resize(100, 100, 300, 160);
    auto* blinking = new Lumo::PuzzleSelectButton(150, 40, u"PuzzleButton");
    blinking->mButtonImage = blinking->mOverImage = blinking->mDownImage = &face;
    blinking->mLabel = u"?";
    blinking->Resize(100, 40, 100, 40);
    blinking->mBlinkCounter = 0;
    board->mZOrder = 1 << 20;
    Manager()->AddWidget(board);
    board->AddWidget(blinking);
    Run(2);
    Shot("blinking-label");
    EXPECT_TRUE(found("blinking-label", "the text \"?\" stands out from the pixels around it"));
    board->RemoveWidget(blinking);
    Manager()->RemoveWidget(board);
    delete blinking;
    delete board;
    Run(2);

    // The screen's ground with a clear band across it, as a backdrop once had.
    mProbe.Look(Manager());
    auto* ground = dynamic_cast<Lumo::MemoryImage*>(mProbe.Ground());
    ASSERT_NE(ground, nullptr) << "the main menu has no backdrop";
    uint32_t* bits = ground->GetBits();
    const std::vector<uint32_t> kept(bits, bits + ground->mWidth * ground->mHeight);
    for (int y = 380; y < 410; ++y)
      for (int x = 0; x < ground->mWidth; ++x)
        bits[y * ground->mWidth + x] &= 0x00FFFFFFu;
    Shot("ground-band");
    std::copy(kept.begin(), kept.end(), ground->GetBits());
    ground->mBitsChanged = true;
    EXPECT_TRUE(found("ground-band", "has " + std::to_string(30 * ground->mWidth) + " pixels that are not fully opaque"));

    // Clue numbers as wide as a cell of their image and 6 px high, on a 20 x 20 grid.
    int m20 = -1, s20 = -1, p20 = -1;
    for (int m = 0; m < 2 && p20 < 0; ++m)
      for (int s = 0; s < Lumo::GetSetCount(m) && p20 < 0; ++s)
        for (size_t i = 0; i < Lumo::GetPuzzleList(m, s).size() && p20 < 0; ++i)
          if (Lumo::GetPuzzleList(m, s)[i].mTiles.size() == 20)
            m20 = m, s20 = s, p20 = int(i);
    ASSERT_GE(p20, 0) << "no 20 x 20 puzzle";
    auto* play = PlayUntilPlaying(Open(new Lumo::PlayPuzzleMenu(m20, s20, p20)));
    Settle(60);
    Lumo::MemoryImage crowded;
    crowded.Create(20 * 24, 12 * 24);
    uint32_t* digits = crowded.GetBits();
    for (int y = 0; y < crowded.mHeight; ++y)
      for (int x = 0; x < crowded.mWidth; ++x)
        digits[y * crowded.mWidth + x] = y % 24 >= 9 && y % 24 < 15 ? 0xFF3C220Bu : 0;
    crowded.mBitsChanged = true;
    crowded.mNumCols = 20;
    crowded.mNumRows = 12;
    Lumo::Image* numbers = play->mGrid->mNumbersImage;
    play->mGrid->mNumbersImage = &crowded;
    ShotPlay("crowded-clues", play);
    play->mGrid->mNumbersImage = numbers;
    EXPECT_TRUE(found("crowded-clues", "pairs of clue numbers come closer than 2 px"));
    EXPECT_TRUE(found("crowded-clues", "clue numbers are drawn under 8 px high, the shortest 6 px"));

    // One thumbnail of a list (of solved puzzles) drawn at half the size of the others.
    UnlockEverything(true);
    auto* select = Open(new Lumo::PuzzleSelectMenu(0, 0, -1));
    Settle(200);
    const auto icons = Thumbnails(select);
    ASSERT_GE(icons.size(), 2u);
    Lumo::PuzzleIcon* odd = icons[0];
    Lumo::MemoryImage half;
    half.Create(odd->mIconImage.mWidth / 2, odd->mIconImage.mHeight / 2);
    std::fill(half.GetBits(), half.GetBits() + half.mWidth * half.mHeight, 0xFFC8B896u);
    half.mBitsChanged = true;
    odd->mImage = &half;
    Shot("odd-thumbnail", [&](LayoutProbe& probe) { NoteThumbnails(probe, select); });
    odd->mImage = &odd->mIconImage;
    EXPECT_TRUE(found("odd-thumbnail", "the thumbnail PuzzleIcon"));

    // The result screen's script fixed on the first land's backdrop, as loading it into
    // the shared script once left it.
    ASSERT_GE(Lumo::GetSetCount(0), 2);
    auto& script = Lumo::AnimationTable[u"level_complete"];
    const Lumo::AnimationScript saved = script;
    for (auto& command : script.mCommands) {
      if (command[u"tag"] == u"load" && command[u"animation"] == u"set_backdrop")
        command[u"animation"] = Lumo::GetSetInfo(0, 0).mName + u"_backdrop";
      if (command[u"tag"] == u"add" && command[u"image"] == u"set_backdrop")
        command[u"image"] = BackdropImageOf(0, 0);
    }
    auto* complete = Open(new Lumo::LevelCompleteMenu(0, 1, 0, 95, 1, 0, nullptr, false, false));
    RunUntil([&] { return complete->mQuitButton && complete->mContinueButton; });
    Settle(60);
    Shot("fixed-backdrop", [&](LayoutProbe& probe) { CheckResultBackdrop(probe, complete); });
    script = saved;
    EXPECT_TRUE(found("fixed-backdrop", "the result screen of " + LumoTest::Narrow(Lumo::GetSetInfo(0, 1).mName) +
                                            " shows another backdrop than its set's"));
    Quit();
  });
}

} // namespace
