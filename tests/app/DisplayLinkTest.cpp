#include <cstring>

#include "AppFixture.h"
#include "rasteriser/TriangleFiller.h"

namespace {

class DisplayLinkTest : public AppFixture {};

TEST_F(DisplayLinkTest, ALoopSleepShowsTheCursorFrameAtOnceAndSleepsToItsEnd) {
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  uint32_t t0 = host->now;
  a.LoopSleep(30);
  EXPECT_EQ(a.display->pendingPresents, 0) << "nothing drawn meanwhile, nothing shown";
  EXPECT_EQ(host->now - t0, 30u);

  host->Wake(); // the cursor thread drew a frame
  t0 = host->now;
  a.LoopSleep(30);
  EXPECT_EQ(a.display->pendingPresents, 1);
  EXPECT_EQ(host->now - t0, 30u) << "the sleep goes on after the frame went out";
}

TEST_F(DisplayLinkTest, StartUpFillsTheTriangleFillerTable) {
  std::memset(Lumo::TriangleFillerTable, 0, sizeof Lumo::TriangleFillerTable);
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  for (int i = 0; i < 128; ++i)
    EXPECT_NE(Lumo::TriangleFillerTable[i], nullptr) << "entry " << i;
}

} // namespace
