// The tutorial grid: the cells its script asks for, the lines it refuses with a
// notice or silently, the script going on once the cells are done, free play after
// the script, popups waiting for their OK, links that open a notice, the overlay.

#include <gtest/gtest.h>

#include <list>

#include "PlayGridFixture.h"
#include "game/content/Localization.h"
#include "game/content/ResourceBinding.h"
#include "game/play/TutorialGrid.h"
#include "game/screens/Button.h"
#include "game/screens/Hyperlink.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/TextboxPopup.h"
#include "graphics/Graphics.h"
#include "rasteriser/TriangleFiller.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class TutorialTest : public PlayGridTest {
protected:
  void SetUp() override {
    PlayGridTest::SetUp();
    mOldSmall = FONT_SMALL;
    FONT_SMALL = &mSmall;
    LocalizedText[u"incorrect_tile_text"] = u"other tool";
    LocalizedText[u"blank_tile_text"] = u"not yet";
  }
  void TearDown() override {
    PlayGridTest::TearDown();
    FONT_SMALL = mOldSmall;
  }
  // The tutorial of the first puzzle with these commands, its play started.
  TutorialGrid* Start(const std::vector<Attributes>& commands) {
    AddScript(u"tutorial-1", commands);
    auto* grid = AddGrid<TutorialGrid>();
    grid->StartPlay();
    return grid;
  }
  // The text of the newest notice, empty when none is open.
  std::u16string NoticeText() {
    for (auto it = mApp->mOpenMenus.rbegin(); it != mApp->mOpenMenus.rend(); ++it)
      if (auto* notice = dynamic_cast<NoticeMenu*>(*it))
        return notice->mText;
    return u"";
  }
  void CloseNotices() {
    const std::list<Menu*> open = mApp->mOpenMenus; // closing takes them off the list
    for (Menu* menu : open)
      menu->Close();
    Step();
  }
  static Attributes Ask(const char16_t* tag, const char16_t* group, const char16_t* x1,
                        const char16_t* y1, const char16_t* x2 = u"", const char16_t* y2 = u"") {
    return {{u"tag", tag}, {u"group", group}, {u"x1", x1}, {u"y1", y1}, {u"x2", x2}, {u"y2", y2}};
  }

  TaggedFont mSmall{9};
  Font* mOldSmall = nullptr;
};

TEST_F(TutorialTest, RevealAndMarkAskForLinesOfCellsEachCountedOnce) {
  TutorialGrid* grid = Start({Ask(u"reveal", u"0", u"2", u"3"),
                              Ask(u"reveal", u"0", u"2", u"3", u"5"), // row 3, columns 2 to 5
                              Ask(u"mark", u"2", u"4", u"3"),         // switched to the shovel
                              Ask(u"reveal", u"1", u"1", u"1", u"3", u"3"), // a diagonal
                              Ask(u"reveal", u"0", u"4", u"5", u"4", u"9"), // off the grid below
                              Ask(u"mark", u"0", u"5", u"1", u"4", u"3"), // steeper: 3 cells
                              {{u"tag", u"do-tiles"}}});
  const auto& cells = grid->mTutorialCells;
  EXPECT_EQ(cells[1][2].mPermitted, 1);
  EXPECT_EQ(cells[4][2].mPermitted, 1);
  EXPECT_EQ(cells[3][2].mPermitted, 2);
  EXPECT_EQ(cells[3][2].mFlashGroups, 0b101);
  EXPECT_EQ(cells[1][1].mFlashGroups, 0b010);
  EXPECT_EQ(cells[3][4].mPermitted, 1);
  EXPECT_EQ(cells[0][1].mPermitted, 0);
  EXPECT_EQ(cells[4][0].mPermitted, 2);
  EXPECT_EQ(cells[3][1].mPermitted, 2);
  EXPECT_EQ(cells[2][2].mPermitted, 2);
  EXPECT_EQ(cells[2][3].mPermitted, 0);
  // Row 3, the diagonal's two others, (4, 5), the steep line's two others.
  EXPECT_EQ(grid->mRequired, 4 + 2 + 1 + 2);
  EXPECT_EQ(grid->mFlashGroups, 3);
  EXPECT_FALSE(grid->mFreePlay);
}

TEST_F(TutorialTest, LinesOverCellsNotAskedForAreRefusedWithANotice) {
  TutorialGrid* grid = Start({Ask(u"reveal", u"0", u"3", u"3", u"5"), Ask(u"mark", u"0", u"3", u"2"),
                              {{u"tag", u"do-tiles"}}, {{u"tag", u"set-flash-groups"}, {u"count", u"4"}}});
  ASSERT_EQ(grid->mRequired, 4);

  // The brush where the shovel is wanted, then a cell not wanted yet.
  Line(grid, {2, 1}, {2, 1});
  EXPECT_EQ(NoticeText(), u"other tool");
  CloseNotices();
  Line(grid, {2, 2}, {2, 4});
  EXPECT_EQ(NoticeText(), u"not yet");
  CloseNotices();
  EXPECT_FALSE(grid->IsRevealed(2, 2));
  EXPECT_EQ(grid->GetMistakes(), 0);
  EXPECT_EQ(grid->GetAction(), TileAction::None);

  // Column 1 was uncovered by the intro: a line may pass over it.
  Line(grid, {1, 2}, {4, 2});
  EXPECT_TRUE(grid->IsRevealed(2, 2));
  EXPECT_EQ(grid->mRequired, 1);
  EXPECT_EQ(grid->mFlashGroups, 2); // still waiting
  Line(grid, {2, 1}, {2, 1}, -1);
  EXPECT_EQ(grid->GetMistakes(), 0);
  EXPECT_EQ(grid->mRequired, 0);
  EXPECT_EQ(grid->mFlashGroups, 4); // the script went on
  EXPECT_TRUE(grid->mFreePlay);     // and ran out

  // Free play: every line is taken, and the count of cells asked for stays at 0.
  Line(grid, {0, 0}, {0, 1});
  EXPECT_TRUE(grid->IsRevealed(0, 1));
  EXPECT_EQ(grid->mRequired, 0);
}

TEST_F(TutorialTest, RevealAllRefusesLinesShortOfEveryCellSilently) {
  TutorialGrid* grid = Start({{{u"tag", u"set"}, {u"reveal-mode", u"all"}},
                              Ask(u"reveal", u"0", u"3", u"3", u"5"), {{u"tag", u"do-tiles"}},
                              {{u"tag", u"set-flash-groups"}, {u"count", u"3"}}, {{u"tag", u"do-tiles"}}});
  Line(grid, {2, 2}, {3, 2});
  EXPECT_TRUE(mApp->mOpenMenus.empty());
  EXPECT_FALSE(grid->IsRevealed(2, 2));
  Line(grid, {2, 2}, {4, 2});
  EXPECT_TRUE(grid->IsRevealed(4, 2));
  EXPECT_EQ(grid->mFlashGroups, 3);
  // A refused line later does not move the script on a second time.
  Line(grid, {0, 0}, {0, 0});
  EXPECT_FALSE(grid->mFreePlay);
}

TEST_F(TutorialTest, APopupWaitsForItsOkAndAnOkWithoutOneWaitsForNothing) {
  LocalizedText[u"tut_hello"] = u"Hello";
  TutorialGrid* grid = Start({{{u"tag", u"ok"}},
                              {{u"tag", u"popup"}, {u"text", u"tut_hello"}, {u"x", u"400"}, {u"y", u"30"}},
                              {{u"tag", u"ok"}},
                              {{u"tag", u"set-flash-groups"}, {u"count", u"5"}}});
  ASSERT_NE(grid->mPopup, nullptr);
  TextboxPopup* popup = grid->mPopup;
  ASSERT_NE(grid->mPopupText, nullptr);
  EXPECT_FALSE(grid->mPopupText->mVisible);
  EXPECT_EQ(grid->mPopupText->mParent, grid->mOverlay);
  EXPECT_TRUE(IsOpen(popup));
  EXPECT_EQ(grid->mFlashGroups, 2);

  grid->ButtonClicked(popup->mOkButton->mId);
  EXPECT_EQ(grid->mPopup, nullptr);
  EXPECT_EQ(grid->mFlashGroups, 5);
  Step();
  EXPECT_FALSE(IsOpen(popup));
  EXPECT_TRUE(grid->mFreePlay);
}

TEST_F(TutorialTest, LinksOpenTheirNoticeUntilRemoved) {
  LocalizedText[u"link_label"] = u"What is this?";
  LocalizedText[u"link_text"] = u"A clue";
  TutorialGrid* grid = Start({{{u"tag", u"add-link"}, {u"id", u"why"}, {u"text", u"link_label"},
                               {u"x", u"100"}, {u"y", u"500"}, {u"width", u"200"},
                               {u"popup-title", u"link_title"}, {u"popup-text", u"link_text"}},
                              {{u"tag", u"do-tiles"}},
                              {{u"tag", u"remove-link"}, {u"id", u"why"}}});
  ASSERT_EQ(grid->mLinks.count(u"why"), 1u);
  Hyperlink* link = grid->mLinks[u"why"].mLink;
  EXPECT_EQ(link->mParent, grid->mOverlay);
  EXPECT_EQ(link->mLabel, u"What is this?");
  grid->ButtonClicked(link->mId);
  EXPECT_EQ(NoticeText(), u"A clue");

  grid->Step(true);
  EXPECT_TRUE(grid->mLinks.empty());
  Step();
}

TEST_F(TutorialTest, HighlightedCluesAndTheOverlayFollowTheGrid) {
  TutorialGrid* grid = Start({{{u"tag", u"highlight"}, {u"row", u"1"}},
                              {{u"tag", u"highlight"}, {u"col", u"3"}, {u"position", u"2"}},
                              {{u"tag", u"unhighlight"}, {u"row", u"1"}, {u"position", u"1"}}});
  const std::map<std::tuple<int, int, int>, bool> expected = {
      {{1, 0, 0}, false}, {{1, 0, 1}, true}, {{0, 2, 1}, true}};
  EXPECT_EQ(grid->mClueHighlights, expected);
  EXPECT_TRUE(grid->mFreePlay);

  PassiveWidget* overlay = grid->mOverlay;
  EXPECT_EQ(overlay->mParent, mScreen);
  EXPECT_EQ(overlay->mWidth, 800);
  mScreen->RemoveWidget(grid);
  EXPECT_EQ(grid->mOverlay, nullptr);
  Step();
  for (Widget* w : mScreen->mWidgets)
    EXPECT_NE(w, overlay);
}

TEST_F(TutorialTest, AskedCellsFlashByGroupAndHighlightedCluesBlinkOnceNothingIsAsked) {
  InitTriangleFillers();
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 61; ++i)
    colours.push_back(0xFF000000u | (4 * (i + 1)));
  AddCells(u"GridNumbers", 10, 10, 20, 12, colours);
  AddCells(u"Grid5Highlight", 40, 40, 1, 1, {0xFFFF0000u});
  AddCells(u"Grid5HighlightX", 40, 40, 1, 1, {0xFF00FF00u});
  TutorialGrid* grid = Start({{{u"tag", u"highlight"}, {u"row", u"1"}}, Ask(u"reveal", u"0", u"1", u"1"),
                              Ask(u"mark", u"1", u"5", u"1"), {{u"tag", u"do-tiles"}}});
  auto draw = [&](int timer) {
    grid->mFlashTimer = timer;
    Canvas();
    Graphics g(mCanvas.get());
    g.Translate(grid->mX, grid->mY);
    grid->Draw(&g);
    grid->DrawOverlay(&g);
  };
  // The style of row 0's 2 (its second clue); the blit may lose a channel's lowest bit.
  auto clueStyle = [&] { return int(Pixel(209 - 20, 209 + 20) & 0xFF) / 4 / 20; };
  auto red = [&](int x, int y) { return (Pixel(x, y) >> 16 & 0xFF) > 200; };
  auto green = [&](int x, int y) { return (Pixel(x, y) >> 8 & 0xFF) > 200; };

  draw(10); // group 0: the brush cell
  EXPECT_TRUE(red(209 + 20, 209 + 20));
  EXPECT_FALSE(green(209 + 180, 209 + 20));
  EXPECT_EQ(clueStyle(), 1);
  draw(160); // group 1: the shovel cell; the clue stays lit while cells are asked for
  EXPECT_FALSE(red(209 + 20, 209 + 20));
  EXPECT_TRUE(green(209 + 180, 209 + 20));
  EXPECT_EQ(clueStyle(), 1);

  Line(grid, {0, 0}, {0, 0});
  Line(grid, {4, 0}, {4, 0}, -1);
  ASSERT_TRUE(grid->mFreePlay);
  draw(10);
  EXPECT_EQ(clueStyle(), 1);
  draw(60);
  EXPECT_EQ(clueStyle(), 0);
  Line(grid, {3, 0}, {3, 0}); // free play keeps it blinking
  draw(60);
  EXPECT_EQ(clueStyle(), 0);
  draw(30);
  EXPECT_EQ(clueStyle(), 1);
}

TEST_F(TutorialTest, AMissingScriptMeansFreePlay) {
  auto* grid = AddGrid<TutorialGrid>(false);
  EXPECT_TRUE(grid->mDisabled); // until play starts
  grid->StartPlay();
  EXPECT_FALSE(grid->mDisabled);
  EXPECT_TRUE(grid->mFreePlay);
  Line(grid, {0, 0}, {0, 0});
  EXPECT_TRUE(grid->IsRevealed(0, 0));
}

} // namespace
} // namespace LumoTest
