#include "game/ContentFixture.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class LocalizationTest : public ContentTest {};

TEST_F(LocalizationTest, ReadsIdsPairsCreditsTextsAndPuzzleNames) {
  WriteData("localization.xml", R"(Before any element
<localization>
  <id tag="time" value="Time %d:%02d[br]" />
  <pair tag="hint_intro" title="A[br]coin" text="C" />
  <quit_text>Quit   the game?
    (Progress = kept.)</quit_text>
  <credit title="Made [br] with" name="" />
  <credit title="" name="The team" />
  <set name="meadow">
    <puzzle>A heart.</puzzle>
    <puzzle>A[br]tree.</puzzle>
  </set>
  <set name="hills" />
  <id tag="after" value="x" />
  Trailing text
</localization>)");
  Localization localization;
  EXPECT_TRUE(mServices.errors.empty());
  EXPECT_EQ(LocalizedText[u"time"], u"Time %d:%02d\n");
  EXPECT_EQ(LocalizedText[u"hint_intro_title"], u"A\ncoin");
  EXPECT_EQ(LocalizedText[u"hint_intro_text"], u"C");
  EXPECT_EQ(LocalizedText[u"quit_text"], u"Quit the game? (Progress = kept.)");
  // Text before any element goes to the empty key; "id", "set" and the end tags leave
  // the current element as it was.
  EXPECT_EQ(LocalizedText[u""], u"Before any element");
  EXPECT_EQ(LocalizedText[u"puzzle"], u"");
  ASSERT_EQ(Credits.size(), 2u);
  EXPECT_EQ(Credits[0].mTitle, u"Made [br] with"); // credits are not expanded
  EXPECT_EQ(Credits[1].mName, u"The team");
  EXPECT_EQ(PuzzleNames[u"meadow"].mSetName, u"meadow");
  EXPECT_EQ(PuzzleNames[u"meadow"].mPuzzleNames, (std::vector<std::u16string>{u"A heart.", u"A\ntree."}));
  // The trailing text followed a "puzzle" element: it names a puzzle of the last set.
  EXPECT_EQ(PuzzleNames[u"hills"].mPuzzleNames, (std::vector<std::u16string>{u"Trailing text"}));

  size_t before = LocalizedText.size();
  EXPECT_EQ(LocalizedText[u"unknown"], u"");
  EXPECT_EQ(LocalizedText.size(), before + 1);
}

TEST_F(LocalizationTest, ExpandLineBreaks) {
  struct Case {
    std::u16string in, out;
  } cases[] = {{u"", u""},          {u"[br]", u"\n"},     {u"a[br]b[br]", u"a\nb\n"},
               {u"[br[br]]", u"[br\n]"}, {u"[BR]", u"[BR]"}, {u"[br][br]", u"\n\n"}};
  for (const Case& c : cases)
    EXPECT_EQ(Localization::ExpandLineBreaks(c.in), c.out) << WStringToString(c.in);
}

} // namespace
} // namespace LumoTest
