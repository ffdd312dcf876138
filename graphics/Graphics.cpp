/*
 * Turns drawing calls in local coordinates into operations on a destination image. Shape and image
 * calls add the current translation, then either cut the work to the clip rectangle here or hand
 * the clip along to the destination's blit. The many image variants funnel into a few: cells,
 * nine-slice pieces and transforms are worked out as source and destination rectangles and passed
 * to the plain, mirrored, stretched, rotated or matrix calls. Wrapped text is split into lines, a
 * line into runs of one colour, and the font draws the runs. Translation, clip, colour, scale and
 * font are state shared by these calls.
 */
#include "graphics/Graphics.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Matrix3.h"
#include "core/Transform.h"
#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "graphics/Image.h"

namespace Lumo {

namespace {

// Truncation toward zero of a coordinate computed in extended precision, held to
// the int range so far-off positions cannot overflow.
int TruncToInt(long double v) {
  // Only NaN differs from itself. It becomes 0, since converting NaN to int is undefined.
  if (!(v == v))
    return 0;
  if (v >= static_cast<long double>(INT_MAX))
    return INT_MAX;
  if (v <= static_cast<long double>(INT_MIN))
    return INT_MIN;
  // The range is checked by now, so the cast is defined. It drops the fraction: 2.7 gives 2 and
  // -2.7 gives -2.
  return static_cast<int>(v);
}

// The images read whatever source area they are given: only areas wholly inside the
// source image are handed on.
bool SourceInside(const Image* image, const Rect& r) {
  // The width is subtracted from the image's size instead of added to mX, so a huge mX cannot
  // overflow the sum. An area of zero size passes, even on the far edge.
  return r.mX >= 0 && r.mY >= 0 && r.mWidth >= 0 && r.mHeight >= 0 &&
         r.mX <= image->mWidth - r.mWidth && r.mY <= image->mHeight - r.mHeight;
}

Rect WholeImage(const Image* image) { return Rect(0, 0, image->mWidth, image->mHeight); }

bool IsImage3DTarget(Image* image) { return DDImage::IsImage3DTarget(image); }

} // namespace

// ---------------------------------------------------------------- state

Graphics::Graphics(Image* destImage) {
  // A null destination is replaced by the shared empty image, so the drawing methods can use
  // mDestImage without testing it.
  mDestImage = destImage ? destImage : &EmptyImage();
  mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight);
  mIs3D = destImage ? IsImage3DTarget(destImage) : false;
}

Graphics::Graphics(const Graphics& other) : GraphicsState() { CopyStateFrom(&other); }

Graphics::~Graphics() = default;

// The caller owns the returned object and must delete it.
Graphics* Graphics::CreateCopy() { return new Graphics(*this); }

void Graphics::PushState() { mStateStack.push_back(*this); }

// Restores the state saved by the latest PushState. With nothing saved it leaves the state as it
// is.
void Graphics::PopState() {
  if (mStateStack.empty())
    return;
  // The copy must come before pop_back, which destroys the saved entry it reads from.
  CopyStateFrom(&mStateStack.back());
  mStateStack.pop_back();
}

int Graphics::TX(int x) const { return TruncToInt(static_cast<long double>(x) + mTransX); }
int Graphics::TY(int y) const { return TruncToInt(static_cast<long double>(y) + mTransY); }

void Graphics::Translate(int dx, int dy) {
  mTransX += dx;
  mTransY += dy;
}

void Graphics::ClearClipRect() { mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight); }

// Replaces the clip, starting again from the whole destination, so it can widen the area. ClipRect
// below starts from the current clip and can only narrow it. Both take local coordinates and fix
// the result in destination coordinates, so a later Translate does not move the clip.
void Graphics::SetClipRect(int x, int y, int width, int height) {
  mClipRect = Rect(0, 0, mDestImage->mWidth, mDestImage->mHeight)
                  .Intersection(Rect(TX(x), TY(y), width, height));
}

void Graphics::ClipRect(int x, int y, int width, int height) {
  mClipRect = mClipRect.Intersection(Rect(TX(x), TY(y), width, height));
}

// ---------------------------------------------------------------- shapes

void Graphics::FillRect(int x, int y, int width, int height) {
  if (mColor.mAlpha == 0)
    return;
  Rect r = Rect(TX(x), TY(y), width, height).Intersection(mClipRect);
  mDestImage->FillRect(r, mColor, mDrawMode);
}

void Graphics::DrawRect(int x, int y, int width, int height) {
  if (mColor.mAlpha == 0)
    return;
  // The outline includes both its left and right columns and its top and bottom rows, so it covers
  // one pixel more each way: width 10 at x = 0 touches columns 0 to 10.
  Rect box(TX(x), TY(y), width + 1, height + 1);
  // The destination builds the outline from fills of width + 1 and height - 1, so
  // only a box with a positive inner height goes there whole.
  if (width >= 0 && height >= 1 && box.Intersection(mClipRect) == box) {
    mDestImage->DrawRect(Rect(box.mX, box.mY, width, height), mColor, mDrawMode);
    return;
  }
  // Partly clipped outlines are made of four fills, which FillRect clips one by one. The side
  // columns start a row below the top and stop a row above the bottom, so translucent corners are
  // not blended twice.
  FillRect(x, y, width + 1, 1);
  FillRect(x, y + height, width + 1, 1);
  FillRect(x, y + 1, 1, height - 1);
  FillRect(x + width, y + 1, 1, height - 1);
}

void Graphics::DrawLine(int startX, int startY, int endX, int endY) {
  // The ends stay in double precision with the fraction of the translation, instead of going
  // through TX and TY, so clipping can follow the true slope.
  double x1 = startX + static_cast<double>(mTransX), y1 = startY + static_cast<double>(mTransY);
  double x2 = endX + static_cast<double>(mTransX), y2 = endY + static_cast<double>(mTransY);
  if (ClipLine(x1, y1, x2, y2))
    mDestImage->DrawLine(x1, y1, x2, y2, mColor, mDrawMode);
}

// Cuts a line to the clip rectangle, first by x and then by y, sliding an end along the slope to
// the edge it crosses. With a clip of 0 to 10 both ways, (-5,0)-(15,20) becomes (0,5)-(9,14) after
// the x pass and (0,5)-(4,9) after the y pass. It returns false, with the arguments untouched,
// when nothing is left. The ends may come back in swapped order.
bool Graphics::ClipLine(double& startX, double& startY, double& endX, double& endY) {
  double x1 = startX, y1 = startY, x2 = endX, y2 = endY;
  const double l = mClipRect.mX, r = static_cast<double>(mClipRect.mX) + mClipRect.mWidth;
  const double t = mClipRect.mY, b = static_cast<double>(mClipRect.mY) + mClipRect.mHeight;
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // The division is reached only when the two ends lie on different sides of the edge, so x2 - x1
  // cannot be zero. The same holds for the three other edges.
  if (x1 < l) {
    if (x2 < l)
      return false;
    y1 += (y2 - y1) / (x2 - x1) * (l - x1);
    x1 = l;
  }
  // The right and bottom edges are exclusive, so the end is moved to r - 1, the last column
  // inside.
  if (x2 >= r) {
    if (x1 >= r)
      return false;
    y2 += (y2 - y1) / (x2 - x1) * ((r - 1) - x2);
    x2 = r - 1;
  }
  // The y tests need y1 to be the smaller, and the x pass ordered the ends by x only.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (y1 < t) {
    if (y2 < t)
      return false;
    x1 += (x2 - x1) / (y2 - y1) * (t - y1);
    y1 = t;
  }
  if (y2 >= b) {
    if (y1 >= b)
      return false;
    x2 += (x2 - x1) / (y2 - y1) * ((b - 1) - y2);
    y2 = b - 1;
  }
  startX = x1;
  startY = y1;
  endX = x2;
  endY = y2;
  return true;
}

// ---------------------------------------------------------------- images

void Graphics::DrawImage(Image* image, int x, int y) {
  if (!image)
    return;
  // The untranslated x and y are passed on, because the other overload adds the translation
  // itself.
  if (mScaleX != 1 || mScaleY != 1) {
    DrawImage(image, x, y, WholeImage(image));
    return;
  }
  int px = TX(x), py = TY(y);
  Rect r = Rect(px, py, image->mWidth, image->mHeight).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0)
    return;
  // The source starts as far in as the clip cut off the left and top: an image placed at -3 with
  // the clip starting at 0 is read from column 3.
  mDestImage->Blit(image, r.mX, r.mY, Rect(r.mX - px, r.mY - py, r.mWidth, r.mHeight),
                   ImageColor(), mDrawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& src) {
  if (!image || !SourceInside(image, src))
    return;
  int px = TX(x), py = TY(y);
  // Scaling works about the scale origin, on the translated position: px = 110 with origin 100 and
  // scale 2 lands at 120. Positions are rounded down and sizes up, so a width of 5 at scale 1.5
  // becomes 8. The clip is passed along uncut.
  if (mScaleX != 1 || mScaleY != 1) {
    float h = static_cast<float>(std::ceil(static_cast<double>(static_cast<float>(src.mHeight * mScaleY))));
    float w = static_cast<float>(std::ceil(static_cast<double>(static_cast<float>(src.mWidth * mScaleX))));
    int dx = TruncToInt(std::floor(static_cast<float>((px - mScaleOrigX) * mScaleX)) + mScaleOrigX);
    int dy = TruncToInt(std::floor(static_cast<float>((py - mScaleOrigY) * mScaleY)) + mScaleOrigY);
    mDestImage->BlitStretched(image, Rect(dx, dy, TruncToInt(w), TruncToInt(h)), src, mClipRect,
                              ImageColor(), mDrawMode, mFastStretch);
    return;
  }
  Rect r = Rect(px, py, src.mWidth, src.mHeight).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0)
    return;
  mDestImage->Blit(image, r.mX, r.mY,
                   Rect(src.mX + r.mX - px, src.mY + r.mY - py, r.mWidth, r.mHeight), ImageColor(),
                   mDrawMode);
}

void Graphics::DrawImageMirrored(Image* image, int x, int y, const Rect& src) {
  if (!image || !SourceInside(image, src))
    return;
  int px = TX(x), py = TY(y);
  // With a 10 pixel wide source at px = 0, a clip from 3 to 10 leaves 7 columns and reads source
  // columns 0 to 6. A clip from 0 to 7 reads columns 3 to 9 instead.
  Rect r = Rect(px, py, src.mWidth, src.mHeight).Intersection(mClipRect);
  if (r.mWidth <= 0 || r.mHeight <= 0)
    return;
  // What is clipped away on the left comes off the right of the source.
  Rect s(src.mX + src.mWidth - (r.mX - px) - r.mWidth, src.mY + r.mY - py, r.mWidth, r.mHeight);
  mDestImage->BlitMirrored(image, r.mX, r.mY, s, ImageColor(), mDrawMode);
}

void Graphics::DrawImageStretched(Image* image, int x, int y, int width, int height) {
  if (!image)
    return;
  // The destination rectangle goes on whole, with the clip beside it. Cutting it here without
  // cutting the source to match would change the stretch ratio.
  mDestImage->BlitStretched(image, Rect(TX(x), TY(y), width, height), WholeImage(image), mClipRect,
                            ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageStretched(Image* image, const Rect& destRect, const Rect& srcRect) {
  if (!image || !SourceInside(image, srcRect))
    return;
  Rect d(TX(destRect.mX), TY(destRect.mY), destRect.mWidth, destRect.mHeight);
  mDestImage->BlitStretched(image, d, srcRect, mClipRect, ImageColor(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect,
                                          bool mirror) {
  if (!mirror) {
    DrawImageStretched(image, destRect, srcRect);
    return;
  }
  if (!image || !SourceInside(image, srcRect))
    return;
  Rect d(TX(destRect.mX), TY(destRect.mY), destRect.mWidth, destRect.mHeight);
  mDestImage->BlitStretchedMirrored(image, d, srcRect, mClipRect, ImageColor(), mDrawMode,
                                    mFastStretch);
}

void Graphics::DrawImageF(Image* image, float x, float y) {
  if (image)
    DrawImageF(image, x, y, WholeImage(image));
}

void Graphics::DrawImageF(Image* image, float x, float y, const Rect& srcRect) {
  if (!image || !SourceInside(image, srcRect))
    return;
  // The position keeps its fraction, unlike in DrawImage, where TX and TY truncate it.
  mDestImage->BlitF(image, mTransX + x, mTransY + y, srcRect, mClipRect, ImageColor(), mDrawMode);
}

// A null srcRect means the whole image. The centre is given relative to the drawn area's own
// corner, not to the screen.
void Graphics::DrawImageRotatedF(Image* image, float x, float y, float centerX, float centerY,
                                 const Rect* srcRect, double angle) {
  if (!image)
    return;
  Rect src = srcRect ? *srcRect : WholeImage(image);
  if (!SourceInside(image, src))
    return;
  mDestImage->BlitRotated(image, mTransX + x, mTransY + y, src, mClipRect, ImageColor(), mDrawMode,
                          angle, centerX, centerY);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, int centerX, int centerY,
                                const Rect* srcRect, double angle) {
  DrawImageRotatedF(image, static_cast<float>(x), static_cast<float>(y), static_cast<float>(centerX),
                    static_cast<float>(centerY), srcRect, angle);
}

void Graphics::DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x,
                               float y) {
  if (!image || !SourceInside(image, srcRect))
    return;
  mDestImage->BlitMatrix(image, mTransX + x, mTransY + y, matrix, mClipRect, ImageColor(),
                         mDrawMode, srcRect, mLinearBlend);
}

void Graphics::DrawImageTransform(Image* image, const Transform& transform, float x, float y) {
  if (image)
    DrawImageTransformImpl(image, transform, WholeImage(image), x, y, false);
}

void Graphics::DrawImageTransform(Image* image, const Transform& transform, const Rect& srcRect,
                                  float x, float y) {
  DrawImageTransformImpl(image, transform, srcRect, x, y, false);
}

void Graphics::DrawImageTransformF(Image* image, const Transform& transform, const Rect& srcRect,
                                   float x, float y) {
  DrawImageTransformImpl(image, transform, srcRect, x, y, true);
}

// Picks the simplest blit that can express the transform, with x and y giving where the middle of
// the source area goes before the transform's own offsets. The source area is not checked here,
// because each draw call reached from here checks it and draws nothing when it lies outside the
// image.
void Graphics::DrawImageTransformImpl(Image* image, const Transform& transform, const Rect& src,
                                      float x, float y, bool floatVariant) {
  if (!image)
    return;
  const float hw = src.mWidth * 0.5f, hh = src.mHeight * 0.5f;
  const Transform& t = transform;
  if (t.mComplex || (floatVariant && IsImage3DTarget(mDestImage))) {
    // GetMatrix is called on a copy, so the caller's const transform is left as it was.
    Transform copy = t;
    DrawImageMatrix(image, copy.GetMatrix(), src, x, y);
  } else if (t.mHaveRot) {
    // The centre is the pivot inside the image, and the corner is placed so that the pivot lands
    // on the target. For a 40 pixel wide area with mTransX1 = 5, mTransX2 = 0 and x = 100, cx is
    // 15 and px is 85.5. Truncated to 85, it puts the pivot at column 100.
    float cx = hw - t.mTransX1, cy = hh - t.mTransY1;
    float px = t.mTransX2 + x - cx + 0.5f, py = t.mTransY2 + y - cy + 0.5f;
    if (floatVariant)
      DrawImageRotatedF(image, px, py, cx, cy, &src, t.mRot);
    else
      DrawImageRotated(image, TruncToInt(px), TruncToInt(py), TruncToInt(cx), TruncToInt(cy), &src,
                       t.mRot);
  } else {
    // Subtracting half the size turns the middle into a corner. The added 0.5 makes the later
    // truncation round a positive position to the nearest pixel.
    float px = t.mTransX1 + x + t.mTransX2 - hw + 0.5f;
    float py = t.mTransY1 + y + t.mTransY2 - hh + 0.5f;
    if (!t.mHaveScale) {
      if (floatVariant)
        DrawImageF(image, px, py, src);
      else
        DrawImage(image, TruncToInt(px), TruncToInt(py), src);
    } else if (t.mScaleX == -1 && t.mScaleY == 1) {
      // A pure horizontal flip keeps its size, so it needs no stretch and can use the mirrored
      // blit at whole pixels.
      DrawImageMirrored(image, TruncToInt(px), TruncToInt(py), src);
    } else {
      // sw and sh are half the scaled size: a 40 pixel wide area at scale 2 and x = 100, with no
      // offset, gives sw = 40 and a rectangle from 60 that is 80 wide.
      float sw = t.mScaleX * hw, sh = t.mScaleY * hh;
      Rect dest(TruncToInt(static_cast<float>(t.mTransX2 + x - sw)),
                TruncToInt(static_cast<float>(t.mTransY2 + y - sh)), TruncToInt(2 * sw),
                TruncToInt(2 * sh));
      const bool mirror = t.mScaleX == -1;
      // The mirror folded into a stretch leaves a negative width; the mirrored
      // stretch wants the area it covers, which it fills from the right.
      if (mirror && dest.mWidth < 0) {
        dest.mX += dest.mWidth;
        dest.mWidth = -dest.mWidth;
      }
      DrawImageStretchedMirrored(image, dest, src, mirror);
    }
  }
}

void Graphics::DrawImageNineSlice(const Rect& destRect, Image* image) {
  if (image)
    DrawImageNineSlice(destRect, WholeImage(image), image);
}

// Draws the four corners at their own size and fills the edges and the middle with repeated, not
// stretched, tiles. Pieces are drawn through DrawImage, which refuses those outside the source
// image.
void Graphics::DrawImageNineSlice(const Rect& d, const Rect& s, Image* image) {
  if (!image || s.mWidth <= 0 || s.mHeight <= 0)
    return;
  // The middle takes the remainder of the division, so it is at least 1 for any positive size and
  // the divisions by mw and mh below cannot be by zero. A width of 10 splits into 3, 4 and 3.
  const int cw = s.mWidth / 3, mw = s.mWidth - 2 * cw;
  const int ch = s.mHeight / 3, mh = s.mHeight - 2 * ch;
  const int X = d.mX, Y = d.mY, W = d.mWidth, H = d.mHeight;

  DrawImage(image, X, Y, Rect(s.mX, s.mY, cw, ch));
  DrawImage(image, X + W - cw, Y, Rect(s.mX + cw + mw, s.mY, cw, ch));
  DrawImage(image, X, Y + H - ch, Rect(s.mX, s.mY + ch + mh, cw, ch));
  DrawImage(image, X + W - cw, Y + H - ch, Rect(s.mX + cw + mw, s.mY + ch + mh, cw, ch));

  // Rounds up so the tiles cover the whole gap: W = 20 with cw = 3 and mw = 4 leaves 14 pixels and
  // gives 4 tiles, 16 wide. If the corners leave no gap the count is zero or less, and the loops
  // do not run.
  const int cols = (W - 2 * cw + mw - 1) / mw;
  const int rows = (H - 2 * ch + mh - 1) / mh;
  {
    // The last tile can stick out past the gap. The clip that trims it is set on a copy, so this
    // object's own clip stays as it was for the next strip and for the caller.
    Graphics g(*this);
    g.ClipRect(X + cw, Y, W - 2 * cw, H);
    for (int i = 0; i < cols; ++i) {
      g.DrawImage(image, X + cw + i * mw, Y, Rect(s.mX + cw, s.mY, mw, ch));
      g.DrawImage(image, X + cw + i * mw, Y + H - ch, Rect(s.mX + cw, s.mY + ch + mh, mw, ch));
    }
  }
  {
    Graphics g(*this);
    g.ClipRect(X, Y + ch, W, H - 2 * ch);
    for (int j = 0; j < rows; ++j) {
      g.DrawImage(image, X, Y + ch + j * mh, Rect(s.mX, s.mY + ch, cw, mh));
      g.DrawImage(image, X + W - cw, Y + ch + j * mh, Rect(s.mX + cw + mw, s.mY + ch, cw, mh));
    }
  }
  {
    Graphics g(*this);
    g.ClipRect(X + cw, Y + ch, W - 2 * cw, H - 2 * ch);
    for (int i = 0; i < cols; ++i)
      for (int j = 0; j < rows; ++j)
        g.DrawImage(image, X + cw + i * mw, Y + ch + j * mh, Rect(s.mX + cw, s.mY + ch, mw, mh));
  }
}

void Graphics::DrawImageCell(Image* image, int x, int y, int cellIndex) {
  if (!image)
    return;
  // Guards the division below. An image without columns is still refused by the column and row
  // overload. For 4 columns, index 6 is column 2, row 1, and a negative index gives a negative
  // column or row, which is refused too.
  int cols = image->mNumCols > 0 ? image->mNumCols : 1;
  DrawImageCell(image, x, y, cellIndex % cols, cellIndex / cols);
}

void Graphics::DrawImageCell(Image* image, int x, int y, int column, int row) {
  if (!image || row < 0 || column < 0 || row >= image->mNumRows || column >= image->mNumCols)
    return;
  // The range test above has ruled out zero counts. Pixels left over by the division belong to no
  // cell: a width of 10 in 3 columns gives cells of 3.
  int cw = image->mWidth / image->mNumCols, ch = image->mHeight / image->mNumRows;
  DrawImage(image, x, y, Rect(column * cw, row * ch, cw, ch));
}

void Graphics::DrawImageCellStretched(Image* image, const Rect& destRect, int cellIndex) {
  if (!image)
    return;
  int cols = image->mNumCols > 0 ? image->mNumCols : 1;
  DrawImageCellStretched(image, destRect, cellIndex % cols, cellIndex / cols);
}

void Graphics::DrawImageCellStretched(Image* image, const Rect& destRect, int column, int row) {
  if (!image || row < 0 || column < 0 || row >= image->mNumRows || column >= image->mNumCols)
    return;
  int cw = image->mWidth / image->mNumCols, ch = image->mHeight / image->mNumRows;
  DrawImageStretched(image, destRect, Rect(column * cw, row * ch, cw, ch));
}

// ---------------------------------------------------------------- text

void Graphics::DrawString(const std::u16string& text, int x, int y) {
  if (mFont)
    mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

namespace {

// Characters that are not hexadecimal digits count as 0, so a malformed colour code still gives a
// colour.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return 0;
}

} // namespace

// Draws or only measures part of a text on one line and returns its width in pixels. Colour codes
// split the text into runs. When drawing, mColor is left at the last code's colour, which lets a
// colour carry over to the next wrapped line; the caller restores it if needed.
int Graphics::DrawTextLine(const std::u16string& text, int x, int y, int width, int justification,
                           bool draw, int start, int length, int oldColor) {
  if (!mFont)
    return 0;
  if (oldColor == -1)
    oldColor = static_cast<int>(mColor.ToInt());
  // Centring and right alignment need the width first, so the method calls itself to measure. That
  // call is left-justified and does not draw, so it goes no deeper and leaves mColor alone.
  if (draw && (justification == JUSTIFY_CENTER || justification == JUSTIFY_RIGHT)) {
    int w = DrawTextLine(text, x, y, width, JUSTIFY_LEFT, false, start, length, oldColor);
    x += justification == JUSTIFY_CENTER ? (width - w) / 2 : width - w;
  }
  const int len = static_cast<int>(text.size());
  // A negative length means up to the end of the text, and a length that reaches too far is cut:
  // start 10 and length 5 in a text of 12 ends at 12.
  int end = (length < 0 || length > len - start) ? len : start + length;
  int i = std::max(start, 0);

  std::u16string run;
  int w = 0;
  while (i < end) {
    char16_t ch = text[i];
    if (ch == u'^' && mWriteColoredString) {
      // A doubled caret stands for one visible caret and stays in the current run.
      if (i + 1 < end && text[i + 1] == u'^') {
        run += u'^';
        i += 2;
        continue;
      }
      // A colour code takes 8 characters: the caret, six for the colour and one closing character
      // that is not examined. When fewer remain before the end, the loop stops, and the run
      // gathered so far is still drawn and counted.
      if (i > end - 8)
        break;
      int r, g, b;
      // The word oldclr brings back the red, green and blue of oldColor. Another word starting
      // with a small o gives black.
      if (text[i + 1] == u'o') {
        Color c = text.compare(static_cast<size_t>(i) + 1, 6, u"oldclr") == 0 ? Color(oldColor)
                                                                              : Color(0, 0, 0);
        r = c.mRed;
        g = c.mGreen;
        b = c.mBlue;
      } else {
        r = HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]);
        g = HexDigit(text[i + 3]) * 16 + HexDigit(text[i + 4]);
        b = HexDigit(text[i + 5]) * 16 + HexDigit(text[i + 6]);
      }
      // The pending run must be drawn before mColor changes, as it belongs to the old colour.
      // Alpha is kept from the current colour, because a code holds only red, green and blue.
      if (draw) {
        DrawString(run, x + w, y);
        mColor = Color(r, g, b, mColor.mAlpha);
      }
      w += mFont->StringWidth(run);
      run.clear();
      i += 8;
      continue;
    }
    run += ch;
    ++i;
  }
  if (draw)
    DrawString(run, x + w, y);
  return w + mFont->StringWidth(run);
}

int Graphics::DrawWrappedLine(int lineStart, int lineLength, int maxChars,
                              const std::u16string& text, int x, int y, int width,
                              int justification, int oldColor) {
  // Cuts the line to the character limit. A line from 10 with 8 characters and a limit of 15 keeps
  // 5; with a limit of 10 none are left, and -1 tells the caller to stop.
  if (lineStart + lineLength > maxChars) {
    lineLength = maxChars - lineStart;
    if (lineLength <= 0)
      return -1;
  }
  return DrawTextLine(text, x, y, width, justification, true, lineStart, lineLength, oldColor);
}

// Breaks the text into lines that fit the width of bounds, draws each, and returns the height
// used. The height of bounds is not consulted. maxWidth receives the widest line. lastWidth works
// both ways: it gives the indent of the first line and receives the width of the last, so a
// following text can continue on that line.
int Graphics::DrawTextWrapped(const Rect& bounds, const std::u16string& text, int lineSpacing,
                              int justification, int* maxWidth, int maxChars, int* lastWidth) {
  if (!mFont)
    return 0;
  const Color saved = mColor;
  const int oldColor = static_cast<int>(saved.ToInt());
  int yOffset = mFont->GetAscent() - mFont->GetAscentPadding();
  if (lineSpacing == -1)
    lineSpacing = mFont->GetLineSpacing();
  const int len = static_cast<int>(text.size());
  if (maxChars < 0)
    maxChars = len;

  // The indent counts as width already used, so the first line breaks earlier. It is cleared after
  // that line.
  int indent = lastWidth ? *lastWidth : 0;
  int curWidth = indent;
  int lineStart = 0, breakPoint = -1, widest = 0;
  char16_t prev = 0, lastExamined = 0;
  bool stopped = false;

  auto drawLine = [&](int start, int count) {
    int r = DrawWrappedLine(start, count, maxChars, text, bounds.mX + indent, bounds.mY + yOffset,
                            bounds.mWidth, justification, oldColor);
    if (r == -1)
      return false;
    widest = std::max(widest, r);
    if (maxWidth && r > *maxWidth)
      *maxWidth = r;
    if (lastWidth)
      *lastWidth = r;
    yOffset += lineSpacing;
    return true;
  };

  int i = 0;
  while (i < len) {
    char16_t ch = text[i];
    lastExamined = ch;
    // Measuring must treat carets as DrawTextLine does, or lines would break in the wrong place. A
    // doubled caret is stepped over once, so it counts as one character's width.
    if (ch == u'^' && mWriteColoredString && i + 1 < len) {
      if (text[i + 1] != u'^') {
        i += 8; // a colour code takes no room
        continue;
      }
      ++i;
    }
    if (ch == u' ' || ch == u'\n')
      breakPoint = i;
    curWidth += mFont->CharWidthKerned(ch, prev);
    prev = ch;
    // A newline ends the line even when there is room. Otherwise scanning goes on until the width
    // is exceeded.
    if (ch != u'\n' && curWidth <= bounds.mWidth) {
      ++i;
      continue;
    }
    int lineEnd, next;
    // Goes back to the last space or newline seen. If each character is 10 wide and the width is
    // 40, "aa bb" overflows at the second b, so "aa" is drawn and scanning restarts at the first
    // b. Spaces after a wrap are swallowed, while those after a newline are kept as indentation.
    if (breakPoint != -1) {
      lineEnd = breakPoint;
      next = breakPoint + 1;
      if (text[breakPoint] != u'\n')
        while (next < len && text[next] == u' ')
          ++next;
    } else {
      if (i == lineStart)
        ++i; // a line holds at least one character
      lineEnd = i;
      next = i;
    }
    if (!drawLine(lineStart, lineEnd - lineStart)) {
      stopped = true;
      break;
    }
    lineStart = next;
    i = next;
    breakPoint = -1;
    curWidth = 0;
    prev = 0;
    indent = 0;
  }
  // Draws what remains after the last break. A text that ends in a newline has nothing left to
  // draw but still gains the height of an empty line. Neither happens once the character limit has
  // stopped the drawing.
  if (!stopped) {
    if (lineStart < len)
      drawLine(lineStart, len - lineStart);
    else if (lastExamined == u'\n') {
      yOffset += lineSpacing;
      if (lastWidth)
        *lastWidth = 0;
    }
  }
  // Colour codes inside the text have changed mColor, and the caller gets its own colour back.
  mColor = saved;
  if (maxWidth)
    *maxWidth = widest;
  // yOffset is already one line past the last baseline, so one spacing is taken off and the
  // descent added. With a first baseline of 10, spacing 15 and descent 4, two lines give 4 + 40 -
  // 15 = 29.
  return mFont->GetDescent() + yOffset - lineSpacing;
}

int Graphics::GetWrappedTextHeight(int width, const std::u16string& text, int lineSpacing,
                                   int* maxWidth) {
  // The height comes from running the real layout on a separate Graphics that is given only the
  // font, so this object's colour and destination are not touched.
  Graphics g;
  g.mFont = mFont;
  return g.DrawTextWrapped(Rect(0, 0, width, 0), text, lineSpacing, JUSTIFY_LEFT, maxWidth, -1,
                           nullptr);
}

} // namespace Lumo
