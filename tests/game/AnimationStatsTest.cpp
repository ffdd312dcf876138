/*
 * Writes small animations.xml files, loads them through AnimationStats and looks the scripts up by
 * name in the shared AnimationTable. A counting run goes first and must leave that table empty.
 * The table is cleared between the two files, so the final size speaks of the second file alone.
 */
#include "game/ContentFixture.h"

namespace LumoTest {
namespace {

using namespace Lumo;

class AnimationStatsTest : public ContentTest {};

TEST_F(AnimationStatsTest, ScriptsHoldTheirCommandsInFileOrder) {
  WriteData("animations.xml", R"(<animations>
  <stray x="1" />
  <animation name="intro">
    <add id="1" image="Plane" x="10" tag="ignored" />
    <move id="1" x="20">
      <wait time="5" />
    </move>
  </animation>
  <animation name="other"><signal message="go" /></animation>
  <animation name="intro"><pause time="3" /></animation>
</animations>)");
  // The three animation elements count, the repeated "intro" included; the stray element and the
  // commands do not.
  int counted = AnimationStats(true).mElementCount;
  EXPECT_TRUE(AnimationTable.empty());
  AnimationStats stats(false);
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(mServices.progress, 3);

  // The second "intro" replaces the first.
  const AnimationScript& intro = FindAnimationScript(u"intro");
  EXPECT_EQ(intro.mName, u"intro");
  // Appending to the first "intro" would have left four commands here: add, move, wait and pause.
  ASSERT_EQ(intro.mCommands.size(), 1u);
  EXPECT_EQ(intro.mCommands[0], (ScriptCommand{{u"tag", u"pause"}, {u"time", u"3"}}));

  // Nested elements are commands of the same script; "tag" is the element's name.
  const AnimationScript& other = FindAnimationScript(u"other");
  ASSERT_EQ(other.mCommands.size(), 1u);
  EXPECT_EQ(other.mCommands[0].at(u"message"), u"go");

  AnimationTable.clear();
  WriteData("animations.xml", R"(<animations><animation name="a">
    <add id="1" image="Plane" x="10" tag="ignored" /><move id="1"><wait time="5" /></move>
  </animation></animations>)");
  AnimationStats again(false);
  const AnimationScript& a = FindAnimationScript(u"a");
  ASSERT_EQ(a.mCommands.size(), 3u);
  // The attribute tag="ignored" loses to the element's own name, "add".
  EXPECT_EQ(a.mCommands[0],
            (ScriptCommand{{u"tag", u"add"}, {u"id", u"1"}, {u"image", u"Plane"}, {u"x", u"10"}}));
  EXPECT_EQ(a.mCommands[1].at(u"tag"), u"move");
  EXPECT_EQ(a.mCommands[2].at(u"tag"), u"wait");
  // The command before any script was dropped; an unknown script is entered empty.
  EXPECT_TRUE(FindAnimationScript(u"missing").mCommands.empty());
  // The two entries are "a" and "missing", the latter made by the lookup above.
  EXPECT_EQ(AnimationTable.size(), 2u);
}

} // namespace
} // namespace LumoTest
