// Image buttons and hint coins: alignment, one cell drawn, hooks that stop while
// paused, clicks reported silently to the menu; a coin's growth once its trail has
// arrived, its shrinking and removal once spent, and a coin gone before its trail.

#include "PlayFixture.h"
#include "game/content/Constants.h"
#include "game/content/TrailWidget.h"
#include "game/play/ActiveWidget.h"
#include "game/play/HintIcon.h"
#include "graphics/Graphics.h"

namespace {

using namespace Lumo;
using LumoTest::ClickMenu;
using LumoTest::PlayTest;

class ImageButtons : public PlayTest {};

// The given x is an anchor: -1 puts the left edge there, 0 the middle and 1 the right edge. Half
// widths are cut to whole pixels, so width 41 centred at 100 starts at 100 - 20 = 80.
TEST_F(ImageButtons, AlignmentMovesTheLeftEdgeByHalfWidths) {
  struct Case {
    int width, align, left;
  } cases[] = {{40, -1, 100}, {40, 0, 80}, {40, 1, 60}, {41, -1, 100}, {41, 0, 80}, {41, 1, 59}};
  for (const Case& c : cases) {
    Image* image = AddImage(u"pic", c.width, 30);
    ActiveWidget w(100, 70, image, c.align);
    EXPECT_EQ(w.GetRect(), Rect(c.left, 70, c.width, 30)) << c.width << " " << c.align;
    // Home and position keep the anchor, not the shifted edge. ResetPosition therefore puts the
    // left edge at 100 for every alignment, also where the widget began at 80 or 59.
    EXPECT_EQ(w.mHomeX, 100);
    EXPECT_EQ(w.mPosX, 100.0);
    w.Move(5, 5);
    w.ResetPosition();
    EXPECT_EQ(w.GetRect(), Rect(100, 70, c.width, 30));
  }
  // Without an image the size is zero and the alignment has nothing to shift.
  ActiveWidget none(10, 20, nullptr, 0);
  EXPECT_EQ(none.GetRect(), Rect(10, 20, 0, 0));
}

TEST_F(ImageButtons, OnlyTheFirstCellIsDrawnWhateverTheMouseDoes) {
  // The cells are 10 by 8 pixels, so the widget takes the size of one cell and not of the whole
  // sheet.
  Image* image = AddCells(u"cells", 10, 8, 3, 2, {0xFF0000FF, 0xFF00FF00});
  ActiveWidget w(0, 0, image, -1);
  EXPECT_EQ(w.mWidth, 10);
  EXPECT_EQ(w.mHeight, 8);
  for (bool over : {false, true}) {
    w.mIsOver = over;
    w.mIsDown = over;
    Graphics g(Canvas(40, 20));
    w.Draw(&g);
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFF0000FF));
    EXPECT_TRUE(Near(Pixel(9, 7), 0xFF0000FF));
    EXPECT_EQ(Pixel(10, 0), 0u); // nothing of the second cell
  }
}

TEST_F(ImageButtons, HooksStopWhilePausedAndIconsRedrawEveryFrame) {
  // Counts hook calls; the fractions add up, so a second call getting through the pause would show
  // as 1.0.
  struct Counting : ActiveWidget {
    Counting() : ActiveWidget(0, 0, nullptr, 0) {}
    void OnUpdate() override { ++updates; }
    void OnUpdateF(float f) override { fractions += f; }
    int updates = 0;
    float fractions = 0;
  } w;
  w.Update();
  w.UpdateF(0.5f);
  mApp->mPauseCount = 1;
  w.Update();
  w.UpdateF(0.5f);
  mApp->mPauseCount = 0;
  EXPECT_EQ(w.updates, 1);
  EXPECT_EQ(w.fractions, 0.5f);

  Icon icon(0, 0, nullptr, 0);
  // Cleared by hand, so that only UpdateF can have set it again.
  icon.mDirty = false;
  icon.UpdateF(1.0f);
  EXPECT_TRUE(icon.mDirty);
}

TEST_F(ImageButtons, AClickReachesTheMenuWithoutSound) {
  auto* menu = new ClickMenu();
  auto* icon = new Icon(400, 300, AddImage(u"pic", 40, 40), 0);
  menu->AddWidget(icon);
  ShowMenu(menu);
  EXPECT_EQ(icon->mListener, menu);
  // The icon is 40 wide and centred on 400, covering 380 to 420 across and 300 to 340 down, so
  // this point hits it.
  Manager()->MouseMove(400, 310);
  Manager()->MouseDown(400, 310, 1);
  Manager()->MouseUp(400, 310, 1);
  Step();
  EXPECT_EQ(menu->clicked, std::vector<int>{icon->mId});
  EXPECT_EQ(mSounds->PlaysOf(5) + mSounds->PlaysOf(6), 0);
}

class Coins : public PlayTest {
protected:
  // The image and the speed must be there before a coin is made. A height of 40 and a speed of 2
  // pixels give the 20 updates the tests below count on.
  void SetUp() override {
    PlayTest::SetUp();
    AddImage(u"SandCoinUp", 30, 40);
    DoubleConstants[u"hint_reveal_speed"] = 2.0;
    mMenu = new ClickMenu();
    ShowMenu(mMenu);
  }
  ClickMenu* mMenu = nullptr;
};

TEST_F(Coins, SlotsStackDownwardsAndTheStockIsUsableAtOnce) {
  // Slot 2 sits at y 300. The flag says whether the coin is newly earned: such a coin starts
  // disabled and covered over its full height of 40.
  HintIcon stock(2, false);
  EXPECT_EQ(stock.GetRect(), Rect(750, 300, 30, 40));
  EXPECT_FALSE(stock.mDisabled);
  EXPECT_TRUE(stock.mSounds);
  HintIcon earned(0, true);
  EXPECT_TRUE(earned.mDisabled);
  EXPECT_EQ(earned.mCover, 40.0);
}

TEST_F(Coins, AnEarnedCoinUncoversAfterItsTrailAndASpentOneIsRemoved) {
  auto* coin = new HintIcon(0, true);
  mMenu->AddWidget(coin);
  Step(5); // no trail has arrived: nothing moves
  EXPECT_EQ(coin->mCover, 40.0);
  // Called directly in place of a trail, this starts the uncovering. After 19 updates 38 of the 40
  // pixels are clear and the coin stays disabled until the last 2 are gone.
  coin->AnimationEnded(0);
  Step(19);
  EXPECT_TRUE(coin->mDisabled);
  Step();
  EXPECT_FALSE(coin->mDisabled); // 20 updates at 2 pixels
  EXPECT_EQ(coin->mCoverSpeed, 0.0);

  // Use disables the coin at once and lets the cover grow back, which again takes 20 updates.
  coin->Use();
  EXPECT_TRUE(coin->mDisabled);
  Step(19);
  ASSERT_TRUE(mMenu->HasWidget(coin));
  mApp->mPauseCount = 1; // the cover moves during a pause too
  Step();
  mApp->mPauseCount = 0;
  // The coin left the menu in that last step, so its pointer must not be used from here on.
  EXPECT_TRUE(mMenu->mWidgets.empty());
}

TEST_F(Coins, TheDrawnPartIsBelowTheCover) {
  AddCells(u"SandCoinUp", 30, 40, 1, 1, {0xFFFFFFFF});
  HintIcon coin(0, true);
  // A cover of 25 hides rows 0 to 24; drawing starts at row 25.
  coin.mCover = 25;
  coin.Move(0, 0);
  Graphics g(Canvas(30, 40));
  coin.Draw(&g);
  EXPECT_EQ(Pixel(5, 24), 0u);
  EXPECT_TRUE(Near(Pixel(5, 25), 0xFFFFFFFF));
}

TEST_F(Coins, ACoinUncoveredUnderANoticeIsUsableWhenTheNoticeCloses) {
  auto* coin = new HintIcon(0, true);
  mMenu->AddWidget(coin);
  auto* notice = new Menu();
  ShowMenu(notice); // the play screen is inactive, the coin's disabled state saved
  coin->AnimationEnded(0);
  // The coin finishes uncovering while the menu below is inactive. Restoring the disabled state
  // saved earlier would lock it for good, so the change must outlast the reactivation.
  Step(20);
  notice->Close();
  Step();
  mApp->SetActiveMenu(mMenu);
  EXPECT_FALSE(mMenu->mInactive);
  EXPECT_FALSE(coin->mDisabled);
}

TEST_F(Coins, ACoinGoneBeforeItsTrailLeavesTheTrailWithoutListener) {
  AddScript(u"fly", {{{u"tag", u"pause"}, {u"time", u"10"}}});
  auto* coin = new HintIcon(0, true);
  mMenu->AddWidget(coin);
  auto* trail = new TrailWidget(u"fly", 0, 0, 750, 210, 0);
  // Coin and trail point at each other, so whichever goes first must clear the other's pointer;
  // here it is the coin.
  trail->mListener = coin;
  coin->mTrail = trail;
  mMenu->AddWidget(trail);
  mMenu->RemoveWidget(coin);
  // Removing only takes the coin out of the menu; its deletion follows in the next step.
  Step(); // the coin is deleted
  EXPECT_EQ(trail->mListener, nullptr);
  // Had the listener stayed set, the end of the trail would call into the deleted coin.
  Step(20); // the trail ends and tells nobody
  EXPECT_EQ(mMenu->mWidgets.size(), 0u);
}

} // namespace
