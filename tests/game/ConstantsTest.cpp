/*
 * Feeds constants.xml and game.xml to their readers, whose constructors parse the file and fill
 * global tables that the checks then look up by tag or grid size. The cases fix how odd values,
 * repeated tags and missing entries resolve, and what survives a syntax error. Lookups of absent
 * keys insert defaults, so the size checks at the end of a test include the keys it asked for.
 */
#include <cmath>

#include "game/ContentFixture.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class ConstantsTest : public ContentTest {};

TEST_F(ConstantsTest, ReadsIntsDoublesAndColours) {
  WriteData("constants.xml", R"(<constants>
  <int tag="plain" value="42" />
  <int tag="hex" value="0x1F" />
  <int tag="negative" value="-7" />
  <int tag="stray" value="12a" />
  <int tag="again" value="1" />
  <int tag="again" value="2" />
  <double tag="tenth" value="0.1" />
  <double tag="bad" value="5e-1" />
  <color tag="opaque" red="10" green="20" blue="30" />
  <color tag="empty_alpha" red="10" green="20" blue="30" alpha="" />
  <color tag="seethrough" red="1" green="2" blue="3" alpha="48" />
  <unknown tag="plain" value="99" />
</constants>)");
  Constants constants;
  EXPECT_EQ(IntConstants[u"plain"], 42);
  EXPECT_EQ(IntConstants[u"hex"], 31);
  EXPECT_EQ(IntConstants[u"negative"], -7);
  // A stray character voids the whole number: "12a" gives 0, not 12.
  EXPECT_EQ(IntConstants[u"stray"], 0);
  EXPECT_EQ(IntConstants[u"again"], 2);
  // The value passes through float before it is stored as a double, so it equals 0.1f widened and
  // differs from the double 0.1.
  EXPECT_EQ(DoubleConstants[u"tenth"], static_cast<double>(0.1f));
  EXPECT_NE(DoubleConstants[u"tenth"], 0.1);
  // Exponent notation is not accepted, so "5e-1" gives 0.0 instead of 0.5.
  EXPECT_EQ(DoubleConstants[u"bad"], 0.0);
  for (const char16_t* tag : {u"opaque", u"empty_alpha"}) {
    const Color& c = ColorConstants[tag];
    EXPECT_EQ(std::vector<int>({c.mRed, c.mGreen, c.mBlue, c.mAlpha}), std::vector<int>({10, 20, 30, 255}));
  }
  EXPECT_EQ(ColorConstants[u"seethrough"].mAlpha, 48);
  // Missing tags enter their defaults.
  EXPECT_EQ(IntConstants[u"none"], 0);
  EXPECT_EQ(DoubleConstants[u"none"], 0.0);
  EXPECT_EQ(ColorConstants[u"none"].mAlpha, 255);
  EXPECT_EQ(ColorConstants[u"none"].mRed, 0);
  // The six are plain, hex, negative, stray, again (entered once, later value kept) and none,
  // which the lookup above added. The unknown element with tag "plain" changed nothing.
  EXPECT_EQ(IntConstants.size(), 6u);
}

TEST_F(ConstantsTest, SyntaxErrorNamesLineAndFileAndKeepsWhatWasRead) {
  std::string text = "<constants>\n";
  for (int line = 2; line <= 11; ++line)
    text += "  <int tag=\"v" + std::to_string(line) + "\" value=\"" + std::to_string(line) + "\" />\n";
  text += "  <int tag=\"x\" value=\"1\" <\n"; // line 12
  text += "</constants>\n";
  WriteData("constants.xml", text);
  Constants constants;
  ASSERT_EQ(mServices.errors.size(), 1u);
  const std::u16string& error = mServices.errors[0];
  EXPECT_NE(error.find(u" on Line 12 in File 'properties/constants.xml'"), std::u16string::npos)
      << WStringToString(error);
  EXPECT_EQ(error, constants.GetErrorText());
  EXPECT_EQ(IntConstants[u"v2"], 2);
  EXPECT_EQ(IntConstants[u"v11"], 11);
}

TEST_F(ConstantsTest, GameRulesAndMusicFollowTheMusicTable) {
  // The tracks must be in the table before GameStats is built, because it turns the names in
  // game.xml into ids while reading.
  MusicTable[u"menu"] = 0;
  MusicTable[u"select"] = 1;
  MusicTable[u"map"] = 2;
  WriteData("game.xml", R"(<game main-menu-music="menu" puzzle-select-music="select" map-music="map"
      extra-puzzles-music="unknown">
  <grid size="5" hints="3" hint-reward="1" mistakes="3" />
  <grid size="10" hints="6" hint-reward="2" mistakes="4" />
</game>)");
  GameStats stats;
  EXPECT_EQ(GameMusic.mMainMenu, 0);
  EXPECT_EQ(GameMusic.mPuzzleSelect, 1);
  EXPECT_EQ(GameMusic.mMap, 2);
  // An unknown track name is entered with id 0, so it ends up with the same id as "menu".
  EXPECT_EQ(GameMusic.mExtraPuzzles, 0);
  EXPECT_EQ(MusicTable.count(u"unknown"), 1u);
  EXPECT_EQ(GetGridRules(10).mHints, 6);
  EXPECT_EQ(GetGridRules(10).mHintReward, 2);
  EXPECT_EQ(GetGridRules(10).mMistakes, 4);
  EXPECT_EQ(GetGridRules(5).mMistakes, 3);
  EXPECT_EQ(GetGridRules(15).mHints, 0);
  // Sizes 5 and 10 come from the file; asking for 15 added a third, zeroed entry.
  EXPECT_EQ(GridRulesTable.size(), 3u);
}

} // namespace
} // namespace LumoTest
