#pragma once
// The base of every drawable image: file path, size, cell grid, an optional
// animation record, and the virtual drawing operations a Graphics calls. The
// base draws nothing except the rectangle outline and the span fill, which it
// builds from FillRect.
//
// The drawing operations never clip: callers hand them rectangles, spans, line
// ends and blit areas that lie inside the destination (and, for blits, inside
// the source).

#include <cstdint>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Point.h"
#include "core/Rect.h"

namespace Lumo {

class Matrix3;
struct TriVertex;

// One horizontal run of pixels: row y, from column x, width pixels.
struct Span {
  int mY = 0;
  int mX = 0;
  int mWidth = 0;
};
static_assert(sizeof(Span) == 3 * sizeof(int), "three ints y, x, width");

// Draw modes of every drawing operation.
enum DrawMode { DRAWMODE_NORMAL = 0, DRAWMODE_ADDITIVE = 1 };

// How an image's cells animate. Filled by the resource manager from manifest
// attributes; nothing here picks a frame for a time.
class ImageAnimation {
public:
  enum Type { TYPE_NONE = 0, TYPE_ONCE = 1, TYPE_PINGPONG = 2, TYPE_LOOP = 3 };

  int mType = TYPE_NONE;
  int mFrameDelay = 1; // for frames without a delay of their own (updates)
  int mNumFrames = 1;
  std::vector<int> mPerFrameDelay; // empty, or one delay per frame
  std::vector<int> mFrameMap;      // empty, or the cell index of each frame
  int mTotalAnimTime = 0;          // sum of all frame delays, set by Compute

  ImageAnimation() = default;
  ImageAnimation(const ImageAnimation&) = default;
  ImageAnimation& operator=(const ImageAnimation&) = default;

  // Grows the per-frame list with zeros to index + 1 entries when needed.
  void SetPerFrameDelay(int delay, int frameIndex);
  // Completes the record once type, delays and frame map are stored.
  void Compute(int numFrames, int beginFrameDelay, int endFrameDelay);
};

class Image {
public:
  bool mDrawn = false; // set on the source by every blit (the blit-source flag)
  std::string mFilePath;
  int mWidth = 0;
  int mHeight = 0;
  int mNumRows = 1;
  int mNumCols = 1;
  ImageAnimation* mAnimInfo = nullptr; // owned

  // Changes whenever the pixels may change (a new number from one counter for all
  // images), so a drawing that names an image and a stamp names its pixels.
  uint64_t mStamp = NextStamp();
  // The frame recorder's mark on the images a frame being kept has drawn.
  uint32_t mRecordMark = 0;

  static uint64_t NextStamp();
  // The pixels are about to change.
  void Touch();

  Image() = default;
  // Copies size and cell grid and deep-copies the animation; the path and the
  // blit-source flag start empty.
  Image(const Image& other);
  Image& operator=(const Image&) = delete;

  // The sixteen drawing operations, in slot order after the destructor.
  virtual ~Image();
  // Filled polygon through the display's accelerator; false when not drawn.
  // The last argument is not read by any implementation.
  virtual bool FillPolygonAccelerated(const Point* vertices, int numVertices,
                                      const Rect* clipRect, const Color& color, int drawMode,
                                      int tx, int ty, bool convex);
  virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
  // Outline covering (width + 1) x (height + 1) pixels, from four FillRects.
  virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
  virtual void ClearRect(const Rect& rect);
  virtual void DrawLine(double startX, double startY, double endX, double endY,
                        const Color& color, int drawMode);
  virtual void DrawLineAA(double startX, double startY, double endX, double endY,
                          const Color& color, int drawMode);
  // Each span as a FillRect of height 1, in array order.
  virtual void FillSpans(const Span* spans, int numSpans, const Color& color, int drawMode);
  // Spans whose pixels are weighted by coverage bytes: the byte of pixel (px, py)
  // is coverage[(py - coverTop) * coverPitch + (px - coverLeft)].
  virtual void FillSpansCoverage(const Span* spans, int numSpans, const Color& color,
                                 int drawMode, const unsigned char* coverage, int coverLeft,
                                 int coverTop, int coverPitch, int coverHeight);
  virtual void Blit(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode);
  virtual void BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                     const Color& color, int drawMode);
  // Rotated by angle (radians) about (centerX, centerY), relative to the source
  // rectangle's top-left, which lands on (x + centerX, y + centerY).
  virtual void BlitRotated(Image* image, float x, float y, const Rect& srcRect,
                           const Rect& clipRect, const Color& color, int drawMode, double angle,
                           float centerX, float centerY);
  virtual void BlitStretched(Image* image, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch);
  virtual void BlitMatrix(Image* image, float x, float y, const Matrix3& matrix,
                          const Rect& clipRect, const Color& color, int drawMode,
                          const Rect& srcRect, bool blend);
  // triangles holds numTriangles groups of three vertices.
  virtual void BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                             const Rect& clipRect, const Color& color, int drawMode, float tx,
                             float ty, bool blend);
  virtual void BlitMirrored(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                            int drawMode);
  virtual void BlitStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect,
                                     const Rect& clipRect, const Color& color, int drawMode,
                                     bool fastStretch);

  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  // Width / columns and height / rows; a grid of 0 or fewer cells counts as one.
  int GetCellWidth() const;
  int GetCellHeight() const;
  // The rectangle of a cell (index taken modulo the columns for the column).
  Rect GetCellRect(int cellIndex) const;
  // The destination takes this image's cell grid and a copy of its animation.
  void CopyAttributes(Image* dest) const;
};

// The image a Graphics made without a destination draws on: it draws nothing.
// Lives from first use to process exit.
Image& EmptyImage();

} // namespace Lumo
