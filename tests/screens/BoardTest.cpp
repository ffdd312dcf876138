/*
 * Runs the board's clock, its save on deletion and its pause overlay against the app, manager and
 * temporary folder of the screens fixture. The clock and save tests build a board of their own,
 * while the overlay test uses the one the app starts, because there a loss of focus is what makes
 * Draw queue the overlay.
 */
#include <filesystem>

#include "ScreensFixture.h"
#include "game/content/Localization.h"
#include "game/screens/Board.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace {

using LumoTest::ScreensTest;

TEST_F(ScreensTest, BoardClockCountsMinutesAndHoursOnlyWithAProfileAndNoPause) {
  Lumo::Board board(mApp.get());
  for (int i = 0; i < 100; ++i)
    board.Update(); // no player yet: nothing to count, nothing fails
  Lumo::ProfileManager::CreateProfile(u"Ann");
  Lumo::ProfileState* p = Lumo::ProfileManager::GetCurrentProfile();
  EXPECT_EQ(p->mCentiseconds, 0);
  for (int i = 0; i < 6000; ++i)
    board.Update();
  EXPECT_EQ(p->mMinutes, 1);
  EXPECT_EQ(p->mCentiseconds, 0);
  // One count short of the hour: 5999 + 1 carries into the minutes and 59 + 1 into the hours,
  // within a single Update.
  p->mMinutes = 59;
  p->mCentiseconds = 5999;
  board.Update();
  EXPECT_EQ(p->mHours, 1);
  EXPECT_EQ(p->mMinutes, 0);
  board.SetPaused(true);
  board.Update();
  EXPECT_EQ(p->mCentiseconds, 0);
}

TEST_F(ScreensTest, BoardSavesTheProfilesWhenDeleted) {
  auto path = mDir.Path() / "profiles.xml";
  {
    Lumo::Board board(mApp.get());
  }
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ScreensTest, BoardDrawsThePauseOverlayOnlyWhilePaused) {
  Lumo::LocalizedText[u"paused"] = u"Paused";
  mApp->StartBoard();
  ASSERT_NE(mApp->mBoard, nullptr);
  EXPECT_EQ(mApp->mBoard->GetRect(), Lumo::Rect(0, 0, 800, 600));
  Lumo::Graphics g(nullptr);
  mApp->mBoard->Draw(&g);
  EXPECT_TRUE(Manager()->mOverlays.empty());
  mApp->OnFocusLost();
  mApp->mBoard->Draw(&g);
  ASSERT_EQ(Manager()->mOverlays.size(), 1u);
  EXPECT_EQ(Manager()->mOverlays[0].mWidget, mApp->mBoard);
  EXPECT_EQ(Manager()->mOverlays[0].mPriority, 3);
  // Emptied by hand so that the last check sees only what Draw queues after focus returns.
  Manager()->mOverlays.clear();

  // The overlay darkens the whole game area by half.
  Lumo::MemoryImage screen(nullptr);
  screen.Create(800, 600);
  uint32_t* bits = screen.GetBits();
  std::fill(bits, bits + 800 * 600, 0xFFFFFFFFu);
  screen.BitsChanged();
  Lumo::Graphics sg(&screen);
  mApp->mBoard->DrawOverlay(&sg);
  // Row 599, column 799: white 255 halved is about 127.
  uint32_t corner = screen.GetBits()[599 * 800 + 799];
  EXPECT_NEAR(static_cast<int>(corner & 0xFF), 127, 1);
  mApp->OnFocusGained();
  mApp->mBoard->Draw(&g);
  EXPECT_TRUE(Manager()->mOverlays.empty());
}

} // namespace
