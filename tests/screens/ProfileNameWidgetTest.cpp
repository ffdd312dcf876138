/*
 * Drives a ProfileNameWidget by direct calls and checks how its label, empty flag and button image
 * follow selecting, typing, erasing and clearing.
 */
#include "ScreensFixture.h"
#include "game/content/Localization.h"
#include "game/screens/ProfileNameWidget.h"

namespace {

using LumoTest::ScreensTest;

TEST_F(ScreensTest, ProfileSlotTakesTypedLettersInPlaceOfItsPlaceholder) {
  Lumo::LocalizedText[u"no_profile"] = u"Empty";
  Lumo::LocalizedText[u"enter_name"] = u"Type";
  AddImage(u"ProfileButtonUp", 200, 40);
  // The x given is the centre: with an image 200 wide the left edge is 400 - 100 = 300.
  Lumo::ProfileNameWidget slot(400, 100, u"", nullptr);
  EXPECT_EQ(slot.GetRect(), Lumo::Rect(300, 100, 200, 40));
  EXPECT_EQ(slot.mLabel, u"Empty");
  slot.Select();
  EXPECT_EQ(slot.mLabel, u"Type");
  EXPECT_EQ(slot.mButtonImage, slot.mDownImage);

  slot.KeyChar(u'A');
  EXPECT_EQ(slot.mLabel, u"A");
  EXPECT_FALSE(slot.mEmpty);
  // Character 8 is backspace. The slot is still selected, so its placeholder is "Type", not
  // "Empty".
  slot.KeyChar(8);
  EXPECT_TRUE(slot.mEmpty);
  EXPECT_EQ(slot.mLabel, u"Type");
  slot.KeyChar(8); // nothing left to remove
  EXPECT_EQ(slot.mLabel, u"Type");

  // Eleven letters are sent, so the last one, k, must be dropped.
  for (char16_t c : std::u16string(u"Abcdefghijk"))
    slot.KeyChar(c);
  EXPECT_EQ(slot.mLabel, u"Abcdefghij"); // ten at the most
  slot.Clear();
  EXPECT_TRUE(slot.mEmpty);
  EXPECT_EQ(slot.mLabel, u"Empty");
  EXPECT_EQ(slot.mButtonImage, Lumo::ImageTable[u"ProfileButtonUp"]);

  Lumo::ProfileNameWidget named(400, 100, u"Ann", nullptr);
  EXPECT_EQ(named.mLabel, u"Ann");
  named.Select();
  EXPECT_EQ(named.mLabel, u"Ann");
}

} // namespace
