// The Direct3D 7 renderer: device, frame states, errors, textures of images and the
// drawing operations with their polygon clipping.

#include "graphics/D3DInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Matrix3.h"
#include "graphics/DDInterface.h"
#include "graphics/DXErrorNames.h"
#include "graphics/ImageTextures.h"
#include "platform/d3d/D3DHost.h"
#include "platform/win32/WinUser.h"
#include "rasteriser/TriVertex.h"

namespace Lumo {

// Draws images, lines and polygons through Direct3D 7 with vertices already in screen coordinates.
// Init creates the device and reads its texture limits into the globals below; the first drawing
// call then opens a scene through PreDraw, and Flush ends it. Image drawing starts at
// TextureImage, which makes sure the image has textures, and then goes through those textures
// piece by piece. Clipping is done here on vertex lists, not by the device. mImageSet remembers
// the images that own textures, so that Cleanup can delete these before the device goes.
int gMinTextureWidth = 64;
int gMinTextureHeight = 64;
int gMaxTextureWidth = 64;
int gMaxTextureHeight = 64;
int gMaxTextureAspectRatio = 1;
uint32_t gSupportedTextureFormats = 0;
// Mirrors the filter last set on the device so that SetLinearFilter can skip repeated calls. It
// has to be reset wherever the device's filter is set directly, as PreDraw does.
bool gLinearFilterState = false;
bool gD3DRenderTargetFailed = false;
std::string D3DLastError;

// ---- Clipping ----

void ClipVertexList::reserve(int n) {
  // The list only grows. The vertices are copied before the old block is freed, because data() may
  // point into that block.
  if (n <= mCapacity) return;
  auto* heap = new D3DTLVERTEX[static_cast<size_t>(n)];
  std::memcpy(heap, data(), sizeof(D3DTLVERTEX) * static_cast<size_t>(mSize));
  delete[] mHeap;
  mHeap = heap;
  mCapacity = n;
}

void ClipVertexList::push_back(const D3DTLVERTEX& v) {
  if (mSize == mCapacity) reserve(mCapacity * 2);
  data()[mSize++] = v;
}

namespace {

// Component numbers used by the clipper: ClipToRect cuts on 0 and 1, the screen position, and
// BlitTriangles cuts on 3 and 4, the texture coordinates.
float Component(const D3DTLVERTEX& v, int k) {
  switch (k) {
  case 0:
    return v.sx;
  case 1:
    return v.sy;
  case 2:
    return v.sz;
  case 3:
    return v.tu;
  case 4:
    return v.tv;
  default:
    return 0.0f;
  }
}

// The point on edge p-q where component k equals c. With p.sx = 10, q.sx = 30 and c = 15, t is
// 0.25 and every interpolated value lies a quarter of the way to q. ClipPass calls this only for
// ends on opposite sides of the border, so the two components differ and the division holds. Depth
// and rhw are taken from p, as the vertices built here all share the same ones.
D3DTLVERTEX Intersect(const D3DTLVERTEX& p, const D3DTLVERTEX& q, int k, float c) {
  float t = (c - Component(p, k)) / (Component(q, k) - Component(p, k));
  D3DTLVERTEX r = p;
  r.sx = p.sx + t * (q.sx - p.sx);
  r.sy = p.sy + t * (q.sy - p.sy);
  r.tu = p.tu + t * (q.tu - p.tu);
  r.tv = p.tv + t * (q.tv - p.tv);
  if (p.color != q.color) {
    DWORD out = 0;
    // Each colour byte is blended on its own so that no channel carries into its neighbour; 0 to
    // 255 at t = 0.5 gives 127.
    for (int shift = 0; shift < 32; shift += 8) {
      int a = static_cast<int>((p.color >> shift) & 0xFF),
          b = static_cast<int>((q.color >> shift) & 0xFF);
      int ch =
          static_cast<int>(static_cast<float>(a) + t * static_cast<float>(b - a)); // toward zero
      out |= static_cast<DWORD>(std::clamp(ch, 0, 255)) << shift;
    }
    r.color = out;
  }
  return r;
}

} // namespace

// One Sutherland-Hodgman step: walks the closed polygon edge by edge and keeps the side of the
// border c that atLeast names. The side at or above c includes c itself, the side below does not.
// in and out must be different lists, since out is cleared first. Fewer than two vertices give an
// empty result.
void ClipPass(const ClipVertexList& in, ClipVertexList& out, int k, float c, bool atLeast) {
  out.clear();
  int n = in.size();
  if (n < 2) return;
  // An edge adds two vertices at most, so this is enough for the whole pass.
  out.reserve(n * 2);
  auto inside = [&](const D3DTLVERTEX& v) {
    return atLeast ? Component(v, k) >= c : Component(v, k) < c;
  };
  for (int i = 0; i < n; ++i) {
    // For i = 0 this is the last vertex, which closes the polygon.
    const D3DTLVERTEX& p = in[(i + n - 1) % n];
    const D3DTLVERTEX& q = in[i];
    bool pi = inside(p), qi = inside(q);
    if (pi && qi) {
      out.push_back(q);
    } else if (pi) {
      out.push_back(Intersect(p, q, k, c));
    } else if (qi) {
      out.push_back(Intersect(p, q, k, c));
      out.push_back(q);
    }
  }
}

// Clips in place. The passes swap list and tmp, so their number must stay even for the result to
// end up in list. A rect at (10, 20) sized 100 by 50 cuts at x = 10 and 110 and at y = 20 and 70.
void ClipToRect(ClipVertexList& list, const Rect& clip) {
  ClipVertexList tmp;
  ClipPass(list, tmp, 0, static_cast<float>(clip.mX), true);
  ClipPass(tmp, list, 1, static_cast<float>(clip.mY), true);
  ClipPass(list, tmp, 0, static_cast<float>(clip.mX + clip.mWidth), false);
  ClipPass(tmp, list, 1, static_cast<float>(clip.mY + clip.mHeight), false);
}

// ---- Device, states, errors ----

D3DInterface::D3DInterface() {
  gMinTextureWidth = gMinTextureHeight = 64;
  gMaxTextureWidth = gMaxTextureHeight = 64;
  gMaxTextureAspectRatio = 1;
  RegisterDirect3D();
}

D3DInterface::~D3DInterface() {
  Cleanup();
}

// Flags, bit count and the masks compared must match exactly; a layout that differs in one of them
// counts as unknown, even if its pixels look alike.
int D3DInterface::FormatOfPixelFormat(const DDPIXELFORMAT& pf) {
  if (pf.dwFlags == (DDPF_RGB | DDPF_ALPHAPIXELS) && pf.dwRGBBitCount == 32 &&
      pf.dwRGBAlphaBitMask == 0xFF000000 && pf.dwRBitMask == 0x00FF0000 &&
      pf.dwGBitMask == 0x0000FF00 && pf.dwBBitMask == 0x000000FF)
    return PixelFormat_A8R8G8B8;
  if (pf.dwFlags == (DDPF_RGB | DDPF_ALPHAPIXELS) && pf.dwRGBBitCount == 16 &&
      pf.dwRGBAlphaBitMask == 0xF000 && pf.dwRBitMask == 0x0F00 && pf.dwGBitMask == 0x00F0 &&
      pf.dwBBitMask == 0x000F)
    return PixelFormat_A4R4G4B4;
  if (pf.dwFlags == DDPF_RGB && pf.dwRGBBitCount == 16 && pf.dwRGBAlphaBitMask == 0 &&
      pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F)
    return PixelFormat_R5G6B5;
  if (pf.dwFlags == (DDPF_RGB | DDPF_PALETTEINDEXED8) && pf.dwRGBBitCount == 8)
    return PixelFormat_Palette8;
  return PixelFormat_Unknown;
}

// The reverse of FormatOfPixelFormat. For a format not listed, pf is left zeroed except for its
// size.
void D3DInterface::PixelFormatOfFormat(int format, DDPIXELFORMAT& pf) {
  std::memset(&pf, 0, sizeof pf);
  pf.dwSize = kDDPixelFormatSize;
  switch (format) {
  case PixelFormat_A8R8G8B8:
    pf = DDPIXELFORMAT{
        kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    break;
  case PixelFormat_A4R4G4B4:
    pf = DDPIXELFORMAT{
        kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    break;
  case PixelFormat_R5G6B5:
    pf = DDPIXELFORMAT{kDDPixelFormatSize, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    break;
  case PixelFormat_Palette8:
    pf = DDPIXELFORMAT{kDDPixelFormatSize, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0};
    break;
  default:
    break;
  }
}

// Returns true on failure, so callers leave or skip the next step when it is true. Only the latest
// error is kept, and the app, if set, also gets it as a registry string.
bool D3DInterface::CheckDXError(const std::string& step, HRESULT hr) {
  if (SUCCEEDED(hr)) return false;
  D3DLastError = step + ": " + GetDirectXErrorName(hr);
  if (mApp) mApp->DisplayWriteRegistryString("Test3D\\RuntimeError", D3DLastError);
  return true;
}

namespace {

HRESULT EnumFormat(DDPIXELFORMAT* pf, void*) {
  // Each format reported by the device is ORed into the mask; returning D3DENUMRET_OK keeps the
  // enumeration going.
  if (pf) gSupportedTextureFormats |= static_cast<uint32_t>(D3DInterface::FormatOfPixelFormat(*pf));
  return D3DENUMRET_OK;
}

} // namespace

bool D3DInterface::Init(DDInterface* display) {
  D3DLastError.clear();
  mDD7 = display->GetDirectDraw7();
  mHWnd = display->mHWnd;
  mWidth = display->mWidth;
  mHeight = display->mHeight;
  mLock = &display->mCritSect;
  // A repeated Init gives back the reference from the run before; QueryInterface below takes a new
  // one, which Cleanup releases.
  if (mDrawSurface) {
    mDrawSurface->Release();
    mDrawSurface = nullptr;
  }
  // A missing surface is turned into an error code so that it is reported in the same way as a
  // failed query.
  HRESULT hr = display->mDrawSurface
                   ? display->mDrawSurface->QueryInterface(IID_IDirectDrawSurface7,
                                                           reinterpret_cast<void**>(&mDrawSurface))
                   : DDERR_INVALIDOBJECT;
  if (CheckDXError("Query DrawSurface", hr)) {
    mDrawSurface = nullptr;
    return false;
  }
  mIsWindowed = display->mIsWindowed;
  // Without DirectDraw 7 there is nothing to ask for Direct3D.
  hr = mDD7 ? mDD7->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mD3D))
            : DDERR_INVALIDOBJECT;
  if (CheckDXError("QueryInterface IID_IDirect3D7", hr)) {
    mD3D = nullptr;
    return false;
  }
  // Only the hardware device is tried. On failure the interfaces obtained so far stay in their
  // members until Cleanup releases them.
  if (CheckDXError("CreateDevice IID_IDirect3DHALDevice",
                   mD3D->CreateDevice(IID_IDirect3DHALDevice, mDrawSurface, &mD3DDevice))) {
    mD3DDevice = nullptr;
    return false;
  }
  D3DDEVICEDESC7 desc;
  std::memset(&desc, 0, sizeof desc);
  if (CheckDXError("", mD3DDevice->GetCaps(&desc))) return false;
  // The caps are unsigned. Capping at 2^30 before the cast keeps a huge value from turning
  // negative: 0xFFFFFFFF becomes 1073741824.
  auto toInt = [](DWORD v) { return static_cast<int>(std::min<DWORD>(v, 1u << 30)); };
  // A device that reports no maximum width gets fixed 64 by 64 textures. Otherwise the minimum is
  // at least 1 and the maximum at most 1024, whatever larger size the device offers.
  if (desc.dwMaxTextureWidth == 0) {
    gMinTextureWidth = gMinTextureHeight = gMaxTextureWidth = gMaxTextureHeight = 64;
    gMaxTextureAspectRatio = 1;
  } else {
    gMinTextureWidth = std::max(toInt(desc.dwMinTextureWidth), 1);
    gMinTextureHeight = std::max(toInt(desc.dwMinTextureHeight), 1);
    gMaxTextureWidth = std::min(toInt(desc.dwMaxTextureWidth), 1024);
    gMaxTextureHeight = std::min(toInt(desc.dwMaxTextureHeight), 1024);
    // A reported ratio of 0 means no limit; 65536 is beyond any ratio that sizes up to 1024 can
    // reach.
    gMaxTextureAspectRatio =
        desc.dwMaxTextureAspectRatio == 0 ? 65536 : toInt(desc.dwMaxTextureAspectRatio);
  }
  gLinearFilterState = false;
  gSupportedTextureFormats = 0;
  mD3DDevice->EnumTextureFormats(&EnumFormat, nullptr);
  // Palette entries carry alpha in their flags byte, as RecoverBits reads it, so 8 bit palette
  // textures are usable only if the device honours that alpha.
  if (!(desc.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
    gSupportedTextureFormats &= ~static_cast<uint32_t>(PixelFormat_Palette8);
  RECT client{0, 0, mWidth, mHeight};
  // The viewport follows the window's client area. If that cannot be read or is empty, the
  // display's own size is used.
  if (!GetClientRect(mHWnd, &client) || client.right <= client.left || client.bottom <= client.top)
    client = RECT{0, 0, mWidth, mHeight};
  mD3DViewport = D3DVIEWPORT7{0,
                              0,
                              static_cast<DWORD>(client.right - client.left),
                              static_cast<DWORD>(client.bottom - client.top),
                              0.0f,
                              1.0f};
  mD3DDevice->SetViewport(&mD3DViewport);
  mD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  return true;
}

// Every drawing operation passes through here, directly or by TextureImage, before it touches the
// device. The first call of a frame opens the scene and sets the states; later calls return at
// once until Flush. False means that nothing may be drawn, for instance while the app is
// minimized.
bool D3DInterface::PreDraw() {
  if (!mD3DDevice) return false;
  if (mApp && mApp->DisplayMinimized()) return false;
  if (mSceneBegun) return true;
  // On failure no scene is begun, so the next drawing call tries again; the global flag tells
  // others about it meanwhile.
  if (FAILED(mD3DDevice->SetRenderTarget(mDrawSurface, 0))) {
    gD3DRenderTargetFailed = true;
    return false;
  }
  gD3DRenderTargetFailed = false;
  IDirect3DDevice7* d = mD3DDevice;
  d->BeginScene();
  // The states are set afresh for each scene. Depth testing and culling are off, so later drawing
  // covers earlier drawing and mirrored shapes, whose winding is reversed, still show.
  d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
  d->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  mSceneBegun = true;
  // Matches the point filter set above. Were it left true, a later request for linear filtering
  // would be skipped while the device still used point.
  gLinearFilterState = false;
  return true;
}

// Mode 0 blends by alpha; any other mode adds the source, weighted by its alpha, to what is there.
// A channel of 200 at half alpha over 100 gives about 150 in mode 0 and about 200 otherwise.
void D3DInterface::SetDrawMode(int drawMode) {
  if (!mD3DDevice) return;
  mD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  mD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND,
                             drawMode != 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

void D3DInterface::SetLinearFilter(bool linear) {
  if (!mD3DDevice || linear == gLinearFilterState) return;
  const char* step = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
  // The same number goes to three different enums. For the min and mag filters 1 is point and 2 is
  // linear; for the mip filter 1 is none and 2 is point.
  DWORD v = linear ? 2 : 1;
  CheckDXError(step, mD3DDevice->SetTextureStageState(0, D3DTSS_MINFILTER, v));
  CheckDXError(step, mD3DDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, v));
  CheckDXError(step, mD3DDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, v));
  gLinearFilterState = linear;
}

// Ends the scene if one is open, so the next drawing call starts a new one with fresh states. The
// error text is cleared too, so an error met while drawing has to be read before this.
void D3DInterface::Flush() {
  if (!mSceneBegun) return;
  if (mD3DDevice) mD3DDevice->EndScene();
  mSceneBegun = false;
  D3DLastError.clear();
}

// The order matters: the scene is ended first, then the textures are deleted, and the device and
// surfaces are released last. Pointers are nulled and the set emptied, so a second call, such as
// the destructor's, finds nothing left to do.
void D3DInterface::Cleanup() {
  Flush();
  {
    // Before Init there is no display lock, so the image owner's lock is used instead.
    ScopedLock lock(mLock ? *mLock : GetImageOwner()->GetImageLock());
    for (MemoryImage* image : mImageSet) {
      delete image->mD3DData;
      image->mD3DData = nullptr;
    }
    mImageSet.clear();
  }
  if (mD3DDevice) mD3DDevice->Release();
  if (mD3D) mD3D->Release();
  if (mDrawSurface) mDrawSurface->Release();
  mD3DDevice = nullptr;
  mD3D = nullptr;
  mDrawSurface = nullptr;
}

// ---- Textures ----

bool D3DInterface::CreateImageTexture(MemoryImage* image) {
  if (!image || !mD3DDevice || !mDD7) return false;
  bool made = false;
  if (!image->mD3DData) {
    image->mD3DData = new ImageTextures();
    made = true;
    ScopedLock lock(mLock ? *mLock : GetImageOwner()->GetImageLock());
    mImageSet.insert(image);
  }
  // The image's pixels are dropped only on the call that made the record, and only after
  // CheckCreateTextures has had them to work from.
  bool purge = made && image->mPurgeBits;
  image->mD3DData->CheckCreateTextures(image, this);
  if (purge) image->PurgeBits();
  return image->mD3DData && image->mD3DData->mPixelFormat != 0;
}

// Reads the pixels back from the textures, into bits or, if that is null, into the image's own
// buffer. It refuses when the image has changed since the textures were made, shown by differing
// change counts, or when the size differs. A failure part way through leaves the pieces already
// read in the buffer.
bool D3DInterface::RecoverBits(MemoryImage* image, uint32_t* bits) {
  ImageTextures* t = image ? image->mD3DData : nullptr;
  if (!t || t->mBitsChangedCount != image->mBitsChangedCount || t->mPixelFormat == 0 ||
      t->mWidth != image->GetWidth() || t->mHeight != image->GetHeight())
    return false;
  // A record left half made by a failed creation has nothing to read.
  for (const TexturePiece& p : t->mTextures)
    if (!p.mTexture) return false;
  if (!bits) bits = image->ReadBits();
  if (!bits) return false;
  PALETTEENTRY palette[256] = {};
  if (t->mPixelFormat == PixelFormat_Palette8 &&
      (!t->mPalette || FAILED(t->mPalette->GetEntries(0, 0, 256, palette))))
    return false;
  int w = t->mWidth, h = t->mHeight;
  for (int row = 0; row < t->mRows; ++row)
    for (int col = 0; col < t->mColumns; ++col) {
      TexturePiece& p = t->mTextures[static_cast<size_t>(row) * t->mColumns + col];
      DDSURFACEDESC2 d{};
      d.dwSize = kDDSurfaceDesc2Size;
      if (CheckDXError("Lock Texture",
                       p.mTexture->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return false;
      // Pieces in the last column or row may reach past the image, so the copied size is cut. An
      // image 100 wide in pieces of 64 has its second column at x0 = 64 and copies at most 36
      // pixels per row.
      int x0 = col * t->mTexPieceWidth, y0 = row * t->mTexPieceHeight;
      int cw = std::min(p.mWidth, w - x0), ch = std::min(p.mHeight, h - y0);
      const auto* base = static_cast<const uint8_t*>(d.lpSurface);
      for (int y = 0; base && y < ch; ++y) {
        // Rows are stepped by the surface's pitch, which can be larger than the row's pixel bytes.
        const uint8_t* in = base + static_cast<ptrdiff_t>(y) * d.lPitch;
        uint32_t* out = bits + static_cast<size_t>(y0 + y) * w + x0;
        for (int x = 0; x < cw; ++x) {
          uint32_t c;
          switch (t->mPixelFormat) {
          case PixelFormat_A8R8G8B8:
            std::memcpy(&c, in + x * 4, 4);
            break;
          case PixelFormat_A4R4G4B4: {
            uint16_t v;
            std::memcpy(&v, in + x * 2, 2);
            c = 0xFF000000u | ((v & 0x0F00u) << 12) | ((v & 0x00F0u) << 8) | ((v & 0x000Fu) << 4);
            break;
          }
          case PixelFormat_R5G6B5: {
            uint16_t v;
            std::memcpy(&v, in + x * 2, 2);
            // The channels move to the top of their bytes and the low bits stay zero, so the trip
            // is not lossless: white, 0xFFFF, comes back as 0xFFF8FCF8.
            c = 0xFF000000u | ((v & 0xF800u) << 8) | ((v & 0x07E0u) << 5) | ((v & 0x001Fu) << 3);
            break;
          }
          default: {
            const PALETTEENTRY& e = palette[in[x]];
            c = static_cast<uint32_t>(e.peFlags) << 24 | static_cast<uint32_t>(e.peRed) << 16 |
                static_cast<uint32_t>(e.peGreen) << 8 | e.peBlue;
            break;
          }
          }
          out[x] = c;
        }
      }
      if (CheckDXError("Texture Unlock", p.mTexture->Unlock(nullptr))) return false;
    }
  return true;
}

// The image also leaves mImageSet, or Cleanup would later reach for an image that may no longer
// exist.
void D3DInterface::Remove3DData(MemoryImage* image) {
  if (!image || !image->mD3DData) return;
  delete image->mD3DData;
  image->mD3DData = nullptr;
  ScopedLock lock(mLock ? *mLock : GetImageOwner()->GetImageLock());
  mImageSet.erase(image);
}

// ---- Drawing ----

namespace {

// Position is in screen pixels, with depth 0 and rhw 1, so texture coordinates are interpolated
// without perspective.
D3DTLVERTEX Vertex(float x, float y, DWORD color, float u = 0.0f, float v = 0.0f) {
  return D3DTLVERTEX{x, y, 0.0f, 1.0f, color, 0, u, v};
}

} // namespace

// The common entry of the image drawing methods. Null means skip the drawing: no scene could be
// opened, the image is not a MemoryImage, or it has no usable texture. After any other result
// mD3DData is set and the scene is open.
MemoryImage* D3DInterface::TextureImage(Image* image) {
  auto* mi = dynamic_cast<MemoryImage*>(image);
  if (!PreDraw() || !mi || !CreateImageTexture(mi)) return nullptr;
  return mi;
}

// Clips list in place and draws what is left as a fan, which suits convex shapes, as clipping to a
// rect keeps them convex. The caller must have set the texture, or cleared it, beforehand.
void D3DInterface::DrawPolygon(ClipVertexList& list, const Rect& clip) {
  ClipToRect(list, clip);
  if (list.size() > 2)
    CheckDXError("DrawPrimitive (Tri) 2",
                 mD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(),
                                           static_cast<DWORD>(list.size()), 0));
}

void D3DInterface::Blit(Image* image, float x, float y, const Rect& srcRect, const Color& color,
                        int drawMode, bool linearFilter) {
  MemoryImage* mi = TextureImage(image);
  if (!mi) return;
  SetDrawMode(drawMode);
  SetLinearFilter(linearFilter);
  ImageTextures* t = mi->mD3DData;
  DWORD c = color.ToInt();
  int sx = srcRect.mX, sy = srcRect.mY, w = srcRect.mWidth, h = srcRect.mHeight;
  if (w <= 0 || h <= 0) return;
  float dy = y;
  for (int srcY = sy; srcY < sy + h;) {
    float dx = x;
    int rowHeight = 0;
    for (int srcX = sx; srcX < sx + w;) {
      // Passed in as the size still to draw and returned as what this one piece covers. A source
      // 100 wide over pieces of 64 is drawn as 64 and then 36.
      int pw = sx + w - srcX, ph = sy + h - srcY;
      float u1, v1, u2, v2;
      IDirectDrawSurface7* tex = t->GetTexture(srcY, srcX, pw, ph, u1, v1, u2, v2);
      // Also keeps the loops from standing still, since they advance by pw and ph.
      if (!tex || pw <= 0 || ph <= 0) return; // outside the image
      // Direct3D 7 puts pixel centres at whole coordinates; moving the quad by half a pixel lines
      // up texels and pixels, so an unscaled image stays sharp.
      float x0 = dx - 0.5f, y0 = dy - 0.5f, x1 = x0 + static_cast<float>(pw),
            y1 = y0 + static_cast<float>(ph);
      D3DTLVERTEX v[4] = {Vertex(x0, y0, c, u1, v1), Vertex(x0, y1, c, u1, v2),
                          Vertex(x1, y0, c, u2, v1), Vertex(x1, y1, c, u2, v2)};
      if (!CheckDXError("SetTexture gTexture", mD3DDevice->SetTexture(0, tex)))
        CheckDXError("DrawPrimitive (Tri) 1",
                     mD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0));
      srcX += pw;
      dx += static_cast<float>(pw);
      rowHeight = ph;
    }
    srcY += rowHeight;
    dy += static_cast<float>(rowHeight);
  }
}

// Each piece's corners are laid out in local coordinates, transformed by the matrix and then moved
// by x and y. The local origin is the source rect's top left corner or, if centered, its middle: a
// 40 by 20 source then starts at (-20, -10). Only the uncentered form gets the half pixel shift.
void D3DInterface::BlitMatrix(Image* image, const Rect* clipRect, const Color& color, int drawMode,
                              const Rect& srcRect, const Matrix3& matrix, bool linearFilter,
                              float x, float y, bool centered) {
  MemoryImage* mi = TextureImage(image);
  if (!mi) return;
  SetDrawMode(drawMode);
  SetLinearFilter(linearFilter);
  ImageTextures* t = mi->mD3DData;
  DWORD c = color.ToInt();
  int sx = srcRect.mX, sy = srcRect.mY, w = srcRect.mWidth, h = srcRect.mHeight;
  if (w <= 0 || h <= 0) return;
  float ox = centered ? x : x - 0.5f, oy = centered ? y : y - 0.5f;
  float ly = centered ? -static_cast<float>(h) * 0.5f : 0.0f;
  for (int srcY = sy; srcY < sy + h;) {
    float lx = centered ? -static_cast<float>(w) * 0.5f : 0.0f;
    int rowHeight = 0;
    for (int srcX = sx; srcX < sx + w;) {
      int pw = sx + w - srcX, ph = sy + h - srcY;
      float u1, v1, u2, v2;
      IDirectDrawSurface7* tex = t->GetTexture(srcY, srcX, pw, ph, u1, v1, u2, v2);
      if (!tex || pw <= 0 || ph <= 0) return;
      const float cx[4] = {lx, lx, lx + static_cast<float>(pw), lx + static_cast<float>(pw)};
      const float cy[4] = {ly, ly + static_cast<float>(ph), ly, ly + static_cast<float>(ph)};
      const float tu[4] = {u1, u1, u2, u2}, tv[4] = {v1, v2, v1, v2};
      D3DTLVERTEX v[4];
      bool inside = true;
      for (int i = 0; i < 4; ++i) {
        float px, py, pz;
        matrix.TransformVector(cx[i], cy[i], 1.0f, px, py, pz);
        // Dividing by the third component allows perspective matrices; for plain moves, turns and
        // scalings it is 1.
        v[i] = Vertex(px / pz + ox, py / pz + oy, c, tu[i], tv[i]);
        // The same half-open bounds as ClipPass. A quad with all corners inside needs no clipping
        // and goes out directly as a strip.
        if (clipRect && !(v[i].sx >= static_cast<float>(clipRect->mX) &&
                          v[i].sx < static_cast<float>(clipRect->mX + clipRect->mWidth) &&
                          v[i].sy >= static_cast<float>(clipRect->mY) &&
                          v[i].sy < static_cast<float>(clipRect->mY + clipRect->mHeight)))
          inside = false;
      }
      if (!CheckDXError("SetTexture gTexture", mD3DDevice->SetTexture(0, tex))) {
        if (!clipRect || inside) {
          CheckDXError("DrawPrimitive (Tri) 3",
                       mD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0));
        } else {
          ClipVertexList list;
          // Strip order zigzags across the quad, while the clipper and the fan need the corners in
          // order around the edge, so the last two are swapped.
          list.push_back(v[0]);
          list.push_back(v[1]);
          list.push_back(v[3]);
          list.push_back(v[2]);
          DrawPolygon(list, *clipRect);
        }
      }
      srcX += pw;
      lx += static_cast<float>(pw);
      rowHeight = ph;
    }
    srcY += rowHeight;
    ly += static_cast<float>(rowHeight);
  }
}

// A plain move with linear filtering, so positions between pixels are smoothed.
void D3DInterface::BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                         const Color& color, int drawMode) {
  Matrix3 m;
  m.Translate(x, y);
  BlitMatrix(image, &clipRect, color, drawMode, srcRect, m, true, 0.0f, 0.0f, false);
}

void D3DInterface::BlitMirrored(Image* image, float x, float y, const Rect& srcRect,
                                const Color& color, int drawMode) {
  Matrix3 m;
  // Flipping about x = 0 puts the image on the negative side, so it is moved left by its width
  // first. With width 40 and x = 100, the source's left edge goes 0, -40, 40, 140 and its right
  // edge ends at 100.
  m.Translate(-static_cast<float>(srcRect.mWidth), 0.0f);
  m.Scale(-1.0f, 1.0f);
  m.Translate(x, y);
  BlitMatrix(image, nullptr, color, drawMode, srcRect, m, false, 0.0f, 0.0f, false);
}

void D3DInterface::BlitStretched(const Rect& destRect, const Rect& srcRect, Image* image,
                                 const Rect& clipRect, const Color& color, int drawMode,
                                 bool fastStretch, bool mirror) {
  // Guards the divisions below. A 50 wide source in a 200 wide target gives a scale of 4.
  if (srcRect.mWidth <= 0 || srcRect.mHeight <= 0) return;
  float sx = static_cast<float>(destRect.mWidth) / static_cast<float>(srcRect.mWidth);
  float sy = static_cast<float>(destRect.mHeight) / static_cast<float>(srcRect.mHeight);
  Matrix3 m;
  if (mirror) {
    m.Translate(-static_cast<float>(srcRect.mWidth), 0.0f);
    m.Scale(-sx, sy);
  } else {
    m.Scale(sx, sy);
  }
  m.Translate(static_cast<float>(destRect.mX), static_cast<float>(destRect.mY));
  BlitMatrix(image, &clipRect, color, drawMode, srcRect, m, !fastStretch, 0.0f, 0.0f, false);
}

void D3DInterface::BlitRotated(Image* image, float x, float y, const Rect& srcRect,
                               const Rect& clipRect, const Color& color, int drawMode, double angle,
                               float centerX, float centerY) {
  Matrix3 m;
  // The pivot is relative to the image's top left corner: it is moved to the origin, the image is
  // turned, and the pivot ends up at x + centerX, y + centerY.
  m.Translate(-centerX, -centerY);
  m.Rotate(static_cast<float>(angle));
  m.Translate(x + centerX, y + centerY);
  BlitMatrix(image, &clipRect, color, drawMode, srcRect, m, true, 0.0f, 0.0f, false);
}

// Draws textured triangles whose u and v run from 0 to 1 over the whole image. Multiplied by the
// image's totals they count in texture pieces, so the whole part names the column or row. An image
// in one piece is drawn in batches; otherwise each triangle is cut along the piece borders.
void D3DInterface::BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                                 const Color& color, int drawMode, float tx, float ty,
                                 bool linearFilter) {
  MemoryImage* mi = TextureImage(image);
  if (!mi || !triangles || numTriangles <= 0) return;
  SetDrawMode(drawMode);
  SetLinearFilter(linearFilter);
  ImageTextures* t = mi->mD3DData;
  if (t->mTextures.empty()) return;
  DWORD drawColor = color.ToInt();
  float maxU = t->mMaxTotalU, maxV = t->mMaxTotalV;
  auto make = [&](const TriVertex& tv) {
    // A vertex colour of 0 stands for none and takes the colour of the call.
    return Vertex(tv.x + tx, tv.y + ty, tv.color ? tv.color : drawColor, tv.u * maxU, tv.v * maxV);
  };
  if (maxU <= 1.0f && maxV <= 1.0f) {
    if (CheckDXError("SetTexture gTexture", mD3DDevice->SetTexture(0, t->mTextures[0].mTexture)))
      return;
    // Room for 100 triangles; 250 triangles go out as 100, 100 and 50.
    D3DTLVERTEX batch[300];
    int n = 0;
    for (int i = 0; i < numTriangles; ++i) {
      for (int k = 0; k < 3; ++k)
        batch[n * 3 + k] = make(triangles[i][k]);
      if (++n == 100 || i == numTriangles - 1) {
        CheckDXError("DrawPrimitive (TriList)",
                     mD3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, batch,
                                               static_cast<DWORD>(n * 3), 0));
        n = 0;
      }
    }
    return;
  }
  const TexturePiece& first = t->mTextures[0];
  for (int i = 0; i < numTriangles; ++i) {
    D3DTLVERTEX v[3];
    // A comparison with NaN is false, so a NaN coordinate never replaces these starting values. If
    // all three are NaN, the minimum stays above the maximum and the triangle is skipped below.
    float minU = maxU, minV = maxV, hiU = 0.0f, hiV = 0.0f;
    for (int k = 0; k < 3; ++k) {
      v[k] = make(triangles[i][k]);
      minU = std::min(minU, v[k].tu);
      minV = std::min(minV, v[k].tv);
      hiU = std::max(hiU, v[k].tu);
      hiV = std::max(hiV, v[k].tv);
    }
    if (!(minU <= hiU) || !(minV <= hiV)) // not numbers
      continue;
    // Pieces [floor(min), ceil(max)), within the grid.
    int c0 = std::max(0, static_cast<int>(std::floor(std::max(minU, -1.0f))));
    // Limited before the cast so that a huge coordinate cannot overflow the int. A highest u of
    // 1.2 rounds up to 2, so columns 0 and 1 are visited.
    int c1 = std::min(t->mColumns,
                      static_cast<int>(std::ceil(std::min(hiU, static_cast<float>(t->mColumns)))));
    int r0 = std::max(0, static_cast<int>(std::floor(std::max(minV, -1.0f))));
    int r1 = std::min(t->mRows,
                      static_cast<int>(std::ceil(std::min(hiV, static_cast<float>(t->mRows)))));
    for (int row = r0; row < r1; ++row)
      for (int col = c0; col < c1; ++col) {
        const TexturePiece& p = t->mTextures[static_cast<size_t>(row) * t->mColumns + col];
        ClipVertexList list;
        for (int k = 0; k < 3; ++k) {
          D3DTLVERTEX q = v[k];
          // Makes the coordinates local to this piece. The last column and row may be smaller, so
          // there they are rescaled from the first piece's size: with pieces 64 and 32 wide, a u
          // of 1.2 becomes 0.2 in column 1 and then 0.4.
          q.tu -= static_cast<float>(col);
          q.tv -= static_cast<float>(row);
          if (row == t->mRows - 1)
            q.tv *= static_cast<float>(first.mHeight) / static_cast<float>(p.mHeight);
          if (col == t->mColumns - 1)
            q.tu *= static_cast<float>(first.mWidth) / static_cast<float>(p.mWidth);
          list.push_back(q);
        }
        ClipVertexList tmp;
        // Cuts the triangle to the part whose u and v lie within this piece. Screen positions are
        // interpolated along with them, so neighbouring parts meet on the same edge. As in
        // ClipToRect, the even number of passes leaves the result in list.
        ClipPass(list, tmp, 3, 0.0f, true);
        ClipPass(tmp, list, 4, 0.0f, true);
        ClipPass(list, tmp, 3, 1.0f, false);
        ClipPass(tmp, list, 4, 1.0f, false);
        // The column and row ranges come from the triangle's bounds, so it may miss some of those
        // pieces entirely.
        if (list.size() < 3) continue;
        if (!CheckDXError("SetTexture gTexture", mD3DDevice->SetTexture(0, p.mTexture)))
          CheckDXError("DrawPrimitive (Tri) 4",
                       mD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(),
                                                 static_cast<DWORD>(list.size()), 0));
      }
  }
}

void D3DInterface::DrawLine(double x0, double y0, double x1, double y1, const Color& color,
                            int drawMode) {
  if (!PreDraw()) return;
  SetDrawMode(drawMode);
  DWORD c = color.ToInt();
  float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  // Direct3D leaves out the last pixel of a line, so a short extra segment past the end makes the
  // end point itself show.
  D3DTLVERTEX v[3] = {Vertex(static_cast<float>(x0), static_cast<float>(y0), c),
                      Vertex(fx1, fy1, c), Vertex(fx1 + 0.5f, fy1 + 0.5f, c)};
  if (!CheckDXError("SetTexture NULL", mD3DDevice->SetTexture(0, nullptr)))
    CheckDXError("DrawPrimitive (Line)",
                 mD3DDevice->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, v, 3, 0));
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, int drawMode) {
  if (!PreDraw()) return;
  SetDrawMode(drawMode);
  DWORD c = color.ToInt();
  // With the half pixel shift, a rect at x = 10 of width 5 spans 9.5 to 14.5 and covers pixels 10
  // to 14.
  float x = static_cast<float>(rect.mX) - 0.5f, y = static_cast<float>(rect.mY) - 0.5f;
  float w = static_cast<float>(rect.mWidth), h = static_cast<float>(rect.mHeight);
  D3DTLVERTEX v[4] = {Vertex(x, y, c), Vertex(x, y + h, c), Vertex(x + w, y, c),
                      Vertex(x + w, y + h, c)};
  if (!CheckDXError("SetTexture NULL", mD3DDevice->SetTexture(0, nullptr)))
    CheckDXError("DrawPrimitive (Rect)",
                 mD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, 0));
}

// Fills a fan from the first point, which suits convex outlines. The points are moved by tx and ty
// before clipping, so clipRect is in screen coordinates, not in those of the points.
void D3DInterface::FillPolygon(const Point* points, int count, const Rect* clipRect,
                               const Color& color, int drawMode, int tx, int ty) {
  if (!points || count < 3 || !PreDraw()) return;
  SetDrawMode(drawMode);
  if (CheckDXError("SetTexture NULL", mD3DDevice->SetTexture(0, nullptr))) return;
  DWORD c = color.ToInt();
  ClipVertexList list;
  list.reserve(count);
  for (int i = 0; i < count; ++i)
    list.push_back(
        Vertex(static_cast<float>(points[i].mX + tx), static_cast<float>(points[i].mY + ty), c));
  if (clipRect)
    DrawPolygon(list, *clipRect);
  else
    CheckDXError("DrawPrimitive (FillPoly)",
                 mD3DDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, list.data(),
                                           static_cast<DWORD>(list.size()), 0));
}

} // namespace Lumo
