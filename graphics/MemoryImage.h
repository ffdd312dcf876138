#pragma once
// An image whose pixels live in memory as 32-bit words 0xAARRGGBB (straight,
// not premultiplied alpha), with the derived forms built on demand and dropped
// whenever the pixels change: the native data (the display's format,
// premultiplied), the alpha and additive run tables, and an optional
// palettized form that replaces the bits.
//
// Every MemoryImage belongs to the image set of its owner (the application
// object) from construction to destruction.

#include <atomic>
#include <cstdint>
#include <set>

#include "core/Color.h"
#include "core/CriticalSection.h"
#include "core/Rect.h"
#include "graphics/Image.h"

namespace Lumo {

class ImageTextures;
class MemoryImage;
class NativeDisplay;

using MemoryImageSet = std::set<MemoryImage*>;

// What images need of the application that owns the image set. The
// application object derives from it and installs itself with
// SetImageOwner; until then (and in tools and tests) a built-in owner keeps
// the set under a lock of its own.
class ImageOwner {
public:
  ImageOwner() = default;
  virtual ~ImageOwner() = default;
  ImageOwner(const ImageOwner&) = delete;
  ImageOwner& operator=(const ImageOwner&) = delete;

  // The lock guarding the image set and the shared-image map (the display's).
  virtual CriticalSection& GetImageLock() { return mImageLock; }
  // Set membership, changed under GetImageLock.
  virtual void AddMemoryImage(MemoryImage* image);
  // Also drops the image's textures (Remove3DData).
  virtual void RemoveMemoryImage(MemoryImage* image);
  // Drops the renderer's textures of the image; nothing without a renderer.
  virtual void Remove3DData(MemoryImage* image);
  // The display's 3D flag.
  virtual bool Is3DOn() { return false; }
  // The display's pixel format; null while there is no display.
  virtual const NativeDisplay* GetNativeDisplay() { return nullptr; }
  // Reads an image's pixels back from its textures into bits (width x height
  // words); false when there is nothing to read.
  virtual bool RecoverBits(MemoryImage* image, uint32_t* bits);
  // A shared image lost its last reference: free unreferenced ones after the
  // next update.
  virtual void SetSharedImagesChanged() { mSharedImagesChanged.store(true); }

  MemoryImageSet mMemoryImageSet;
  std::atomic<bool> mSharedImagesChanged{false};

private:
  CriticalSection mImageLock;
};

// The installed owner, or the built-in one. Never null.
ImageOwner* GetImageOwner();
// Installs the application object (null puts the built-in owner back). Images
// keep the owner they were made with; the owner must outlive them.
void SetImageOwner(ImageOwner* owner);

class MemoryImage : public Image {
public:
  enum { GUARD_WORD = 0x4BEEFADE };
  // Texture flags, read by the renderer.
  enum {
    TEXTUREFLAG_MINSUBDIVIDE = 1,
    TEXTUREFLAG_A4R4G4B4 = 4,
    TEXTUREFLAG_A8R8G8B8 = 8,
  };

  uint32_t* mBits = nullptr; // width x height pixels, then GUARD_WORD; new[]
  int mBitsChangedCount = 0;
  ImageTextures* mD3DData = nullptr; // made and freed by the renderer only
  uint32_t mD3DFlags = 0;
  uint32_t* mColorTable = nullptr;   // palette: 256 words; new[]
  uint8_t* mColorIndices = nullptr;  // width x height bytes; new[]
  bool mForcedMode = false;
  bool mHasTrans = false; // some pixel has alpha 0
  bool mHasAlpha = false; // some pixel has an alpha from 1 to 254
  bool mIsVolatile = false;
  bool mQuietBits = false; // inside ReadBits
  bool mPurgeBits = false;
  bool mWantPal = false;  // palettized on request
  uint32_t* mNativeAlphaData = nullptr; // native data; new[]
  const NativeDisplay* mNativeDisplay = nullptr; // the format it was built for (null: 32-bit)
  uint8_t* mRLAlphaData = nullptr;      // width x height bytes; new[]
  uint8_t* mRLAdditiveData = nullptr;   // width x height bytes; new[]
  bool mBitsChanged = false;            // commit needed
  ImageOwner* mApp = nullptr;

  // Joins the installed owner's image set.
  MemoryImage();
  // Joins the given owner's image set (null: the installed owner).
  explicit MemoryImage(ImageOwner* app);
  MemoryImage(const MemoryImage& other);
  MemoryImage& operator=(const MemoryImage&) = delete;
  ~MemoryImage() override;

  // Drawing in software on the bits (fills, lines and plain blits).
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

  // Transformed blits (defined in MemoryImageTransform.cpp).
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

  // Buffers and derived forms, in slot order after the drawing operations.
  virtual uint32_t* GetNativeData(const NativeDisplay* display);
  virtual uint8_t* GetAlphaRuns();
  virtual uint8_t* GetAdditiveRuns(const NativeDisplay* display);
  virtual void PurgeBits();
  virtual void DeleteSoftwareData();
  virtual void Delete3DData();
  virtual void DeleteExtraData();
  virtual void Reinit();
  virtual void BitsChanged();
  virtual void CommitBits();
  virtual void DeleteNativeData();
  virtual void ClearBits();
  virtual void SetBits(const uint32_t* bits, int width, int height, bool commitBits = true);
  virtual void Create(int width, int height);
  virtual uint32_t* GetBits();
  // The pixels for reading, made when missing like GetBits, without counting as a
  // change; not to be written through.
  uint32_t* ReadBits();
  virtual void SetImageMode(bool hasTrans, bool hasAlpha);
  virtual void SetVolatile(bool isVolatile);
  virtual bool Palettize();

  // Pixel count as a size, for the buffers (0 for a degenerate size).
  size_t PixelCount() const;

  // Free a buffer and null its pointer.
  void FreeBits();
  void FreePalette(); // palette and indices together
  void FreeNativeData();
  void FreeRunTables(); // alpha and additive runs

private:
  void NormalBlit(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color);
  void AdditiveBlit(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color);
  void DrawLineBresenham(double x1, double y1, double x2, double y2, const Color& color);
  void DrawLineBresenhamAdditive(double x1, double y1, double x2, double y2, const Color& color);
  void DrawLineAntiAliased(double x1, double y1, double x2, double y2, const Color& color);
};

// Up to 256 colours in order of first appearance; false (palette and indices
// partly written) when there are more.
bool BuildPalette(const uint32_t* bits, uint8_t* indices, int width, int height,
                  uint32_t* palette);

// The native form of one pixel for a display: colour premultiplied by
// (alpha + 1) / 256, reduced to the channel masks; alpha kept in the top byte.
uint32_t ToNativeColor(uint32_t argb, const NativeDisplay* display);
// The inverse used when bits are rebuilt from native data.
uint32_t FromNativeColor(uint32_t native, const NativeDisplay* display);

// Stretched blits: the clipped destination and the real-valued source
// rectangle it maps to. False when nothing is left to draw.
bool MapStretchedRect(const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                      Rect& clippedDest, FRect& mappedSrc);
// The same for a blit mirrored left to right.
bool MapStretchedRectMirrored(const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                              Rect& clippedDest, FRect& mappedSrc);

// The destination box of a rotated blit, intersected with the clip; false when
// it is empty.
bool RotatedBlitBounds(float x, float y, const Rect& srcRect, const Rect& clipRect,
                       double angle, float centerX, float centerY, FRect& box);

// The matrix and triangle blits on any pixel buffer the rasteriser fills;
// format is 0x888, 0x8888, 0x565 or 0x555.
void BlitMatrixToBits(const Rect& srcRect, Image* image, float x, float y, const Matrix3& matrix,
                      const Rect& clipRect, const Color& color, uint32_t* destBits,
                      int destPitch, int format, bool blend);
void BlitTrianglesToBits(Image* image, int numTriangles, const TriVertex (*triangles)[3],
                         const Rect& clipRect, const Color& color, uint32_t* destBits,
                         int destPitch, int format, float tx, float ty, bool blend);

} // namespace Lumo
