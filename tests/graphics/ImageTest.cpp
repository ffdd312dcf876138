/*
 * Checks the base image class without any real drawing: outlines and spans are captured as the
 * rectangles they are broken into. The other tests cover cell layout, animation timing, the
 * copying of attributes and the shared empty image. Expected values are written out as literals,
 * so a change in rounding, edge handling or saturation shows up directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "graphics/Image.h"

using namespace Lumo;

namespace {

// Records every FillRect the base class's outline and span fills make.
class RecordingImage : public Image {
public:
  struct Call {
    Rect rect;
    Color color;
    int mode;
  };
  std::vector<Call> calls;
  // Stores the call and paints nothing, so the image needs no pixel memory. DrawRect and FillSpans
  // reach this through the virtual call, which is what lets the test see their pieces.
  void FillRect(const Rect& rect, const Color& color, int drawMode) override {
    calls.push_back({rect, color, drawMode});
  }
};

// A width of 5 covers x = 10 to 15, six pixels, and a height of 3 covers rows 20 to 23. The sides
// fill only rows 21 and 22, so no corner is painted twice, which would show with a translucent
// colour.
TEST(ImageTest, DrawRectIsFourFillsCoveringWidthPlusOne) {
  RecordingImage image;
  Color c(1, 2, 3, 4);
  image.DrawRect(Rect(10, 20, 5, 3), c, 1);
  ASSERT_EQ(image.calls.size(), 4u);
  EXPECT_EQ(image.calls[0].rect, Rect(10, 20, 6, 1));
  EXPECT_EQ(image.calls[1].rect, Rect(10, 23, 6, 1));
  EXPECT_EQ(image.calls[2].rect, Rect(10, 21, 1, 2));
  EXPECT_EQ(image.calls[3].rect, Rect(15, 21, 1, 2));
  for (auto& call : image.calls) {
    EXPECT_EQ(call.color, c);
    EXPECT_EQ(call.mode, 1);
  }

  image.calls.clear();
  // An empty rectangle still marks one pixel, painted by both top and bottom. The sides get height
  // 0 - 1 = -1, so a FillRect override must accept negative heights.
  image.DrawRect(Rect(4, 4, 0, 0), c, 0);
  ASSERT_EQ(image.calls.size(), 4u);
  EXPECT_EQ(image.calls[0].rect, Rect(4, 4, 1, 1));
  EXPECT_EQ(image.calls[1].rect, Rect(4, 4, 1, 1));
  EXPECT_EQ(image.calls[2].rect.mHeight, -1);
  EXPECT_EQ(image.calls[3].rect.mHeight, -1);
}

TEST(ImageTest, FillSpansIsOneFillPerSpanInOrder) {
  RecordingImage image;
  // A span lists its row first, then x and width: {7, 2, 5} becomes Rect(2, 7, 5, 1). The rows are
  // out of order to show that nothing sorts them.
  Span spans[] = {{7, 2, 5}, {3, 0, 1}};
  image.FillSpans(spans, 2, Color::White, 0);
  ASSERT_EQ(image.calls.size(), 2u);
  EXPECT_EQ(image.calls[0].rect, Rect(2, 7, 5, 1));
  EXPECT_EQ(image.calls[1].rect, Rect(0, 3, 1, 1));
}

TEST(ImageTest, CellRectAndGuardedCellSizes) {
  Image image;
  image.mWidth = 90;
  image.mHeight = 40;
  image.mNumCols = 3;
  image.mNumRows = 2;
  // Cell 5 of three columns is column 5 % 3 = 2 and row 5 / 3 = 1, so it starts at 60, 20 with
  // cells of 30 x 20.
  EXPECT_EQ(image.GetCellRect(5), Rect(60, 20, 30, 20));
  EXPECT_EQ(image.GetCellRect(0), Rect(0, 0, 30, 20));
  // A manifest grid of zero columns or rows must not divide by zero.
  image.mNumCols = 0;
  image.mNumRows = 0;
  EXPECT_EQ(image.GetCellWidth(), 90);
  EXPECT_EQ(image.GetCellHeight(), 40);
  // Zero columns and rows count as one, so cell 1 lands a full image height down, outside the
  // picture.
  EXPECT_EQ(image.GetCellRect(1), Rect(0, 40, 90, 40));
}

struct ComputeCase {
  const char* name;
  int type, frameDelay, numFrames, begin, end;
  std::vector<int> perFrame, frameMap;
  int expectFrames;
  // An empty delay list means that every frame lasts the plain frame delay.
  std::vector<int> expectMap, expectDelays;
  int expectTotal;
};

// Ping-pong plays 4 frames as 6, going back without repeating either end; an end delay of 9 then
// totals 5 + 9 = 14. In the resized list, the fourth entry is cut and the values 0 and -1 take the
// frame delay 3, giving 3 + 5 + 3 = 11.
TEST(ImageTest, AnimationCompute) {
  const ComputeCase cases[] = {
      {"pingpong 4", ImageAnimation::TYPE_PINGPONG, 1, 4, 0, 0, {}, {}, 6, {0, 1, 2, 3, 2, 1}, {}, 6},
      {"pingpong 2", ImageAnimation::TYPE_PINGPONG, 3, 2, 0, 0, {}, {}, 2, {0, 1}, {}, 6},
      {"pingpong end delay on 6th", ImageAnimation::TYPE_PINGPONG, 1, 4, 0, 9, {}, {}, 6,
       {0, 1, 2, 3, 2, 1}, {1, 1, 1, 1, 1, 9}, 14},
      {"zero frames", ImageAnimation::TYPE_LOOP, 4, 0, 0, 0, {}, {}, 1, {}, {}, 4},
      {"begin and end", ImageAnimation::TYPE_ONCE, 2, 3, 5, 7, {}, {}, 3, {}, {5, 2, 7}, 14},
      {"bad frame delay", ImageAnimation::TYPE_LOOP, 0, 2, 0, 0, {}, {}, 2, {}, {}, 2},
      {"frame map sets count", ImageAnimation::TYPE_LOOP, 1, 9, 0, 0, {}, {4, 4, 1}, 3,
       {4, 4, 1}, {}, 3},
      {"per frame list resized", ImageAnimation::TYPE_LOOP, 3, 3, 0, 0, {0, 5, -1, 8}, {}, 3, {},
       {3, 5, 3}, 11},
      // Delays from a manifest may be as large as an int holds: the total saturates.
      {"huge begin delay", ImageAnimation::TYPE_ONCE, 2, 3, INT_MAX, 0, {}, {}, 3, {},
       {INT_MAX, 2, 2}, INT_MAX},
      {"huge frame delay", ImageAnimation::TYPE_LOOP, INT_MAX, 2, 0, 0, {}, {}, 2, {}, {},
       INT_MAX},
      {"huge begin and end", ImageAnimation::TYPE_ONCE, 1, 2, INT_MAX, INT_MAX, {}, {}, 2, {},
       {INT_MAX, INT_MAX}, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageAnimation anim;
    anim.mType = c.type;
    anim.mFrameDelay = c.frameDelay;
    anim.mPerFrameDelay = c.perFrame;
    anim.mFrameMap = c.frameMap;
    anim.Compute(c.numFrames, c.begin, c.end);
    EXPECT_EQ(anim.mNumFrames, c.expectFrames);
    EXPECT_EQ(anim.mFrameMap, c.expectMap);
    EXPECT_EQ(anim.mPerFrameDelay, c.expectDelays);
    EXPECT_EQ(anim.mTotalAnimTime, c.expectTotal);
  }
}

TEST(ImageTest, CopiesDeepCopyTheAnimation) {
  Image source;
  source.mWidth = 8;
  source.mHeight = 6;
  source.mNumCols = 2;
  source.mNumRows = 3;
  source.mFilePath = "images/a";
  source.mDrawn = true;
  source.mAnimInfo = new ImageAnimation();
  source.mAnimInfo->mFrameMap = {1, 0};

  Image copy(source);
  EXPECT_EQ(copy.mWidth, 8);
  EXPECT_EQ(copy.mNumRows, 3);
  // The path and the drawn flag belong to the one image and start afresh in a copy.
  EXPECT_TRUE(copy.mFilePath.empty());
  EXPECT_FALSE(copy.mDrawn);
  ASSERT_NE(copy.mAnimInfo, nullptr);
  // Separate records keep a change to one image's animation from reaching the other.
  EXPECT_NE(copy.mAnimInfo, source.mAnimInfo);
  EXPECT_EQ(copy.mAnimInfo->mFrameMap, source.mAnimInfo->mFrameMap);

  Image dest;
  dest.mAnimInfo = new ImageAnimation();
  source.CopyAttributes(&dest);
  EXPECT_EQ(dest.mNumCols, 2);
  EXPECT_EQ(dest.mNumRows, 3);
  ASSERT_NE(dest.mAnimInfo, nullptr);
  EXPECT_EQ(dest.mAnimInfo->mFrameMap, (std::vector<int>{1, 0}));
  // Copying onto itself must not discard the record before reading it.
  source.CopyAttributes(&source); // keeps its own record intact
  EXPECT_EQ(source.mAnimInfo->mFrameMap, (std::vector<int>{1, 0}));

  Image plain;
  plain.CopyAttributes(&dest);
  // A source without animation clears the one the destination had.
  EXPECT_EQ(dest.mAnimInfo, nullptr);
}

TEST(ImageTest, EmptyImageDrawsNothing) {
  Image& empty = EmptyImage();
  EXPECT_EQ(&empty, &EmptyImage());
  // Returning false accepts the null pointers, as there are no points to look at.
  EXPECT_FALSE(empty.FillPolygonAccelerated(nullptr, 0, nullptr, Color::White, 0, 0, 0, false));
  empty.DrawRect(Rect(0, 0, 10, 10), Color::White, 0);
  EXPECT_EQ(empty.GetWidth(), 0);
}

} // namespace
