// The script commands that create sprites, change them and play sounds.

#include <cmath>

#include "SpriteFixture.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/Sparkle.h"

using namespace Lumo;

namespace {
using Attrs = std::vector<std::pair<std::u16string, std::u16string>>;
} // namespace

// Runs short command lists and looks at the sprites they leave. A script runs inside AddWidget
// until it has to wait, so after Run the effects of the commands can be read at once, before any
// update has moved or faded anything.
class SpriteCommandsTest : public LumoTest::SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    mCell = TableImage(u"cell", 40, 20, 0xFFFF0000);
    mStar = TableImage(u"star", 6, 6, 0xFFFFFFFF);
  }
  // An image in ImageTable, which owns it.
  MemoryImage* TableImage(const std::u16string& name, int w, int h, uint32_t argb) {
    auto* image = new MemoryImage();
    image->Create(w, h);
    for (int i = 0; i < w * h; ++i)
      image->GetBits()[i] = argb;
    // The pixels were written straight into the buffer, so the image has to be told that they
    // changed.
    image->BitsChanged();
    ImageTable[name] = image;
    return image;
  }
  // Runs the commands, then persists, on a scripted sprite at (0, 0) of the root.
  AnimationWidget* Run(std::vector<Attrs> commands) {
    // Without "persist" the script would come to its end, and the host would finish and take its
    // sprites with it before the test could look at them.
    commands.push_back({{u"tag", u"persist"}});
    // The counter gives each call its own script name, so one test can run several scripts side by
    // side.
    const std::u16string name = u"script" + StringToWString(std::to_string(++mScripts));
    AddScript(name, commands);
    auto* host = new AnimationWidget(name, 0, 0);
    // The size is set before attaching because the commands already run inside AddWidget.
    host->Resize(0, 0, 100, 50);
    mRoot->AddWidget(host);
    return host;
  }
  // Null when the id is unknown and also when the sprite found is not a DynamicWidget.
  DynamicWidget* Sprite(AnimationWidget* host, const std::u16string& id) {
    return dynamic_cast<DynamicWidget*>(host->FindSprite(id));
  }
  MemoryImage* mCell = nullptr;
  MemoryImage* mStar = nullptr;
  int mScripts = 0;
};

// The point given by x and y is the left top corner unless an alignment says otherwise. For the 40
// by 20 cell, centring gives 400 - 20 = 380 and 300 - 10 = 290, right gives 400 - 40 = 360, and
// bottom gives 300 - 20 = 280. An empty alignment counts as left or top.
TEST_F(SpriteCommandsTest, AddPlacesTheImageSpriteByItsAlignment) {
  struct Case {
    const char16_t* align;
    const char16_t* valign;
    int x, y;
  };
  const Case cases[] = {{u"center", u"center", 380, 290},
                        {u"right", u"", 360, 300},
                        {u"", u"", 400, 300},
                        {u"", u"bottom", 400, 280}};
  for (const Case& c : cases) {
    AnimationWidget* host = Run({{{u"tag", u"add"}, {u"image", u"cell"}, {u"id", u"s"},
                                  {u"x", u"400"}, {u"y", u"300"}, {u"align", c.align},
                                  {u"valign", c.valign}, {u"opacity", u"0.5"}}});
    DynamicWidget* s = Sprite(host, u"s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mX, c.x) << WStringToString(c.align);
    EXPECT_EQ(s->mY, c.y);
    EXPECT_EQ(s->mImage, mCell);
    EXPECT_DOUBLE_EQ(s->mOpacity, 0.5);
    EXPECT_EQ(s->mParent, host);
  }
  // Neither image nor text: no sprite at all; an image the table lacks: an empty one.
  AnimationWidget* host = Run({{{u"tag", u"add"}, {u"id", u"none"}},
                               {{u"tag", u"add"}, {u"image", u"missing"}, {u"id", u"m"}}});
  EXPECT_EQ(host->FindSprite(u"none"), nullptr);
  ASSERT_NE(Sprite(host, u"m"), nullptr);
  EXPECT_EQ(Sprite(host, u"m")->mImage, nullptr);
  EXPECT_EQ(Sprite(host, u"m")->mWidth, 0);
}

TEST_F(SpriteCommandsTest, AddRectFillsAnImageOfItsOwn) {
  AnimationWidget* host = Run({{{u"tag", u"add-rect"}, {u"id", u"r"}, {u"width", u"800"},
                                {u"height", u"600"}, {u"red", u"0"}, {u"green", u"0.5"},
                                {u"blue", u"1"}, {u"opacity", u"0.5"}, {u"x", u"3"}}});
  DynamicWidget* r = Sprite(host, u"r");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->mImage, nullptr);
  EXPECT_TRUE(r->mOwnsImage);
  EXPECT_EQ(r->mWidth, 800);
  EXPECT_EQ(r->mHeight, 600);
  EXPECT_EQ(r->mX, 3);
  EXPECT_DOUBLE_EQ(r->mOpacity, 0.5);
  auto* image = dynamic_cast<MemoryImage*>(r->mImage);
  ASSERT_NE(image, nullptr);
  // The last pixel shows that the whole 800 by 600 area is filled. The channels are fractions of
  // 255 rounded down: 0.5 gives 127, or 0x7F. The pixel itself is opaque, since the opacity of 0.5
  // is kept in the sprite.
  EXPECT_EQ(image->GetBits()[600 * 800 - 1], 0xFF007FFFu);
  r->Finish(); // the image goes with the sprite
  Tick();
}

// A coordinate of 0 means that the sprite keeps its place on that axis: from (40, 70), x 100 and y
// 0 give the target (100, 70). "move" leaves the sprite there and "remove" finishes it on arrival.
// Speed 0 jumps to the target within the command.
TEST_F(SpriteCommandsTest, MoveAndRemoveGoToTheTargetAndRemoveFinishesOnArrival) {
  struct Case {
    const char16_t* tag;
    const char16_t* speed;
    bool jumps;
    bool finishes;
  };
  const Case cases[] = {{u"move", u"", false, false},
                        {u"remove", u"", false, true},
                        {u"move", u"0", true, false},
                        {u"remove", u"0", true, true}};
  for (const Case& c : cases) {
    Attrs move = {{u"tag", c.tag}, {u"id", u"s"}, {u"x", u"100"}, {u"y", u"0"}};
    // The attribute is left out when the case has no speed, so that the default movement is
    // tested; "0" is a speed of its own and means a jump.
    if (*c.speed)
      move.push_back({u"speed", c.speed});
    AnimationWidget* host = Run({{{u"tag", u"add"}, {u"image", u"cell"}, {u"id", u"s"},
                                  {u"x", u"40"}, {u"y", u"70"}},
                                 move});
    DynamicWidget* s = Sprite(host, u"s");
    if (c.jumps && c.finishes) {
      EXPECT_EQ(s, nullptr); // arrived at once and gone
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mTargetX, 100);
    EXPECT_EQ(s->mTargetY, 70);
    if (c.jumps) {
      EXPECT_EQ(s->mX, 100);
      continue;
    }
    // The starting speed grows with the logarithm of the distance: for 100 - 40 = 60 pixels it is
    // about 7.27 pixels an update.
    EXPECT_NEAR(s->mVelX, 1.8 * std::log(60.0) - 0.1, 1e-9);
    // Twelve updates are enough to arrive, so the removed sprite can no longer be found while the
    // moved one stays.
    Tick(12);
    EXPECT_EQ(Sprite(host, u"s") != nullptr, !c.finishes) << WStringToString(c.tag);
  }
}

// No update runs between the commands and the checks, so the fields hold what the commands set:
// the rotation still has all its 90 degrees to go. The last command names a sprite that does not
// exist and must change nothing.
TEST_F(SpriteCommandsTest, CommandsReachTheirSpriteOperations) {
  AnimationWidget* host = Run({
      {{u"tag", u"add"}, {u"image", u"cell"}, {u"id", u"s"}, {u"cols", u"2"}},
      {{u"tag", u"rotate"}, {u"id", u"s"}, {u"angle", u"90"}, {u"speed", u"2"}},
      {{u"tag", u"fade"}, {u"id", u"s"}, {u"opacity", u"0.25"}},
      {{u"tag", u"flash"}, {u"id", u"s"}, {u"interval", u"5"}},
      {{u"tag", u"cycle"}, {u"id", u"s"}, {u"rate", u"3"}},
      {{u"tag", u"bob"}, {u"id", u"s"}, {u"height", u"4"}, {u"speed", u"10"}},
      {{u"tag", u"scale"}, {u"id", u"s"}, {u"factor", u"1.5"}},
      {{u"tag", u"clip"}, {u"id", u"s"}, {u"x2", u"30"}, {u"position", u"absolute"}},
      {{u"tag", u"flip"}, {u"id", u"s"}, {u"dir", u"vertical"}},
      {{u"tag", u"rotate"}, {u"id", u"nobody"}, {u"angle", u"90"}},
  });
  DynamicWidget* s = Sprite(host, u"s");
  ASSERT_NE(s, nullptr);
  // Two columns split the image 40 wide into frames of 20, and the sprite is as wide as one frame.
  EXPECT_EQ(s->mWidth, 20);
  EXPECT_DOUBLE_EQ(s->mRotationLeft, 90);
  EXPECT_DOUBLE_EQ(s->mRotationSpeed, 2);
  EXPECT_DOUBLE_EQ(s->mFadeTarget, 0.25);
  // The rate is negative because the target lies below the present opacity.
  EXPECT_DOUBLE_EQ(s->mFadeRate, -0.02); // the automatic speed
  EXPECT_FALSE(s->mFinishWhenDone);
  EXPECT_EQ(s->mFlashCounter, -20); // the default lead time
  // One period is two intervals of 5.
  EXPECT_EQ(s->mFlashPeriod, 10);
  EXPECT_EQ(s->mFrameRate, 3);
  EXPECT_DOUBLE_EQ(s->mBobHeight, 4);
  EXPECT_DOUBLE_EQ(s->mScaleX, 1.5);
  // A clip with absolute position goes into mParentClip, here with its right edge at x2 = 30.
  // mOwnClip is left at a rectangle wide enough to cut nothing from a sprite this small.
  EXPECT_EQ(s->mParentClip.mX + s->mParentClip.mWidth, 30);
  EXPECT_EQ(s->mOwnClip, Rect(-1000, -1000, 2000, 2000));
  // The vertical flip mirrors y in mTransform. The factor 1.5 is kept apart in mScaleX, so the
  // entry is exactly -1.
  EXPECT_FLOAT_EQ(s->mTransform.GetMatrix().m11, -1);
}

// mWidgets runs from back to front. From a, b, c, sending c to the back gives c, a, b; putting a
// in front of b gives c, b, a. The last command names an unknown sprite x and leaves the order
// alone.
TEST_F(SpriteCommandsTest, OrderCommandsRearrangeTheContainer) {
  Attrs add = {{u"tag", u"add"}, {u"image", u"cell"}};
  // Works on a copy of the common attributes, so each command gets just one id.
  auto with = [&](const char16_t* id) {
    Attrs a = add;
    a.push_back({u"id", id});
    return a;
  };
  AnimationWidget* host = Run({with(u"a"), with(u"b"), with(u"c"),
                               {{u"tag", u"bring-to-back"}, {u"id", u"c"}},
                               {{u"tag", u"put-in-front"}, {u"id1", u"a"}, {u"id2", u"b"}},
                               {{u"tag", u"put-behind"}, {u"id1", u"x"}, {u"id2", u"b"}}});
  std::vector<Widget*> order(host->mWidgets.begin(), host->mWidgets.end());
  EXPECT_EQ(order, (std::vector<Widget*>{host->FindSprite(u"c"), host->FindSprite(u"b"),
                                         host->FindSprite(u"a")}));
}

// The attached sprite is drawn at its offset from the other one and then goes away. Sprite a lies
// at (15 - 10, 12 - 10) = (5, 2) and covers columns 5 to 8 and rows 2 to 5 of b; a2 lies at (20,
// 0) and covers columns 20 to 23 and rows 0 to 3. Attaching b to itself must leave it in place.
TEST_F(SpriteCommandsTest, AttachBakesOneSpriteIntoACopyOfTheOther) {
  MemoryImage* blue = TableImage(u"blue", 4, 4, 0xFF0000FF);
  AnimationWidget* host = Run({
      {{u"tag", u"add"}, {u"image", u"cell"}, {u"id", u"b"}, {u"x", u"10"}, {u"y", u"10"}},
      {{u"tag", u"add"}, {u"image", u"blue"}, {u"id", u"a"}, {u"x", u"15"}, {u"y", u"12"}},
      {{u"tag", u"attach"}, {u"id", u"a"}, {u"to", u"b"}},
      {{u"tag", u"add"}, {u"image", u"blue"}, {u"id", u"a2"}, {u"x", u"30"}, {u"y", u"10"}},
      {{u"tag", u"attach"}, {u"id", u"a2"}, {u"to", u"b"}},
      {{u"tag", u"attach"}, {u"id", u"b"}, {u"to", u"b"}},
  });
  EXPECT_EQ(host->FindSprite(u"a"), nullptr);
  EXPECT_EQ(host->FindSprite(u"a2"), nullptr);
  DynamicWidget* b = Sprite(host, u"b");
  ASSERT_NE(b, nullptr);
  // The image from the table may be shared by other sprites, so b gets a copy of its own to draw
  // into.
  EXPECT_NE(b->mImage, mCell);
  EXPECT_TRUE(b->mOwnsImage);
  auto* baked = dynamic_cast<MemoryImage*>(b->mImage);
  ASSERT_NE(baked, nullptr);
  // Lets red and blue differ by one step, as drawing may round them.
  auto near = [](uint32_t got, uint32_t want) {
    const Color g(static_cast<int>(got)), w(static_cast<int>(want));
    return std::abs(g.mRed - w.mRed) <= 1 && std::abs(g.mBlue - w.mBlue) <= 1;
  };
  // Pixels are addressed as row * 40 + column: here row 3, column 6, inside the first blue square.
  // The third check, at row 15, column 2, lies outside both squares and must still be red.
  EXPECT_TRUE(near(baked->GetBits()[3 * 40 + 6], 0xFF0000FF));  // the first one
  EXPECT_TRUE(near(baked->GetBits()[1 * 40 + 21], 0xFF0000FF)); // the second, same copy
  EXPECT_TRUE(near(baked->GetBits()[15 * 40 + 2], 0xFFFF0000));
  // The table's image is untouched.
  EXPECT_EQ(mCell->GetBits()[3 * 40 + 6], 0xFFFF0000u);
  EXPECT_EQ(blue->mWidth, 4);
}

// The places are random, so the rules are checked for 20 seeds.
TEST_F(SpriteCommandsTest, SparklesLandWhereTheirRadiusSays) {
  for (int seed = 1; seed <= 20; ++seed) {
    // Seeded before Run, because the sparkles take their places while the script runs.
    SRand(static_cast<unsigned>(seed));
    AnimationWidget* host = Run({
        {{u"tag", u"add-rect"}, {u"width", u"10"}, {u"height", u"10"}}, // a sprite without id
        {{u"tag", u"add-rect"}, {u"id", u"t"}, {u"width", u"100"}, {u"height", u"40"},
         {u"x", u"200"}, {u"y", u"100"}},
        {{u"tag", u"sparkle"}, {u"target", u"t"}, {u"radius", u"0"}, {u"image", u"star"},
         {u"id", u"anywhere"}},
        {{u"tag", u"sparkle"}, {u"target", u"t"}, {u"radius", u"-10"}, {u"image", u"star"},
         {u"id", u"ring"}},
        {{u"tag", u"sparkle"}, {u"image", u"star"}, {u"id", u"loose"}},
        {{u"tag", u"sparkle"}, {u"target", u"t"}, {u"id", u"imageless"}},
    });
    Widget* t = host->FindSprite(u"t");
    Widget* anywhere = host->FindSprite(u"anywhere");
    Widget* ring = host->FindSprite(u"ring");
    Widget* loose = host->FindSprite(u"loose");
    ASSERT_TRUE(anywhere && ring && loose) << seed;
    // A sparkle with a target becomes its child, so its position counts from the target's corner
    // and not from the (200, 100) where the target stands.
    EXPECT_EQ(anywhere->mParent, t);
    // Without a target the sparkle goes to the host; it must not end up on the first rectangle,
    // which has no id.
    EXPECT_EQ(loose->mParent, host);
    // With no image named, no sparkle is made.
    EXPECT_EQ(host->FindSprite(u"imageless"), nullptr);
    // Centres (the sprite is centred on its point).
    const int ax = anywhere->mX + 3, ay = anywhere->mY + 3;
    // Radius 0 means anywhere on the target, so the centre must fall inside its 100 by 40 pixels.
    // Adding 3 turns the corner of the 6 by 6 star into its centre.
    EXPECT_TRUE(ax >= 0 && ax < 100 && ay >= 0 && ay < 40) << seed << ": " << ax << "," << ay;
    // The distance is taken from (50, 20), the middle of the target.
    const double d = std::hypot(ring->mX + 3 - 50, ring->mY + 3 - 20);
    EXPECT_LE(d, 61.5) << seed;
    // The scripts do not wait for sparkles.
    EXPECT_FALSE(dynamic_cast<Sparkle*>(ring)->IsMoving());
  }
}

// Turning 10 degrees at 1 an update takes ten updates, and "wait" lets the script go on in the
// eleventh. The sparkle was added before the wait and must not hold it any longer.
TEST_F(SpriteCommandsTest, WaitHoldsForMovingSpritesButNotForSparkles) {
  AddScript(u"w", {{{u"tag", u"add"}, {u"image", u"cell"}, {u"id", u"s"}},
                   {{u"tag", u"sparkle"}, {u"image", u"star"}, {u"id", u"k"}},
                   {{u"tag", u"rotate"}, {u"id", u"s"}, {u"angle", u"10"}, {u"speed", u"1"}},
                   {{u"tag", u"wait"}},
                   {{u"tag", u"signal"}, {u"message", u"go"}},
                   {{u"tag", u"persist"}}});
  LumoTest::ListenerLog log;
  auto* host = new AnimationWidget(u"w", 0, 0);
  host->mListener = &log;
  mRoot->AddWidget(host);
  Tick(10);
  EXPECT_TRUE(log.log.empty());
  Tick();
  ASSERT_FALSE(log.log.empty());
  // Only the start of the entry is compared, as the rest holds the sprite's id.
  EXPECT_EQ(log.log.front().substr(0, 6), "signal");
  // The host persists beyond this test body while the log is a local, so the two are parted before
  // the log goes.
  host->mListener = nullptr;
}

TEST_F(SpriteCommandsTest, SoundCommandsPlayByName) {
  SoundTable[u"pop"] = 5;
  Run({{{u"tag", u"sound"}, {u"name", u"pop"}},
       {{u"tag", u"start-soundloop"}, {u"name", u"no such loop"}},
       {{u"tag", u"stop-soundloop"}, {u"name", u"no such loop"}}});
  // The name is turned into its id through SoundTable, and the manager is asked for that id once.
  // The two loop commands with an unknown name ask for nothing.
  EXPECT_EQ(mSounds->requested, std::vector<int>{5});
  // A loop name the asset file lacks is not entered, and loops nothing.
  EXPECT_EQ(SoundLoopTable.count(u"no such loop"), 0u);
}
