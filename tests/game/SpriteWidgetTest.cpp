// The game's sprite widgets: pre-attach queues, ownership of children, mouse hand-on,
// pause, and the sprite's motion, rotation, fades, scaling, flashing and drawing.

#include <cmath>

#include "SpriteFixture.h"
#include "game/content/DynamicWidget.h"
#include "game/content/PassiveWidget.h"
#include "graphics/Graphics.h"
#include "widgets/WidgetTestSupport.h"

using namespace Lumo;
using LumoTest::MortalWidget;

namespace {

// Counts updates until the sprite stops moving (at most limit).
int UpdatesUntilStill(DynamicWidget& w, int limit = 1000) {
  // The limit ends the loop for a motion that does not settle, so the caller's expectation fails
  // instead of the test hanging.
  int n = 0;
  while (w.IsMoving() && n < limit) {
    // The fractional pass is called directly, so a sprite on the stack can be stepped without
    // being attached to the manager.
    w.OnUpdateF(1.0f);
    ++n;
  }
  return n;
}

// Records the mouse calls it is handed.
class MouseLog : public Widget {
public:
  void MouseDown(int x, int y, int c) override {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c));
  }
  void MouseDrag(int x, int y) override {
    log.push_back("drag " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> log;
};

// Neither override calls its base, so each counter shows only how often the manager's passes
// reached the widget.
class PauseCounter : public PassiveWidget {
public:
  PauseCounter() : PassiveWidget(0, 0, nullptr, false) {}
  void OnUpdate() override { ++updates; }
  void OnUpdateF(float) override { ++fractions; }
  int updates = 0, fractions = 0;
};

} // namespace

class SpriteWidgetTest : public LumoTest::SpriteTest {};

TEST_F(SpriteWidgetTest, ChildrenWaitUntilTheWidgetIsAttachedAndKeepTheirOrder) {
  auto* owner = new PassiveWidget(10, 20, nullptr, false);
  auto* a = new Widget();
  auto* b = new Widget();
  auto* up = new Widget();
  // The owner has no parent yet, so both children go into mWaitingChildren, while the widget meant
  // for the parent waits in its own queue, mWaitingParentWidgets.
  owner->AddWidget(a);
  owner->AddWidget(b);
  owner->AddWidgetToParent(up);
  EXPECT_TRUE(owner->mWidgets.empty());
  EXPECT_EQ(owner->mWaitingChildren.size(), 2u);

  // Attaching the owner empties both queues: a and b become its children in the order they were
  // added, and up becomes its sibling under mRoot.
  mRoot->AddWidget(owner);
  ASSERT_EQ(owner->mWidgets.size(), 2u);
  EXPECT_EQ(owner->mWidgets.front(), a);
  EXPECT_EQ(owner->mWidgets.back(), b);
  EXPECT_EQ(a->mWidgetManager, mManager);
  EXPECT_EQ(up->mParent, mRoot);
  EXPECT_TRUE(owner->mWaitingChildren.empty());
  EXPECT_TRUE(owner->mWaitingParentWidgets.empty());
}

TEST_F(SpriteWidgetTest, RemovedChildIsDeletedAfterTheUpdateAndWaitingOnesWithTheOwner) {
  bool childGone = false, waitingGone = false, strangerGone = false;
  auto* owner = new PassiveWidget(0, 0, nullptr, false);
  mRoot->AddWidget(owner);
  auto* child = new MortalWidget(&childGone);
  owner->AddWidget(child);
  // Removal unlinks the child at once but leaves its deletion to RunDeferredDeletes, which Tick
  // calls after the update passes. Until then pointers to the child remain valid.
  owner->RemoveWidget(child);
  EXPECT_FALSE(childGone);
  // A widget that is not a child is not the owner's to delete.
  MortalWidget stranger(&strangerGone);
  // The stranger lives on the stack, so handing it to the deferred deletions would delete memory
  // that was not allocated with new.
  owner->RemoveWidget(&stranger);
  Tick();
  EXPECT_TRUE(childGone);
  EXPECT_FALSE(strangerGone);

  auto* detached = new PassiveWidget(0, 0, nullptr, false);
  detached->AddWidget(new MortalWidget(&waitingGone));
  // The child never left the waiting queue, so the destructor has to delete it itself, and it does
  // so directly: no Tick comes before the check.
  delete detached;
  EXPECT_TRUE(waitingGone);
}

TEST_F(SpriteWidgetTest, FinishHidesDisablesAndRemovesTheSprite) {
  bool gone = false;
  struct Sprite : DynamicWidget {
    explicit Sprite(bool* f) : DynamicWidget(0, 0, nullptr, 1.0, 0, 0), flag(f) {}
    ~Sprite() override { *flag = true; }
    bool* flag;
  };
  auto* owner = new PassiveWidget(0, 0, nullptr, false);
  mRoot->AddWidget(owner);
  auto* sprite = new Sprite(&gone);
  owner->AddWidget(sprite);
  // Finish takes the sprite out of its owner, which queues it for deletion. The fields read below
  // are still valid because the queue is not run before Tick.
  sprite->Finish();
  EXPECT_FALSE(sprite->mVisible);
  EXPECT_TRUE(sprite->mDisabled);
  EXPECT_TRUE(owner->mWidgets.empty());
  EXPECT_FALSE(gone);
  Tick();
  EXPECT_TRUE(gone);
}

TEST_F(SpriteWidgetTest, MouseEventsGoOnToTheParentInItsCoordinates) {
  auto* parent = new MouseLog();
  parent->Resize(0, 0, 400, 400);
  mRoot->AddWidget(parent);
  auto* sprite = new PassiveWidget(30, 40, nullptr, true);
  parent->AddWidget(sprite);
  // The parent hears the point moved by the sprite's position: 5 + 30 = 35 and 6 + 40 = 46 for the
  // press, 1 + 30 = 31 and 2 + 40 = 42 for the drag.
  sprite->MouseDown(5, 6, 1);
  sprite->MouseDrag(1, 2);
  // With forwarding off the second press must leave no entry, which is why the log compared below
  // holds two lines and not three.
  sprite->mForwardMouse = false;
  sprite->MouseDown(5, 6, 1);
  EXPECT_EQ(parent->log, (std::vector<std::string>{"down 35,46 1", "drag 31,42"}));
  // A top-level sprite does not hand events to the manager, which routes them itself.
  auto* top = new PassiveWidget(0, 0, nullptr, true);
  mManager->AddWidget(top);
  top->MouseDown(1, 1, 1);
  mManager->RemoveWidget(top);
  delete top;
  // The parent here is a plain Widget, whose removal only unlinks. Unlike a child taken from a
  // PassiveWidget, this sprite has to be deleted by the test.
  parent->RemoveWidget(sprite);
  delete sprite;
}

TEST_F(SpriteWidgetTest, NothingAdvancesWhileTheGameIsPaused) {
  auto* w = new PauseCounter();
  mRoot->AddWidget(w);
  Tick(2);
  // The three ticks under a pause count of 1 must not reach the widget, so 2 + 0 + 1 ticks leave 3
  // in both counters.
  mApp->mPauseCount = 1;
  Tick(3);
  mApp->mPauseCount = 0;
  Tick();
  EXPECT_EQ(w->updates, 3);
  EXPECT_EQ(w->fractions, 3);
}

TEST_F(SpriteWidgetTest, ConstructionTakesOneCellAndTheRotationOrigin) {
  Image* strip = SolidImage(120, 40, 0xFFFF0000);
  // The sign and the size of the opacity are used separately: -0.5 gives an opacity of 0.5 and
  // clears mZeroKeepsCurrent, which changes how MoveTo reads a zero coordinate. The 3 x 2 grid
  // cuts the 120 x 40 strip into six cells of 40 x 20.
  DynamicWidget w(5, 6, strip, -0.5, 3, 2);
  EXPECT_EQ(strip->mNumCols, 3);
  EXPECT_EQ(strip->mNumRows, 2);
  EXPECT_EQ(w.mFrameCount, 6);
  EXPECT_EQ(w.mWidth, 40);
  EXPECT_EQ(w.mHeight, 20);
  // The origin is the centre of the size before the grid was applied.
  EXPECT_EQ(w.mRotOriginX, 60);
  // Half of the whole strip, 120 / 2 and 40 / 2; the centre of one cell would be 20, 10.
  EXPECT_EQ(w.mRotOriginY, 20);
  EXPECT_DOUBLE_EQ(w.mOpacity, 0.5);
  EXPECT_FALSE(w.mZeroKeepsCurrent);
  EXPECT_FALSE(w.mMouseVisible);
}

TEST_F(SpriteWidgetTest, MoveToJumpsOrTravelsAndStopsOnTheTarget) {
  struct Case {
    double opacity;
    int x, y, dx, dy;
    int wantX, wantY;
  };
  const Case cases[] = {
      {1.0, 0, 0, 10, 0, 60, 40},  // zero keeps the current coordinate
      {-1.0, 0, 0, 10, 0, 10, 0},  // made with a negative opacity: zero is zero
      {1.0, 70, 0, 0, 5, 70, 45},
  };
  for (const Case& c : cases) {
    DynamicWidget w(50, 40, nullptr, c.opacity, 0, 0);
    // The last argument asks for a jump. The offsets are added after the zero rule: in the first
    // case x stays 50 and becomes 60, while in the second the zero is a real target and x becomes
    // 10.
    w.MoveTo(c.x, c.y, c.dx, c.dy, false, 0, true);
    EXPECT_EQ(w.mX, c.wantX);
    EXPECT_EQ(w.mY, c.wantY);
    EXPECT_DOUBLE_EQ(w.mPosX, c.wantX);
    EXPECT_FALSE(w.IsMoving());
  }

  DynamicWidget w(0, 0, nullptr, 1.0, 0, 0);
  // A speed of -1 lets the sprite derive its speed from the distance, here 100, by the logarithm
  // checked below. Longer ways are thus travelled faster, but not in proportion.
  w.MoveTo(100, 0, 0, 0, false, -1, false);
  EXPECT_NEAR(w.mVelX, 1.8 * std::log(100.0) - 0.1, 1e-12);
  EXPECT_NEAR(w.mVelX, 8.189, 0.001);
  EXPECT_EQ(UpdatesUntilStill(w), 13); // 12 x 8.19 = 98.3, the 13th arrives
  EXPECT_EQ(w.mX, 100);
  // The last step is cut to land on the target; a full 13th step would end near 106.5.
  EXPECT_DOUBLE_EQ(w.mPosX, 100.0);
}

TEST_F(SpriteWidgetTest, FractionalPositionsTruncateTowardZero) {
  DynamicWidget w(0, 0, nullptr, 1.0, 0, 0);
  w.MoveTo(-10, 0, 0, 0, false, 0.5, false);
  // One step of 0.5 to the left gives -0.5, which truncates to 0, where rounding down would
  // already give -1.
  w.OnUpdateF(1.0f);
  EXPECT_DOUBLE_EQ(w.mPosX, -0.5);
  EXPECT_EQ(w.mX, 0);
  // The argument scales the step, so half an update moves 0.25. These values are exact in binary
  // and can be compared without a tolerance.
  w.OnUpdateF(0.5f);
  EXPECT_DOUBLE_EQ(w.mPosX, -0.75);
  w.OnUpdateF(0.5f);
  EXPECT_EQ(w.mX, -1);
}

TEST_F(SpriteWidgetTest, FinishWhenDoneEndsTheSpriteOnceNothingMoves) {
  // A move to where it stands finishes it at once.
  auto* still = new DynamicWidget(20, 30, nullptr, 1.0, 0, 0);
  mRoot->AddWidget(still);
  // The finish flag is true and there is no distance to cover, so the sprite leaves its parent
  // inside this call, without waiting for an update. It stays readable until the Tick at the end
  // of the test.
  still->MoveTo(20, 30, 0, 0, true, -1, false);
  EXPECT_EQ(still->mParent, nullptr);

  // Fading out: ten steps of 0.1 leave a rest, the 11th sets exactly 0, the next
  // update finishes it.
  auto* fading = new DynamicWidget(0, 0, nullptr, 1.0, 0, 0);
  mRoot->AddWidget(fading);
  fading->FadeTo(0, 0.1, true);
  for (int i = 0; i < 10; ++i)
    fading->OnUpdateF(1.0f);
  // 0.1 has no exact binary form, so ten subtractions from 1.0 leave a tiny positive remainder. A
  // fade that compared with 0 without clamping would step past it.
  EXPECT_GT(fading->mOpacity, 0.0);
  EXPECT_LT(fading->mOpacity, 1e-9);
  fading->OnUpdateF(1.0f);
  EXPECT_EQ(fading->mOpacity, 0.0);
  // Reaching the target still counts as movement in that update, so the sprite is drawn once at
  // opacity 0 at most before the following update removes it.
  EXPECT_EQ(fading->mParent, mRoot);
  fading->OnUpdateF(1.0f);
  EXPECT_EQ(fading->mParent, nullptr);
  Tick();
}

TEST_F(SpriteWidgetTest, RotationStopsAfterExactlyTheAngle) {
  DynamicWidget w(0, 0, nullptr, 1.0, 0, 0);
  // 22 updates of 4 degrees turn 88 and leave 2; the 23rd turns only those 2 instead of
  // overshooting to 92.
  w.RotateBy(90, 4);
  EXPECT_DOUBLE_EQ(w.mRotationSpeed, 4);
  for (int i = 0; i < 22; ++i)
    w.OnUpdateF(1.0f);
  EXPECT_DOUBLE_EQ(w.mRotationLeft, 2);
  w.OnUpdateF(1.0f);
  EXPECT_DOUBLE_EQ(w.mRotationLeft, 0);
  EXPECT_FALSE(w.IsMoving());
  // The angle is given in degrees, but the transform holds radians, so 90 degrees reads as half of
  // pi.
  EXPECT_NEAR(w.mTransform.mRot, 3.14159265 / 2, 1e-5);

  DynamicWidget back(0, 0, nullptr, 1.0, 0, 0);
  back.RotateBy(-30, -5); // a negative speed turns one degree per update
  EXPECT_DOUBLE_EQ(back.mRotationSpeed, -1);
  EXPECT_EQ(UpdatesUntilStill(back), 30);
}

TEST_F(SpriteWidgetTest, ExpandReachesTheScaleThenSpendsOneUpdateOnTheReturnStep) {
  DynamicWidget w(0, 0, nullptr, 1.0, 0, 0);
  // The scale starts at 1, so 20 steps of 0.05 cover the distance to 2.
  w.ExpandTo(2, 0.05);
  EXPECT_TRUE(w.mScaled);
  for (int i = 0; i < 20; ++i)
    w.OnUpdateF(1.0f);
  EXPECT_EQ(w.mScaleX, 2.0);
  EXPECT_EQ(w.mScaleY, 2.0);
  EXPECT_TRUE(w.IsMoving());
  w.OnUpdateF(1.0f);
  EXPECT_EQ(w.mScaleX, 2.0);
  EXPECT_FALSE(w.IsMoving());

  // Flattened to nothing, an axis cannot be expanded and does not move for ever.
  DynamicWidget flat(0, 0, nullptr, 1.0, 0, 0);
  // The x scale is 0, so its rate must come out as 0 while y still grows from 1 to 2.
  flat.Scale(0, 1);
  flat.ExpandTo(2, 0.1);
  EXPECT_EQ(flat.mScaleRateX, 0.0);
  // UpdatesUntilStill returns its limit of 1000 for a motion that goes on, so a smaller count
  // shows that the sprite came to rest.
  EXPECT_LT(UpdatesUntilStill(flat), 1000);
  EXPECT_EQ(flat.mScaleY, 2.0);
}

TEST_F(SpriteWidgetTest, ArcFollowsItsParabolaAndCircleEndsOnItsAngle) {
  DynamicWidget w(0, 100, nullptr, 1.0, 0, 0);
  // With a = 0.01 and both ends at y = 100, c is 100 and b is -1, since 0.01 x 100 x 100 - 100 =
  // 0. The path dips to y = 75 half-way, at x = 50.
  w.ArcTo(100, 100, 0.01, 5);
  ASSERT_TRUE(w.mArc);
  w.OnUpdateF(1.0f);
  // y = a x^2 + b x + c through (0, 100) and (100, 100).
  const double x = w.mPosX;
  EXPECT_NEAR(w.mPosY, 0.01 * x * x - 1.0 * x + 100, 1e-9);
  UpdatesUntilStill(w);
  EXPECT_EQ(w.mX, 100);
  EXPECT_EQ(w.mY, 100);
  EXPECT_FALSE(w.mArc);

  DynamicWidget jump(0, 0, nullptr, 1.0, 0, 0);
  // A speed of 0 places the sprite on the target at once, so no arc is left running.
  jump.ArcTo(50, 60, 0.5, 0);
  EXPECT_FALSE(jump.mArc);
  EXPECT_EQ(jump.mX, 50);
  EXPECT_EQ(jump.mY, 60);

  // From the right of the centre, a quarter turn counter-clockwise on the screen.
  DynamicWidget orbit(150, 100, nullptr, 1.0, 0, 0);
  // 90 degrees at 10 per update take 9 updates. Screen y grows downward, so the turn from (150,
  // 100) leads up to (100, 50).
  orbit.Circle(100, 100, 50, 90, 10);
  EXPECT_EQ(UpdatesUntilStill(orbit), 9);
  // Whole coordinates truncate, so an end point of 99.999 would read 99 and fail here.
  EXPECT_EQ(orbit.mX, 100);
  EXPECT_EQ(orbit.mY, 50);
}

TEST_F(SpriteWidgetTest, FlashShowsAndHidesForItsCyclesThenFinishes) {
  Image* dot = SolidImage(4, 4, 0xFFFF0000);
  // A period of 0 means no flashing. Otherwise the sprite shows in the first half of the period,
  // and a negative counter, the lead time, keeps it hidden.
  auto visible = [](DynamicWidget& w) {
    return w.mFlashPeriod == 0 ||
           (w.mFlashCounter >= 0 && w.mFlashCounter < w.mFlashPeriod / 2);
  };
  auto* w = new DynamicWidget(0, 0, dot, 1.0, 0, 0);
  mRoot->AddWidget(w);
  // The 10 is the length of one phase, so a full period is 20 updates and three cycles take 60.
  w->Flash(10, 3, 0);
  std::string pattern;
  for (int i = 0; i < 60 && w->mParent; ++i) {
    // The state is read before the update, so the first mark belongs to the counter as Flash set
    // it. Reading mParent in the loop after the finish is valid because the deletion waits for
    // Tick.
    pattern += visible(*w) ? 'o' : '.';
    w->OnUpdate();
  }
  const std::string period = std::string(10, 'o') + std::string(10, '.');
  EXPECT_EQ(pattern, period + period + period);
  EXPECT_EQ(w->mParent, nullptr);

  DynamicWidget lead(0, 0, dot, 1.0, 0, 0);
  // The counter starts at -30, so the sprite stays hidden for 30 updates and first shows when the
  // counter reaches 0.
  lead.Flash(10, 0, -30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(visible(lead)) << i;
    lead.OnUpdate();
  }
  EXPECT_TRUE(visible(lead));
  Tick();
}

TEST_F(SpriteWidgetTest, FramesCycleThroughTheCells) {
  Image* strip = SolidImage(30, 10, 0xFF00FF00);
  DynamicWidget w(0, 0, strip, 1.0, 3, 1);
  // A cell lasts two updates, and the counter advances before the frame is worked out: updates 1
  // to 8 halve to 0, 1, 1, 2, 2, 3, 3, 4, and modulo 3 cells this gives the list below.
  w.CycleFrames(2);
  std::vector<int> frames;
  for (int i = 0; i < 8; ++i) {
    w.OnUpdate();
    frames.push_back(w.mFrameIndex);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 1}));
  // Choosing a frame also ends the cycling, otherwise the next update would replace it.
  w.SetFrame(2);
  EXPECT_EQ(w.mFrameRate, 0);
  EXPECT_EQ(w.mFrameIndex, 2);

  DynamicWidget empty(0, 0, nullptr, 1.0, 0, 0);
  empty.CycleFrames(1);
  empty.OnUpdate(); // no cells: no division by zero
  EXPECT_EQ(empty.mFrameIndex, 0);
}

TEST_F(SpriteWidgetTest, ClipEdgesAndRotationOrigin) {
  DynamicWidget w(100, 50, nullptr, 1.0, 0, 0);
  // The arguments are edges, not a size: the width is 300 - 10 = 290 and the height 400 - 20 =
  // 380.
  w.SetClip(10, 20, 300, 400, false);
  EXPECT_EQ(w.mParentClip, Rect(10, 20, 290, 380));
  // Only the right edge moves, to 200, so the width becomes 190; the left, top and bottom edges
  // keep their values.
  w.SetClip(0, 0, 200, 0, false); // zeros leave their edges
  EXPECT_EQ(w.mParentClip, Rect(10, 20, 190, 380));
  // The own clip is stored relative to the sprite at (100, 50), so 110 and 60 become 10 and 10,
  // with a size of 20 x 30.
  w.SetClip(110, 60, 130, 90, true); // given in the parent's coordinates
  EXPECT_EQ(w.mOwnClip, Rect(10, 10, 20, 30));

  DynamicWidget r(100, 50, SolidImage(20, 10, 0xFF000000), 1.0, 0, 0);
  EXPECT_EQ(r.mRotOriginX, 10);
  // The sprite moves by the change of its origin: x goes from 10 to 0, so mX drops from 100 to 90.
  // The -1 gives 5, the centre of the height and already the origin, so mY stays.
  r.SetRotationOrigin(0, -1);
  EXPECT_EQ(r.mRotOriginX, 0);
  EXPECT_EQ(r.mRotOriginY, 5);
  EXPECT_EQ(r.mX, 90);
  EXPECT_EQ(r.mY, 50);
}

TEST_F(SpriteWidgetTest, DrawShowsTheCurrentCellWithItsOpacityAndClip) {
  Image* cells = SolidImage(20, 10, 0xFFFF0000);
  // The second cell is blue.
  uint32_t* bits = static_cast<MemoryImage*>(cells)->GetBits();
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x)
      bits[y * 20 + x] = 0xFF0000FF;
  static_cast<MemoryImage*>(cells)->BitsChanged();

  struct Case {
    int frame;
    double opacity;
    Rect ownClip;
    uint32_t atCentre;
  };
  // The large clips cut nothing off. The 2 x 2 clip of the last case covers only screen pixels 10
  // and 11 in each direction, so the sampled pixel at (15, 15) must stay untouched.
  const Case cases[] = {
      {0, 1.0, Rect(-1000, -1000, 2000, 2000), 0xFFFF0000},
      {1, 1.0, Rect(-1000, -1000, 2000, 2000), 0xFF0000FF},
      {0, 0.0, Rect(-1000, -1000, 2000, 2000), 0x00000000},
      {0, 1.0, Rect(0, 0, 2, 2), 0x00000000},
  };
  for (const Case& c : cases) {
    MemoryImage screen;
    screen.Create(40, 40);
    DynamicWidget w(0, 0, cells, c.opacity, 2, 1);
    w.SetFrame(c.frame);
    w.mOwnClip = c.ownClip;
    Graphics g(&screen);
    // The cell then covers 10 to 19 in both directions, which puts the sample at (15, 15) on the
    // cell's own pixel (5, 5).
    g.Translate(10, 10);
    w.Draw(&g);
    // The transformed path may round a channel by one.
    const Color got(static_cast<int>(screen.GetBits()[15 * 40 + 15]));
    const Color want(static_cast<int>(c.atCentre));
    EXPECT_NEAR(got.mAlpha, want.mAlpha, 1) << c.frame << " " << c.opacity;
    EXPECT_NEAR(got.mRed, want.mRed, 1) << c.frame << " " << c.opacity;
    EXPECT_NEAR(got.mBlue, want.mBlue, 1) << c.frame << " " << c.opacity;
  }

  // Half opacity blends the cell half-way over a white ground.
  MemoryImage screen;
  screen.Create(40, 40);
  for (int i = 0; i < 40 * 40; ++i)
    screen.GetBits()[i] = 0xFFFFFFFF;
  screen.BitsChanged();
  DynamicWidget half(0, 0, cells, 0.5, 2, 1);
  Graphics g(&screen);
  half.Draw(&g);
  // Red is 255 in both the cell and the ground and so stays, while green mixes 0 with 255 to about
  // 128.
  const Color blended(static_cast<int>(screen.GetBits()[5 * 40 + 5]));
  EXPECT_NEAR(blended.mRed, 255, 2);
  EXPECT_NEAR(blended.mGreen, 128, 3);
}

TEST_F(SpriteWidgetTest, BorderFramesTheWidgetOutsideOrInside) {
  WidgetTest::RecordingImage screen(200, 200);
  PassiveWidget w(0, 0, nullptr, false);
  w.Resize(0, 0, 50, 30);
  Graphics g(&screen);
  g.Translate(100, 100);
  // The bars are 2 thick and stand 1 away from the widget. The left one starts at 100 - 1 - 2 =
  // 97, the right one at 100 + 50 + 1 = 151 and the lower one at 100 + 30 + 1 = 131. Each bar
  // spans its side plus 3 at both ends, 56 or 36, so the corners are filled twice.
  w.DrawBorder(&g, 2, 1, Color::Black);
  std::vector<Rect> bars;
  for (const auto& op : screen.Of("fill"))
    bars.push_back(op.rect);
  EXPECT_EQ(bars, (std::vector<Rect>{Rect(97, 97, 2, 36), Rect(151, 97, 2, 36),
                                     Rect(97, 97, 56, 2), Rect(97, 131, 56, 2)}));
}
