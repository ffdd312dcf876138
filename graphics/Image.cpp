/*
 * Works out animation timing and cell geometry, and gives the drawing operations default bodies,
 * so that a plain Image is a valid destination that draws nothing. Outlines and spans go through
 * the virtual FillRect, so a derived image that overrides it gets both. An image owns its
 * animation record, which is why copying clones the record instead of sharing the pointer. Pixel
 * changes are tracked by stamps from one counter shared by all images.
 */
#include "graphics/Image.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "graphics/FrameRecorder.h"

namespace Lumo {

// A negative index is ignored. Setting frame 3 on an empty list gives four entries, the first
// three 0, which Compute later replaces with mFrameDelay. The total time is not updated here, so
// Compute has to run afterwards.
void ImageAnimation::SetPerFrameDelay(int delay, int frameIndex) {
  if (frameIndex < 0)
    return;
  if (static_cast<int>(mPerFrameDelay.size()) < frameIndex + 1)
    mPerFrameDelay.resize(static_cast<size_t>(frameIndex) + 1, 0);
  mPerFrameDelay[static_cast<size_t>(frameIndex)] = delay;
}

// The order matters: the frame count must be final before the end delay picks its index and the
// delay list is sized.
void ImageAnimation::Compute(int numFrames, int beginFrameDelay, int endFrameDelay) {
  mNumFrames = numFrames > 0 ? numFrames : 1;
  if (mFrameDelay <= 0)
    mFrameDelay = 1;

  // Runs forward and then back without repeating either end: 4 frames give 0 1 2 3 2 1, so a
  // repeat starts at 0 again without showing it twice. This replaces a map stored earlier.
  if (mType == TYPE_PINGPONG && mNumFrames > 1) {
    mFrameMap.clear();
    for (int i = 0; i < mNumFrames; i++)
      mFrameMap.push_back(i);
    for (int i = mNumFrames - 2; i >= 1; i--)
      mFrameMap.push_back(i);
  }
  // From here on a frame is a step of the map, not a cell, so the 4-cell example above counts 6
  // frames.
  if (!mFrameMap.empty())
    mNumFrames = static_cast<int>(mFrameMap.size());

  // Zero or less means no special delay. With a single frame both calls write index 0 and the end
  // delay wins.
  if (beginFrameDelay > 0)
    SetPerFrameDelay(beginFrameDelay, 0);
  if (endFrameDelay > 0)
    SetPerFrameDelay(endFrameDelay, mNumFrames - 1);

  if (!mPerFrameDelay.empty()) {
    // Cuts surplus entries and pads missing ones, so the list has exactly one delay per frame.
    // With mFrameDelay 10, 3 frames and a begin delay of 50, it becomes 50, 10, 10 and the total
    // 70.
    mPerFrameDelay.resize(static_cast<size_t>(mNumFrames), 0);
    for (int& delay : mPerFrameDelay)
      if (delay <= 0)
        delay = mFrameDelay;
    int64_t total = 0;
    for (int delay : mPerFrameDelay)
      total = std::min<int64_t>(total + delay, INT_MAX);
    mTotalAnimTime = static_cast<int>(total);
  } else {
    // Manifest delays reach INT_MAX: the total saturates instead of wrapping.
    mTotalAnimTime = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(mNumFrames) * mFrameDelay, INT_MAX));
  }
}

// The stamp is not copied: the new image draws its own from the counter, so the two are never
// taken for the same pixels.
Image::Image(const Image& other)
    : mWidth(other.mWidth), mHeight(other.mHeight), mNumRows(other.mNumRows),
      mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? new ImageAnimation(*other.mAnimInfo) : nullptr) {}

Image::~Image() { delete mAnimInfo; }

// The first stamp is 1, so 0 is never handed out at the start. Relaxed order is enough because
// only uniqueness matters; no other data is published through the counter.
uint64_t Image::NextStamp() {
  static std::atomic<uint64_t> stamps{0};
  return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The new stamp is in place before the recorder is told. An image with mark 0 skips that call.
void Image::Touch() {
  mStamp = NextStamp();
  if (mRecordMark != 0)
    FrameRecorder::ImageChanging(this);
}

// Returning false tells the caller that it still has to fill the polygon by other means.
bool Image::FillPolygonAccelerated(const Point*, int, const Rect*, const Color&, int, int, int,
                                   bool) {
  return false;
}

void Image::FillRect(const Rect&, const Color&, int) {}

// The side columns start one pixel down and stop one short, so no corner is filled twice, which
// would show in additive mode. For a rectangle at 0,0 of 4 by 3, the rows are 5 wide at y 0 and 3,
// and the columns cover y 1 to 2.
void Image::DrawRect(const Rect& rect, const Color& color, int drawMode) {
  FillRect(Rect(rect.mX, rect.mY, rect.mWidth + 1, 1), color, drawMode);
  FillRect(Rect(rect.mX, rect.mY + rect.mHeight, rect.mWidth + 1, 1), color, drawMode);
  FillRect(Rect(rect.mX, rect.mY + 1, 1, rect.mHeight - 1), color, drawMode);
  FillRect(Rect(rect.mX + rect.mWidth, rect.mY + 1, 1, rect.mHeight - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}
void Image::DrawLine(double, double, double, double, const Color&, int) {}
void Image::DrawLineAA(double, double, double, double, const Color&, int) {}

void Image::FillSpans(const Span* spans, int numSpans, const Color& color, int drawMode) {
  for (int i = 0; i < numSpans; i++)
    FillRect(Rect(spans[i].mX, spans[i].mY, spans[i].mWidth, 1), color, drawMode);
}

void Image::FillSpansCoverage(const Span*, int, const Color&, int, const unsigned char*, int, int,
                              int, int) {}
void Image::Blit(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void Image::BlitRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double,
                        float, float) {}
void Image::BlitStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void Image::BlitMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int,
                       const Rect&, bool) {}
void Image::BlitTriangles(Image*, const TriVertex (*)[3], int, const Rect&, const Color&, int,
                          float, float, bool) {}
void Image::BlitMirrored(Image*, int, int, const Rect&, const Color&, int) {}
void Image::BlitStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, int,
                                  bool) {}

// A grid of 0 or fewer cells (a bad manifest value) counts as one cell, so the
// divisions below never divide by zero.
int Image::GetCellWidth() const { return mNumCols > 0 ? mWidth / mNumCols : mWidth; }
// The division drops the remainder: 100 pixels in 3 rows give cells of 33, and the last pixel row
// belongs to no cell.
int Image::GetCellHeight() const { return mNumRows > 0 ? mHeight / mNumRows : mHeight; }

// Cells count left to right, then down: with 4 columns of 32 by 32 cells, index 6 is column 2, row
// 1, at 64,32. The row is not limited, so an index past the grid gives a rectangle below the
// image.
Rect Image::GetCellRect(int cellIndex) const {
  int cols = mNumCols > 0 ? mNumCols : 1;
  int cellWidth = GetCellWidth();
  int cellHeight = GetCellHeight();
  return Rect((cellIndex % cols) * cellWidth, (cellIndex / cols) * cellHeight, cellWidth,
              cellHeight);
}

// Without the self check, the record would be deleted before it is cloned. Pointers to the
// destination's old record dangle after this call.
void Image::CopyAttributes(Image* dest) const {
  if (dest == this)
    return;
  dest->mNumRows = mNumRows;
  dest->mNumCols = mNumCols;
  delete dest->mAnimInfo;
  dest->mAnimInfo = mAnimInfo ? new ImageAnimation(*mAnimInfo) : nullptr;
}

// All callers share this one object, so a field changed through the reference changes for
// everyone.
Image& EmptyImage() {
  static Image empty;
  return empty;
}

} // namespace Lumo
