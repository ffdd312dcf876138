/*
 * Exercises the buttons on the screens fixture: fonts and sounds by state, children held back
 * until a manager exists, the menu button that unrolls and the puzzle button that blinks. Pointer
 * input mostly goes through the widget manager, and a Step follows it because Update is what turns
 * the pointer flags into a state and a font. Fonts are told apart by the number FontTag reads from
 * them.
 */
#include "ScreensFixture.h"
#include "game/content/Constants.h"
#include "game/content/Localization.h"
#include "game/screens/Button.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/PuzzleSelectButton.h"

namespace {

using LumoTest::FontTag;
using LumoTest::ScreensTest;

class ButtonTest : public ScreensTest {
protected:
  // A 100 x 40 button at (350, 100) on a shown full-screen menu, all four fonts set.
  Lumo::Button* ShowButton() {
    Lumo::Image* up = AddImage(u"up", 100, 40);
    mMenu = new Lumo::Menu();
    // The 400 is a centre, not an edge: the 100 wide image lands at 400 - 100 / 2 = 350.
    Lumo::Button* b = mMenu->AddTextButton(u"go", 400, 100, up, nullptr, nullptr, nullptr);
    b->SetStateFont(Lumo::FONT_MEDIUM_LIGHT_OVER, Lumo::Button::STATE_OVER);
    b->SetStateFont(Lumo::FONT_MEDIUM_LIGHT_DOWN, Lumo::Button::STATE_DOWN);
    b->SetStateFont(Lumo::FONT_LARGE, Lumo::Button::STATE_DISABLED);
    Lumo::ShowMenu(mMenu);
    return b;
  }
  Lumo::Menu* mMenu = nullptr;
};

TEST_F(ButtonTest, FontsFollowTheStateAndSoundsPlayOnlyWhileEnabled) {
  Lumo::Button* b = ShowButton();
  EXPECT_EQ(b->GetRect(), Lumo::Rect(350, 100, 100, 40));
  EXPECT_TRUE(b->mHandCursor);
  EXPECT_EQ(FontTag(b->mFont), 1);

  Manager()->MouseMove(400, 120);
  Step();
  EXPECT_EQ(b->mState, Lumo::Button::STATE_OVER);
  EXPECT_EQ(FontTag(b->mFont), 2);
  EXPECT_EQ(mSounds->PlaysOf(5), 1);
  Manager()->MouseDown(400, 120, 1);
  Step();
  EXPECT_EQ(FontTag(b->mFont), 3);
  EXPECT_EQ(mSounds->PlaysOf(6), 1);
  // Pressed with the pointer outside: the normal font, not the over one.
  Manager()->MouseMove(10, 10);
  Step();
  EXPECT_EQ(b->mState, Lumo::Button::STATE_NORMAL);
  EXPECT_EQ(FontTag(b->mFont), 1);
  Manager()->MouseUp(10, 10, 1);

  b->SetDisabled(true);
  Step();
  EXPECT_EQ(FontTag(b->mFont), 0);
  // Called directly instead of through the manager, so the counts staying at 1 show that the
  // button itself keeps quiet while disabled.
  b->MouseEnter();
  b->MouseDown(5, 5, 1);
  EXPECT_EQ(mSounds->PlaysOf(5), 1);
  EXPECT_EQ(mSounds->PlaysOf(6), 1);
}

TEST_F(ButtonTest, AButtonWithOnlyTheNormalFontKeepsItInEveryState) {
  Lumo::Button b(nullptr);
  b.SetFont(Lumo::FONT_MEDIUM_LIGHT);
  // Ending on 0 covers the way back from disabled to normal as well. State 2 needs both flags,
  // since down without over counts as normal.
  for (int state : {1, 2, 3, 0}) {
    b.mIsOver = state == 1 || state == 2;
    b.mIsDown = state == 2;
    b.mDisabled = state == 3;
    b.Update();
    EXPECT_EQ(b.mState, state);
    EXPECT_EQ(FontTag(b.mFont), 1) << state;
  }
}

TEST_F(ButtonTest, ChildrenWaitForTheManagerAndAreOwned) {
  auto* b = new Lumo::Button(nullptr);
  auto* child = new Lumo::Widget();
  b->AddWidget(child);
  EXPECT_TRUE(b->mWidgets.empty());
  auto* menu = new Lumo::Menu();
  menu->AddWidget(b);
  EXPECT_EQ(b->mListener, menu); // a button without a listener reports to its menu
  Lumo::ShowMenu(menu);
  ASSERT_EQ(b->mWidgets.size(), 1u);
  EXPECT_EQ(child->mWidgetManager, Manager());

  // Never shown: its waiting children go with it.
  auto* lone = new Lumo::Button(nullptr);
  lone->AddWidget(new Lumo::Widget());
  delete lone;
  menu->Close();
  Step();
  EXPECT_EQ(mApp->CountDialogs(), 0);
}

TEST_F(ButtonTest, MainMenuButtonUnrollsFromItsCentreAfterItsDelay) {
  AddImage(u"ScrollButtonEnd", 20, 50);
  Lumo::IntConstants[u"main_menu_button_speed"] = 30;
  Lumo::LocalizedText[u"play"] = u"Play";
  Lumo::FONT_MEDIUM_LIGHT = new LumoTest::TaggedFont(1, 101);
  // Built between the two font changes: the button outlives the temporary font, and the shared one
  // is back before the first Update.
  Lumo::MainMenuButton b(400, 60, u"play", 2);
  delete Lumo::FONT_MEDIUM_LIGHT;
  Lumo::FONT_MEDIUM_LIGHT = &mFonts[1];
  EXPECT_EQ(b.mLabel, u"Play");
  EXPECT_EQ(b.mFullWidth, 142);
  EXPECT_EQ(b.GetRect(), Lumo::Rect(380, 60, 40, 50));
  // The delay of 2 holds the first two updates at 40, twice the width of the end image. Then each
  // adds the speed of 30, until 130 + 30 = 160 is cut to the full 142.
  int widths[] = {40, 40, 70, 100, 130, 142, 142};
  for (int w : widths) {
    b.Update();
    EXPECT_EQ(b.mWidth, w);
    EXPECT_EQ(b.mX, 400 - w / 2);
  }
  b.SetDisabledLook();
  EXPECT_TRUE(b.mDisabled);
  EXPECT_EQ(b.mStateFonts[Lumo::Button::STATE_DISABLED], Lumo::FONT_MEDIUM_LIGHT_DOWN);
}

TEST_F(ButtonTest, PuzzleButtonBlinksEveryPeriodAndHoldsWhilePaused) {
  Lumo::IntConstants[u"puzzle_select_button_flash_speed"] = 30;
  AddImage(u"PUp", 60, 30);
  Lumo::PuzzleSelectButton b(100, 10, u"P");
  EXPECT_EQ(b.GetRect(), Lumo::Rect(70, 10, 60, 30));
  // Set by hand so that the switch times below do not depend on where the constructor starts the
  // counter.
  b.mBlinkCounter = 0;
  std::vector<int> switches;
  for (int i = 1; i <= 120; ++i) {
    Lumo::Font* before = b.mFont;
    int tag = FontTag(before);
    b.Update();
    if (FontTag(b.mFont) != tag)
      switches.push_back(i);
  }
  EXPECT_EQ(switches, (std::vector<int>{30, 60, 90, 120}));
  mApp->mPauseCount = 1;
  int counter = b.mBlinkCounter;
  b.Update();
  EXPECT_EQ(b.mBlinkCounter, counter);
  // Needed before the next part, or its counter would stand still because of the pause and not
  // because of the zero period.
  mApp->mPauseCount = 0;

  // A period of 0 from the data: no blinking, and no division by it.
  Lumo::IntConstants[u"puzzle_select_button_flash_speed"] = 0;
  Lumo::PuzzleSelectButton still(100, 10, u"P");
  still.mBlinkCounter = 0;
  still.Update();
  EXPECT_EQ(still.mBlinkCounter, 0);
}

} // namespace
