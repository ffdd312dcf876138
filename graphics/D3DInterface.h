#pragma once
// The Direct3D 7 renderer: the HAL device on the display's draw surface, the states of
// every frame, textures of images (ImageTextures) and the drawing operations the
// display's 3D draw target uses. Failures leave their text in D3DLastError (and in the
// registry value "Test3D\RuntimeError"); the display turns 3D off at its next present.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/Point.h"
#include "core/Rect.h"
#include "graphics/MemoryImage.h"
#include "platform/d3d/D3D.h"

namespace Lumo {

class DDInterface;
class DisplayApp;
class Matrix3;
struct TriVertex;

enum TexturePixelFormat {
  PixelFormat_Unknown = 0,
  PixelFormat_A8R8G8B8 = 1,
  PixelFormat_A4R4G4B4 = 2,
  PixelFormat_R5G6B5 = 4,
  PixelFormat_Palette8 = 8,
};

extern int gMinTextureWidth;
extern int gMinTextureHeight;
extern int gMaxTextureWidth;
extern int gMaxTextureHeight;
extern int gMaxTextureAspectRatio;
extern uint32_t gSupportedTextureFormats;
extern bool gLinearFilterState;
// The last PreDraw could not set the render target; the application reads and clears it.
extern bool gD3DRenderTargetFailed;
extern std::string D3DLastError;

// A vertex list for clipping, with room for 100 vertices inside; larger lists move to
// the heap.
class ClipVertexList {
public:
  ClipVertexList() = default;
  ClipVertexList(const ClipVertexList&) = delete;
  ClipVertexList& operator=(const ClipVertexList&) = delete;
  ~ClipVertexList() { delete[] mHeap; }

  int size() const { return mSize; }
  D3DTLVERTEX* data() { return mHeap ? mHeap : mLocal; }
  const D3DTLVERTEX* data() const { return mHeap ? mHeap : mLocal; }
  D3DTLVERTEX& operator[](int i) { return data()[i]; }
  const D3DTLVERTEX& operator[](int i) const { return data()[i]; }
  void clear() { mSize = 0; }
  void reserve(int n);
  void push_back(const D3DTLVERTEX& v);

private:
  D3DTLVERTEX mLocal[100];
  D3DTLVERTEX* mHeap = nullptr;
  int mCapacity = 100;
  int mSize = 0;
};

// One Sutherland-Hodgman pass: keeps the side of component k (0 x, 1 y, 2 z, 3 tu,
// 4 tv) at least c (atLeast) or below c.
void ClipPass(const ClipVertexList& in, ClipVertexList& out, int k, float c, bool atLeast);
// The four passes against a rectangle: x >= cx, y >= cy, x < cx + cw, y < cy + ch.
void ClipToRect(ClipVertexList& list, const Rect& clip);

class D3DInterface {
public:
  D3DInterface();
  virtual ~D3DInterface();
  D3DInterface(const D3DInterface&) = delete;
  D3DInterface& operator=(const D3DInterface&) = delete;

  static int FormatOfPixelFormat(const DDPIXELFORMAT& pf);
  static void PixelFormatOfFormat(int format, DDPIXELFORMAT& pf);

  bool Init(DDInterface* display);
  bool PreDraw();
  void SetDrawMode(int drawMode);
  void SetLinearFilter(bool linear);
  void Flush();
  void Cleanup();
  bool CheckDXError(const std::string& step, HRESULT hr);

  // Textures of images.
  bool CreateImageTexture(MemoryImage* image);
  // Into bits (width x height words; null: the image's own).
  bool RecoverBits(MemoryImage* image, uint32_t* bits = nullptr);
  void Remove3DData(MemoryImage* image);

  // Drawing.
  void Blit(Image* image, float x, float y, const Rect& srcRect, const Color& color, int drawMode,
            bool linearFilter);
  void BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
             const Color& color, int drawMode);
  void BlitMirrored(Image* image, float x, float y, const Rect& srcRect, const Color& color,
                    int drawMode);
  void BlitStretched(const Rect& destRect, const Rect& srcRect, Image* image, const Rect& clipRect,
                     const Color& color, int drawMode, bool fastStretch, bool mirror);
  void BlitRotated(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                   const Color& color, int drawMode, double angle, float centerX, float centerY);
  void BlitMatrix(Image* image, const Rect* clipRect, const Color& color, int drawMode,
                  const Rect& srcRect, const Matrix3& matrix, bool linearFilter, float x, float y,
                  bool centered);
  void BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                     const Color& color, int drawMode, float tx, float ty, bool linearFilter);
  void DrawLine(double x0, double y0, double x1, double y1, const Color& color, int drawMode);
  void FillRect(const Rect& rect, const Color& color, int drawMode);
  void FillPolygon(const Point* points, int count, const Rect* clipRect, const Color& color,
                   int drawMode, int tx, int ty);

  DisplayApp* mApp = nullptr; // the display's application (minimised state, registry); may be null
  HWND mHWnd = nullptr;
  int mWidth = 640;
  int mHeight = 480;
  IDirectDraw7* mDD7 = nullptr;                // the display's, not owned
  IDirectDrawSurface7* mDrawSurface = nullptr; // one reference
  IDirect3D7* mD3D = nullptr;
  IDirect3DDevice7* mD3DDevice = nullptr;
  D3DVIEWPORT7 mD3DViewport{};
  bool mSceneBegun = false;
  bool mIsWindowed = true;
  MemoryImageSet mImageSet;         // images with textures
  CriticalSection* mLock = nullptr; // the display lock (null: none)

private:
  MemoryImage* TextureImage(Image* image);
  void DrawPolygon(ClipVertexList& list, const Rect& clip);
};

} // namespace Lumo
