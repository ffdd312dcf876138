/*
 * Runs the body of the loading thread directly on the test's own thread, so its progress count and
 * results can be read as soon as it returns. A scripted resource manager replaces the app's and
 * hands out a fixed number of resources per group, and its onLoad hook lets a test ask for a
 * shutdown or report a failure in the middle of a group. The data files are written in SetUp
 * because the body reads them.
 */
#include <functional>

#include "ScreensFixture.h"
#include "core/ResourceManager.h"
#include "game/content/Constants.h"
#include "game/content/Localization.h"
#include "platform/host/Host.h"

namespace {

using LumoTest::ScreensTest;

// Three resources in "Game", two in "PellamOrinth"; every font id is known.
class StepResources : public Lumo::ResourceManager {
public:
  StepResources() : ResourceManager(nullptr) {}
  void StartLoadResources(const std::string& group) override {
    mGroup = group;
    mLeft = group == "Game" ? 3 : group == "PellamOrinth" ? 2 : 0;
  }
  bool LoadNextResource() override {
    if (mLeft <= 0)
      return false;
    --mLeft;
    loaded.push_back(mGroup);
    // Runs after the resource is recorded, so the one during which a test stops the loading still
    // counts.
    if (onLoad)
      onLoad();
    return true;
  }
  // Each name gets the same font, so comparing one address tells whether the fonts were bound.
  Lumo::Font* GetFontThrow(const std::string&) override { return &font; }

  std::string mGroup;
  int mLeft = 0;
  std::vector<std::string> loaded;
  std::function<void()> onLoad;
  LumoTest::TaggedFont font{9};
};

class LoadingTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    mOldDark = Lumo::FONT_MEDIUM_DARK;
    mOldSmall = Lumo::FONT_SMALL;
    delete mApp->mResourceManager;
    mResources = new StepResources();
    mApp->mResourceManager = mResources;
    WriteData("constants.xml", "<constants><int tag=\"justification\" value=\"1\"/></constants>");
    WriteData("localization.xml", "<texts><id tag=\"paused\" value=\"Paused\"/></texts>");
  }
  void TearDown() override {
    mApp.reset();
    // Loading can leave these globals pointing at the font inside StepResources, so the old ones
    // are put back.
    Lumo::FONT_MEDIUM_DARK = mOldDark;
    Lumo::FONT_SMALL = mOldSmall;
    ScreensTest::TearDown();
  }
  int Done() const { return mApp->mCompletedLoadingThreadTasks.load(); }

  StepResources* mResources = nullptr;
  Lumo::Font* mOldDark = nullptr;
  Lumo::Font* mOldSmall = nullptr;
};

TEST_F(LoadingTest, TheBodyReadsTheDataThenLoadsBothGroupsStepByStep) {
  mApp->LoadingThreadBody();
  EXPECT_EQ(Lumo::IntConstants[u"justification"], 1);
  EXPECT_EQ(Lumo::LocalizedText[u"paused"], u"Paused");
  EXPECT_EQ(mResources->loaded,
            (std::vector<std::string>{"Game", "Game", "Game", "PellamOrinth", "PellamOrinth"}));
  EXPECT_EQ(Done(), 7 + 5); // the fixed steps and one a resource
  EXPECT_EQ(Lumo::FONT_LARGE, &mResources->font);
  EXPECT_FALSE(mApp->mShutdownRequested);
}

TEST_F(LoadingTest, AShutdownWhileTheGroupsLoadStopsTheBodyWithoutAReport) {
  mResources->onLoad = [this] { mApp->mShutdown = true; };
  mApp->LoadingThreadBody();
  EXPECT_EQ(mResources->loaded.size(), 1u);
  // All seven fixed steps are counted before the first resource, and the shutdown ends the body
  // right after it.
  EXPECT_EQ(Done(), 7 + 1);
  EXPECT_NE(Lumo::FONT_LARGE, &mResources->font); // the fonts were never bound
  mApp->mShutdown = false;
}

TEST_F(LoadingTest, AFailedGroupAsksForTheShutdownAndTheTitleNeverContinues) {
  mResources->onLoad = [this] { mResources->Fail("Failed to load image: x"); };
  mApp->LoadingThreadBody();
  // A failure does not cut short the group under way: its other two resources still load, and the
  // body stops before the next group.
  EXPECT_EQ(mResources->loaded.size(), 3u); // "PellamOrinth" is not started
  EXPECT_TRUE(mApp->mShutdownRequested);
  // Called by hand to show that even a completion notice does not start the board after a failure.
  mApp->OnLoadingCompleted();
  EXPECT_FALSE(mApp->mLoadingCompleted);
  EXPECT_EQ(mApp->mBoard, nullptr);
}

} // namespace
