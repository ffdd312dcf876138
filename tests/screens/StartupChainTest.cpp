/*
 * Calls the application's completion hooks by hand to walk from the logo through both splashes to
 * the title, with the loading ending either during the second splash or after the title appears.
 */
#include "ScreensFixture.h"
#include "game/screens/DistributorScreen.h"
#include "game/screens/TitleScreen.h"

namespace {

using LumoTest::ScreensTest;

TEST_F(ScreensTest, EachStartupScreenStartsTheNextAndTheTitleWaitsForTheLoading) {
  for (bool loadedEarly : {true, false}) {
    // The first pass leaves this flag set, so it is cleared again for the second.
    mApp->mLoadingCompleted = false;
    mApp->LogoScreenDone();
    ASSERT_NE(mApp->mFirstSplash, nullptr);
    EXPECT_EQ(mApp->mFirstSplash->mWidgetManager, Manager());
    // The application drops its pointer when a splash ends, so the test keeps one for the deletion
    // below.
    Lumo::DistributorScreen* first = mApp->mFirstSplash;
    mApp->SplashDone();
    EXPECT_EQ(mApp->mFirstSplash, nullptr);
    ASSERT_NE(mApp->mSecondSplash, nullptr);
    Lumo::DistributorScreen* second = mApp->mSecondSplash;
    if (loadedEarly)
      mApp->OnLoadingCompleted(); // while the second splash shows
    mApp->SplashDone();
    EXPECT_EQ(mApp->mSecondSplash, nullptr);
    ASSERT_NE(mApp->mTitleScreen, nullptr);
    Lumo::TitleScreen* title = mApp->mTitleScreen;
    EXPECT_EQ(title->mPlayButtonShown, loadedEarly); // from its first frame
    if (!loadedEarly) {
      mApp->OnLoadingCompleted();
      EXPECT_TRUE(title->mPlayButtonShown);
    }
    EXPECT_TRUE(mApp->mLoadingCompleted);
    // The screens the chain made leave as the screens themselves would.
    mApp->mTitleScreen = nullptr;
    for (Lumo::Widget* w : {static_cast<Lumo::Widget*>(first), static_cast<Lumo::Widget*>(second),
                            static_cast<Lumo::Widget*>(title)}) {
      // Removal comes first, so the manager is not left holding a deleted widget.
      Manager()->RemoveWidget(w);
      delete w;
    }
  }
}

} // namespace
