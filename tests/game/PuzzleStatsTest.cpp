/*
 * Checks how puzzles.xml and sets.xml are read, down to the parsing of single grid texts. A test
 * writes a small file and constructs PuzzleStats or SetStats, which fill global tables; the checks
 * then go through lookups that give an empty result for an index outside them. Grids are stored by
 * column, so mTiles[x][y] is character x of text row y. Uneven grids are padded to a square, and
 * the first of them is reported.
 */
#include "game/ContentFixture.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class PuzzleStatsTest : public ContentTest {};

// Written by column: the first group, 0 1 1 0 0, is the first character of each of the five rows
// in the XML below.
const CellGrid kHeart = {{0, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, 0}, {0, 1, 1, 0, 0}};

// A tile is one character and an art cell is two; a blank ends the row. Art pairs count in base 26
// from AA = 0, so BA is 26 and ZZ is 675, and a pair that starts with '0' is -1, a cell without
// colour.
TEST(GridText, TileAndArtRows) {
  struct Case {
    const char16_t* text;
    bool art;
    // Expected columns, not rows: "0110 1001" gives 0,1 as its first column. For the odd "AAB" the
    // sum is 26 * 66 + 32 - 1755 = -7.
    CellGrid grid;
  } cases[] = {
      {u"0110 1001", false, {{0, 1}, {1, 0}, {1, 0}, {0, 1}}},
      {u" 01", false, {{0}, {1}}}, // a leading blank is a row without cells
      {u"1:", false, {{1}, {10}}}, // any character: code - '0'
      {u"AB 00", true, {{1, -1}}},
      {u"AAZZ00", true, {{0}, {675}, {-1}}},
      {u"BA0Z", true, {{26}, {-1}}},
      {u"AAB", true, {{0}, {26 * 'B' + ' ' - 1755}}}, // the odd last character pairs with the blank
      {u"01 1", false, {{0, 1}, {1}}},                 // ragged rows give ragged columns
  };
  for (const Case& c : cases) {
    CellGrid grid;
    if (c.art)
      AppendArtRows(grid, c.text);
    else
      AppendTileRows(grid, c.text);
    EXPECT_EQ(grid, c.grid) << WStringToString(c.text);
  }
}

TEST_F(PuzzleStatsTest, ReadsModesSetsPuzzlesAndTheirGrids) {
  WriteData("puzzles.xml", R"(<game>
  <mode>
    <set>
      <puzzle name="Heart" difficulty="2" tested="true">
        <grid>
          01010
          11111
          11111
          01110
          00100
        </grid>
        <art>00AE00AE00 AEAFAEAEAE AEAEAEAEAF 00AEAEAE00 0000AE0000</art>
      </puzzle>
      <puzzle name="Same"><grid>01010 11111 11111</grid><grid>01110 00100</grid>
        <art>00AE00AE00 AEAFAEAEAE AEAEAEAEAF 00AEAEAE00 0000AE0000</art></puzzle>
    </set>
    <set>
      <puzzle name="Flags" tested="True" />
      <puzzle name="One" tested="1" difficulty="0x3" />
    </set>
  </mode>
  <mode><set><puzzle name="Extra" difficulty="1" /></set></mode>
</game>)");
  PuzzleStats stats;
  ASSERT_EQ(PuzzleTable[0].size(), 2u);
  ASSERT_EQ(PuzzleTable[1].size(), 1u);
  const PuzzleInfo& heart = GetPuzzleList(0, 0)[0];
  EXPECT_EQ(heart.mName, u"Heart");
  EXPECT_EQ(heart.mDifficulty, 2);
  EXPECT_TRUE(heart.mTested);
  EXPECT_EQ(heart.mTiles, kHeart);
  // The first pair of each art row: 00, AE, AE, 00, 00. AE is 4, and AF in the next column is 5.
  EXPECT_EQ(heart.mArt[0], (std::vector<int>{-1, 4, 4, -1, -1}));
  EXPECT_EQ(heart.mArt[1], (std::vector<int>{4, 5, 4, 4, -1}));
  // One line, or two texts of the same grid, give the same grid.
  EXPECT_EQ(GetPuzzleList(0, 0)[1].mTiles, kHeart);
  EXPECT_EQ(GetPuzzleList(0, 0)[1].mArt, heart.mArt);

  const PuzzleInfo& flags = GetPuzzleList(0, 1)[0];
  EXPECT_EQ(flags.mDifficulty, 0); // absent
  EXPECT_FALSE(flags.mTested);     // only "true" is true
  EXPECT_FALSE(GetPuzzleList(0, 1)[1].mTested);
  // The file says 0x3: numbers may be hexadecimal.
  EXPECT_EQ(GetPuzzleList(0, 1)[1].mDifficulty, 3);
  EXPECT_EQ(GetPuzzleList(1, 0)[0].mName, u"Extra");
  // Outside the table: an empty list, never a crash.
  EXPECT_TRUE(GetPuzzleList(0, 2).empty());
  EXPECT_TRUE(GetPuzzleList(2, 0).empty());
  EXPECT_TRUE(GetPuzzleList(-1, 0).empty());
}

TEST_F(PuzzleStatsTest, BadGridsAreReportedAndGivenASafeShape) {
  WriteData("puzzles.xml", "<game><mode><set>\n"
                           "<puzzle name=\"Good\"><grid>11111 11111 11111 11111 11111</grid>"
                           "<art>AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA AAAAAAAAAA</art></puzzle>\n"
                           "<puzzle name=\"Ragged\"><grid>111 11111 1</grid>\n"
                           "<art>AA</art></puzzle>\n"
                           "<puzzle name=\"Wide\"><grid>1111111</grid></puzzle>\n"
                           "<puzzle name=\"Empty\" />\n"
                           "</set></mode></game>");
  PuzzleStats stats;
  // Only the first bad puzzle is shown; every one is mended.
  ASSERT_EQ(mServices.errors.size(), 1u);
  EXPECT_EQ(mServices.errors[0], u"Puzzle 'Ragged' is not a square grid of 5, 10, 15 or 20 cells with a "
                                 u"picture of its shape on Line 4 in File 'properties/puzzles.xml'");
  const auto& set = GetPuzzleList(0, 0);
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set[0].mTiles.size(), 5u);
  // The side is the next allowed size that holds the grid: seven columns grow to 10, and a puzzle
  // without a grid gets 5.
  const std::vector<size_t> sizes = {5, 5, 10, 5};
  for (size_t i = 0; i < set.size(); ++i) {
    const PuzzleInfo& p = set[i];
    ASSERT_EQ(p.mTiles.size(), sizes[i]) << i;
    ASSERT_EQ(p.mArt.size(), sizes[i]) << i;
    for (size_t x = 0; x < sizes[i]; ++x) {
      EXPECT_EQ(p.mTiles[x].size(), sizes[i]);
      EXPECT_EQ(p.mArt[x].size(), sizes[i]);
    }
  }
  // Missing tiles are filled with 0 and missing art cells with -1.
  EXPECT_EQ(set[1].mTiles[0], (std::vector<int>{1, 1, 1, 0, 0}));
  // The second row of "111 11111 1" is the first to reach column 4, so its cell lands at the top
  // of that column and not in row 1.
  EXPECT_EQ(set[1].mTiles[4], (std::vector<int>{1, 0, 0, 0, 0})); // cells join columns in order
  EXPECT_EQ(set[1].mArt[0], (std::vector<int>{0, -1, -1, -1, -1}));
  EXPECT_EQ(set[2].mTiles[6][0], 1);
  EXPECT_EQ(set[2].mTiles[6][1], 0);
}

TEST_F(PuzzleStatsTest, ElementsWithoutAPlaceAreIgnored) {
  WriteData("puzzles.xml", R"(<game>
  <grid>11111</grid>
  <puzzle name="Orphan" />
  <mode><puzzle name="NoSet" /><set /></mode>
  <mode />
  <mode><set><puzzle name="Third" /></set></mode>
</game>)");
  PuzzleStats stats;
  EXPECT_TRUE(mServices.errors.empty());
  // The puzzle outside a set is dropped, but the empty set after it still counts. The third mode
  // has no place in a table of two.
  EXPECT_EQ(PuzzleTable[0].size(), 1u);
  EXPECT_TRUE(PuzzleTable[0][0].empty());
  EXPECT_TRUE(PuzzleTable[1].empty());
}

TEST_F(PuzzleStatsTest, SetsWithGroupsAndMusic) {
  // Music names are turned into ids while the file is read, so the table has to be filled first.
  MusicTable[u"country"] = 3;
  WriteData("sets.xml", R"(<sets>
  <group size="9" />
  <mode>
    <set name="meadow" x="210" y="-30">
      <group size="3" /><group size="5" />
      <music name="country" /><music name="unknown" />
    </set>
    <set name="hills" />
  </mode>
  <mode><set name="extra_a" x="0x10" /></mode>
  <mode><set name="third" /></mode>
</sets>)");
  SetStats stats;
  EXPECT_EQ(GetSetCount(0), 2);
  EXPECT_EQ(GetSetCount(1), 1);
  EXPECT_EQ(GetSetCount(2), 0);
  const SetInfo& meadow = GetSetInfo(0, 0);
  EXPECT_EQ(meadow.mName, u"meadow");
  EXPECT_EQ(meadow.mX, 210);
  EXPECT_EQ(meadow.mY, -30);
  EXPECT_EQ(meadow.mGroupSizes, (std::vector<int>{3, 5}));
  // A name the table does not know gives id 0, and looking it up adds it to the table.
  EXPECT_EQ(meadow.mMusicIds, (std::vector<int>{3, 0}));
  EXPECT_EQ(MusicTable.count(u"unknown"), 1u);
  EXPECT_TRUE(GetSetInfo(0, 1).mGroupSizes.empty());
  EXPECT_EQ(GetSetInfo(1, 0).mX, 16);
  // An index past the sets, or past the modes, gives an info with an empty name.
  EXPECT_EQ(GetSetInfo(0, 5).mName, u"");
  EXPECT_EQ(GetSetInfo(3, 0).mName, u"");
}

// A missing file is no error: the tables just stay empty.
TEST_F(PuzzleStatsTest, BothFilesMissing) {
  PuzzleStats puzzles;
  SetStats sets;
  EXPECT_EQ(GetSetCount(0), 0);
  EXPECT_EQ(GetSetCount(1), 0);
  EXPECT_TRUE(mServices.errors.empty());
}

} // namespace
} // namespace LumoTest
