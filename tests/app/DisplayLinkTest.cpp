#include <cstring>

#include "AppFixture.h"
#include "core/app/DDInterfaceDisplay.h"
#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/d3d/D3DHost.h"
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

// The game fills the filler table once its first resources are in; the framework's
// start leaves it as it is.
TEST_F(DisplayLinkTest, StartUpLeavesTheTriangleFillerTableToTheGame) {
  Lumo::TriangleFiller saved[128];
  std::memcpy(saved, Lumo::TriangleFillerTable, sizeof saved);
  std::memset(Lumo::TriangleFillerTable, 0, sizeof Lumo::TriangleFillerTable);
  TestApp& a = Make();
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  for (int i = 0; i < 128; ++i)
    EXPECT_EQ(Lumo::TriangleFillerTable[i], nullptr) << "entry " << i;
  std::memcpy(Lumo::TriangleFillerTable, saved, sizeof saved);
}

// The application behind the DirectDraw display: what the renderer and the 3D test
// ask of it and report to it.
class LinkedApp : public TestApp {
public:
  void OnFresh3DTest() override { ++freshTests; }
  int freshTests = 0;
};

TEST_F(DisplayLinkTest, TheRendererAndTheTesterReachTheApplication) {
  auto owned = std::make_unique<LinkedApp>();
  LinkedApp& a = *owned;
  app = std::move(owned);
  auto* display = new Lumo::DDInterfaceDisplay(&a);
  a.mDDInterface = display; // the application deletes it
  Lumo::DisplayApp* link = display->GetDDInterface()->mApp;

  EXPECT_EQ(link->DisplayRegistryKey(), "Vorlin\\Pellam Orinth");
  a.mMinimized = true;
  a.mPlayingDemoBuffer = true;
  EXPECT_TRUE(link->DisplayMinimized());
  EXPECT_TRUE(link->DisplayPlayingDemo());
  a.mMinimized = false;
  a.mPlayingDemoBuffer = false;
  EXPECT_FALSE(link->DisplayMinimized());
  EXPECT_FALSE(link->DisplayPlayingDemo());
  link->OnFresh3DTest();
  EXPECT_EQ(a.freshTests, 1);

  link->DisplayWriteRegistryString("Test3D\\RuntimeError", "Draw: DDERR_SURFACELOST");
  std::string text;
  ASSERT_TRUE(a.ReadRegistryString("Test3D\\RuntimeError", &text)) << "under the application's key";
  EXPECT_EQ(text, "Draw: DDERR_SURFACELOST");

  // The tester's verdict, as the application's 3D queries see it.
  EXPECT_FALSE(a.Is3DSupported()) << "no tester, no 3D";
  auto* tester = new Lumo::D3DTester();
  display->GetDDInterface()->mD3DTester = tester; // the display deletes it
  EXPECT_TRUE(a.Is3DSupported());
  EXPECT_TRUE(a.Is3DRecommended());
  EXPECT_FALSE(display->TesterHadNoValidStoredResult());
  tester->mWarning = "Slow card";
  tester->mTestRan = true;
  EXPECT_TRUE(a.Is3DSupported());
  EXPECT_FALSE(a.Is3DRecommended());
  EXPECT_TRUE(display->TesterHadNoValidStoredResult());
  tester->mFailureReason = "No 3D";
  EXPECT_FALSE(a.Is3DSupported());
}

// GDI text on the screen while 3D is on lands on top of what the renderer drew.
TEST_F(DisplayLinkTest, SystemFontTextOnThe3DScreenEndsTheRenderersSceneFirst) {
  Lumo::D3DTest::UseBackend("soft");
  Lumo::D3DTest::Reset();
  struct RealDisplayApp : TestApp {
    Lumo::AppDisplay* MakeDisplay() override { return LumoAppBase::MakeDisplay(); }
  };
  auto owned = std::make_unique<RealDisplayApp>();
  RealDisplayApp& a = *owned;
  app = std::move(owned);
  a.mIsWindowed = true;
  ASSERT_EQ(Start(a), -1);
  a.Set3DOn(true, true);
  ASSERT_TRUE(a.Is3DOn());
  Lumo::D3DInterface* renderer = a.mDDInterface->GetDDInterface()->mD3DInterface;
  Lumo::Image* screen = a.mWidgetManager->mImage;
  ASSERT_NE(screen, nullptr);
  {
    Lumo::Graphics g(screen);
    g.SetColor(Lumo::Color(200, 40, 40));
    g.FillRect(0, 0, 100, 100);
    ASSERT_TRUE(renderer->mSceneBegun) << "the fill went through the renderer";
    Lumo::SysFont font(&a, "Arial", 12);
    g.SetFont(&font);
    g.SetColor(Lumo::Color(255, 255, 255));
    g.DrawString(u"Ready", 10, 40);
    EXPECT_FALSE(renderer->mSceneBegun) << "the scene ended before GDI drew";
  }
  app.reset();
  Lumo::D3DTest::Reset();
}

} // namespace
