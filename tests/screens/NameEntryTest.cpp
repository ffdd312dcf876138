#include <string>

#include "ScreensFixture.h"
#include "game/content/ProfileList.h"
#include "game/screens/Board.h"
#include "game/screens/Button.h"
#include "game/screens/EnterNameMenu.h"
#include "game/screens/TitleScreen.h"
#include "widgets/EditWidget.h"

namespace {

using LumoTest::ScreensTest;

TEST(NameCharAllowedTest, RefusesWhatANameCannotHold) {
  struct Case {
    const char16_t* text;
    char16_t ch;
    bool allowed;
  } cases[] = {
      {u"", u'A', true},
      {u"", u' ', false},        // no leading blank
      {u"", u'\t', false},       // nor control character
      {u"Ann", u' ', true},      // a blank inside is fine
      {u"Ann", u'\x1f', false},  // a control character is not
      {u"Ann", u'"', false},
      {u"Ann", u'\\', false},
      {u"Ann", u'=', false},     // the profile file would drop it
      {u"Ann", u'&', true},
      {u"Ann", u'<', true},
      {u"Ann", u'\x00e9', true}, // beyond ASCII
      {u"ABCDEFGHI", u'J', true}, // the tenth character
      {u"ABCDEFGHIJ", u'K', false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lumo::NameCharAllowed(c.text, c.ch), c.allowed)
        << "after \"" << Lumo::WStringToString(c.text) << "\" char " << int(c.ch);
}

// Every name that can be typed comes back from the profile file exactly as typed.
TEST_F(ScreensTest, EveryTypableNameSurvivesASaveAndReload) {
  std::u16string chars;
  for (int c = 0; c < 0x10000; ++c)
    if (Lumo::NameCharAllowed(u"A", static_cast<char16_t>(c)))
      chars.push_back(static_cast<char16_t>(c));
  ASSERT_GT(chars.size(), 60000u);
  // Eight slots of ten characters at a time, each name starting with a letter and
  // ending with a character under test, so edges of the value are covered too.
  for (size_t start = 0; start < chars.size(); start += 8 * 9) {
    std::u16string names[8];
    for (int slot = 0; slot < 8; ++slot) {
      size_t from = start + static_cast<size_t>(slot) * 9;
      names[slot] = u"A" + chars.substr(std::min(from, chars.size()), 9);
      if (names[slot].size() == 1)
        names[slot] = u"A";
      ASSERT_TRUE(Lumo::NameAllowed(names[slot]));
      Lumo::gProfileList.SetProfileName(slot, names[slot]);
    }
    ASSERT_TRUE(Lumo::ProfileManager::SaveProfiles());
    Lumo::gProfileList = Lumo::ProfileList();
    { Lumo::ProfileManager reader; }
    for (int slot = 0; slot < 8; ++slot)
      ASSERT_EQ(Lumo::gProfileList.mSlots[static_cast<size_t>(slot)].mName, names[slot])
          << "characters from " << int(names[slot][1]);
  }
}

class EnterNameTest : public ScreensTest {
protected:
  void SetUp() override {
    ScreensTest::SetUp();
    mTitle = new Lumo::TitleScreen(mApp.get());
    mApp->mTitleScreen = mTitle;
    Manager()->AddWidget(mTitle);
    mTitle->ShowPlayButton();
    mTitle->ButtonClicked(mTitle->mPlayButton->mId);
    ASSERT_FALSE(mApp->mOpenMenus.empty());
    mMenu = dynamic_cast<Lumo::EnterNameMenu*>(mApp->mOpenMenus.back());
    ASSERT_NE(mMenu, nullptr);
  }
  void Type(const std::u16string& text) {
    for (char16_t ch : text)
      Manager()->KeyChar(ch);
  }
  void PressEnter() {
    Manager()->KeyDown(13);
    Manager()->KeyChar(13);
    Manager()->KeyUp(13);
  }
  Lumo::TitleScreen* mTitle = nullptr;
  Lumo::EnterNameMenu* mMenu = nullptr;
};

TEST_F(EnterNameTest, TypedNameKeepsOnlyAllowedCharactersAndEnterCreatesThePlayer) {
  EXPECT_EQ(Manager()->mFocusWidget, mMenu->mEdit);
  Type(u" Ann=1\"\\");
  EXPECT_EQ(mMenu->mEdit->mText, u"Ann1");
  Type(u"234567XY");
  EXPECT_EQ(mMenu->mEdit->mText, u"Ann1234567"); // ten characters
  PressEnter();
  EXPECT_EQ(Lumo::gProfileList.mSelected, 0);
  EXPECT_EQ(Lumo::gProfileList.mSlots[0].mName, u"Ann1234567");
  const int dialogId = mMenu->mDialogId; // the step deletes the box
  Step();
  EXPECT_EQ(mApp->mTitleScreen, nullptr);
  ASSERT_NE(mApp->mBoard, nullptr);
  EXPECT_EQ(mApp->FindDialog(dialogId), nullptr);
  EXPECT_FALSE(Manager()->HasWidget(mTitle));
}

TEST_F(EnterNameTest, AnEmptyNameDoesNothing) {
  PressEnter();
  mMenu->ButtonClicked(mMenu->mOkButton->mId);
  Step();
  EXPECT_EQ(Lumo::gProfileList.mSelected, -1);
  EXPECT_EQ(mApp->mBoard, nullptr);
  EXPECT_EQ(mApp->mOpenMenus.back(), mMenu);
  EXPECT_TRUE(Manager()->HasWidget(mTitle));
}

TEST_F(EnterNameTest, APastedTextThatIsNoNameIsRefusedWhole) {
  Type(u"Bo");
  struct Case {
    std::string clip;
    const char16_t* after;
  } cases[] = {
      {"b=c", u"Bobc"},              // the refused character is left out
      {"0123456789", u"Bobc"},       // too long as a whole
      {"xy", u"Bobcxy"},
  };
  for (const Case& c : cases) {
    mApp->WriteClipboardText(c.clip);
    mMenu->mEdit->mCursorPos = static_cast<int>(mMenu->mEdit->mText.size());
    Manager()->KeyChar(22);
    EXPECT_EQ(mMenu->mEdit->mText, c.after) << c.clip;
  }
  // A blank typed before the first letter would lead the name.
  mMenu->mEdit->mCursorPos = 0;
  Type(u" ");
  EXPECT_EQ(mMenu->mEdit->mText, u"Bobcxy");
}

} // namespace
