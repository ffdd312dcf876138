/*
 * Splits a drawing context into a plain, copyable state and the operations that work from it.
 * Graphics inherits the state, so its setters write straight into the inherited fields, and saved
 * states are kept by value in mStateStack. Colour, font, modes and clip therefore have to be set
 * before the draw call they should affect. The Rect overloads of the clip and shape calls only
 * unpack their argument into the int versions, so a change made there reaches both forms.
 */
#pragma once
// The drawing context: a destination image and a state (translation, image scale,
// clip, colour, font, draw mode, flags) with a stack of saved states. Every operation
// translates and clips and then calls one drawing operation of the destination; the
// destination never sees a rectangle outside itself or a source area outside the
// source image.

#include <list>
#include <string>

#include "core/Color.h"
#include "core/Rect.h"

namespace Lumo {

class Font;
class Image;
class Matrix3;
class Transform;

// Holds only plain values and pointers it does not own, so the implicit copy is a complete one. An
// owning pointer added here would end up shared between the live state and its saved copies. The
// image and font must outlive every state that still names them, saved ones included.
class GraphicsState {
public:
  Image* mDestImage = nullptr; // not owned
  float mTransX = 0;
  float mTransY = 0;
  float mScaleX = 1;
  float mScaleY = 1;
  float mScaleOrigX = 0;
  float mScaleOrigY = 0;
  Rect mClipRect;
  Color mColor;
  // Null until SetFont is called, and GetFont then returns that null.
  Font* mFont = nullptr; // not owned
  int mDrawMode = 0;
  bool mColorizeImages = false;
  bool mFastStretch = false;
  bool mWriteColoredString = true;
  bool mLinearBlend = false;
  bool mIs3D = false;

  // Assigns only the GraphicsState part: given a Graphics, it takes over colour, clip, font and so
  // on but not the stack of saved states. The argument is dereferenced unchecked, so it must not
  // be null.
  void CopyStateFrom(const GraphicsState* other) { *this = *other; }
};

class Graphics : public GraphicsState {
public:
  // The values match the DrawMode enum in Image.h and must stay equal to it, since mDrawMode and
  // the image operations both carry the mode as a plain int. SetDrawMode stores any number without
  // checking it.
  enum { DRAWMODE_NORMAL = 0, DRAWMODE_ADDITIVE = 1 };
  // Zero means centred, not left, so a zero-initialised justification centres the text.
  enum { JUSTIFY_LEFT = -1, JUSTIFY_CENTER = 0, JUSTIFY_RIGHT = 1 };

  // Without an image, drawing goes to EmptyImage, whose operations do nothing.
  explicit Graphics(Image* destImage = nullptr);
  Graphics(const Graphics& other);
  // Assignment is deleted, so an existing context takes over another's settings through
  // CopyStateFrom and keeps its own stack.
  Graphics& operator=(const Graphics&) = delete;
  virtual ~Graphics();

  Graphics* CreateCopy();
  void PushState();
  void PopState();

  Font* GetFont() { return mFont; }
  void SetFont(Font* font) { mFont = font; }
  // Refers to the live field, not a snapshot: a later SetColor changes what the caller sees. Copy
  // the colour first when it is to be restored afterwards.
  const Color& GetColor() { return mColor; }
  void SetColor(const Color& color) { mColor = color; }
  int GetDrawMode() { return mDrawMode; }
  void SetDrawMode(int mode) { mDrawMode = mode; }
  bool GetColorizeImages() { return mColorizeImages; }
  void SetColorizeImages(bool on) { mColorizeImages = on; }
  void SetFastStretch(bool on) { mFastStretch = on; }
  void SetLinearBlend(bool on) { mLinearBlend = on; }

  void Translate(int dx, int dy);
  void ClearClipRect();
  void SetClipRect(int x, int y, int width, int height);
  void SetClipRect(const Rect& rect) { SetClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  void ClipRect(int x, int y, int width, int height);
  void ClipRect(const Rect& rect) { ClipRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }

  // Shapes.
  void FillRect(int x, int y, int width, int height);
  void FillRect(const Rect& rect) { FillRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  void DrawRect(int x, int y, int width, int height);
  void DrawRect(const Rect& rect) { DrawRect(rect.mX, rect.mY, rect.mWidth, rect.mHeight); }
  void DrawLine(int startX, int startY, int endX, int endY);
  // The ends are passed by reference and can be changed by the call, so hand in copies if the
  // original line is still needed.
  bool ClipLine(double& startX, double& startY, double& endX, double& endY);

  // Images.
  void DrawImage(Image* image, int x, int y);
  void DrawImage(Image* image, int x, int y, const Rect& srcRect);
  void DrawImageMirrored(Image* image, int x, int y, const Rect& srcRect);
  void DrawImageStretched(Image* image, int x, int y, int width, int height);
  void DrawImageStretched(Image* image, const Rect& destRect, const Rect& srcRect);
  void DrawImageStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect,
                                  bool mirror);
  void DrawImageF(Image* image, float x, float y);
  void DrawImageF(Image* image, float x, float y, const Rect& srcRect);
  void DrawImageRotatedF(Image* image, float x, float y, float centerX, float centerY,
                         const Rect* srcRect, double angle);
  void DrawImageRotated(Image* image, int x, int y, int centerX, int centerY, const Rect* srcRect,
                        double angle);
  void DrawImageMatrix(Image* image, const Matrix3& matrix, const Rect& srcRect, float x, float y);
  void DrawImageTransform(Image* image, const Transform& transform, float x, float y);
  void DrawImageTransform(Image* image, const Transform& transform, const Rect& srcRect, float x,
                          float y);
  void DrawImageTransformF(Image* image, const Transform& transform, const Rect& srcRect, float x,
                           float y);
  void DrawImageNineSlice(const Rect& destRect, const Rect& srcRect, Image* image);
  void DrawImageNineSlice(const Rect& destRect, Image* image);
  void DrawImageCell(Image* image, int x, int y, int cellIndex);
  void DrawImageCell(Image* image, int x, int y, int column, int row);
  void DrawImageCellStretched(Image* image, const Rect& destRect, int cellIndex);
  void DrawImageCellStretched(Image* image, const Rect& destRect, int column, int row);

  // Text.
  void DrawString(const std::u16string& text, int x, int y);
  int DrawTextLine(const std::u16string& text, int x, int y, int width, int justification,
                   bool draw = true, int start = 0, int length = -1, int oldColor = -1);
  int DrawTextWrapped(const Rect& bounds, const std::u16string& text, int lineSpacing = -1,
                      int justification = JUSTIFY_LEFT, int* maxWidth = nullptr,
                      int maxChars = -1, int* lastWidth = nullptr);
  int GetWrappedTextHeight(int width, const std::u16string& text, int lineSpacing = -1,
                           int* maxWidth = nullptr);

protected:
  int DrawWrappedLine(int lineStart, int lineLength, int maxChars, const std::u16string& text,
                      int x, int y, int width, int justification, int oldColor);
  void DrawImageTransformImpl(Image* image, const Transform& transform, const Rect& srcRect,
                              float x, float y, bool floatVariant);

  // Each entry is a whole GraphicsState. A field added to Graphics instead of GraphicsState would
  // not be part of what is saved here.
  std::list<GraphicsState> mStateStack;

private:
  // Takes and returns whole pixels although mTransX is a float, so a fractional translation cannot
  // survive this path.
  int TX(int x) const;
  int TY(int y) const;
  // Keeps the current colour away from images unless colorizing is on: with a red mColor and
  // mColorizeImages false, the result is still white.
  Color ImageColor() const { return mColorizeImages ? mColor : Color::White; }
};

} // namespace Lumo
