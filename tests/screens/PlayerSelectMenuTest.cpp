/*
 * Follows the player's way through the main menu and the player selection: greeting, naming,
 * switching, deleting and leaving. Most tests call a menu's button handler with a widget's id and
 * compare two selections, the menu's own mSelected and the one stored in the profile list. They
 * may differ while an empty slot is being named and must agree once a player is chosen or deleted.
 * Typed text goes through the widget manager and so depends on which widget has the focus.
 */
#include <string>

#include "ScreensFixture.h"
#include "game/content/Constants.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/screens/Button.h"
#include "game/screens/ConfirmDeleteMenu.h"
#include "game/screens/ConfirmQuitMenu.h"
#include "game/screens/Hyperlink.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MainMenuButton.h"
#include "game/screens/OptionsMenu.h"
#include "game/screens/PlayerSelectMenu.h"
#include "game/screens/ProfileNameWidget.h"

namespace {

using LumoTest::ScreensTest;

class PlayerScreensTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    AddImage(u"Background", 800, 600);
    AddImage(u"ButtonUp", 120, 40);
    AddImage(u"ProfileButtonUp", 200, 40);
    AddImage(u"ProfileButtonOkUp", 40, 40);
    AddImage(u"ScrollButtonEnd", 20, 80);
    AddImage(u"Dialog", 520, 380);
    Lumo::LocalizedText[u"no_profile"] = u"-";
    Lumo::LocalizedText[u"enter_name"] = u"?";
  }
  template <class T>
  T* Top() {
    // Gives null both for an empty stack and for a top menu of another type, so callers can test
    // the pointer alone.
    return mApp->mOpenMenus.empty() ? nullptr : dynamic_cast<T*>(mApp->mOpenMenus.back());
  }
  Lumo::PlayerSelectMenu* OpenPlayerSelect() {
    auto* menu = new Lumo::PlayerSelectMenu();
    Lumo::ShowMenu(menu);
    Step();
    return menu;
  }
  void Type(const std::u16string& text) {
    for (char16_t ch : text)
      Manager()->KeyChar(ch);
  }
  // Delete, play and cancel are shown or hidden together. The helper checks that they agree and
  // returns the common state; a mismatch is reported without ending the test.
  static bool BottomButtonsShown(Lumo::PlayerSelectMenu* menu) {
    bool cancel = menu->mCancelButton->mVisible;
    EXPECT_EQ(menu->mDeleteButton->mVisible, cancel);
    EXPECT_EQ(menu->mPlayButton->mVisible, cancel);
    return cancel;
  }
};

TEST_F(PlayerScreensTest, MainMenuGreetsThePlayerAndLocksExtraPuzzlesUntilOpened) {
  Lumo::ProfileManager::CreateProfile(u"Ann");
  auto* menu = new Lumo::MainMenu();
  Lumo::ShowMenu(menu);
  EXPECT_EQ(menu->mName, u"Ann");
  EXPECT_TRUE(menu->mExtraPuzzlesButton->mDisabled);
  EXPECT_FALSE(menu->mPlayButton->mDisabled);
  menu->Close();
  Step();

  Lumo::ProfileState* profile = Lumo::ProfileManager::GetCurrentProfile();
  // A new profile may have no extra sets, because this fixture fills no set table. One is added so
  // that there is an entry to unlock.
  if (profile->mModes[1].empty())
    profile->mModes[1].resize(1);
  profile->mModes[1][0].mUnlock = 1;
  // A second menu is built, since the first was closed and its button was set up with the set
  // still locked.
  auto* unlocked = new Lumo::MainMenu();
  Lumo::ShowMenu(unlocked);
  EXPECT_FALSE(unlocked->mExtraPuzzlesButton->mDisabled);
}

TEST_F(PlayerScreensTest, MainMenuButtonsOpenTheirScreens) {
  Lumo::ProfileManager::CreateProfile(u"Ann");
  auto* menu = new Lumo::MainMenu();
  Lumo::ShowMenu(menu);
  // The dialogs open over the main menu, which stays.
  menu->ButtonClicked(menu->mOptionsButton->mId);
  EXPECT_NE(Top<Lumo::OptionsMenu>(), nullptr);
  // With the base class as type this matches whichever dialog is on top. The following button call
  // comes before any step, so the closed dialog has not been removed yet.
  Top<Lumo::Menu>()->Close();
  menu->ButtonClicked(menu->mQuitButton->mId);
  EXPECT_NE(Top<Lumo::ConfirmQuitMenu>(), nullptr);
  Top<Lumo::Menu>()->Close();
  Step();
  EXPECT_EQ(Top<Lumo::MainMenu>(), menu);
  // The not-you link replaces it with the player selection.
  menu->ButtonClicked(menu->mNotYouLink->mId);
  Step();
  // One menu is left: the selection took the main menu's place, unlike the dialogs above, which
  // lay over it.
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  EXPECT_NE(Top<Lumo::PlayerSelectMenu>(), nullptr);
}

TEST_F(PlayerScreensTest, NamingAnEmptySlotCreatesAndSelectsThePlayer) {
  Lumo::PlayerSelectMenu* menu = OpenPlayerSelect();
  // -1 stands for no selection, and with it the bottom buttons stay hidden.
  EXPECT_EQ(menu->mSelected, -1);
  EXPECT_FALSE(BottomButtonsShown(menu));
  EXPECT_EQ(menu->mNameWidgets[2]->mY, 140 + 84);

  menu->ButtonClicked(menu->mNameWidgets[2]->mId);
  // The slot is chosen in the menu, but no player exists yet. That is why the bottom buttons
  // remain hidden until the name is confirmed.
  EXPECT_EQ(menu->mSelected, 2);
  EXPECT_TRUE(menu->mOkButtons[2]->mVisible);
  EXPECT_EQ(Manager()->mFocusWidget, menu->mNameWidgets[2]);
  EXPECT_FALSE(BottomButtonsShown(menu));
  // The equals sign is refused in a name, so four typed characters leave Bob.
  Type(u"Bo=b");
  menu->ButtonClicked(menu->mOkButtons[2]->mId);
  EXPECT_EQ(Lumo::gProfileList.mSlots[2].mName, u"Bob");
  EXPECT_EQ(Lumo::gProfileList.mSelected, 2);
  EXPECT_FALSE(menu->mOkButtons[2]->mVisible);
  EXPECT_TRUE(BottomButtonsShown(menu));
}

TEST_F(PlayerScreensTest, ClickingAnotherSlotCommitsTheNameBeingTyped) {
  // Written straight into the list, so the slot is already named when the menu is built.
  Lumo::gProfileList.SetProfileName(5, u"Cy");
  Lumo::PlayerSelectMenu* menu = OpenPlayerSelect();
  menu->ButtonClicked(menu->mNameWidgets[0]->mId);
  Type(u"Di");
  // There is no click on the OK button: choosing another slot must store the typed name first and
  // then move the selection on.
  menu->ButtonClicked(menu->mNameWidgets[5]->mId);
  EXPECT_EQ(Lumo::gProfileList.mSlots[0].mName, u"Di");
  EXPECT_EQ(menu->mSelected, 5);
  EXPECT_EQ(Lumo::gProfileList.mSelected, 5);
  EXPECT_TRUE(BottomButtonsShown(menu));
  EXPECT_NE(Manager()->mFocusWidget, menu->mNameWidgets[5]); // a named slot is not edited

  // With nothing typed the empty slot stays free.
  menu->ButtonClicked(menu->mNameWidgets[1]->mId);
  // Slot 1 was opened for typing and left without a letter, so no player may be created from it
  // and the selection returns to 5.
  menu->ButtonClicked(menu->mNameWidgets[5]->mId);
  EXPECT_TRUE(Lumo::gProfileList.mSlots[1].mName.empty());
  EXPECT_TRUE(menu->mNameWidgets[1]->mEmpty);
  EXPECT_EQ(Lumo::gProfileList.mSelected, 5);
}

TEST_F(PlayerScreensTest, DeletingTheChosenPlayerHidesTheWayOut) {
  Lumo::gProfileList.SetProfileName(3, u"Ed");
  Lumo::ProfileManager::SelectProfile(3);
  Lumo::PlayerSelectMenu* menu = OpenPlayerSelect();
  EXPECT_EQ(menu->mSelected, 3);
  EXPECT_TRUE(BottomButtonsShown(menu));
  // Called directly, without the question that the delete button puts first.
  menu->DeleteSelected();
  // Both selections have to be cleared; if either still held 3, it would point at an empty slot.
  EXPECT_EQ(menu->mSelected, -1);
  EXPECT_EQ(Lumo::gProfileList.mSelected, -1);
  EXPECT_TRUE(Lumo::gProfileList.mSlots[3].mName.empty());
  EXPECT_FALSE(BottomButtonsShown(menu));
  EXPECT_TRUE(menu->mNameWidgets[3]->mEmpty);
}

TEST_F(PlayerScreensTest, DeleteAsksFirstOverThePlayerSelection) {
  // The placeholder is replaced by the chosen player's name, giving the question text checked
  // below.
  Lumo::LocalizedText[u"delete_text"] = u"Delete %s?";
  Lumo::gProfileList.SetProfileName(4, u"Gus");
  Lumo::ProfileManager::SelectProfile(4);
  Lumo::PlayerSelectMenu* menu = OpenPlayerSelect();
  menu->ButtonClicked(menu->mDeleteButton->mId);
  auto* question = Top<Lumo::ConfirmDeleteMenu>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->mText, u"Delete Gus?");
  EXPECT_EQ(mApp->mOpenMenus.size(), 2u);
  EXPECT_EQ(Lumo::gProfileList.mSlots[4].mName, u"Gus"); // nothing yet
  // Confirming acts on the menu underneath, which is why its selection is checked as well as the
  // stored name.
  question->OnConfirm();
  EXPECT_TRUE(Lumo::gProfileList.mSlots[4].mName.empty());
  EXPECT_EQ(menu->mSelected, -1);
}

TEST_F(PlayerScreensTest, CancelGoesBackToTheMainMenu) {
  Lumo::gProfileList.SetProfileName(0, u"Fay");
  // A player has to be selected, as the cancel button is hidden otherwise.
  Lumo::ProfileManager::SelectProfile(0);
  Lumo::PlayerSelectMenu* menu = OpenPlayerSelect();
  menu->ButtonClicked(menu->mCancelButton->mId);
  // The selection screen is removed in this step, which leaves the main menu alone on the stack.
  Step();
  ASSERT_EQ(mApp->mOpenMenus.size(), 1u);
  EXPECT_NE(Top<Lumo::MainMenu>(), nullptr);
}

} // namespace
