/*
 * Checks the options box: its layout, the settings it starts from, and when a change reaches the
 * profile or the application. Layout tests build the box without showing it, since positions,
 * labels and check marks are settled in the constructor. The others show it, let it come to rest
 * and send real mouse events through the widget manager. Profile flags and volumes change at once,
 * screen settings wait for the close, and a refused choice is undone with a notice on top.
 */
#include <string>

#include "ScreensFixture.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/screens/Button.h"
#include "game/screens/FancyCheckbox.h"
#include "game/screens/NoticeMenu.h"
#include "game/screens/OptionsMenu.h"
#include "widgets/Slider.h"

namespace {

using LumoTest::ScreensTest;

class OptionsMenuTest : public ScreensTest {
protected:
  // The expected coordinates follow from these sizes: the dialog is 520 wide, so its centre is at
  // 260, and a button is 120 wide, so its centre is 60 from its left edge.
  void SetUp() override {
    ScreensTest::SetUp();
    AddImage(u"Dialog", 520, 380);
    AddImage(u"Slider", 300, 20);
    AddImage(u"Slider_Thumb", 20, 24);
    AddImage(u"Checkbox", 24, 24);
    AddImage(u"ButtonUp", 120, 40);
    Lumo::ProfileManager::CreateProfile(u"Ann");
  }
  Lumo::OptionsMenu* Open(const std::u16string& context) {
    // The last argument ends up in mSet, as the first test checks with 3.
    auto* menu = new Lumo::OptionsMenu(context, 0, 2);
    Lumo::ShowMenu(menu);
    Step(60); // slid in and at rest
    return menu;
  }
  // A click on the widget's centre.
  void Click(Lumo::Widget* w) {
    // Taken after the box has come to rest; during the slide the position would still be changing.
    Lumo::Point p = w->GetAbsPos();
    Manager()->MouseMove(p.mX + w->mWidth / 2, p.mY + w->mHeight / 2);
    Manager()->MouseDown(p.mX + w->mWidth / 2, p.mY + w->mHeight / 2, 1);
    Manager()->MouseUp(p.mX + w->mWidth / 2, p.mY + w->mHeight / 2, 1);
  }
  Lumo::NoticeMenu* TopNotice() {
    return mApp->mOpenMenus.empty() ? nullptr
                                    : dynamic_cast<Lumo::NoticeMenu*>(mApp->mOpenMenus.back());
  }
};

TEST_F(OptionsMenuTest, ButtonsDependOnWhereTheBoxWasOpened) {
  // The texts must be in place before the box is built, because the labels are read back straight
  // after construction.
  Lumo::LocalizedText[u"options_close"] = u"Close";
  Lumo::LocalizedText[u"options_quit_game"] = u"Quit";
  Lumo::LocalizedText[u"options_return_to_game"] = u"Return";
  Lumo::OptionsMenu main(u"main-menu", 0, 0);
  EXPECT_EQ(main.mQuitButton, nullptr);
  ASSERT_NE(main.mCloseButton, nullptr);
  EXPECT_EQ(main.mCloseButton->mLabel, u"Close");
  EXPECT_EQ(main.mCloseButton->mX + main.mCloseButton->mWidth / 2, 260);
  EXPECT_EQ(main.mCloseButton->mY, 312);

  Lumo::OptionsMenu playing(u"playing", 0, 3);
  ASSERT_NE(playing.mQuitButton, nullptr);
  EXPECT_EQ(playing.mQuitButton->mLabel, u"Quit");
  EXPECT_EQ(playing.mCloseButton->mLabel, u"Return");
  // The two centres lie 100 to either side of the middle: 260 - 100 = 160 and 260 + 100 = 360.
  EXPECT_EQ(playing.mQuitButton->mX + 60, 160);
  EXPECT_EQ(playing.mCloseButton->mX + 60, 360);
  EXPECT_EQ(playing.mSet, 3);
}

TEST_F(OptionsMenuTest, CheckBoxesStartFromTheSettingsAndSwapWithAShortToggleLabel) {
  Lumo::ProfileManager::GetCurrentProfile()->mDisableTips = true;
  mApp->mIsWindowed = true;
  mApp->mCustomCursorsEnabled = true;
  Lumo::OptionsMenu menu(u"main-menu", 0, 0);
  EXPECT_TRUE(menu.mDisableTipsCheckbox->mChecked);
  EXPECT_FALSE(menu.mToggleModeCheckbox->mChecked);
  // This box shows the opposite of the setting: windowed means unchecked.
  EXPECT_FALSE(menu.mFullScreenCheckbox->mChecked);
  EXPECT_TRUE(menu.mCustomCursorsCheckbox->mChecked);
  EXPECT_EQ(menu.mToggleModeCheckbox->mX, 150);
  EXPECT_EQ(menu.mToggleModeCheckbox->mY, 205);
  EXPECT_EQ(menu.m3DCheckbox->mX, 330);
  EXPECT_EQ(menu.m3DCheckbox->mY, 271);
  // The 300 wide slider is centred on 260, which puts its left edge at 110.
  EXPECT_EQ(menu.mMusicSlider->mX, 260 - 150);
  EXPECT_EQ(menu.mSoundSlider->mY, 167);
  // The thumb's 24 counts here, not the 20 of the track.
  EXPECT_EQ(menu.mSoundSlider->mHeight, 24);

  // Three characters against seven: the shorter toggle label trades places with the 3D box, so
  // both positions above are exchanged.
  Lumo::LocalizedText[u"toggle_mode"] = u"Tog";
  Lumo::LocalizedText[u"3d_mode"] = u"3D mode";
  Lumo::OptionsMenu swapped(u"main-menu", 0, 0);
  EXPECT_EQ(swapped.m3DCheckbox->mX, 150);
  EXPECT_EQ(swapped.m3DCheckbox->mY, 205);
  EXPECT_EQ(swapped.mToggleModeCheckbox->mX, 330);
  EXPECT_EQ(swapped.mToggleModeCheckbox->mY, 271);
}

TEST_F(OptionsMenuTest, ProfileFlagsChangeAtOnceAndScreenSettingsOnClose) {
  mApp->mCustomCursorsEnabled = true;
  Lumo::OptionsMenu* menu = Open(u"main-menu");
  // A disabled box would ignore the clicks, and the failures below would then point to the wrong
  // cause.
  ASSERT_FALSE(menu->mToggleModeCheckbox->mDisabled);
  Click(menu->mToggleModeCheckbox);
  Click(menu->mDisableTipsCheckbox);
  Lumo::ProfileState* profile = Lumo::ProfileManager::GetCurrentProfile();
  EXPECT_TRUE(profile->mToggleMode);
  EXPECT_TRUE(profile->mDisableTips);
  Click(menu->mCustomCursorsCheckbox);
  EXPECT_TRUE(mApp->mCustomCursorsEnabled); // not yet
  const int dialogId = menu->mDialogId; // the step deletes the box
  Click(menu->mCloseButton);
  Step();
  EXPECT_FALSE(mApp->mCustomCursorsEnabled);
  EXPECT_TRUE(mApp->mOpenMenus.empty());
  EXPECT_EQ(mApp->FindDialog(dialogId), nullptr);
}

TEST_F(OptionsMenuTest, RefusedChoicesAreTakenBackWithANotice) {
  Lumo::OptionsMenu* menu = Open(u"main-menu");
  // No 3D test has passed on this machine.
  Click(menu->m3DCheckbox);
  EXPECT_FALSE(menu->m3DCheckbox->mChecked);
  ASSERT_NE(TopNotice(), nullptr);
  EXPECT_EQ(TopNotice()->mText, Lumo::LocalizedText[u"3d_not_supported_msg"]);
  // While the notice is open the options box is disabled, so it has to be gone before the next
  // click.
  TopNotice()->Close();
  Step();

  // Windowed display does not fit this desktop.
  mApp->mIsWindowed = false;
  mApp->mForceFullscreen = true;
  // The box was built before the display mode was changed here, so its mark is brought in line by
  // hand. The click then tries to clear it, and the refusal must put it back.
  menu->mFullScreenCheckbox->mChecked = true;
  Lumo::LocalizedText[u"no_windowed_mode_msg"] = u"too small";
  Click(menu->mFullScreenCheckbox);
  EXPECT_TRUE(menu->mFullScreenCheckbox->mChecked);
  ASSERT_NE(TopNotice(), nullptr);
  EXPECT_EQ(TopNotice()->mText, u"too small");
}

TEST_F(OptionsMenuTest, SoundSliderChangesTheVolumeLiveAndBeepsOnRelease) {
  mSounds->LoadSoundInto(11, "beep");
  Lumo::SoundTable[u"beep"] = 11;
  // Starting from silence, a volume above one half can come from nothing but the drag.
  mApp->mSfxVolume = 0.0;
  Lumo::OptionsMenu* menu = Open(u"main-menu");
  Lumo::Slider* slider = menu->mSoundSlider;
  Lumo::Point p = slider->GetAbsPos();
  int y = p.mY + slider->mHeight / 2;
  Manager()->MouseMove(p.mX + 5, y);
  Manager()->MouseDown(p.mX + 5, y, 1);
  // Seven moves, from 20 to 200. The last lies beyond the middle of the 300 wide slider, hence a
  // volume above 0.5, and no beep may sound until the button is released.
  for (int x = 20; x <= 200; x += 30)
    Manager()->MouseMove(p.mX + x, y);
  EXPECT_GT(mApp->GetSfxVolume(), 0.5);
  EXPECT_EQ(mSounds->PlaysOf(11), 0);
  Manager()->MouseUp(p.mX + 200, y, 1);
  EXPECT_EQ(mSounds->PlaysOf(11), 1);

  double music = mApp->GetMusicVolume();
  // Called directly, without a mouse release. The music volume follows, and the beep count stays
  // at 1.
  menu->SliderValueChanged(menu->mMusicSlider->mId, 0.25);
  EXPECT_NE(music, 0.25);
  EXPECT_DOUBLE_EQ(mApp->GetMusicVolume(), 0.25);
  EXPECT_EQ(mSounds->PlaysOf(11), 1);
}

} // namespace
