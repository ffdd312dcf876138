// The scripted sprite: it starts its script when attached, reports persist, signal
// and its end to its listener, and removes itself when the script is done.

#include "SpriteFixture.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"

using namespace Lumo;

namespace {

// A game widget that logs what its scripted children report.
class Screen : public PassiveWidget {
public:
  Screen() : PassiveWidget(0, 0, nullptr, false) {}
  void AnimationEnded(int id) override { log.AnimationEnded(id); }
  void AnimationPersisted(int id) override { log.AnimationPersisted(id); }
  void AnimationSignal(int id, const std::u16string& m) override { log.AnimationSignal(id, m); }
  LumoTest::ListenerLog log;
};

// Raises the caller's flag from its destructor, so that a test can tell a sprite that has ended
// from one that has been deleted. The flag must outlive the sprite, which writes through the
// pointer as it dies.
class MortalAnimation : public AnimationWidget {
public:
  MortalAnimation(const std::u16string& name, bool* deleted)
      : AnimationWidget(name, 30, 40), mDeleted(deleted) {}
  ~MortalAnimation() override { *mDeleted = true; }
  bool* mDeleted;
};

} // namespace

// Puts a Screen between the root and the sprites under test. A sprite attached to it without a
// listener takes it as its listener, so mScreen->log holds the reports in the order they came. The
// base SetUp must run first, as it provides mRoot.
class ScriptedSpriteTest : public LumoTest::SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    mScreen = new Screen();
    mRoot->AddWidget(mScreen);
    ImageTable[u"dot"] = new MemoryImage();
    static_cast<MemoryImage*>(ImageTable[u"dot"])->Create(4, 4);
  }
  Screen* mScreen = nullptr;
};

// A script that cannot be found still gives a full life cycle: the end is reported inside
// AddWidget, while the deletion waits for the next update. That delay is why the test may still
// read w after adding it, and why code that adds a sprite must be ready for AnimationEnded before
// AddWidget returns.
TEST_F(ScriptedSpriteTest, MissingScriptEndsDuringAddWidgetAndIsDeletedAfterTheUpdate) {
  bool deleted = false;
  auto* w = new MortalAnimation(u"no such script", &deleted);
  EXPECT_EQ(w->mX, 30);
  EXPECT_EQ(w->mY, 40);
  const int id = w->mOwnId;
  mScreen->AddWidget(w);
  EXPECT_EQ(w->mListener, mScreen);
  EXPECT_EQ(mScreen->log.log, std::vector<std::string>{"ended " + std::to_string(id)});
  EXPECT_FALSE(deleted);
  Tick();
  EXPECT_TRUE(deleted);
}

// The script runs up to "persist" inside AddWidget, so both reports are there before any update,
// in script order. Afterwards the sprites stay and nothing more is reported until Finish.
TEST_F(ScriptedSpriteTest, PersistLeavesTheSpritesUntilOtherCodeFinishesIt) {
  AddScript(u"stay", {{{u"tag", u"add"}, {u"image", u"dot"}, {u"id", u"a"}, {u"x", u"px"}},
                      {{u"tag", u"signal"}, {u"message", u"hello"}},
                      {{u"tag", u"persist"}}});
  auto* w = new AnimationWidget(u"stay", 0, 0);
  // "x" names the parameter instead of giving a number; it is looked up when "add" runs, so the
  // value has to be set before AddWidget.
  w->SetParameter(u"px", 12);
  const std::string id = std::to_string(w->mOwnId);
  mScreen->AddWidget(w);
  EXPECT_EQ(mScreen->log.log,
            (std::vector<std::string>{"signal " + id + " hello", "persisted " + id}));
  Tick(5);
  ASSERT_NE(w->FindSprite(u"a"), nullptr);
  EXPECT_EQ(w->FindSprite(u"a")->mX, 12);
  EXPECT_EQ(mScreen->log.log.size(), 2u);
  // Finish reports the end at once, without waiting for an update.
  w->Finish();
  EXPECT_EQ(mScreen->log.log.back(), "ended " + id);
  Tick();
}

// Both scripts have run their "add" by the time AddWidget returns. The early sprite finds px = 50
// and places "a" there; the late one finds no px, which counts as 0, and setting it afterwards
// does not move "a".
TEST_F(ScriptedSpriteTest, ParametersSetAfterAttachingComeTooLate) {
  AddScript(u"place", {{{u"tag", u"add"}, {u"image", u"dot"}, {u"id", u"a"}, {u"x", u"px"}},
                       {{u"tag", u"persist"}}});
  auto* early = new AnimationWidget(u"place", 0, 0);
  auto* late = new AnimationWidget(u"place", 0, 0);
  early->SetParameter(u"px", 50);
  mScreen->AddWidget(early);
  mScreen->AddWidget(late);
  late->SetParameter(u"px", 50);
  EXPECT_EQ(early->FindSprite(u"a")->mX, 50);
  EXPECT_EQ(late->FindSprite(u"a")->mX, 0);
  // Two of one script run apart: their own ids, sprites and parameters.
  EXPECT_NE(early->mOwnId, late->mOwnId);
  EXPECT_NE(early->FindSprite(u"a"), late->FindSprite(u"a"));
}

TEST_F(ScriptedSpriteTest, ScriptEndFinishesTheSpriteAndItsChildrenGoWithIt) {
  AddScript(u"blink", {{{u"tag", u"add"}, {u"image", u"dot"}, {u"id", u"a"}},
                       {{u"tag", u"fade"}, {u"id", u"a"}, {u"opacity", u"0"}, {u"speed", u"0.25"}},
                       {{u"tag", u"wait"}}});
  auto* w = new AnimationWidget(u"blink", 5, 5);
  mScreen->AddWidget(w);
  // Taken while the sprite still exists: the updates below end the script and take w off the
  // screen, after which w must not be read.
  const std::string id = std::to_string(w->mOwnId);
  Tick(4);
  EXPECT_TRUE(mScreen->log.log.empty());
  Tick(2); // the fade ends, "wait" resumes at the next update and the script ends
  EXPECT_EQ(mScreen->log.log, std::vector<std::string>{"ended " + id});
  EXPECT_TRUE(mScreen->mWidgets.empty());
}

// The child pauses for 3 updates while the parent stands at "wait-for-animations". mRunningCount
// falls from 1 to 0 in the third update, but the parent's script only goes on in the fourth, so
// the signal comes one update after the child's end.
TEST_F(ScriptedSpriteTest, PlayStartsAChildThatTheScriptCanWaitFor) {
  AddScript(u"child", {{{u"tag", u"pause"}, {u"time", u"3"}}});
  AddScript(u"parent", {{{u"tag", u"play"}, {u"animation", u"child"}, {u"x", u"7"}, {u"y", u"8"}},
                        {{u"tag", u"wait-for-animations"}},
                        {{u"tag", u"signal"}, {u"message", u"done"}},
                        {{u"tag", u"persist"}}});
  auto* w = new AnimationWidget(u"parent", 0, 0);
  mScreen->AddWidget(w);
  // The child is attached to the playing sprite and not to the screen, so its end lowers the
  // parent's count and leaves the screen's log empty.
  ASSERT_EQ(w->mWidgets.size(), 1u);
  auto* child = dynamic_cast<AnimationWidget*>(w->mWidgets.front());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->mX, 7);
  EXPECT_EQ(child->mY, 8);
  EXPECT_EQ(w->mRunningCount, 1);
  Tick(3);
  EXPECT_EQ(w->mRunningCount, 0);
  EXPECT_TRUE(mScreen->log.log.empty());
  Tick();
  ASSERT_FALSE(mScreen->log.log.empty());
  EXPECT_EQ(mScreen->log.log.front(), "signal " + std::to_string(w->mOwnId) + " done");
}

TEST_F(ScriptedSpriteTest, AListenerThatWentHearsNothing) {
  AddScript(u"stay", {{{u"tag", u"persist"}}});
  auto* w = new AnimationWidget(u"stay", 0, 0);
  auto* gone = new LumoTest::ListenerLog();
  // A listener set before attaching is kept: "persisted" goes to it, and the screen gets nothing.
  w->mListener = gone;
  mScreen->AddWidget(w);
  ASSERT_EQ(gone->log.size(), 1u);
  delete gone;
  // Deleting a listener clears the pointer in the sprite that reports to it. The sprite does not
  // fall back to its parent widget, so the screen's log stays empty to the end.
  EXPECT_EQ(w->mListener, nullptr);
  w->Finish(); // its end reaches nobody
  Tick();
  EXPECT_TRUE(mScreen->log.log.empty());
}
