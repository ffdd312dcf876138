/*
 * Gives one drawing interface to pixels held in memory, in a surface or in both, by overriding the
 * MemoryImage drawing and lifecycle calls and adding software routines that write surface memory.
 * Those Soft routines lock the surface, read the layout of the locked memory, write pixels and
 * unlock. The blits that need per-pixel work meet in two shared walks, RunWalk for normal blending
 * and AdditiveWalk for adding, each with a flag for mirroring. The surface, the lock count and the
 * locked description are shared state, so each successful lock needs its unlock on every way out.
 */
#pragma once
// The image class of the display: a MemoryImage whose pixels may also, or only, live
// in a DirectDraw surface. In 2D an image without translucent pixels gets a surface so
// that it can be drawn with DirectDraw blits and drawn on straight in surface memory.

#include "graphics/MemoryImage.h"
#include "platform/ddraw/DDraw.h"

namespace Lumo {

class DDInterface;
class FrameRecorder;

class DDImage : public MemoryImage {
public:
  // Also passed to a source image when its native words are requested, so that they come in the
  // form this display draws with.
  DDInterface* mDDInterface; // not owned
  IDirectDrawSurface* mSurface = nullptr; // one reference owned
  bool mSurfaceSet = false;      // adopted through SetSurface
  // SoftBlit still lets a surface-to-surface copy through when this is set, since that route hands
  // the work to SurfaceBlt and needs no pointer to the pixels.
  bool mNoLock = false;          // no software access
  // SoftBlit looks at this flag on both images: a source in video memory goes through SurfaceBlt
  // just when the target is in video memory too.
  bool mVideoMemory = false;     // generated surfaces in video memory
  bool mFirstPixelTrans = false; // the colour key is the first pixel's value
  bool mWantDDSurface = false;   // had surface: regenerate on Reinit and PurgeBits
  bool mDrawToBits = false;      // force memory drawing
  int mLockCount = 0;
  DDSURFACEDESC mLockedSurfaceDesc{}; // valid while mLockCount > 0
  FrameRecorder* mRecorder = nullptr; // keeping the frame drawn on this screen image

  explicit DDImage(DDInterface* display);
  ~DDImage() override;
  // Copying is off because the object owns one surface reference; a member-wise copy would leave
  // two owners for a single reference.
  DDImage(const DDImage&) = delete;
  DDImage& operator=(const DDImage&) = delete;

  static bool IsImage3DTarget(Image* image);
  bool IsDrawTarget3D();
  bool GenerateSurface();
  IDirectDrawSurface* GetSurface();
  void DeleteSurface();
  void DeleteMemoryCopies();

  // The drawing dispatch.
  bool FillPolygonAccelerated(const Point* vertices, int numVertices, const Rect* clipRect,
                              const Color& color, int drawMode, int tx, int ty,
                              bool convex) override;
  void FillRect(const Rect& rect, const Color& color, int drawMode) override;
  void ClearRect(const Rect& rect) override;
  void DrawLine(double startX, double startY, double endX, double endY, const Color& color,
                int drawMode) override;
  void DrawLineAA(double startX, double startY, double endX, double endY, const Color& color,
                  int drawMode) override;
  void FillSpansCoverage(const Span* spans, int numSpans, const Color& color, int drawMode,
                         const unsigned char* coverage, int coverLeft, int coverTop,
                         int coverPitch, int coverHeight) override;
  void Blit(Image* image, int x, int y, const Rect& srcRect, const Color& color,
            int drawMode) override;
  void BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
             const Color& color, int drawMode) override;
  void BlitRotated(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX,
                   float centerY) override;
  void BlitStretched(Image* image, const Rect& destRect, const Rect& srcRect,
                     const Rect& clipRect, const Color& color, int drawMode,
                     bool fastStretch) override;
  void BlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clipRect,
                  const Color& color, int drawMode, const Rect& srcRect, bool blend) override;
  void BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                     const Rect& clipRect, const Color& color, int drawMode, float tx, float ty,
                     bool blend) override;
  void BlitMirrored(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                    int drawMode) override;
  void BlitStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect,
                             const Rect& clipRect, const Color& color, int drawMode,
                             bool fastStretch) override;

  // The lifecycle.
  void PurgeBits() override;
  void DeleteExtraData() override;
  void Reinit() override;
  void BitsChanged() override;
  void CommitBits() override;
  void DeleteNativeData() override;
  void Create(int width, int height) override;
  uint32_t* GetBits() override;
  bool Palettize() override;
  virtual void SetVideoMemory(bool videoMemory);
  virtual void GenerateSurfaceFirstPixelKey();

  // Software drawing on the locked surface.
  virtual void SoftFillRect(const Rect& rect, const Color& color);
  // Adds colour times alpha to each channel instead of mixing, so the destination is not weakened
  // first.
  virtual void SoftFillRectAdditive(const Rect& rect, const Color& color);
  // Tries the cheapest route first: direct ARGB blend for a volatile source, surface blit, plain
  // copy, and then RunWalk for alpha or a tint.
  virtual void SoftBlit(Image* image, int x, int y, const Rect& srcRect, const Color& color);
  virtual void SoftBlitAdditive(Image* image, int x, int y, const Rect& srcRect,
                                const Color& color);
  virtual void SoftDrawLine(double x1, double y1, double x2, double y2, const Color& color);
  virtual void SoftDrawLineAdditive(double x1, double y1, double x2, double y2,
                                    const Color& color);
  // Spreads each inner step over two neighbouring pixels whose weights add up to 255 before the
  // colour's alpha is applied.
  virtual void SoftDrawLineAA(double x1, double y1, double x2, double y2, const Color& color);
  virtual void SoftDrawLineAAAdditive(double x1, double y1, double x2, double y2,
                                      const Color& color);
  // The source rectangle is read left to right and written right to left; x is still the left edge
  // of the destination.
  virtual void SoftBlitMirrored(Image* image, int x, int y, const Rect& srcRect,
                                const Color& color);
  virtual void SoftBlitMirroredAdditive(Image* image, int x, int y, const Rect& srcRect,
                                        const Color& color);
  // On false the caller must return without calling UnlockSurface; on true it owes one call, also
  // when it then finds nothing to draw.
  virtual bool LockSurface();
  virtual bool UnlockSurface();
  virtual void SetSurface(IDirectDrawSurface* surface);

  // Which way the last drawing operation took (tests and diagnostics).
  enum class DrawPath { None, Renderer, DirectDraw, Surface, Memory };
  DrawPath mLastPath = DrawPath::None;

private:
  enum class MemoryRule { Strict, Keyed, Blit };
  bool UseMemory(MemoryRule rule);
  void LineToFill(double x1, double y1, double x2, double y2, const Color& color, int drawMode,
                  bool antiAlias);
  bool SurfaceBlt(DDImage* src, const RECT& dest, const RECT& srcRect);
  int TriangleFormat() const;
  void StretchNearest(Image* image, const Rect& destRect, const Rect& srcRect,
                      const Rect& clipRect, const Color& color, int drawMode, bool mirrored);
  void RotatedOnSurface(Image* image, float x, float y, const Rect& srcRect,
                        const Rect& clipRect, const Color& color, int drawMode, double angle,
                        float centerX, float centerY);
  // Expects the caller to have committed the source's bits and checked mNoLock; it obtains, locks
  // and unlocks the surface itself.
  void RunWalk(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color,
               bool mirrored);
  void AdditiveWalk(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color,
                    bool mirrored);
};

} // namespace Lumo
