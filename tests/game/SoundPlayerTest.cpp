// The sound player: one-shots throttled by a gap in updates, loops held by id.

#include <gtest/gtest.h>

#include "GameAppFixture.h"
#include "game/content/SoundPlayer.h"

using namespace Lumo;
using LumoTest::RecordingInstance;

namespace {

// Each test drives a SoundPlayer of its own against mSounds, which keeps one recorded instance for
// each sound that really started; a dropped or failed call shows as no new instance. Ids 3, 4 and
// 7 are loaded here, while 9 and 12 stay empty for the tests of sounds that cannot play.
class SoundPlayerTest : public LumoTest::GameAppTest {
protected:
  void SetUp() override {
    GameAppTest::SetUp();
    mSounds->LoadSoundInto(3, "loop");
    mSounds->LoadSoundInto(4, "other_loop");
    mSounds->LoadSoundInto(7, "click");
  }
  // The player's clock moves by Update alone and cannot go back, so the ticks given to one player
  // must not decrease.
  void RunTo(SoundPlayer& player, int tick) {
    while (player.GetTick() < tick)
      player.Update();
  }
};

// A call is heard when more than the gap has passed since the last one that counted. With gap 10,
// 111 - 100 = 11 is heard; had the dropped call at 105 counted, 111 - 105 = 6 would be dropped.
// With gap -1 even a difference of 0 is enough, so repeats in one tick are all heard. The first
// call is heard even at tick 0.
TEST_F(SoundPlayerTest, RepeatsWithinTheGapAreDroppedWithoutRenewingTheTime) {
  struct Case {
    int gap;
    std::vector<int> ticks; // of the calls, in order
    std::vector<int> heard; // the ticks at which a call was heard
  } cases[] = {
      {10, {100, 105, 111}, {100, 111}}, // 105 does not push 111 back
      {10, {0, 10, 11, 21, 22}, {0, 11, 22}}, // exactly the gap is still too soon
      {0, {5, 5}, {5}},
      {0, {5, 6}, {5, 6}},
      {-1, {5, 5, 5}, {5, 5, 5}},
  };
  for (const auto& c : cases) {
    // A new player starts at tick 0 with no sounds remembered. mSounds is shared by the cases, so
    // a heard call is found by comparing the instance count before and after.
    SoundPlayer player(mApp.get());
    std::vector<int> heard;
    for (int tick : c.ticks) {
      RunTo(player, tick);
      size_t before = mSounds->instances.size();
      player.Play(7, c.gap);
      if (mSounds->instances.size() != before)
        heard.push_back(tick);
    }
    EXPECT_EQ(heard, c.heard) << "gap " << c.gap;
  }
  for (const auto& instance : mSounds->instances) {
    EXPECT_EQ(instance->plays, 1);
    EXPECT_FALSE(instance->looping);
    EXPECT_TRUE(instance->autoReleased); // frees itself at its end
  }
}

TEST_F(SoundPlayerTest, EachSoundIdHasItsOwnThrottle) {
  SoundPlayer player(mApp.get());
  player.Play(7, 50);
  player.Play(3, 50);
  player.Play(7, 50);
  EXPECT_EQ(mSounds->PlaysOf(7), 1);
  EXPECT_EQ(mSounds->PlaysOf(3), 1);
}

// The failed call at tick 0 starts the gap too. At tick 20 the difference is exactly 20, so the
// call is dropped although the sound is loaded by then; at 21 it is heard.
TEST_F(SoundPlayerTest, ASoundThatCannotPlayStillCountsAsPlayed) {
  SoundPlayer player(mApp.get());
  player.Play(9, 20); // nothing loaded in 9
  player.Play(-1, 20);
  EXPECT_TRUE(mSounds->instances.empty());
  mSounds->LoadSoundInto(9, "late");
  RunTo(player, 20);
  player.Play(9, 20);
  EXPECT_TRUE(mSounds->instances.empty());
  player.Update();
  player.Play(9, 20);
  EXPECT_EQ(mSounds->PlaysOf(9), 1);
}

TEST_F(SoundPlayerTest, ALoopPlaysOnceUntilStoppedAndIsReleasedOnce) {
  SoundPlayer player(mApp.get());
  player.StartLoop(3);
  player.StartLoop(3);
  ASSERT_EQ(mSounds->instances.size(), 1u);
  RecordingInstance& loop = *mSounds->instances[0];
  EXPECT_TRUE(loop.looping);
  EXPECT_FALSE(loop.autoReleased); // the player releases it
  EXPECT_TRUE(player.IsLooping(3));

  player.StopLoop(4); // not looping: nothing happens
  EXPECT_EQ(loop.releases, 0);
  player.StopLoop(3);
  player.StopLoop(3);
  EXPECT_EQ(loop.releases, 1);
  EXPECT_FALSE(player.IsLooping(3));

  player.StartLoop(3); // a stopped loop starts anew
  EXPECT_EQ(mSounds->instances.size(), 2u);
}

// A failed start leaves no entry behind. If it did, the second StartLoop would take the loop for
// running and do nothing.
TEST_F(SoundPlayerTest, ALoopThatCannotStartIsNotHeldSoALaterStartTriesAgain) {
  SoundPlayer player(mApp.get());
  player.StartLoop(12);
  EXPECT_FALSE(player.IsLooping(12));
  mSounds->LoadSoundInto(12, "late_loop");
  player.StartLoop(12);
  EXPECT_TRUE(player.IsLooping(12));
  EXPECT_EQ(mSounds->PlaysOf(12), 1);
}

TEST_F(SoundPlayerTest, StopAllLoopsReleasesEveryHeldLoop) {
  SoundPlayer player(mApp.get());
  player.StopAllLoops(); // none held
  player.StartLoop(3);
  player.StartLoop(4);
  player.StopAllLoops();
  ASSERT_EQ(mSounds->instances.size(), 2u);
  for (const auto& instance : mSounds->instances)
    EXPECT_EQ(instance->releases, 1);
  EXPECT_FALSE(player.IsLooping(3) || player.IsLooping(4));
  // The first call forgot the loops as well as releasing them, so the release counts stay at 1.
  player.StopAllLoops();
  for (const auto& instance : mSounds->instances)
    EXPECT_EQ(instance->releases, 1);
}

// The inner block ends the player's life while its loop is running; the destructor does not
// release the instance.
TEST_F(SoundPlayerTest, DeletingThePlayerLeavesItsLoopsToTheSoundManager) {
  {
    SoundPlayer player(mApp.get());
    player.StartLoop(3);
  }
  ASSERT_EQ(mSounds->instances.size(), 1u);
  EXPECT_EQ(mSounds->instances[0]->releases, 0);
}

// With no app the player has no way to a sound manager: each call returns without effect, and the
// fixture's mSounds sees nothing.
TEST_F(SoundPlayerTest, WithoutASoundManagerNothingIsHeard) {
  SoundPlayer noApp(nullptr);
  noApp.Play(7, 10);
  noApp.StartLoop(3);
  noApp.StopAllLoops();
  EXPECT_FALSE(noApp.IsLooping(3));
  EXPECT_TRUE(mSounds->instances.empty());
}

} // namespace
