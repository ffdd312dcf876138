/*
 * Checks the sounds and music the app plays, the checkbox's press sound and the layout of a
 * centred link. Sound plays are counted by the fixture's mSounds, while music calls are written
 * down as text by a recorder put in place of the app's music interface, so their order and
 * arguments can be compared in one go.
 */
#include "ScreensFixture.h"
#include "game/content/SoundPlayer.h"
#include "game/screens/FancyCheckbox.h"
#include "game/screens/Hyperlink.h"

namespace {

using LumoTest::ScreensTest;

class RecordingFades : public Lumo::MusicInterface {
public:
  void FadeIn(int id, int offset, double speed, bool noLoop) override {
    calls.push_back("in " + std::to_string(id) + " " + std::to_string(offset) + " " +
                    std::to_string(speed) + (noLoop ? " once" : " loop"));
  }
  void FadeOutAll(bool stop, double speed) override {
    calls.push_back(std::string("out all ") + (stop ? "stop " : "keep ") + std::to_string(speed));
  }
  std::vector<std::string> calls;
};

TEST_F(ScreensTest, GameSoundsGoThroughTheSoundPlayerAndMusicCrossFades) {
  mApp->mSoundPlayer = new Lumo::SoundPlayer(mApp.get());
  mApp->PlaySoundByIdEx(5, 10);
  mApp->PlaySoundByIdEx(5, 10); // within its gap
  EXPECT_EQ(mSounds->PlaysOf(5), 1);
  mApp->StartSoundLoop(6);
  EXPECT_TRUE(mApp->mSoundPlayer->IsLooping(6));
  mApp->StopAllSoundLoops();
  EXPECT_FALSE(mApp->mSoundPlayer->IsLooping(6));

  auto* fades = new RecordingFades();
  // Deleted before the pointer is overwritten, as the recorder takes its place.
  delete mApp->mMusicInterface;
  mApp->mMusicInterface = fades;
  mApp->PlayMusicTrack(2);
  EXPECT_EQ(fades->calls,
            (std::vector<std::string>{"out all stop 0.004000", "in 2 -1 0.002000 loop"}));
}

TEST_F(ScreensTest, CheckboxPlaysThePressSoundOnlyWhenItsStateChanges) {
  // Unchecks the box from inside the callback, so the click ends in the state it began with. The
  // sound must therefore be decided after the listener has run.
  struct Refuses : Lumo::CheckboxListener {
    void CheckboxChecked(int, bool) override { box->mChecked = false; }
    Lumo::Checkbox* box = nullptr;
  } refuses;
  Lumo::FancyCheckbox box(nullptr);
  box.MouseDown(1, 1, 1);
  EXPECT_TRUE(box.mChecked);
  EXPECT_EQ(mSounds->PlaysOf(6), 1);
  Lumo::FancyCheckbox kept(&refuses);
  refuses.box = &kept;
  kept.MouseDown(1, 1, 1);
  EXPECT_FALSE(kept.mChecked);
  EXPECT_EQ(mSounds->PlaysOf(6), 1);
}

TEST_F(ScreensTest, LinkPlacedCentredIsAsWideAsItsWidestLine) {
  Lumo::Hyperlink link(nullptr);
  link.SetFont(&mFonts[0]);
  link.mLabel = u"abcd ef";
  // 45 is the width limit: the six letters alone need 60, so the text breaks at the space. The
  // wider line gives 4 x 10 = 40, and x = 400 - 40 / 2 = 380.
  link.PlaceCentered(400, 50, 45);
  EXPECT_EQ(link.GetRect().mWidth, 40); // "abcd" over "ef", ten pixels a letter
  EXPECT_EQ(link.mX, 380);
  EXPECT_EQ(link.mY, 50);
  EXPECT_GT(link.mHeight, 20);
}

} // namespace
