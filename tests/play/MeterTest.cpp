// The sand jar and the dynamite: units and capacity by the rules, the level moving
// one unit at its speed, the coin and the first-time notice of a full jar, the cork;
// the fuse's way per mistake, its burning speed, the trail targets, the drawing of the
// unburnt part and the explosion that takes the dynamite's place.

#include "PlayFixture.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Constants.h"
#include "game/content/DynamicWidget.h"
#include "game/content/GameStats.h"
#include "game/content/ProfileManager.h"
#include "game/content/Sparkle.h"
#include "game/play/HintMeter.h"
#include "game/play/MistakeMeter.h"
#include "game/screens/NoticeMenu.h"
#include "graphics/Graphics.h"

namespace {

using namespace Lumo;
using LumoTest::PlayTest;

// Takes the play screen's place as the receiver of coins and merely counts them.
class AwardMenu : public Menu, public HintAwarder {
public:
  void AwardHint() override { ++awards; }
  int awards = 0;
};

// A jar of ten sand frames that rises one unit every second update and falls one unit each update.
// The expected levels and update counts in the tests below follow from these constants, so
// changing one means reworking them.
class Jar : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    AddImage(u"jar_back", 60, 120);
    AddImage(u"jar_sand", 500, 80);
    IntConstants[u"jar_sand_frames"] = 10;
    IntConstants[u"jar_fill_speed"] = 2;
    IntConstants[u"jar_empty_speed"] = 1;
    // Set before a jar is built, since the tests expect its step and reward to come from this
    // entry: mHints is 3 and mHintReward is 2.
    GridRulesTable[5] = GridRules{3, 2, 3};
    ProfileManager::CreateProfile(u"Ann");
    mMenu = new AwardMenu();
    ShowMenu(mMenu);
  }
  HintMeter* AddJar(bool noAward = false) {
    auto* jar = new HintMeter(695, 213, 5, noAward);
    mMenu->AddWidget(jar);
    return jar;
  }
  // The sand frame shown, -1 while hidden.
  static int Frame(HintMeter* jar) { return jar->mSand->mVisible ? jar->mSand->mFrameIndex : -1; }
  int Notices() const {
    int n = 0;
    for (Menu* m : mApp->mOpenMenus)
      n += dynamic_cast<NoticeMenu*>(m) != nullptr;
    return n;
  }
  AwardMenu* mMenu = nullptr;
};

// With no more hints than frames the capacity is the frame count and the step is the quotient
// rounded down: 10 / 3 gives 3. With 20 hints for 10 frames, two units share a frame, so a step
// stays at least one unit. Zero hints or zero frames give the values expected for one.
TEST_F(Jar, UnitsFollowTheHintsAndTheSandFrames) {
  struct Case {
    int hints, frames, step, capacity, units;
  } cases[] = {{3, 10, 3, 10, 1}, {10, 10, 1, 10, 1}, {20, 10, 1, 20, 2}, {0, 10, 10, 10, 1},
               {3, 0, 1, 3, 3}};
  for (const Case& c : cases) {
    GridRulesTable[5].mHints = c.hints;
    IntConstants[u"jar_sand_frames"] = c.frames;
    HintMeter jar(0, 0, 5, false);
    EXPECT_EQ(jar.mStep, c.step) << c.hints << "/" << c.frames;
    EXPECT_EQ(jar.mCapacity, c.capacity) << c.hints << "/" << c.frames;
    EXPECT_EQ(jar.mUnitsPerFrame, c.units) << c.hints << "/" << c.frames;
    EXPECT_EQ(jar.mHintReward, 2);
    EXPECT_EQ(jar.mWidth, 60);
  }
}

TEST_F(Jar, TrailsFillTheJarWhichPaysOneCoinAndShowsTheNoticeOnce) {
  HintMeter* jar = AddJar();
  EXPECT_EQ(Frame(jar), -1);
  std::vector<int> targets;
  for (int i = 0; i < 4; ++i) {
    jar->AddSand();
    targets.push_back(jar->mTarget);
  }
  // The target counts sand that is still to be shown, so it runs ahead of the level. The fourth
  // trail would make 12 and is cut to the capacity of 10.
  EXPECT_EQ(targets, (std::vector<int>{3, 6, 9, 10}));
  std::vector<int> frames;
  for (int level = 1; level <= 9; ++level) {
    Step(); // one unit every second update
    EXPECT_EQ(jar->mLevel, level - 1);
    Step();
    EXPECT_EQ(jar->mLevel, level);
    frames.push_back(Frame(jar));
  }
  // Level 1 already shows frame 0, because an empty jar hides the sand instead of using a frame
  // for it.
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The tenth unit fills the jar, which pays the coin and sets the target back to 0 so that it
  // drains.
  Step(2);
  EXPECT_EQ(Frame(jar), 9);
  EXPECT_EQ(mMenu->awards, 1);
  EXPECT_EQ(jar->mTarget, 0);
  EXPECT_TRUE(ProfileManager::GetCurrentProfile()->mSeenHint);
  EXPECT_EQ(Notices(), 1);

  // Emptying at one unit an update; a trail meanwhile stops the fall at its step.
  Step(5);
  EXPECT_EQ(jar->mLevel, 5);
  jar->AddSand();
  // The trail raised the target from 0 to 3: two updates take the level from 5 to 3 and the other
  // three leave it there.
  Step(5);
  EXPECT_EQ(jar->mLevel, 3);
  // Full once more: a coin, but no second notice.
  for (int i = 0; i < 3; ++i)
    jar->AddSand();
  // From 3 to 10 is seven units at two updates each.
  Step(14);
  EXPECT_EQ(mMenu->awards, 2);
  EXPECT_EQ(Notices(), 1);
}

// Sand can arrive when the falling level is already below the new target. The jar then has to
// change direction, and the rise keeps to the slower filling speed: nothing on the first update,
// one unit on the second.
TEST_F(Jar, AJarBelowTheStepTurnsAndRisesAgain) {
  HintMeter* jar = AddJar();
  jar->mLevel = 10;
  jar->mTarget = 0;
  Step(8);
  EXPECT_EQ(jar->mLevel, 2);
  jar->AddSand(); // target 3
  Step(1);
  EXPECT_EQ(jar->mLevel, 2);
  Step(1);
  EXPECT_EQ(jar->mLevel, 3);
  Step(4);
  EXPECT_EQ(jar->mLevel, 3);
}

// Refusing sand does not empty the jar at once: the cork waits until the two remaining units have
// drained, one per update. Accepting sand again removes it immediately, and the trail lost in
// between is not made up for.
TEST_F(Jar, WithEverySlotTakenSandIsLostAndTheEmptyJarShowsItsCork) {
  HintMeter* jar = AddJar();
  jar->mLevel = 2;
  jar->SetAcceptsSand(false);
  EXPECT_FALSE(jar->mCork->mVisible);
  jar->AddSand();
  EXPECT_EQ(jar->mTarget, 0);
  Step(1);
  EXPECT_FALSE(jar->mCork->mVisible);
  Step(1);
  EXPECT_TRUE(jar->mCork->mVisible);
  jar->SetAcceptsSand(true);
  EXPECT_FALSE(jar->mCork->mVisible);
  jar->AddSand();
  EXPECT_EQ(jar->mTarget, 3);
}

TEST_F(Jar, ANonPayingJarStaysFull) {
  HintMeter* jar = AddJar(true);
  for (int i = 0; i < 4; ++i)
    jar->AddSand();
  // Filling takes 20 updates; the other 20 show that the jar does not start to drain.
  Step(40);
  EXPECT_EQ(jar->mLevel, 10);
  EXPECT_EQ(mMenu->awards, 0);
  EXPECT_EQ(Notices(), 0);
}

// A dynamite 200 pixels high whose wick is 0.3 of that, 60 pixels. With three mistakes allowed,
// each one burns 0.1, or 20 pixels.
class Dynamite : public PlayTest {
protected:
  void SetUp() override {
    PlayTest::SetUp();
    AddCells(u"dynamite", 40, 200, 1, 1, {0xFFFF0000});
    AddImage(u"dynamite_fuse", 10, 10);
    DoubleConstants[u"dynamite_wick_fraction"] = 0.3;
    GridRulesTable[5] = GridRules{3, 2, 3};
    mMenu = new Menu();
    ShowMenu(mMenu);
    mMeter = new MistakeMeter(620, 165, 5);
    mMenu->AddWidget(mMeter);
  }
  Menu* mMenu = nullptr;
  MistakeMeter* mMeter = nullptr;
};

TEST_F(Dynamite, EachMistakeBurnsAThirdOfTheWickAtAFixedSpeed) {
  EXPECT_TRUE(mMeter->mDisabled);
  EXPECT_FALSE(mMeter->mFuse->mVisible);
  // The fuse is placed relative to the dynamite and centred on the wick, which runs 3 pixels left
  // of the middle; 5 is half the width of the fuse's image.
  EXPECT_EQ(mMeter->mFuse->mX, 40 / 2 - 3 - 5);
  mMeter->AddMistake();
  mMeter->AddMistake(); // two in the same update: 0.2 to burn
  EXPECT_NEAR(mMeter->mToBurn, 0.2, 1e-12);
  EXPECT_TRUE(mMeter->mFuse->mVisible);
  // A tenth takes 50 updates, so 0.002 burns per update however much is waiting, and the 0.2 of
  // two mistakes takes 100.
  Step(50);
  EXPECT_NEAR(mMeter->mBurnt, 0.1, 1e-9);
  EXPECT_EQ(mMeter->mFuse->mY, static_cast<int>(mMeter->mBurnt * 200 - 5));
  Step(49);
  EXPECT_TRUE(mMeter->IsBurning());
  Step(1);
  EXPECT_FALSE(mMeter->IsBurning());
  EXPECT_FALSE(mMeter->mFuse->mVisible);
  // Half updates burn half as far; the last mistake ends exactly at the wick's end.
  mMeter->AddMistake();
  mMeter->AddMistake(); // beyond the limit: nothing further to burn
  EXPECT_NEAR(mMeter->mToBurn, 0.1, 1e-9);
  Step(50, 0.5f);
  EXPECT_NEAR(mMeter->mBurnt, 0.25, 1e-9);
  mApp->mPauseCount = 1;
  Step(100);
  EXPECT_NEAR(mMeter->mBurnt, 0.25, 1e-9);
  mApp->mPauseCount = 0;
  // Only 25 updates' worth is left, so the surplus shows that burning stops at the wick's end.
  Step(100);
  EXPECT_DOUBLE_EQ(mMeter->mBurnt, 0.3);
  EXPECT_FALSE(mMeter->IsBurning());
}

TEST_F(Dynamite, TrailsAimWhereTheFuseWillStopPlusHalfAStepForEachOneInFlight) {
  EXPECT_EQ(mMeter->GetTrailTarget(0), Point(620 + 17, 165 - 30));
  // Two counted by the grid, none arrived: the second trail aims half a step lower.
  EXPECT_EQ(mMeter->GetTrailTarget(1), Point(637, int((0.3 / 3 * 0.5) * 200 + 165 - 30)));
  mMeter->AddMistake();
  // That mistake has now arrived, so nothing is in flight and the aim is where the fuse itself
  // will stop: 0.1 of 200 is 20 pixels down, y 155.
  EXPECT_EQ(mMeter->GetTrailTarget(1), Point(637, int(0.3 / 3 * 200 + 165 - 30)));
}

TEST_F(Dynamite, TheBurntPartOfTheWickIsNotDrawn) {
  // A quarter of 200 rows is burnt, so rows 0 to 49 stay transparent and row 50 is the first one
  // drawn.
  mMeter->mBurnt = 0.25;
  mMeter->Move(0, 0);
  Graphics g(Canvas(40, 200));
  mMeter->Draw(&g);
  EXPECT_EQ(Pixel(20, 49), 0u);
  EXPECT_TRUE(Near(Pixel(20, 50), 0xFFFF0000));
  EXPECT_TRUE(Near(Pixel(20, 199), 0xFFFF0000));
}

TEST_F(Dynamite, TheExplosionTakesTheDynamitesPlace) {
  // The pause keeps the explosion running, so it can still be inspected after the step.
  AddScript(u"explosion", {{{u"tag", u"pause"}, {u"time", u"50"}}});
  AnimationListener listener;
  mMeter->Explode(&listener);
  Step();
  ASSERT_EQ(mMenu->mWidgets.size(), 1u);
  auto* explosion = dynamic_cast<AnimationWidget*>(mMenu->mWidgets.front());
  ASSERT_NE(explosion, nullptr);
  EXPECT_EQ(explosion->mListener, &listener);
  EXPECT_EQ(explosion->mZOrder, 2);
  EXPECT_EQ(explosion->mParameters[u"x"], u"640");
  // The parameter is UTF-16 text, and std::stod needs a narrow string. Copying unit by unit is
  // enough for the characters of a number.
  EXPECT_NEAR(std::stod(std::string(explosion->mParameters[u"y"].begin(),
                                    explosion->mParameters[u"y"].end())),
              295.0, 1e-5);
  EXPECT_FALSE(mMenu->HasWidget(mMeter));
}

TEST_F(Dynamite, NoLimitFromTheDataBurnsTheWholeWickAtOnce) {
  GridRulesTable[10] = GridRules{};
  MistakeMeter meter(0, 0, 10);
  meter.AddMistake();
  EXPECT_DOUBLE_EQ(meter.mToBurn, 0.3);
  // The mistake has arrived, so the aim is the end of the whole wick: 0.3 of 200 is 60, less 30.
  EXPECT_EQ(meter.GetTrailTarget(1), Point(17, 30));
}

} // namespace
