// DDImage: the surface's creation and colour key, the counted lock, read-back, and
// the choice of way for every drawing operation.

#include "graphics/DDImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/D3DInterface.h"
#include "graphics/DDImageSurface.h"
#include "graphics/DDInterface.h"
#include "graphics/FrameRecorder.h"

namespace Lumo {

using namespace SurfaceDraw;

// A null display is allowed: the image then has no owner, is not registered, and GenerateSurface()
// refuses to make a surface for it, so it works from memory. With a display, the constructor
// registers the image and the destructor takes it off again, so the display's list holds no dead
// pointer.
DDImage::DDImage(DDInterface* display)
    : MemoryImage(display ? display->mImageOwner : nullptr), mDDInterface(display) {
  if (mDDInterface)
    mDDInterface->AddDDImage(this);
}

// The recorder is told first, while the image still has its pixels and surface. The release gives
// back the one reference this image holds, whether GenerateSurface() created the surface or
// SetSurface() added a reference to a given one.
DDImage::~DDImage() {
  if (mRecordMark != 0)
    FrameRecorder::ImageChanging(this);
  if (mSurface)
    mSurface->Release();
  mSurface = nullptr;
  if (mDDInterface)
    mDDInterface->RemoveDDImage(this);
}

// The cast gives null for a null pointer and for an image of another class, so both simply answer
// false.
bool DDImage::IsImage3DTarget(Image* image) {
  auto* dd = dynamic_cast<DDImage*>(image);
  return dd && dd->IsDrawTarget3D();
}

// An image is the renderer's target by identity of surfaces: its own surface must be the very one
// the display draws to, with 3D on. The answer can change between calls when the display changes
// its draw surface, so each drawing method asks anew. While it is true, LockSurface() and
// UnlockSurface() refuse to work.
bool DDImage::IsDrawTarget3D() {
  return mDDInterface && mDDInterface->mIs3D && mSurface && mSurface == mDDInterface->mDrawSurface;
}

namespace {

// One ARGB pixel in the surface's format, by truncation.
uint32_t ToSurface(uint32_t p, const Surface& s) {
  // Each channel's top bits are moved down to its width, then up to its place; the mask removes
  // what came along from the channels above. In 5-6-5, 0xFFFF8040 gives red 0xF800, green 0x80 >>
  // 2 = 0x20 at bit 5 = 0x0400 and blue 0x40 >> 3 = 8, together 0xFC08.
  uint32_t v = 0;
  const int top[3] = {24, 16, 8};
  for (int c = 0; c < 3; ++c) {
    int b = s.ch[c].bits;
    // A channel wider than its top position would give a negative shift, which C++ leaves
    // undefined, so such a channel stays 0.
    if (b <= 0 || b > top[c])
      continue;
    v |= ((p >> (top[c] - b)) << s.ch[c].shift) & s.ch[c].mask;
  }
  return v;
}

// The lowest value no visible pixel uses, or the candidate when every value is used.
uint32_t SearchKey(const std::vector<uint32_t>& values, const uint32_t* bits, size_t count,
                   uint32_t space, uint32_t candidate) {
  // One bit per possible value: 8 KB for a space of 1 << 16 and 2 MB for 1 << 24. The space must
  // be a power of two, because space - 1 serves as the mask below. Value 10, for example, is bit 2
  // of byte 1.
  std::vector<uint8_t> used(space / 8, 0);
  for (size_t i = 0; i < count; ++i)
    if ((bits[i] >> 24) > 0) {
      uint32_t v = values[i] & (space - 1);
      used[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
    }
  for (uint32_t v = 0; v < space; ++v)
    if (!(used[v >> 3] & (1u << (v & 7))))
      return v;
  return candidate;
}

} // namespace

// Builds the surface from the pixels in memory and chooses the colour key that stands for
// transparency. It returns true at once when a surface exists, and false without a display, for an
// image with partial alpha, or when creating or locking fails. The image keeps its memory copy
// here; freeing it is left to the callers.
bool DDImage::GenerateSurface() {
  if (mSurface)
    return true;
  if (!mDDInterface)
    return false;
  // This must come before the test of mHasAlpha, so that the flag describes the present pixels. A
  // single colour key can only say visible or invisible, so translucent images get no surface.
  CommitBits();
  if (mHasAlpha)
    return false;
  // Remembered even if the creation below fails, so Reinit() and PurgeBits() try again later. Only
  // a surface that was created but could not be filled clears the wish, in drop.
  mWantDDSurface = true;
  // A palette is expanded into bits first; so are bits a memory purge let go (they
  // come back from the native data), or the surface would be filled with nothing.
  if (mColorTable || !mBits)
    ReadBits();
  DDSURFACEDESC2 desc{};
  desc.dwSize = kDDSurfaceDesc2Size;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(mWidth);
  desc.dwHeight = static_cast<DWORD>(mHeight);
  desc.ddsCaps.dwCaps = mVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
  // Held until the method returns, so creation, filling and unlocking happen as one step for other
  // threads that take the display's lock.
  ScopedLock lock(mDDInterface->mCritSect);
  IDirectDrawSurface* surface = nullptr;
  if (FAILED(mDDInterface->CreateSurface(&desc, &surface)) || !surface)
    return false;
  mSurface = surface;
  // A surface that cannot be filled is not kept: it would show garbage, and after a
  // drawing on it the garbage would be the only copy of the pixels.
  auto drop = [this] {
    mSurface->Release();
    mSurface = nullptr;
    mLockCount = 0;
    mWantDDSurface = false;
    return false;
  };
  // mSurface is already set here, so the GetSurface() call inside LockSurface() returns it and
  // does not come back into this method.
  if (!LockSurface())
    return drop();
  Surface s = Locked(*this);
  if (!s.base) {
    UnlockSurface();
    return drop();
  }
  const uint32_t* bits = mBits;
  size_t count = PixelCount();
  bool keyed = false;
  uint32_t key = 0;
  if (s.bpp == 16) {
    // All pixels are converted before any is written, because the choice of key depends on the
    // converted values: two different ARGB colours can fall together in 16 bits.
    std::vector<uint32_t> conv(bits ? count : 0);
    bool haveCandidate = false;
    uint32_t candidate = 0;
    for (size_t i = 0; i < conv.size(); ++i) {
      conv[i] = ToSurface(bits[i], s) & 0xFFFF;
      if (!haveCandidate && (bits[i] >> 24) < 255) {
        candidate = conv[i];
        haveCandidate = true;
      }
    }
    if (!mHasTrans) {
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x)
          s.Row16(y)[x] = static_cast<uint16_t>(conv[static_cast<size_t>(y) * mWidth + x]);
    } else if (mFirstPixelTrans) {
      // The first pixel's colour is the key and the pixels are copied as they are, so every pixel
      // that converts to the same value becomes transparent too.
      key = conv.empty() ? 0 : conv[0];
      keyed = true;
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x)
          s.Row16(y)[x] = static_cast<uint16_t>(conv[static_cast<size_t>(y) * mWidth + x]);
    } else {
      // The first non-opaque pixel's value is the cheap choice of key, kept unless an opaque pixel
      // has the same value. If transparent pixels are 0x00000000 and the picture also contains
      // opaque black, both convert to 0; SearchKey() then looks for the lowest value not in use,
      // such as 1, and black stays visible.
      key = candidate;
      for (size_t i = 0; i < conv.size(); ++i)
        if ((bits[i] >> 24) == 255 && conv[i] == key) {
          key = SearchKey(conv, bits, count, 1u << 16, candidate);
          break;
        }
      keyed = true;
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x) {
          size_t i = static_cast<size_t>(y) * mWidth + x;
          // Every non-opaque pixel is written as the key whatever its own colour was, so one key
          // covers all of them.
          s.Row16(y)[x] = static_cast<uint16_t>((bits[i] >> 24) < 255 ? key : conv[i]);
        }
    }
  } else if (s.bpp == 32) {
    if (!mHasTrans) {
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x)
          s.Row32(y)[x] = ToSurface(bits[static_cast<size_t>(y) * mWidth + x], s);
    } else if (mFirstPixelTrans) {
      key = bits && count ? ToSurface(bits[0], s) : 0;
      keyed = true;
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x)
          s.Row32(y)[x] = ToSurface(bits[static_cast<size_t>(y) * mWidth + x], s);
    } else {
      uint32_t candidate = 0;
      for (size_t i = 0; i < count && bits; ++i)
        if ((bits[i] >> 24) < 255) {
          candidate = bits[i];
          break;
        }
      key = candidate;
      for (size_t i = 0; i < count && bits; ++i)
        if ((bits[i] >> 24) == 255 && (bits[i] & 0xFFFFFF) == candidate) {
          // The search looks only at the low 24 bits, so the alpha byte of the copied pixels plays
          // no part. It is run only after a collision, since it copies the image and scans up to
          // 16 million values.
          std::vector<uint32_t> rgb(bits, bits + count);
          key = SearchKey(rgb, bits, count, 1u << 24, candidate);
          break;
        }
      keyed = true;
      for (int y = 0; y < mHeight && bits; ++y)
        for (int x = 0; x < mWidth; ++x) {
          uint32_t p = bits[static_cast<size_t>(y) * mWidth + x];
          s.Row32(y)[x] = (p >> 24) < 255 ? key : ToSurface(p, s);
        }
    }
  }
  if (keyed) {
    // Low and high are equal, so the key is one value and not a range. It is set for source blits,
    // which is what SurfaceBlt() asks for with DDBLT_KEYSRC when this image is the source and has
    // transparency.
    DDCOLORKEY ck{key, key};
    mSurface->SetColorKey(DDCKEY_SRCBLT, &ck);
  }
  UnlockSurface();
  return true;
}

// Creates the surface on first use. The result is null when GenerateSurface() refuses or fails, so
// callers must test it; the image keeps its reference, and the caller gets none of its own.
IDirectDrawSurface* DDImage::GetSurface() {
  if (!mSurface)
    GenerateSurface();
  return mSurface;
}

void DDImage::DeleteSurface() {
  if (!mSurface)
    return;
  // If no pixels, palette or 3D data are left in memory, the surface holds the only copy. It must
  // be read back now, while it still exists, or the picture would be lost.
  if (!mBits && !mColorTable && !mD3DData)
    ReadBits();
  // However high the count is, DirectDraw was locked only once, so one Unlock is enough. Pointers
  // that lock holders took from the surface are invalid afterwards.
  if (mLockCount > 0)
    mSurface->Unlock(nullptr);
  mLockCount = 0;
  mSurface->Release();
  mSurface = nullptr;
}

// Called after drawing on the surface: the memory copies are then out of date, and GetBits() would
// hand out the old mBits instead of reading the new pixels back. Without a surface nothing is
// freed, since memory then holds the picture itself.
void DDImage::DeleteMemoryCopies() {
  if (!mSurface)
    return;
  FreeBits();
  FreeNativeData();
  FreeRunTables();
  FreePalette();
}

// Locks are counted: the first call locks the surface, creating it if needed, and later calls only
// raise the count and share mLockedSurfaceDesc. Each true result needs one UnlockSurface(); after
// false nothing is held and the count is unchanged.
bool DDImage::LockSurface() {
  if (IsDrawTarget3D())
    return false;
  // mQuietBits suppresses the change notice here and in GetBits(), for accesses that should not
  // count as a change.
  if (!mQuietBits)
    Touch();
  if (mLockCount == 0) {
    // The structure must be cleared and carry its size, because DirectDraw checks dwSize before
    // filling it in.
    std::memset(&mLockedSurfaceDesc, 0, sizeof mLockedSurfaceDesc);
    mLockedSurfaceDesc.dwSize = kDDSurfaceDescSize;
    IDirectDrawSurface* s = GetSurface();
    if (!s)
      return false;
    if (FAILED(s->Lock(nullptr, &mLockedSurfaceDesc, DDLOCK_WAIT, nullptr)))
      return false;
    // A lock without pixels is no lock to draw through.
    if (!mLockedSurfaceDesc.lpSurface) {
      s->Unlock(nullptr);
      return false;
    }
  }
  ++mLockCount;
  return true;
}

bool DDImage::UnlockSurface() {
  if (IsDrawTarget3D())
    return false;
  // An unlock without a lock is ignored, so the count never goes below 0.
  if (mLockCount <= 0)
    return false;
  // Only the last holder's call reaches DirectDraw. With a count of 2, the first call leaves the
  // surface locked and its pointer valid, and the second one unlocks it.
  if (--mLockCount == 0 && mSurface)
    mSurface->Unlock(nullptr);
  return true;
}

// Takes a surface made elsewhere and adds a reference, so the caller keeps its own. Setting the
// same surface again adds none. The image takes over the surface's size; with null, or if the size
// can't be read, the old size stays. mSurfaceSet then stops PurgeBits(), DeleteExtraData() and
// DeleteNativeData() from touching the image.
void DDImage::SetSurface(IDirectDrawSurface* surface) {
  Touch();
  // A surface held before is let go rather than leaked.
  if (mSurface && mSurface != surface) {
    if (mLockCount > 0)
      mSurface->Unlock(nullptr);
    mLockCount = 0;
    mSurface->Release();
    mSurface = nullptr;
  }
  mSurfaceSet = true;
  if (surface && surface != mSurface)
    surface->AddRef();
  mSurface = surface;
  mNoLock = false;
  if (surface) {
    DDSURFACEDESC d{};
    d.dwSize = kDDSurfaceDescSize;
    d.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
    if (SUCCEEDED(surface->GetSurfaceDesc(&d))) {
      mWidth = static_cast<int>(d.dwWidth);
      mHeight = static_cast<int>(d.dwHeight);
    }
  }
}

// The kind of memory is fixed when a surface is created, so a change means dropping the surface.
// The pixels are read first, and the next GetSurface() builds a new surface from them in the
// memory now wanted.
void DDImage::SetVideoMemory(bool videoMemory) {
  if (videoMemory == mVideoMemory)
    return;
  mVideoMemory = videoMemory;
  ReadBits();
  DeleteSurface();
}

// Sets the key again from the value stored at the start of the surface's pixels, instead of the
// value computed by conversion. It applies only to images keyed by their first pixel, and needs a
// primary surface to tell the pixel depth.
void DDImage::GenerateSurfaceFirstPixelKey() {
  if (!GenerateSurface() || mNoLock || !mHasTrans || !mFirstPixelTrans || !mDDInterface ||
      !mDDInterface->mPrimarySurface)
    return;
  DDSURFACEDESC pd{};
  pd.dwSize = kDDSurfaceDescSize;
  pd.dwFlags = DDSD_PIXELFORMAT | DDSD_HEIGHT | DDSD_WIDTH;
  if (FAILED(mDDInterface->mPrimarySurface->GetSurfaceDesc(&pd)))
    return;
  DWORD bpp = pd.ddpfPixelFormat.dwRGBBitCount;
  if (bpp != 16 && bpp != 24 && bpp != 32)
    return;
  if (!LockSurface())
    return;
  const void* p = mLockedSurfaceDesc.lpSurface;
  uint32_t key = 0;
  if (bpp == 16) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    key = v;
  } else {
    std::memcpy(&key, p, sizeof key);
  }
  DDCOLORKEY ck{key, key};
  mSurface->SetColorKey(DDCKEY_SRCBLT, &ck);
  UnlockSurface();
}

// Gives the pixels as ARGB: those already in memory, else from the base class when there is no
// surface, else read back from the surface. The result is null when the surface can't be locked.
// The surface stays in place, so after writing through the pointer BitsChanged() is needed to drop
// it, or drawing would go on using its old pixels.
uint32_t* DDImage::GetBits() {
  if (!mQuietBits)
    Touch();
  if (mBits)
    return mBits;
  if (!mSurface)
    return MemoryImage::GetBits();
  if (mNoLock || !LockSurface())
    return nullptr;
  Surface s = Locked(*this);
  size_t count = PixelCount();
  // One extra word holds the guard value behind the last pixel. The zero fill gives defined values
  // to pixels that the copy below does not reach.
  uint32_t* bits = new uint32_t[count + 1]();
  bits[count] = GUARD_WORD;
  if (s.bpp == 16 || s.bpp == 32) {
    // The image and the surface may differ in size, so only the common part is copied; the row
    // step in bits is still mWidth.
    int w = std::min(mWidth, s.width), h = std::min(mHeight, s.height);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p = s.Get(x, y);
        uint32_t argb = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          int b = s.ch[c].bits;
          // Widening shifts zeros in at the bottom and does not stretch the range: full red in 5
          // bits is 31 << 3 = 248, not 255. The mask removes bits of the channels above.
          uint32_t v = b > 0 && b <= 8 ? ((p >> s.ch[c].shift) << (8 - b)) & 255 : 0;
          argb |= v << (16 - 8 * c);
        }
        bits[static_cast<size_t>(y) * mWidth + x] = argb;
      }
  }
  UnlockSurface();
  mBits = bits;
  return mBits;
}

// While a surface exists it carries the picture, and the memory copies may already be gone, so the
// base class does no work on them.
void DDImage::CommitBits() {
  if (mSurface)
    return;
  MemoryImage::CommitBits();
}

// The memory pixels are now the valid ones, so the surface is released without the read-back that
// DeleteSurface() may do. Outstanding locks end here as well, and their pointers must not be used
// again.
void DDImage::BitsChanged() {
  MemoryImage::BitsChanged();
  if (mSurface) {
    if (mLockCount > 0)
      mSurface->Unlock(nullptr);
    mLockCount = 0;
    mSurface->Release();
    mSurface = nullptr;
  }
}

// The old pixels are not kept. BitsChanged() also drops a surface of the old size, so none is left
// that disagrees with mWidth and mHeight.
void DDImage::Create(int width, int height) {
  FreeBits();
  mWidth = width;
  mHeight = height;
  BitsChanged();
}

// Lets go of pixel memory while keeping one source for the picture. A surface set from outside is
// left alone. With 3D on, the surface is given up in favour of the base class's way; otherwise the
// bits and palette are freed only once a surface really exists to hold the picture.
void DDImage::PurgeBits() {
  if (mSurfaceSet)
    return;
  mPurgeBits = true;
  CommitBits();
  if (mApp && mApp->Is3DOn()) {
    if (mSurface) {
      // The base class works from memory, so the pixels must be there before the surface goes.
      ReadBits();
      DeleteSurface();
    }
    MemoryImage::PurgeBits();
    return;
  }
  if (mWantDDSurface && GenerateSurface()) {
    FreeBits();
    FreePalette();
    return;
  }
  MemoryImage::PurgeBits();
}

// Rebuilds a surface only for an image that wanted one before; the others get theirs on first use
// through GetSurface().
void DDImage::Reinit() {
  MemoryImage::Reinit();
  if (mWantDDSurface)
    GenerateSurface();
}

void DDImage::DeleteExtraData() {
  if (mSurfaceSet)
    return;
  MemoryImage::DeleteExtraData();
  DeleteSurface();
}

void DDImage::DeleteNativeData() {
  if (mSurfaceSet)
    return;
  MemoryImage::DeleteNativeData();
  DeleteSurface();
}

// The surface is dropped only if the base class succeeded; on false the image keeps the surface it
// had. A later GetSurface() expands the palette again to fill a new one.
bool DDImage::Palettize() {
  if (!MemoryImage::Palettize())
    return false;
  DeleteSurface();
  return true;
}

// ---- The dispatch ----

bool DDImage::UseMemory(MemoryRule rule) {
  // Decides between memory and surface for a target that is not the renderer's. Callers must test
  // IsDrawTarget3D() first, because with 3D on this answers true. The rules differ for first-pixel
  // keys: such an image gives true under Strict, so lines are drawn in memory, but false under
  // Keyed, so rectangles are filled on the surface.
  bool is3D = mDDInterface && mDDInterface->mIs3D;
  // For blits, the two cursor area images are treated as if 3D were off, so they can be drawn on
  // their surfaces even while the renderer runs.
  if (rule == MemoryRule::Blit && mDDInterface &&
      (this == mDDInterface->mOldCursorAreaImage || this == mDDInterface->mNewCursorAreaImage))
    is3D = false;
  if (mDrawToBits || mHasAlpha || is3D)
    return true;
  if (rule == MemoryRule::Strict)
    return mHasTrans;
  return mHasTrans && !mFirstPixelTrans;
}

// False means that nothing was drawn and the caller has to fill the polygon another way. The last
// parameter is ignored.
bool DDImage::FillPolygonAccelerated(const Point* vertices, int numVertices, const Rect* clipRect,
                                     const Color& color, int drawMode, int tx, int ty, bool) {
  // Only the renderer fills polygons.
  if (!IsDrawTarget3D()) {
    mLastPath = DrawPath::None;
    return false;
  }
  mLastPath = DrawPath::Renderer;
  mDDInterface->mD3DInterface->FillPolygon(vertices, numVertices, clipRect, color, drawMode, tx, ty);
  return true;
}

void DDImage::FillRect(const Rect& rect, const Color& color, int drawMode) {
  // If the recorder keeps the call, nothing is drawn now and the image is not marked as changed.
  // The other drawing methods begin with the same test; a false result from the recorder lets the
  // drawing go on.
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepFillRect(rect, color, drawMode, false))
    return;
  Touch();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->FillRect(rect, color, drawMode);
    return;
  }
  // The flags must be brought up to date before UseMemory() reads them, as they decide where the
  // rectangle is drawn.
  CommitBits();
  if (UseMemory(MemoryRule::Keyed)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::FillRect(rect, color, drawMode);
    return;
  }
  mLastPath = DrawPath::Surface;
  if (drawMode == DRAWMODE_NORMAL)
    SoftFillRect(rect, color);
  else if (drawMode == DRAWMODE_ADDITIVE)
    SoftFillRectAdditive(rect, color);
  // The surface now has the newest pixels, so the older memory copies go. Where the memory path
  // was taken, the method has already returned.
  DeleteMemoryCopies();
}

void DDImage::ClearRect(const Rect& rect) {
  // The last argument, true, marks a clear; FillRect() passes false, so the recorder can tell a
  // clear from a fill with a default colour.
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepFillRect(rect, Color(), DRAWMODE_NORMAL, true))
    return;
  MemoryImage::ClearRect(rect);
}

void DDImage::LineToFill(double x1, double y1, double x2, double y2, const Color& color,
                         int drawMode, bool antiAlias) {
  // Horizontal and vertical lines become rectangles one pixel thick that include both end points:
  // from (10, 7) to (4, 7) gives left 4, width 10 - 4 + 1 = 7 and height 1. The ends may come in
  // either order. A single point takes this branch and becomes 1 by 1.
  if (y1 == y2) {
    int left = static_cast<int>(std::min(x1, x2));
    int right = static_cast<int>(std::max(x1, x2));
    FillRect(Rect(left, static_cast<int>(y1), right - left + 1, static_cast<int>(y2 - y1 + 1.0)),
             color, drawMode);
    return;
  }
  if (x1 == x2) {
    int top = static_cast<int>(std::min(y1, y2));
    int bottom = static_cast<int>(std::max(y1, y2));
    FillRect(Rect(static_cast<int>(x1), top, static_cast<int>(x2 - x1 + 1.0), bottom - top + 1),
             color, drawMode);
    return;
  }
  CommitBits();
  mLastPath = DrawPath::Surface;
  if (drawMode == DRAWMODE_NORMAL) {
    if (antiAlias)
      SoftDrawLineAA(x1, y1, x2, y2, color);
    else
      SoftDrawLine(x1, y1, x2, y2, color);
  } else if (drawMode == DRAWMODE_ADDITIVE) {
    if (antiAlias)
      SoftDrawLineAAAdditive(x1, y1, x2, y2, color);
    else
      SoftDrawLineAdditive(x1, y1, x2, y2, color);
  }
  DeleteMemoryCopies();
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepLine(false, x1, y1, x2, y2, color, drawMode))
    return;
  Touch();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->DrawLine(x1, y1, x2, y2, color, drawMode);
    return;
  }
  // Decide on flags that are up to date: pixels changed since the last look may have
  // made the image transparent or translucent.
  CommitBits();
  if (UseMemory(MemoryRule::Strict)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
    return;
  }
  LineToFill(x1, y1, x2, y2, color, drawMode, false);
}

void DDImage::DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepLine(true, x1, y1, x2, y2, color, drawMode))
    return;
  Touch();
  if (IsDrawTarget3D()) {
    // The renderer has no anti-aliased line.
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->DrawLine(x1, y1, x2, y2, color, drawMode);
    return;
  }
  // Decide on flags that are up to date: pixels changed since the last look may have
  // made the image transparent or translucent.
  CommitBits();
  if (UseMemory(MemoryRule::Strict)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
    return;
  }
  // Anti-aliasing matters only for slanted lines; LineToFill() still turns horizontal and vertical
  // ones into plain rectangles.
  LineToFill(x1, y1, x2, y2, color, drawMode, true);
}

// Fills spans with a colour weighted by a table of one byte per pixel. The table's first byte
// belongs to the point (coverLeft, coverTop), and coverPitch bytes lead to the next row. Empty
// input draws nothing and marks no change.
void DDImage::FillSpansCoverage(const Span* spans, int numSpans, const Color& color, int drawMode,
                                const unsigned char* coverage, int coverLeft, int coverTop,
                                int coverPitch, int coverHeight) {
  if (numSpans <= 0 || !spans || !coverage)
    return;
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepFillSpansCoverage(spans, numSpans, color, drawMode, coverage, coverLeft, coverTop,
                                                                     coverPitch, coverHeight))
    return;
  Touch();
  if (IsDrawTarget3D()) {
    // Through a temporary image blitted onto the target.
    int left = spans[0].mX, right = spans[0].mX + spans[0].mWidth - 1;
    int top = spans[0].mY, bottom = spans[0].mY;
    // right and bottom are inclusive: a span at x 5 with width 3 ends at 7, so the size later
    // needs + 1. If only empty spans are given, right can end up below left, and there is nothing
    // to draw.
    for (int i = 1; i < numSpans; ++i) {
      left = std::min(left, spans[i].mX);
      right = std::max(right, spans[i].mX + spans[i].mWidth - 1);
      top = std::min(top, spans[i].mY);
      bottom = std::max(bottom, spans[i].mY);
    }
    if (right < left)
      return;
    std::vector<Span> moved(spans, spans + numSpans);
    for (Span& s : moved) {
      s.mX -= left;
      s.mY -= top;
    }
    MemoryImage temp(mApp);
    temp.Create(right - left + 1, bottom - top + 1);
    // The table's origin is shifted by the same amount as the spans, so each pixel still finds its
    // own byte: (x - left) - (coverLeft - left) is x - coverLeft.
    temp.FillSpansCoverage(moved.data(), numSpans, color, drawMode, coverage, coverLeft - left,
                           coverTop - top, coverPitch, coverHeight);
    Blit(&temp, left, top, Rect(0, 0, temp.GetWidth(), temp.GetHeight()), Color::White, drawMode);
    return;
  }
  if (!LockSurface())
    return;
  mLastPath = DrawPath::Surface;
  Surface s = Locked(*this);
  if (s.bpp == 16 || s.bpp == 32) {
    uint32_t v[3];
    Components(color, v);
    uint32_t packed[3];
    // Scales the colour into the channel's place, with 256 as full strength. For 5-6-5 red, the
    // mask 0xF800 times 128, shifted down by 8, is 0x7C00, and masking leaves 0x7800, or 15 of 31.
    for (int c = 0; c < 3; ++c)
      packed[c] = ((s.ch[c].mask * v[c]) >> 8) & s.ch[c].mask;
    uint32_t alpha = static_cast<uint32_t>(color.mAlpha);
    for (int i = 0; i < numSpans; ++i) {
      const Span& sp = spans[i];
      if (sp.mY < 0 || sp.mY >= s.height)
        continue;
      for (int k = 0; k < sp.mWidth; ++k) {
        int x = sp.mX + k;
        if (x < 0 || x >= s.width)
          continue;
        // Computed in 64 bits so that far-off positions can't overflow. Indexes before the table
        // are skipped, as are those past its end when the height is known; a coverHeight of 0
        // turns the upper test off.
        long long ci = static_cast<long long>(sp.mY - coverTop) * coverPitch + (sp.mX - coverLeft) + k;
        if (ci < 0 || (coverHeight > 0 && ci >= static_cast<long long>(coverHeight) * coverPitch))
          continue;
        // Adding 1 lets full coverage pass the colour's alpha unchanged: 256 * 255 >> 8 is 255.
        // Coverage 127 gives 128 * 255 >> 8 = 127, and coverage 0 gives 0, which leaves the pixel
        // as it was.
        uint32_t a = ((coverage[ci] + 1u) * alpha) >> 8;
        uint32_t d = s.Get(x, sp.mY), out = 0;
        for (int c = 0; c < 3; ++c) {
          uint32_t m = s.ch[c].mask;
          // The two weights add up to 256, so the sum is at most the mask times 256. Even for a
          // mask of 0xFF0000 that is 0xFF000000, which still fits in 32 bits.
          out |= (((d & m) * (256 - a) + (packed[c] & m) * a) >> 8) & m;
        }
        s.Put(x, sp.mY, out);
      }
    }
  }
  UnlockSurface();
  DeleteMemoryCopies();
}

// Copies, and stretches if the rectangles differ in size, from surface to surface, creating either
// one if needed. False means a surface was missing or a lock held before could not be taken again.
bool DDImage::SurfaceBlt(DDImage* src, const RECT& dest, const RECT& srcRect) {
  IDirectDrawSurface* from = src->GetSurface();
  IDirectDrawSurface* to = GetSurface();
  if (!from || !to)
    return false;
  // DirectDraw refuses to blit to a locked surface, so a held lock is opened for the blit and
  // taken again after it. The count stays the same, but the pixel address may change, so holders
  // must read mLockedSurfaceDesc again.
  if (mLockCount > 0)
    to->Unlock(nullptr);
  DDBLTFX fx{};
  fx.dwSize = kDDBltFxSize;
  RECT d = dest, s = srcRect;
  to->Blt(&d, from, &s, DDBLT_WAIT | (src->mHasTrans ? DDBLT_KEYSRC : 0), &fx);
  if (mLockCount > 0 && FAILED(to->Lock(nullptr, &mLockedSurfaceDesc, DDLOCK_WAIT, nullptr))) {
    // The lock is gone: holders must not write through the old pointer.
    mLockCount = 0;
    mLockedSurfaceDesc.lpSurface = nullptr;
    return false;
  }
  return true;
}

void DDImage::Blit(Image* image, int x, int y, const Rect& srcRect, const Color& color, int drawMode) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlit(false, image, x, y, srcRect, color, drawMode))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  CommitBits();
  if (IsDrawTarget3D()) {
    auto* src = dynamic_cast<DDImage*>(image);
    // DirectDraw copies only an untinted, normal-mode source without partial alpha, and only if
    // that source already has a surface; none is created for it here. Everything else goes to the
    // renderer.
    if (src && src->mSurface && drawMode == DRAWMODE_NORMAL && color.IsWhite() && !src->mHasAlpha) {
      mLastPath = DrawPath::DirectDraw;
      SurfaceBlt(src, RECT{x, y, x + srcRect.mWidth, y + srcRect.mHeight},
                 RECT{srcRect.mX, srcRect.mY, srcRect.mX + srcRect.mWidth, srcRect.mY + srcRect.mHeight});
    } else {
      mLastPath = DrawPath::Renderer;
      mDDInterface->mD3DInterface->Blit(image, static_cast<float>(x), static_cast<float>(y), srcRect, color,
                                        drawMode, false);
    }
    return;
  }
  if (UseMemory(MemoryRule::Blit)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::Blit(image, x, y, srcRect, color, drawMode);
    return;
  }
  mLastPath = DrawPath::Surface;
  if (drawMode == DRAWMODE_NORMAL)
    SoftBlit(image, x, y, srcRect, color);
  else if (drawMode == DRAWMODE_ADDITIVE)
    SoftBlitAdditive(image, x, y, srcRect, color);
  DeleteMemoryCopies();
}

void DDImage::BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                    const Color& color, int drawMode) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitRotated(true, image, x, y, srcRect, clipRect, color, drawMode, 0.0, 0.0f, 0.0f))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  if (IsDrawTarget3D()) {
    if (!image)
      return;
    // Whole inside the clip: a plain filtered blit; cut by it: through the matrix
    // with the clip; outside it: nothing.
    float w = static_cast<float>(srcRect.mWidth), h = static_cast<float>(srcRect.mHeight);
    // The visible part is the overlap of the image and the clip. At x 10 with width 32 and a clip
    // ending at 30, right is 30 and the visible width 20, so the clipped way is taken.
    float left = std::max(x, static_cast<float>(clipRect.mX));
    float top = std::max(y, static_cast<float>(clipRect.mY));
    float right = std::min(x + w, static_cast<float>(clipRect.mX + clipRect.mWidth));
    float bottom = std::min(y + h, static_cast<float>(clipRect.mY + clipRect.mHeight));
    if (right <= left || bottom <= top)
      return;
    mLastPath = DrawPath::Renderer;
    // The float comparison is exact. If rounding makes an uncut width differ slightly, the image
    // merely takes the clipped way.
    if (right - left == w && bottom - top == h)
      mDDInterface->mD3DInterface->Blit(image, x, y, srcRect, color, drawMode, true);
    else
      mDDInterface->mD3DInterface->BlitF(image, x, y, srcRect, clipRect, color, drawMode);
    return;
  }
  // Off the renderer, a blit at a fractional position is a rotation by angle 0.
  BlitRotated(image, x, y, srcRect, clipRect, color, drawMode, 0.0, 0.0f, 0.0f);
}

void DDImage::BlitRotated(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                          const Color& color, int drawMode, double angle, float centerX, float centerY) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitRotated(false, image, x, y, srcRect, clipRect, color, drawMode, angle, centerX,
                                                               centerY))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  if (mNoLock)
    return;
  CommitBits();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitRotated(image, x, y, srcRect, clipRect, color, drawMode, angle, centerX,
                                             centerY);
    return;
  }
  if (UseMemory(MemoryRule::Keyed)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::BlitRotated(image, x, y, srcRect, clipRect, color, drawMode, angle, centerX, centerY);
    return;
  }
  mLastPath = DrawPath::Surface;
  RotatedOnSurface(image, x, y, srcRect, clipRect, color, drawMode, angle, centerX, centerY);
}

// On the renderer's target the renderer does it all. Otherwise a fast stretch tries DirectDraw and
// then nearest-pixel copying, while a smooth one is done in memory, either directly or through a
// temporary image.
void DDImage::BlitStretched(Image* image, const Rect& destRect, const Rect& srcRect,
                            const Rect& clipRect, const Color& color, int drawMode, bool fastStretch) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitStretched(false, image, destRect, srcRect, clipRect, color, drawMode, fastStretch))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  CommitBits();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitStretched(destRect, srcRect, image, clipRect, color, drawMode, fastStretch,
                                               false);
    return;
  }
  if (fastStretch) {
    auto* src = dynamic_cast<DDImage*>(image);
    if (src && color.IsWhite() && drawMode == DRAWMODE_NORMAL) {
      // The source's flags must be current too, since mHasAlpha decides whether a surface can
      // stand for it.
      src->CommitBits();
      if (!src->mHasAlpha && src->GetSurface()) {
        Rect d;
        FRect s;
        if (!MapStretchedRect(destRect, srcRect, clipRect, d, s))
          return;
        mLastPath = DrawPath::DirectDraw;
        RECT sr{static_cast<LONG>(s.mX), static_cast<LONG>(s.mY), static_cast<LONG>(s.mX + s.mWidth),
                static_cast<LONG>(s.mY + s.mHeight)};
        // The memory copies are freed only if the copy reported success; after a failure they are
        // kept.
        if (SurfaceBlt(src, RECT{d.mX, d.mY, d.mX + d.mWidth, d.mY + d.mHeight}, sr))
          DeleteMemoryCopies();
        return;
      }
    }
    mLastPath = DrawPath::Surface;
    StretchNearest(image, destRect, srcRect, clipRect, color, drawMode, false);
    return;
  }
  if (UseMemory(MemoryRule::Strict)) {
    mLastPath = DrawPath::Memory;
    MemoryImage::BlitStretched(image, destRect, srcRect, clipRect, color, drawMode, false);
    return;
  }
  Rect d;
  FRect s;
  if (!MapStretchedRect(destRect, srcRect, clipRect, d, s))
    return;
  MemoryImage temp(mApp);
  temp.Create(d.mWidth, d.mHeight);
  // The temporary image holds only the part to be drawn, so the full destination is shifted by
  // that part's corner: with destRect.mX 100 and d.mX 120 it starts at -20. Drawing is plain white
  // and normal here, so that colour and mode are applied just once, by the final Blit().
  temp.BlitStretched(image, Rect(destRect.mX - d.mX, destRect.mY - d.mY, destRect.mWidth, destRect.mHeight),
                     srcRect, Rect(0, 0, d.mWidth, d.mHeight), Color::White, DRAWMODE_NORMAL, false);
  Blit(&temp, d.mX, d.mY, Rect(0, 0, d.mWidth, d.mHeight), color, drawMode);
}

void DDImage::BlitStretchedMirrored(Image* image, const Rect& destRect, const Rect& srcRect,
                                    const Rect& clipRect, const Color& color, int drawMode, bool fastStretch) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitStretched(true, image, destRect, srcRect, clipRect, color, drawMode, fastStretch))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  CommitBits();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitStretched(destRect, srcRect, image, clipRect, color, drawMode, fastStretch,
                                               true);
    return;
  }
  // Off the renderer, fastStretch makes no difference: a mirrored stretch is always done by
  // nearest pixel.
  mLastPath = DrawPath::Surface;
  StretchNearest(image, destRect, srcRect, clipRect, color, drawMode, true);
}

// Reads the description left by the last lock, so it must be called while the surface is locked.
// The masks matter as well as the depth: 16 bits with red at 0x7C00 is 0x555, with red at 0xF800
// it is 0x565.
int DDImage::TriangleFormat() const {
  const DDSURFACEDESC& d = mLockedSurfaceDesc;
  const DDPIXELFORMAT& pf = d.ddpfPixelFormat;
  if (pf.dwRGBBitCount == 32 && pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF)
    return 0x888;
  if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F)
    return 0x565;
  if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x03E0 && pf.dwBBitMask == 0x001F)
    return 0x555;
  return 0; // no filler writes this format
}

void DDImage::BlitMatrix(Image* image, float x, float y, const Matrix3& matrix, const Rect& clipRect,
                         const Color& color, int drawMode, const Rect& srcRect, bool blend) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitMatrix(image, x, y, matrix, clipRect, color, drawMode, srcRect, blend))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitMatrix(image, &clipRect, color, drawMode, srcRect, matrix, blend, x, y, true);
    return;
  }
  // Needs a surface whatever the transparency flags say, because the fillers write straight to the
  // locked pixels. If none can be made or locked, nothing is drawn.
  if (!GetSurface() || !LockSurface())
    return;
  int format = TriangleFormat();
  if (format == 0) {
    // The fillers know only the three formats: draw in memory instead.
    UnlockSurface();
    mLastPath = DrawPath::Memory;
    MemoryImage::BlitMatrix(image, x, y, matrix, clipRect, color, drawMode, srcRect, blend);
    return;
  }
  mLastPath = DrawPath::Surface;
  BlitMatrixToBits(srcRect, image, x, y, matrix, clipRect, color,
                   static_cast<uint32_t*>(mLockedSurfaceDesc.lpSurface), mLockedSurfaceDesc.lPitch, format,
                   blend);
  // The lock is given back before the memory copies go, and each successful LockSurface() above is
  // matched on both ways out.
  UnlockSurface();
  DeleteMemoryCopies();
}

void DDImage::BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                            const Rect& clipRect, const Color& color, int drawMode, float tx, float ty,
                            bool blend) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlitTriangles(image, triangles, numTriangles, clipRect, color, drawMode, tx, ty, blend))
    return;
  Touch();
  if (image)
    image->mDrawn = true;
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitTriangles(image, triangles, numTriangles, color, drawMode, tx, ty, blend);
    return;
  }
  if (!GetSurface() || !LockSurface())
    return;
  int format = TriangleFormat();
  if (format == 0) {
    // The lock must end before the memory drawing: a change of the bits releases the surface, and
    // the pointer taken from the lock would then be dead.
    UnlockSurface();
    mLastPath = DrawPath::Memory;
    MemoryImage::BlitTriangles(image, triangles, numTriangles, clipRect, color, drawMode, tx, ty, blend);
    return;
  }
  mLastPath = DrawPath::Surface;
  BlitTrianglesToBits(image, numTriangles, triangles, clipRect, color,
                      static_cast<uint32_t*>(mLockedSurfaceDesc.lpSurface), mLockedSurfaceDesc.lPitch,
                      format, tx, ty, blend);
  UnlockSurface();
  DeleteMemoryCopies();
}

void DDImage::BlitMirrored(Image* image, int x, int y, const Rect& srcRect, const Color& color, int drawMode) {
  if (mRecorder && mRecorder->IsKeeping() && mRecorder->KeepBlit(true, image, x, y, srcRect, color, drawMode))
    return;
  Touch();
  CommitBits();
  if (IsDrawTarget3D()) {
    mLastPath = DrawPath::Renderer;
    mDDInterface->mD3DInterface->BlitMirrored(image, static_cast<float>(x), static_cast<float>(y), srcRect, color,
                                              drawMode);
    return;
  }
  // UseMemory() is not asked here, so a target other than the renderer's is drawn by the surface
  // routines even if it has transparency. Modes other than normal and additive draw nothing on
  // this way.
  mLastPath = DrawPath::Surface;
  if (drawMode == DRAWMODE_NORMAL)
    SoftBlitMirrored(image, x, y, srcRect, color);
  else if (drawMode == DRAWMODE_ADDITIVE)
    SoftBlitMirroredAdditive(image, x, y, srcRect, color);
  DeleteMemoryCopies();
}

} // namespace Lumo
