// The software cursor: drawn into the frame and straight onto the primary, moved
// without leaving anything behind, and skipped while a present runs.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DisplayFixture.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

constexpr uint32_t kCursor = 0x00FF00FFu; // magenta in X8R8G8B8

// Neighbours differ by 7 across and 131 down, so a pixel restored to the wrong place is noticed:
// (50, 40) gives 350 + 5240 = 5590. The red byte is always 0, so no background pixel can equal the
// cursor colour.
uint32_t Background(int x, int y) { return static_cast<uint32_t>((x * 7 + y * 131) & 0xFFFF); }

class SoftwareCursorTest : public LumoTest::DisplayFixture {
protected:
  // Only the draw surface is filled here, so a test must call Redraw before it compares the
  // primary. The display is handed a raw pointer, and the member keeps the image alive for the
  // rest of the test.
  void Start(int imageSize) {
    mApp.width = 160;
    mApp.height = 120;
    mHost->screenSize = SIZE{160, 120};
    Windowed(Desk::X8888);
    mImage = LumoTest::SolidImage(imageSize, imageSize, 0xFF000000u | kCursor);
    ASSERT_TRUE(mDisplay->SetCursorImage(mImage.get()));
    EXPECT_FALSE(mDisplay->SetCursorImage(mImage.get())) << "the same image is no change";
    LumoTest::FillSurface(mDisplay->mDrawSurface, Background);
  }
  // Every pixel of the primary's game area is the cursor inside the image's
  // rectangle around (cx, cy) (cut to the 64 x 64 area) and the background elsewhere.
  void ExpectPrimary(int cx, int cy, int size) {
    // The image is centred in the 64 x 64 area, whose origin lies 32 pixels up and left of the
    // position. Size 8 at (50, 40) gives left 46 and top 36; size 80 gives a margin of -8, so the
    // image starts outside the area and is cut by inArea.
    int left = cx - 32 + (64 - size) / 2, top = cy - 32 + (64 - size) / 2;
    int errors = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        bool inImage = x >= left && x < left + size && y >= top && y < top + size;
        bool inArea = x >= cx - 32 && x < cx + 32 && y >= cy - 32 && y < cy + 32;
        uint32_t want = inImage && inArea ? kCursor : Background(x, y);
        uint32_t got = LumoTest::Pixel(mDisplay->mPrimarySurface, x, y) & 0xFFFFFF;
        // Every mismatch is counted, but only the first four are printed, which keeps a wholly
        // wrong picture from flooding the log.
        if (got != want && ++errors < 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
      }
    EXPECT_EQ(errors, 0) << "cursor at (" << cx << ", " << cy << ")";
  }

  std::unique_ptr<MemoryImage> mImage;
};

TEST_F(SoftwareCursorTest, PresentDrawsTheCursorAndKeepsTheFrameClean) {
  Start(8);
  mDisplay->SetCursorRequested(50, 40);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  ExpectPrimary(50, 40, 8);
  EXPECT_TRUE(mDisplay->mHasOldCursorArea);
  // The draw surface got its pixels back after the present.
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mDrawSurface, 50, 40), Background(50, 40));
}

TEST_F(SoftwareCursorTest, MovesLeaveNoResidue) {
  Start(16);
  mDisplay->SetCursorRequested(40, 40);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  int x = 40, y = 40;
  // The steps go up to the 64-pixel width of the area and past it, so the old and new areas
  // overlap in some moves and are apart in others. From (40, 40) the cursor visits (41, 40), (51,
  // 45) and (114, 76), then is clamped to (159, 108), where part of the area hangs off the screen.
  for (int step : {1, 10, 63, 64, 65, 100, -100, -65, -64, -63, -10, -1}) {
    SCOPED_TRACE(step);
    x = std::clamp(x + step, 0, 159);
    y = std::clamp(y + step / 2, 0, 119);
    mDisplay->SetCursorPosition(x, y);
    ExpectPrimary(x, y, 16);
  }
  mDisplay->SetCursorPosition(0, 0);
  ExpectPrimary(0, 0, 16); // only the visible quarter is drawn
}

TEST_F(SoftwareCursorTest, LargeImagesAreCutToTheAreaAndLeaveNoTrails) {
  Start(80);
  mDisplay->SetCursorRequested(70, 60);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  ExpectPrimary(70, 60, 80);
  // Short moves make the old and new areas overlap. The image would overhang the area by 8 pixels
  // on each side, and anything drawn in that margin would fail the comparison with the background.
  for (int x : {72, 80, 75}) {
    mDisplay->SetCursorPosition(x, 60);
    ExpectPrimary(x, 60, 80);
  }
}

TEST_F(SoftwareCursorTest, SmallImagesAreCentred) {
  Start(32);
  mDisplay->SetCursorRequested(60, 50);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  // A margin of (64 - 32) / 2 = 16 puts the image at 60 - 32 + 16 = 44 across and 34 down, so its
  // last pixel is (75, 65). The probes sit just inside and just outside two opposite corners.
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 44, 34) & 0xFFFFFF, kCursor);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 43, 34), Background(43, 34));
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 75, 65) & 0xFFFFFF, kCursor);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 76, 65), Background(76, 65));
}

TEST_F(SoftwareCursorTest, APositionDuringAPresentIsOnlyStored) {
  Start(8);
  mDisplay->SetCursorRequested(30, 30);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  // Setting the flag by hand imitates a present in progress. The primary must keep the old cursor,
  // and the stored position takes effect with the next Redraw.
  mDisplay->mInRedraw = true;
  mDisplay->SetCursorPosition(90, 90);
  mDisplay->mInRedraw = false;
  ExpectPrimary(30, 30, 8);
  int rx, ry;
  mDisplay->GetCursorRequested(rx, ry);
  EXPECT_EQ(rx, 90);
  EXPECT_EQ(ry, 90);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  ExpectPrimary(90, 90, 8);
}

TEST_F(SoftwareCursorTest, WithoutAnImageNothingIsDrawn) {
  Start(8);
  // Start has already set an image, so this also checks that passing null takes it away again,
  // even with a position requested.
  mDisplay->SetCursorImage(nullptr);
  mDisplay->SetCursorRequested(30, 30);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  EXPECT_FALSE(mDisplay->mHasOldCursorArea);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 30, 30), Background(30, 30));
}

TEST_F(SoftwareCursorTest, FullScreenFlipComposesTheCursorInTheBackBuffer) {
  mApp.width = 160;
  mApp.height = 120;
  MakeDisplay();
  ASSERT_EQ(mDisplay->Init(kWindow, false), 0);
  auto image = LumoTest::SolidImage(8, 8, 0xFFFFFFFFu);
  mDisplay->SetCursorImage(image.get());
  LumoTest::FillSurface(mDisplay->mDrawSurface, [](int, int) -> uint32_t { return 0x0841; });
  mDisplay->SetCursorRequested(20, 20);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  // Pixels are 16 bits here, so they are compared unmasked. The 8-pixel image at 20 covers columns
  // 16 to 23; after the move to 24 it covers 20 to 27, so column 17 must be background again and
  // column 27 cursor, without another Redraw.
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 20, 20), 0xFFFFu);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 30, 20), 0x0841u);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mDrawSurface, 20, 20), 0x0841u) << "the frame itself stays clean";
  mDisplay->SetCursorPosition(24, 20);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 17, 20), 0x0841u);
  EXPECT_EQ(LumoTest::Pixel(mDisplay->mPrimarySurface, 27, 20), 0xFFFFu);
}

TEST_F(SoftwareCursorTest, TheCursorThreadDrawsOnThePrimaryAndTheMainThreadPresents) {
  Start(8);
  mDisplay->SetCursorRequested(30, 30);
  ASSERT_TRUE(mDisplay->Redraw(nullptr));
  EXPECT_FALSE(DDrawPresentIsPending());
  // Joining at once makes the drawing complete before the primary is read.
  std::thread([&] { mDisplay->SetCursorPosition(35, 32); }).join();
  ExpectPrimary(35, 32, 8);
  EXPECT_TRUE(DDrawPresentIsPending()) << "drawn off the main thread: waiting for it";
  int before = DDrawTest::PresentCount();
  // The first call performs exactly one present and clears the request, so the second call finds
  // nothing to do.
  EXPECT_TRUE(mDisplay->PresentPending());
  EXPECT_EQ(DDrawTest::PresentCount(), before + 1);
  EXPECT_FALSE(mDisplay->PresentPending());

  // Both at once, as in the running program: the picture ends whole.
  std::atomic<bool> stop{false};
  std::thread cursor([&] {
    for (int i = 0; !stop; ++i)
      mDisplay->SetCursorPosition(20 + i % 90, 20 + (i * 7) % 70);
  });
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(mDisplay->Redraw(nullptr));
    mDisplay->PresentPending();
  }
  stop = true;
  cursor.join();
  // Where the thread stopped is unpredictable, so after the join the cursor is moved to a known
  // place and the whole picture can be compared.
  mDisplay->SetCursorPosition(60, 60);
  ExpectPrimary(60, 60, 8);
}

} // namespace
