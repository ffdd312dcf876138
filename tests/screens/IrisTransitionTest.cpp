#include <cmath>

#include "ScreensFixture.h"
#include "game/screens/IrisTransition.h"
#include "graphics/DDImage.h"

namespace {

using LumoTest::ScreensTest;

TEST_F(ScreensTest, IrisShowsTheNextMenuAtOnceAndClosesOnceWiderThanTheScreen) {
  auto* next = new Lumo::Menu();
  auto* iris = new Lumo::IrisTransition(next);
  EXPECT_TRUE(IsOpen(next));
  ASSERT_NE(iris->mOldPicture, nullptr);
  EXPECT_EQ(iris->mOldPicture->GetBits()[0], 0xFFFF00FFu); // the transparent key
  EXPECT_TRUE(iris->mOldPicture->mFirstPixelTrans);
  ASSERT_NE(iris->mComponentImage, nullptr);
  EXPECT_EQ(iris->mComponentImage->GetWidth(), 800);
  mApp->AddMenu(iris->mDialogId, iris);
  EXPECT_EQ(mApp->mActiveMenu, iris);

  // Held while the game is paused.
  mApp->OnFocusLost();
  Step(10);
  EXPECT_EQ(iris->mUpdateCount, 0);
  mApp->OnFocusGained();

  // Steps at updates 1, 5, 9, ...: 8 x 1.2 up to 85.6 after 13, then + 30 each.
  Step(1);
  EXPECT_DOUBLE_EQ(iris->mIrisSize, 9.6);
  Step(4 * 12);
  EXPECT_NEAR(iris->mIrisSize, 8 * std::pow(1.2, 13), 1e-9);
  Step(4 * 29 + 3);
  EXPECT_TRUE(IsOpen(iris)); // 168 updates: 42 steps, 955.6 wide
  Step(1);
  EXPECT_FALSE(IsOpen(iris)); // the 43rd step: 985.6 > 960
  EXPECT_EQ(mApp->mActiveMenu, next);
  EXPECT_EQ(Manager()->mFocusWidget, next);
}

} // namespace
