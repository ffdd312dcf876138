// Effect sprites: the endless sparkle, the trail that drops sprites behind its head,
// and the thumbnail of a solved puzzle with its reveal.

#include <cstdlib>

#include "SpriteFixture.h"
#include "game/content/Assets.h"
#include "game/content/Constants.h"
#include "game/content/PuzzleIcon.h"
#include "game/content/PuzzleStats.h"
#include "game/content/ResourceBinding.h"
#include "game/content/Sparkle.h"
#include "game/content/TrailWidget.h"

using namespace Lumo;

namespace {
using Attrs = std::vector<std::pair<std::u16string, std::u16string>>;

// The scripted sprites directly in a container, the given one left out.
int CountAnimations(WidgetContainer* in, Widget* except) {
  int n = 0;
  for (Widget* w : in->mWidgets)
    if (w != except && dynamic_cast<AnimationWidget*>(w))
      ++n;
  return n;
}
} // namespace

class EffectSpriteTest : public LumoTest::SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    ImageTable[u"dot"] = new MemoryImage(); // ImageTable owns its images
    static_cast<MemoryImage*>(ImageTable[u"dot"])->Create(8, 6);
  }
};

TEST_F(EffectSpriteTest, SparkleIsCentredTurnsForEverAndNeverCountsAsMoving) {
  Image* star = SolidImage(11, 7, 0xFFFFFFFF);
  auto* s = new Sparkle(100, 50, star, 0.5);
  mRoot->AddWidget(s);
  EXPECT_EQ(s->mX, 95);
  EXPECT_EQ(s->mY, 47);
  EXPECT_DOUBLE_EQ(s->mOpacity, 0.35);
  EXPECT_DOUBLE_EQ(s->mPulseRatio, 0.15 / 0.35);
  EXPECT_DOUBLE_EQ(s->mRotationSpeed, -1);
  EXPECT_FALSE(s->IsMoving());

  // A fade with finish-when-done leaves it standing, invisible, turning on.
  s->FadeTo(0, 0.1, true);
  Tick(400);
  EXPECT_EQ(s->mParent, mRoot);
  EXPECT_EQ(s->mOpacity, 0.0);
  EXPECT_DOUBLE_EQ(s->mRotationLeft, -360);
  EXPECT_DOUBLE_EQ(s->mRotationSpeed, -1);
  EXPECT_DOUBLE_EQ(s->mScaleX, s->GetPulsedOpacity());

  // A move that finishes when done finishes it at once.
  s->MoveTo(10, 10, 0, 0, true, 3, false);
  EXPECT_EQ(s->mParent, nullptr);
  Tick();
}

TEST_F(EffectSpriteTest, SparklesOfOneSeedAreTheSame) {
  Image* star = SolidImage(4, 4, 0xFFFFFFFF);
  SRand(77);
  Sparkle a(0, 0, star, 1.0);
  SRand(77);
  Sparkle b(0, 0, star, 1.0);
  EXPECT_EQ(a.mTransform.mRot, b.mTransform.mRot);
  EXPECT_EQ(a.mPulseTime, b.mPulseTime);
}

class TrailTest : public EffectSpriteTest {
protected:
  void SetUp() override {
    EffectSpriteTest::SetUp();
    IntConstants[u"trail_delay"] = 3;
    IntConstants[u"trail_range"] = 10;
    AddScript(u"trail", {{{u"tag", u"add"}, {u"image", u"image"}, {u"id", u"d"},
                          {u"x", u"source-x"}, {u"y", u"source-y"}},
                         {{u"tag", u"persist"}}});
  }
  void AddFlight(const std::u16string& name, const std::u16string& headId,
                 const Attrs& afterTrail, const Attrs& last = {{u"tag", u"wait"}}) {
    std::vector<Attrs> script = {
        {{u"tag", u"add"}, {u"image", u"dot"}, {u"id", u"head"}, {u"x", u"source-x"},
         {u"y", u"source-y"}},
        {{u"tag", u"trail"}, {u"id", headId}, {u"image", u"dot"}, {u"cols", u"2"}},
        afterTrail,
        last};
    AddScript(name, script);
  }
};

TEST_F(TrailTest, TrailWithAHeadDropsASpriteEveryDelayUpdatesBehindItself) {
  AddFlight(u"fly", u"head",
            {{u"tag", u"move"}, {u"id", u"head"}, {u"x", u"target-x"}, {u"y", u"target-y"},
             {u"speed", u"1"}});
  auto* trail = new TrailWidget(u"fly", 100, 200, 700, 200, 5);
  EXPECT_EQ(trail->mParameters[u"delay"], u"5");
  EXPECT_EQ(trail->mParameters[u"target-x"], u"700");
  mRoot->AddWidget(trail);
  Widget* head = trail->GetHead();
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->mZOrder, 1);
  EXPECT_EQ(trail->mTrailFrameCount, 2);
  EXPECT_EQ(ImageTable[u"dot"]->mNumCols, 2);

  std::vector<int> drops;
  for (int i = 1; i <= 9; ++i) {
    Tick();
    drops.push_back(CountAnimations(mRoot, trail));
  }
  EXPECT_EQ(drops, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3}));
  // Dropped behind the trail, scattered about the head's centre within the range.
  EXPECT_EQ(mRoot->mWidgets.back(), trail);
  auto* drop = dynamic_cast<AnimationWidget*>(mRoot->mWidgets.front());
  ASSERT_NE(drop, nullptr);
  Widget* dot = drop->FindSprite(u"d");
  ASSERT_NE(dot, nullptr);
  EXPECT_GE(dot->mX, 100 + 2 + 2 - 5);
  EXPECT_LT(dot->mX, 100 + 3 + 2 + 5);
  EXPECT_EQ(drop->mParameters[u"frame"], u"0");
  EXPECT_EQ(drop->mParameters[u"image"], u"dot");
}

TEST_F(TrailTest, NoDropsWithoutAHeadOrADelayAndNoneAfterTheHeadWent) {
  struct Case {
    const char16_t* headId;
    int delay;
    Attrs afterTrail;
    bool keepsHead;
  };
  const Case cases[] = {
      {u"nobody", 3, {{u"tag", u"pause"}, {u"time", u"20"}}, false},
      {u"head", 0, {{u"tag", u"pause"}, {u"time", u"20"}}, true},
      // The script removes its own head: it jumps and finishes, the trail forgets it.
      {u"head", 3, {{u"tag", u"remove"}, {u"id", u"head"}, {u"speed", u"0"}}, false},
  };
  for (const Case& c : cases) {
    IntConstants[u"trail_delay"] = c.delay;
    AddFlight(u"fly", c.headId, c.afterTrail, {{u"tag", u"pause"}, {u"time", u"20"}});
    auto* trail = new TrailWidget(u"fly", 10, 10, 500, 10, 0);
    mRoot->AddWidget(trail);
    Tick(12);
    EXPECT_EQ(CountAnimations(mRoot, trail), 0) << WStringToString(c.headId) << " " << c.delay;
    EXPECT_EQ(trail->GetHead() != nullptr, c.keepsHead);
    trail->Finish();
    Tick();
  }
}

class PuzzleIconTest : public EffectSpriteTest {
protected:
  void SetUp() override {
    EffectSpriteTest::SetUp();
    mTiles = SolidImage(1, 1, 0xFF102030);
    ArtTileShades = {mTiles};
    ArtTileShadeCount = 1;
  }
  void TearDown() override {
    ArtTileShades.clear();
    ArtTileShadeCount = 0;
    EffectSpriteTest::TearDown();
  }
  // A puzzle of n x n cells whose picture has colour 0 only in the top-left cell.
  static PuzzleInfo Puzzle(int n) {
    PuzzleInfo p;
    p.mTiles.assign(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n), 1));
    p.mArt.assign(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n), -1));
    p.mArt[0][0] = 0;
    return p;
  }
  Image* mTiles = nullptr;
};

TEST_F(PuzzleIconTest, ThumbnailSizeCellsAndFrame) {
  // Every size gives the same outer square; a picture narrower than its 40 pixels
  // stands centred in it.
  struct Case {
    int n, cell, inset;
  };
  for (const Case& c : {Case{5, 8, 3}, Case{10, 4, 3}, Case{15, 2, 8}, Case{20, 2, 3}}) {
    PuzzleInfo puzzle = Puzzle(c.n);
    PuzzleIcon icon(200, 100, &puzzle, false);
    const int size = 46;
    EXPECT_EQ(icon.mWidth, size) << c.n;
    EXPECT_EQ(icon.mHeight, size);
    EXPECT_EQ(icon.mX, 200 - size / 2);
    EXPECT_EQ(icon.mY, 100 - size / 2);
    const uint32_t* px = icon.mIconImage.GetBits();
    auto at = [&](int x, int y) { return px[y * size + x] | 0xFF000000u; };
    // Stretched cells may round a channel by one.
    auto tile = [&](int x, int y) {
      const Color got(static_cast<int>(at(x, y)));
      return std::abs(got.mRed - 0x10) <= 1 && std::abs(got.mGreen - 0x20) <= 1 &&
             std::abs(got.mBlue - 0x30) <= 1;
    };
    const uint32_t ground = Color(189, 170, 148).ToInt() | 0xFF000000u;
    EXPECT_EQ(at(0, 0), ground);
    EXPECT_EQ(at(1, 1), 0xFF000000u); // the frame, one pixel in
    EXPECT_EQ(at(size - 2, size / 2), 0xFF000000u);
    const int end = c.inset + c.cell;
    EXPECT_TRUE(tile(c.inset, c.inset)) << c.n; // the coloured cell
    EXPECT_TRUE(tile(end - 1, end - 1));
    // Its edge: one dark pixel round it, on the ground, and the ground beyond.
    for (const auto& [x, y] : {std::pair{end, end}, std::pair{c.inset - 1, c.inset}, std::pair{end, c.inset}}) {
      EXPECT_FALSE(tile(x, y));
      EXPECT_NE(at(x, y), ground) << c.n << " at " << x << "," << y;
    }
    EXPECT_EQ(at(end + 1, end + 1), ground);
    EXPECT_TRUE(icon.mSparkles.empty());
  }
  // An empty puzzle is only the frame.
  PuzzleInfo empty;
  PuzzleIcon icon(0, 0, &empty, false);
  EXPECT_EQ(icon.mWidth, 6);
}

TEST_F(PuzzleIconTest, NewIconFadesInWithASoundAndFiveSparklesThatFadeLater) {
  ImageTable[u"sand_sparkle"] = new MemoryImage();
  static_cast<MemoryImage*>(ImageTable[u"sand_sparkle"])->Create(6, 6);
  SoundTable[u"RevealPuzzle"] = 7;
  IntConstants[u"new_puzzle_sparkle_time"] = 30;
  PuzzleInfo puzzle = Puzzle(10);
  auto* icon = new PuzzleIcon(300, 300, &puzzle, true);
  EXPECT_EQ(icon->mOpacity, 0.0);
  EXPECT_EQ(mSounds->requested, std::vector<int>{7});
  ASSERT_EQ(icon->mSparkles.size(), 5u);
  mRoot->AddWidget(icon);
  EXPECT_EQ(icon->mWidgets.size(), 5u);
  EXPECT_DOUBLE_EQ(icon->mSparkles.front()->mOpacity, 0.7);

  Tick(99);
  EXPECT_LT(icon->mOpacity, 1.0);
  Tick();
  EXPECT_EQ(icon->mOpacity, 1.0);
  // Faded from 0.7 at 0.005 per update from the 30th update on: gone 140 later.
  Sparkle* first = icon->mSparkles.front();
  Tick(68);
  EXPECT_GT(first->mOpacity, 0.0);
  Tick(2);
  EXPECT_EQ(first->mOpacity, 0.0);
  EXPECT_EQ(icon->mWidgets.size(), 5u); // sparkles stay until the icon goes
}
