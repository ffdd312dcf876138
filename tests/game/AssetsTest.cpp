/*
 * Runs the asset reader over small XML files in the test's folder and checks what lands in the
 * global name tables and in the recording services. Assets(true) only counts and Assets(false)
 * loads, so the total of the first pass can be compared with the progress ticks of the second.
 * ReleaseAssets then gives the ids back through the same services, whose logs show which ones went
 * and in what order.
 */
#include "game/ContentFixture.h"

namespace LumoTest {
namespace {

using namespace Lumo;

const char* kAssets = R"(<assets>
  <image name="Tiles" path="images/game" />
  <image name="Plane" path="images/dynamic/map" />
  <image name="Broken" path="images/bad" />
  <sound name="Click" path="sounds" />
  <sound name="Missing" path="sounds/bad" />
  <soundloop name="Fuse" path="sounds/loops" />
  <music name="a" path="music" />
  <music name="b" path="music/bad" />
  <music name="c" path="music" />
  <other name="x" path="y" />
</assets>)";

class AssetsTest : public ContentTest {};

TEST_F(AssetsTest, LoadsEveryKindAndTicksOncePerCountedItem) {
  WriteData("assets.xml", kAssets);
  // The resource manager's first sound holds id 0.
  mServices.sounds.LoadSoundInto(0, "manifest/sound");

  int counted = Assets(true).mElementCount;
  EXPECT_TRUE(ImageTable.empty());
  EXPECT_TRUE(mServices.images.empty());
  Assets assets(false);

  // Entries that fail to load count too: Tiles, Broken, Click, Missing, Fuse and the three music
  // entries make eight, and the ninth is an element outside the known kinds.
  EXPECT_EQ(counted, 9); // the "/dynamic/" image is neither counted nor loaded
  EXPECT_EQ(mServices.progress, counted);
  EXPECT_EQ(mServices.images, (std::vector<std::string>{"images/game/Tiles", "images/bad/Broken"}));
  ASSERT_NE(ImageTable[u"Tiles"], nullptr);
  EXPECT_EQ(ImageTable[u"Tiles"]->mFilePath, "images/game/Tiles");
  EXPECT_EQ(ImageTable[u"Broken"], nullptr);
  // Tested with count, since operator[] would itself insert the missing name.
  EXPECT_EQ(ImageTable.count(u"Plane"), 0u);

  EXPECT_EQ(SoundTable[u"Click"], 1);
  EXPECT_EQ(mServices.sounds.NameOf(1), "sounds/Click");
  EXPECT_EQ(SoundTable[u"Missing"], -1);
  // Sounds and loops draw on one run of ids, and the failed Missing used none up, so Fuse follows
  // Click's 1 with 2.
  EXPECT_EQ(SoundLoopTable[u"Fuse"], 2);

  EXPECT_EQ(MusicTable[u"a"], 0);
  EXPECT_EQ(MusicTable[u"b"], -1);
  // A failed track does use up its id: b was tried as 1, so c gets 2.
  EXPECT_EQ(MusicTable[u"c"], 2);
  EXPECT_EQ(mServices.music.loaded[2], std::make_pair(2, std::string("music/c.ogg")));

  // Unknown names enter the default.
  EXPECT_EQ(SoundTable[u"nope"], 0);
  EXPECT_EQ(ImageTable[u"nope"], nullptr);
  EXPECT_EQ(ImageTable.count(u"nope"), 1u);

  ReleaseAssets();
  // Only what the reader loaded goes: never id 0, entered by the lookup above.
  EXPECT_EQ(mServices.sounds.released, (std::vector<int>{1, 2}));
  // The -1 stored for b is skipped.
  EXPECT_EQ(mServices.music.unloaded, (std::vector<int>{0, 2}));
  EXPECT_TRUE(ImageTable.empty() && SoundTable.empty() && SoundLoopTable.empty() && MusicTable.empty());
}

TEST_F(AssetsTest, MissingFileIsSilentAndEmpty) {
  EXPECT_EQ(Assets(true).mElementCount, 0);
  Assets assets(false);
  EXPECT_FALSE(assets.HadError());
  EXPECT_TRUE(mServices.errors.empty());
  EXPECT_EQ(mServices.progress, 0);
  EXPECT_TRUE(ImageTable.empty() && SoundTable.empty() && MusicTable.empty());
}

TEST_F(AssetsTest, RepeatedImageNameKeepsTheLaterImage) {
  WriteData("assets.xml", R"(<assets><image name="A" path="one" /><image name="A" path="two" /></assets>)");
  Assets assets(false);
  ASSERT_NE(ImageTable[u"A"], nullptr);
  EXPECT_EQ(ImageTable[u"A"]->mFilePath, "two/A"); // the first was freed (leak check under ASan)
}

} // namespace
} // namespace LumoTest
