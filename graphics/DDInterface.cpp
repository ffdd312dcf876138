// The DirectDraw display: initialisation for each screen mode, surface creation,
// presenting, and the software cursor.

#include "graphics/DDInterface.h"

#include <cstdio>
#include <cstring>

#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "graphics/DDImage.h"
#include "graphics/DXErrorNames.h"
#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

// Brings up a DirectDraw display, presents frames from a draw surface and keeps a software cursor
// on the screen. Init comes first: it clears the former state, then makes DirectDraw, the
// surfaces, the channel tables and the screen image, and only full success sets mInitialized,
// without which Redraw, PresentPending and SetCursorPosition show nothing. Redraw copies the draw
// surface to the primary, directly or through a back buffer. The cursor is shown by saving the
// pixels beneath it and putting them back later. Nested calls take mCritSect again while it is
// held, so the lock has to be re-entrant.
std::atomic<bool> gDisplayRGBOrdered{false};

namespace {

DisplayApp& DefaultApp() {
  static DisplayApp app;
  return app;
}

// Right and bottom are exclusive, as DirectDraw expects: a width of 10 at x = 5 gives 5 to 15.
RECT ToRECT(const Rect& r) { return RECT{r.mX, r.mY, r.mX + r.mWidth, r.mY + r.mHeight}; }

// The format has to take two unsigned longs and then two ints, in that order. Text beyond the
// buffer is cut off.
void DebugLine(const char* format, unsigned long w, unsigned long h, const Ratio& r) {
  char text[128];
  std::snprintf(text, sizeof text, format, w, h, r.mNumerator, r.mDenominator);
  OutputDebugStringA(text);
}

// The window's client origin on the primary. The stand-in's primary is the window's
// client area, so the origin is (0, 0).
POINT ClientOrigin(HWND) { return POINT{0, 0}; }

// Returns -1 for an empty mask while LowBit returns 0, so high - low + 1 counts 0 bits for a
// missing channel. For 0x7E0 the two give 10 and 5, hence 6 bits.
int HighBit(uint32_t m) {
  int h = -1;
  for (int i = 0; i < 32; ++i)
    if (m & (1u << i))
      h = i;
  return h;
}
int LowBit(uint32_t m) {
  for (int i = 0; i < 32; ++i)
    if (m & (1u << i))
      return i;
  return 0;
}

// Draws an image into a destination at (x, y), cut to the destination and to clip
// (what a Graphics with no translation does for DrawImage).
void DrawClipped(DDImage* dest, Image* image, int x, int y, const Rect& clip) {
  if (!dest || !image)
    return;
  Rect area(x, y, image->GetWidth(), image->GetHeight());
  Rect vis = area.Intersection(Rect(0, 0, dest->GetWidth(), dest->GetHeight())).Intersection(clip);
  if (vis.mWidth <= 0 || vis.mHeight <= 0)
    return;
  // The source rectangle starts as far into the image as the cut moved its corner: an image placed
  // at x = -3 is drawn at 0 from its column 3.
  dest->Blit(image, vis.mX, vis.mY, Rect(vis.mX - x, vis.mY - y, vis.mWidth, vis.mHeight),
             Color::White, DRAWMODE_NORMAL);
}

} // namespace

// Compares by cross-multiplying in 64 bits, so large sizes do not overflow. For 16:9 against 4:3,
// 4 * 9 / 3 = 12 and 16 > 12, so the first is wider. Equal ratios give false, and so does a zero
// denominator.
bool IsWiderAspect(const Ratio& a, const Ratio& b) {
  if (a.mDenominator == 0 || b.mDenominator == 0)
    return false;
  long long an = a.mNumerator, ad = a.mDenominator, bn = b.mNumerator, bd = b.mDenominator;
  return an > bn * ad / bd || an * bd / ad > bn;
}

DDInterface::DDInterface(ImageOwner* owner, DisplayApp* app)
    : mImageOwner(owner), mApp(app ? app : &DefaultApp()) {
  // The library is registered before LoadLibraryA asks for it. An entry point that is not found
  // leaves its pointer null, and Init chooses its path by which of the two is set.
  RegisterDDrawLibrary();
  mD3DInterface = new D3DInterface();
  mD3DInterface->mApp = mApp;
  HMODULE module = LoadLibraryA("ddraw.dll");
  if (module) {
    mDirectDrawCreate = reinterpret_cast<DirectDrawCreateFunc>(GetProcAddress(module, "DirectDrawCreate"));
    mDirectDrawCreateEx =
        reinterpret_cast<DirectDrawCreateExFunc>(GetProcAddress(module, "DirectDrawCreateEx"));
    FreeLibrary(module);
  }
}

// Cleanup has to run while mD3DInterface still exists, because it calls into it, and it deletes
// the display's own images before the remaining ones are detached.
DDInterface::~DDInterface() {
  FreeTables();
  Cleanup();
  // Images that outlive the display forget it rather than reach into freed memory.
  ScopedLock lock(mCritSect);
  // Locked accepts an image without a display and works out the channels from the surface's masks
  // instead.
  for (DDImage* image : mDDImageSet)
    image->mDDInterface = nullptr;
  mDDImageSet.clear();
  delete mD3DInterface;
  mD3DInterface = nullptr;
  delete mD3DTester;
  mD3DTester = nullptr;
}

std::string DDInterface::ResultName(int code) {
  switch (code) {
  case RESULT_OK: return "RESULT_OK";
  case RESULT_FAIL: return "RESULT_FAIL";
  case RESULT_DD_CREATE_FAIL: return "RESULT_DD_CREATE_FAIL";
  case RESULT_SURFACE_FAIL: return "RESULT_SURFACE_FAIL";
  case RESULT_EXCLUSIVE_FAIL: return "RESULT_EXCLUSIVE_FAIL";
  case RESULT_DISPCHANGE_FAIL: return "RESULT_DISPCHANGE_FAIL";
  case RESULT_INVALID_COLORDEPTH: return "RESULT_INVALID_COLORDEPTH";
  default: return "RESULT_UNKNOWN";
  }
}

// True means failure, so callers write the step as a condition and return from it. Success leaves
// an earlier mErrorString in place.
bool DDInterface::CheckResult(const std::string& step, HRESULT hr) {
  if (SUCCEEDED(hr))
    return false;
  mErrorString = step + ": " + GetDirectXErrorName(hr);
  return true;
}

// Both coordinates come from one atomic load, so a reader without the lock never pairs the x of
// one move with the y of another.
void DDInterface::GetCursorRequested(int& x, int& y) const {
  uint64_t v = mCursorRequested.load();
  x = static_cast<int32_t>(static_cast<uint32_t>(v));
  y = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
}

void DDInterface::SetCursorRequested(int x, int y) {
  // The casts through uint32_t stop a negative x from spreading its sign bits over y: (-1, 2) is
  // stored as 0x00000002FFFFFFFF.
  mCursorRequested.store(static_cast<uint64_t>(static_cast<uint32_t>(x)) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32));
}

// On success the caller owns one reference in *out. On failure *out is null, provided both
// pointers were given. A surface is accepted only if the primary has 16 or 32 bits per pixel,
// since the drawing code handles no other depth.
HRESULT DDInterface::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface** out) {
  ScopedLock lock(mCritSect);
  if (!desc || !out)
    return DDERR_INVALIDPARAMS;
  *out = nullptr;
  bool creatingPrimary = (desc->dwFlags & DDSD_CAPS) && (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
  // Without DirectDraw, or without a primary to take the format from, nothing can be
  // made (the display is not initialised).
  if ((!mDD7 && !mDD) || (!creatingPrimary && !mPrimarySurface))
    return static_cast<HRESULT>(0x800401F0u); // DDERR_NOTINITIALIZED
  HRESULT hr;
  if (mDD7) {
    IDirectDrawSurface7* s7 = nullptr;
    hr = mDD7->CreateSurface(desc, &s7, nullptr);
    if (FAILED(hr))
      return hr;
    // The rest of the code uses the older surface interface. The reference gained here keeps the
    // surface alive after s7 is released.
    hr = s7->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void**>(out));
    s7->Release();
    if (FAILED(hr)) {
      *out = nullptr;
      return hr;
    }
  } else {
    // The older interface takes a smaller structure with its own dwSize, so the fields are carried
    // over one at a time.
    DDSURFACEDESC d{};
    d.dwSize = kDDSurfaceDescSize;
    d.dwFlags = desc->dwFlags;
    d.dwHeight = desc->dwHeight;
    d.dwWidth = desc->dwWidth;
    d.lPitch = desc->lPitch;
    d.dwBackBufferCount = desc->dwBackBufferCount;
    d.dwMipMapCount = desc->dwMipMapCount;
    d.dwAlphaBitDepth = desc->dwAlphaBitDepth;
    d.lpSurface = desc->lpSurface;
    d.ddpfPixelFormat = desc->ddpfPixelFormat;
    d.ddsCaps.dwCaps = desc->ddsCaps.dwCaps;
    hr = mDD->CreateSurface(&d, out, nullptr);
    if (FAILED(hr)) {
      *out = nullptr;
      return hr;
    }
  }
  // When the primary itself is being made, its format is read from the new surface.
  IDirectDrawSurface* primary = creatingPrimary ? *out : mPrimarySurface;
  DDSURFACEDESC pd{};
  pd.dwSize = kDDSurfaceDescSize;
  pd.dwFlags = DDSD_PIXELFORMAT;
  hr = primary->GetSurfaceDesc(&pd);
  DWORD bits = pd.ddpfPixelFormat.dwRGBBitCount;
  if (SUCCEEDED(hr)) {
    // Published for the drawing code, which may scale 16-bit destination pixels in packed form
    // only when blue lies lowest and red highest, as in 0x1F < 0x7E0 < 0xF800.
    gDisplayRGBOrdered.store(pd.ddpfPixelFormat.dwBBitMask < pd.ddpfPixelFormat.dwGBitMask &&
                                 pd.ddpfPixelFormat.dwGBitMask < pd.ddpfPixelFormat.dwRBitMask,
                             std::memory_order_release);
  }
  if (FAILED(hr) || (bits != 16 && bits != 32)) {
    (*out)->Release();
    *out = nullptr;
    // An unreadable format and an unsupported depth share this code, which Init turns into
    // RESULT_INVALID_COLORDEPTH for a windowed primary.
    return DDERR_INVALIDPIXELFORMAT;
  }
  return DD_OK;
}

HRESULT DDInterface::ClearSurface(IDirectDrawSurface* surface) {
  if (!surface)
    return DDERR_INVALIDPARAMS;
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  HRESULT hr = surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(hr))
    return hr;
  if (d.lpSurface) {
    // Only the visible bytes of a row are cleared, while rows are found by lPitch, which may be
    // larger. A row of 640 pixels at 16 bits takes 1280 bytes.
    size_t rowBytes = static_cast<size_t>(d.dwWidth) * d.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD row = 0; row < d.dwHeight; ++row)
      std::memset(static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(row) * d.lPitch, 0,
                  rowBytes);
  }
  return surface->Unlock(nullptr);
}

// Returns true only if the tester ran in this call. The tester is kept until the destructor, so a
// later Init skips the test and keeps the current mIs3D, including a 2D choice made after a
// renderer failure.
bool DDInterface::Test3D(HWND window) {
  if (mD3DTester || (!mApp->DisplayWantsTest3D() && !mApp->DisplayAutoEnable3D()))
    return false;
  mD3DTester = new D3DTester();
  mD3DTester->mApp = mApp;
  mD3DTester->SetVideoMemoryRequirements(static_cast<DWORD>(mApp->DisplayMinVidMemory3D()),
                                         static_cast<DWORD>(mApp->DisplayRecVidMemory3D()));
  mD3DTester->Run(mDD7, window);
  bool failed = !mD3DTester->mFailureReason.empty();
  bool warned = !mD3DTester->mWarning.empty();
  // 3D is switched on only by automatic enabling with neither failure nor warning. A failure
  // always switches it off, but a warning alone does so only when mTestRan is set; otherwise the
  // earlier choice stands.
  if (mApp->DisplayAutoEnable3D() && !failed && !warned)
    mIs3D = true;
  if (failed)
    mIs3D = false;
  if (mD3DTester->mTestRan && (failed || warned))
    mIs3D = false;
  return true;
}

void DDInterface::FreeTables() {
  delete[] mRedAddTable;
  delete[] mGreenAddTable;
  delete[] mBlueAddTable;
  // Nulling the pointers lets the destructor and BuildTables both call this, whether or not tables
  // exist.
  mRedAddTable = mGreenAddTable = mBlueAddTable = nullptr;
}

// Needs the masks and bit counts to be set already. It frees the former tables first, so it can
// run again after each mode change.
void DDInterface::BuildTables() {
  FreeTables();
  auto clamp = [](int bits) {
    // The size covers the largest sum of two channel values. Five bits give 63 entries for sums 0
    // to 62, and those from 31 up hold 31. Locked derives the same size from the bit count, so the
    // two formulas must change together.
    int size = (1 << (bits + 1)) - 1;
    int top = (1 << bits) - 1;
    int32_t* t = new int32_t[size];
    for (int i = 0; i < size; ++i)
      t[i] = i < top ? i : top;
    return t;
  };
  mRedAddTable = clamp(mRedBits);
  mGreenAddTable = clamp(mGreenBits);
  mBlueAddTable = clamp(mBlueBits);
  for (uint32_t i = 0; i < 256; ++i) {
    // Scales an 8-bit value straight into its place in the pixel. With mask 0xF800 and i = 128 the
    // quotient is 0x7C7C, and masking leaves 0x7800, which is 15 of 31.
    mRedConvTable[i] = (static_cast<uint32_t>(mRedMask) * i / 255) & static_cast<uint32_t>(mRedMask);
    mGreenConvTable[i] =
        (static_cast<uint32_t>(mGreenMask) * i / 255) & static_cast<uint32_t>(mGreenMask);
    mBlueConvTable[i] = (static_cast<uint32_t>(mBlueMask) * i / 255) & static_cast<uint32_t>(mBlueMask);
  }
}

// Failed steps return at once and leave what was already made in the members; the next Cleanup,
// from Init or the destructor, releases it. mInitialized stays false until the end, so a
// half-built display is never presented.
int DDInterface::Init(HWND window, bool windowed) {
  ScopedLock lock(mCritSect);
  mInitialized = false;
  Cleanup();

  // 2. DirectDraw.
  HRESULT createResult = DD_OK;
  if (mDirectDrawCreateEx) {
    HRESULT hr = mDirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDD7), IID_IDirectDraw7, nullptr);
    if (CheckResult("DirectDrawCreateEx", hr)) {
      mDD7 = nullptr;
      return RESULT_DD_CREATE_FAIL;
    }
    // mDD and mDD7 each hold a reference of their own, and Cleanup releases both. The display mode
    // and clipper calls go through mDD, surface creation prefers mDD7.
    hr = mDD7->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&mDD));
    if (CheckResult("QueryrInterface IID_IDirectDraw", hr)) {
      mDD = nullptr;
      return RESULT_DD_CREATE_FAIL;
    }
  } else if (mDirectDrawCreate) {
    // A failure is only remembered here, so the sizes below are still set before Init returns with
    // it.
    createResult = mDirectDrawCreate(nullptr, &mDD, nullptr);
    if (FAILED(createResult))
      mDD = nullptr;
  } else {
    createResult = DDERR_UNSUPPORTED; // "ddraw.dll" offers neither entry point
  }

  // 3. The 3D test.
  if (Test3D(window) && mD3DTester->mTestRan)
    mApp->OnFresh3DTest();

  // 4. Sizes.
  mHWnd = window;
  // The 3D test has to come before this part, since mIs3D decides on the widescreen mode and on
  // the memory the surfaces live in.
  mWidth = mApp->DisplayWidth();
  mHeight = mApp->DisplayHeight();
  mAspect.Set(mWidth, mHeight);
  mDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
  mDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  mDesktopAspect.Set(mDesktopWidth, mDesktopHeight);
  mDisplayWidth = mWidth;
  mDisplayHeight = mHeight;
  mDisplayAspect = mAspect;
  mPresentationRect = Rect(0, 0, mWidth, mHeight);
  mApp->DisplaySetScreenRect(mPresentationRect);
  mFullscreenBits = mApp->DisplayColorDepth();
  mIsWindowed = windowed;
  mHasOldCursorArea = false;
  DebugLine("Application requests %4lu x %4lu [%2d:%2d]\n", mWidth, mHeight, mAspect);
  if (!mDD7 && CheckResult("DirectDrawCreate", createResult))
    return RESULT_DD_CREATE_FAIL;

  DDSURFACEDESC2 desc;
  if (!windowed) {
    // 5. Full screen.
    DebugLine("Desktop is           %4lu x %4lu [%2d:%2d]\n", mDesktopWidth, mDesktopHeight,
              mDesktopAspect);
    // Only 3D takes over the desktop's mode; in 2D the requested size becomes the display mode
    // itself.
    if (mIs3D && IsWiderAspect(mDesktopAspect, mAspect)) {
      mIsWidescreen = true;
      mDisplayWidth = mDesktopWidth;
      mDisplayHeight = mDesktopHeight;
      mDisplayAspect = mDesktopAspect;
      if (mApp->DisplayWidenDraw()) {
        mAspect = mDesktopAspect;
        // The height stays and the width grows: 600 lines on a 16:9 desktop give 16 * 600 / 9 =
        // 1066 columns.
        mWidth = mDesktopAspect.mNumerator * mHeight / mDesktopAspect.mDenominator;
        mPresentationRect = Rect(0, 0, mDesktopWidth, mDesktopHeight);
      } else {
        // The picture fills the height and is centred between side bars. For 800 x 600 on 1920 x
        // 1080, w is 1440 and the picture starts at x = 240.
        int w = mHeight > 0 ? mWidth * mDesktopHeight / mHeight : 0;
        mPresentationRect = Rect((mDesktopWidth - w) / 2, 0, w, mDesktopHeight);
      }
    }
    DebugLine("Display is           %4lu x %4lu [%2d:%2d]\n", mDisplayWidth, mDisplayHeight,
              mDisplayAspect);
    // Exclusive access has to be granted before the display mode may be changed.
    if (CheckResult("SetCooperativeLevel FullScreen",
                    mDD->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)))
      return RESULT_EXCLUSIVE_FAIL;
    if (CheckResult("SetDisplayMode FullScreen",
                    mDD->SetDisplayMode(mDisplayWidth, mDisplayHeight, mFullscreenBits)))
      return RESULT_DISPCHANGE_FAIL;

    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                          (mIs3D ? DDSCAPS_3DDEVICE : 0);
    if (CheckResult("CreateSurface FullScreen Primary", CreateSurface(&desc, &mPrimarySurface)))
      return RESULT_SURFACE_FAIL;
    // The back buffer was created along with the primary; asking for it adds a reference that
    // Cleanup gives back.
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    if (CheckResult("GetAttachedSurface", mPrimarySurface->GetAttachedSurface(&caps, &mSecondarySurface))) {
      mSecondarySurface = nullptr;
      return RESULT_SURFACE_FAIL;
    }
    // Presenting may leave the side bars untouched, and flipping alternates the buffers, so both
    // are blackened once.
    if (mIsWidescreen) {
      ClearSurface(mPrimarySurface);
      ClearSurface(mSecondarySurface);
    }
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = mWidth;
    desc.dwHeight = mHeight;
    // In 2D the pixels are read and blended by the processor, so the surface is placed in system
    // memory; 3D needs a video memory target.
    desc.ddsCaps.dwCaps = mIs3D ? (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY)
                                : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    if (CheckResult("CreateSurface FullScreen DrawSurface", CreateSurface(&desc, &mDrawSurface)))
      return RESULT_SURFACE_FAIL;
    IDirectDrawClipper* clipper = nullptr;
    if (CheckResult("CreateClipper FullScreen", mDD->CreateClipper(0, &clipper, nullptr)))
      return RESULT_FAIL;
    if (SUCCEEDED(clipper->SetHWnd(0, window)))
      mPrimarySurface->SetClipper(clipper);
    // The primary holds its own reference to an attached clipper, so the local one can go.
    clipper->Release();
    if (!mApp->DisplayAllowFlip())
      mDD->FlipToGDISurface();
  } else {
    // 6. Windowed.
    Ratio aspect = mApp->DisplayAspectRatio();
    char line[64];
    std::snprintf(line, sizeof line, "Hack aspect is                   [%2d:%2d]\n", aspect.mNumerator,
                  aspect.mDenominator);
    OutputDebugStringA(line);
    if (mApp->DisplayCorrectAspect() && aspect.mDenominator > 0 && IsWiderAspect(aspect, mAspect)) {
      // Off in this game: the presentation widens to the aspect ratio. The window
      // itself keeps its size here.
      mIsWidescreen = true;
      // With a 16:9 ratio and 800 x 600, the display becomes 1066 wide. The unwidened picture then
      // starts at (1066 - 800) / 2 = 133.
      mDisplayWidth = aspect.mNumerator * mHeight / aspect.mDenominator;
      mDisplayHeight = mHeight;
      mDisplayAspect = aspect;
      if (mApp->DisplayWidenDraw()) {
        mWidth = mDisplayWidth;
        mHeight = mDisplayHeight;
        mAspect = mDisplayAspect;
        mPresentationRect = Rect(0, 0, mDisplayWidth, mDisplayHeight);
      } else {
        mPresentationRect = Rect((mDisplayWidth - mWidth) / 2, 0, mWidth, mHeight);
      }
      DebugLine("Window is            %4lu x %4lu [%2d:%2d]\n", mDisplayWidth, mDisplayHeight,
                mDisplayAspect);
    }
    mDD->SetCooperativeLevel(window, DDSCL_NORMAL);
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS;
    // A windowed primary has no back buffer. mSecondarySurface stays null unless
    // SetAlphaBlendingDisabled makes one.
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | (mIs3D ? DDSCAPS_3DDEVICE : 0);
    HRESULT hr = CreateSurface(&desc, &mPrimarySurface);
    // Tested before CheckResult so that a wrong desktop colour depth gets its own result code.
    if (hr == DDERR_INVALIDPIXELFORMAT)
      return RESULT_INVALID_COLORDEPTH;
    if (CheckResult("CreateSurface Windowed Primary", hr))
      return RESULT_SURFACE_FAIL;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = mWidth;
    desc.dwHeight = mHeight;
    desc.ddsCaps.dwCaps = mIs3D ? (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY)
                                : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    if (CheckResult("CreateSurface Windowed DrawSurface", CreateSurface(&desc, &mDrawSurface)))
      return RESULT_SURFACE_FAIL;
    IDirectDrawClipper* clipper = nullptr;
    if (CheckResult("CreateClipper Windowed", mDD->CreateClipper(0, &clipper, nullptr)))
      return RESULT_FAIL;
    if (SUCCEEDED(clipper->SetHWnd(0, window)))
      mPrimarySurface->SetClipper(clipper);
    clipper->Release();
  }
  DebugLine("Draw buffer is       %4lu x %4lu [%2d:%2d]\n", mWidth, mHeight, mAspect);

  // 8. Refresh rate.
  DWORD hz = 0;
  HRESULT hr = mDD->GetMonitorFrequency(&hz);
  mRefreshRate = static_cast<int32_t>(hz);
  // The rate is held within 60 to 100, and the application is told when it had to be changed. That
  // also keeps the division below away from zero: 60 gives 16 ms, 75 gives 13 and 100 gives 10.
  if (FAILED(hr) || hz < 60) {
    mRefreshRate = 60;
    mApp->DisplaySetRefreshUnreliable();
  } else if (hz > 100) {
    mRefreshRate = 100;
    mApp->DisplaySetRefreshUnreliable();
  }
  mMillisecondsPerFrame = 1000 / mRefreshRate;

  // 9. Cursor areas.
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = kDDSurfaceDesc2Size;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(mCursorWidth);
  desc.dwHeight = static_cast<DWORD>(mCursorHeight);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  // One description serves both areas. They hold the pixels beneath the cursor and the composed
  // cursor, and keep a fixed size whatever image is shown.
  if (CheckResult("CreateSurface OldCursorArea", CreateSurface(&desc, &mOldCursorArea)))
    return RESULT_SURFACE_FAIL;
  if (CheckResult("CreateSurface NewCursorArea", CreateSurface(&desc, &mNewCursorArea)))
    return RESULT_SURFACE_FAIL;
  mOldCursorAreaImage = new DDImage(this);
  mOldCursorAreaImage->SetSurface(mOldCursorArea);
  mOldCursorAreaImage->SetImageMode(false, false);
  mNewCursorAreaImage = new DDImage(this);
  mNewCursorAreaImage->SetSurface(mNewCursorArea);
  mNewCursorAreaImage->SetImageMode(false, false);

  // 10. The pixel format.
  DDSURFACEDESC pd{};
  pd.dwSize = kDDSurfaceDescSize;
  pd.dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  if (CheckResult("GetSurfaceDesc", mPrimarySurface->GetSurfaceDesc(&pd)))
    return RESULT_SURFACE_FAIL;
  const DDPIXELFORMAT& pf = pd.ddpfPixelFormat;
  if (pf.dwRGBBitCount != 16 && pf.dwRGBBitCount != 32)
    return RESULT_INVALID_COLORDEPTH;
  mRGBBits = static_cast<int32_t>(pf.dwRGBBitCount);
  mRedMask = static_cast<int32_t>(pf.dwRBitMask);
  mGreenMask = static_cast<int32_t>(pf.dwGBitMask);
  mBlueMask = static_cast<int32_t>(pf.dwBBitMask);
  // Shift and bit count together describe a channel: mask 0xF800 gives shift 11 and 15 - 11 + 1 =
  // 5 bits. The drawing code takes these values through Locked, so they are set before the screen
  // image is made.
  mRedShift = LowBit(pf.dwRBitMask);
  mGreenShift = LowBit(pf.dwGBitMask);
  mBlueShift = LowBit(pf.dwBBitMask);
  mRedBits = HighBit(pf.dwRBitMask) - mRedShift + 1;
  mGreenBits = HighBit(pf.dwGBitMask) - mGreenShift + 1;
  mBlueBits = HighBit(pf.dwBBitMask) - mBlueShift + 1;
  BuildTables();

  // 11. The screen image.
  SetAlphaBlendingDisabled(mVideoOnlyDraw);

  // 12. The renderer.
  if (mIs3D && !mD3DInterface->Init(this)) {
    mErrorString = "3D init error: " + D3DLastError;
    return RESULT_3D_FAIL;
  }

  // Counts successful initialisations only.
  ++mInitCount;
  mInitialized = true;
  return RESULT_OK;
}

// Also usable before the surfaces exist: then only the wish is stored, and Init applies it later
// by passing mVideoOnlyDraw back in.
void DDInterface::SetAlphaBlendingDisabled(bool on) {
  ScopedLock lock(mCritSect);
  mVideoOnlyDraw = on;
  if (on && !mSecondarySurface && mDrawSurface) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = mWidth;
    desc.dwHeight = mHeight;
    desc.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY;
    // Without video memory the mode is given up, and the screen image below is bound to the
    // ordinary draw surface.
    if (FAILED(CreateSurface(&desc, &mSecondarySurface))) {
      mSecondarySurface = nullptr;
      mVideoOnlyDraw = false;
    }
  }
  // The screen image is replaced on each call, so a pointer to it must not be kept across one.
  delete mScreenImage;
  mScreenImage = nullptr;
  IDirectDrawSurface* surface = mVideoOnlyDraw ? mSecondarySurface : mDrawSurface;
  if (!surface)
    return;
  // In video-only mode the image is marked as not to be locked, together with its place in video
  // memory.
  mScreenImage = new DDImage(this);
  mScreenImage->SetSurface(surface);
  mScreenImage->mNoLock = mVideoOnlyDraw;
  mScreenImage->mVideoMemory = mVideoOnlyDraw;
  mScreenImage->SetImageMode(false, false);
}

// The set exists so that the destructor can reach images that outlive the display. Adding one
// twice has no further effect.
void DDInterface::AddDDImage(DDImage* image) {
  ScopedLock lock(mCritSect);
  mDDImageSet.insert(image);
}

void DDInterface::RemoveDDImage(DDImage* image) {
  ScopedLock lock(mCritSect);
  mDDImageSet.erase(image);
}

void DDInterface::Remove3DData(MemoryImage* image) {
  if (mD3DInterface)
    mD3DInterface->Remove3DData(image);
}

// Can be called repeatedly, since each pointer is nulled after its release. The order runs from
// users to what they use: renderer, images, surfaces, then DirectDraw. Colour tables, the 3D
// tester and the registered images are kept.
void DDInterface::Cleanup() {
  ScopedLock lock(mCritSect);
  mInitialized = false;
  if (mD3DInterface)
    mD3DInterface->Cleanup();
  delete mOldCursorAreaImage;
  delete mNewCursorAreaImage;
  mOldCursorAreaImage = mNewCursorAreaImage = nullptr;
  if (mOldCursorArea)
    mOldCursorArea->Release();
  if (mNewCursorArea)
    mNewCursorArea->Release();
  mOldCursorArea = mNewCursorArea = nullptr;
  delete mScreenImage;
  mScreenImage = nullptr;
  if (mDrawSurface)
    mDrawSurface->Release();
  if (mSecondarySurface)
    mSecondarySurface->Release();
  if (mPrimarySurface)
    mPrimarySurface->Release();
  mDrawSurface = mSecondarySurface = mPrimarySurface = nullptr;
  if (mDD) {
    // Gives up exclusive full-screen access while the DirectDraw object still exists.
    mDD->SetCooperativeLevel(mHWnd, DDSCL_NORMAL);
    mDD->Release();
    mDD = nullptr;
  }
  if (mDD7) {
    mDD7->Release();
    mDD7 = nullptr;
  }
  mHasOldCursorArea = false;
}

bool DDInterface::Redraw(Rect* dirty) {
  ScopedLock lock(mCritSect);
  if (!mInitialized)
    return false;
  // Tells SetCursorPosition not to wait for the lock during a present. Each way out from here has
  // to clear it again.
  mInRedraw = true;
  if (mIs3D) {
    // The renderer failed during the frame: the application re-initialises the
    // display in 2D.
    if (!D3DLastError.empty() || !mD3DInterface) {
      mInRedraw = false;
      mIs3D = false;
      return false;
    }
    mD3DInterface->Flush();
  }
  // An open system popup prevents flipping, and the frame is then copied to the primary instead.
  bool flip = !mIsWindowed && !mApp->DisplaySystemPopupActive() && mApp->DisplayAllowFlip();
  Rect src, dst;
  // A flip shows the other buffer, so the whole frame always goes to the back buffer.
  if (!dirty || mIsWidescreen || flip) {
    src = Rect(0, 0, mWidth, mHeight);
    dst = mPresentationRect;
  } else {
    // A dirty rectangle is copied without scaling, which is right only while draw surface and
    // presentation share coordinates; a widescreen display takes the branch above.
    src = *dirty;
    dst = *dirty;
  }
  POINT origin = ClientOrigin(mHWnd);
  dst.mX += origin.x;
  dst.mY += origin.y;
  RECT srcR = ToRECT(src), dstR = ToRECT(dst);

  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  // With DDLOCK_WAIT the lock is granted only once pending blits on the draw surface are done. No
  // pixels are read, and a failure is ignored.
  if (SUCCEEDED(mDrawSurface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
    mDrawSurface->Unlock(nullptr);

  DDBLTFX fx{};
  fx.dwSize = kDDBltFxSize;
  HRESULT hr;
  const char* step;
  int rx, ry;
  // Read once, so the whole present works with one position even if another thread moves the
  // cursor meanwhile.
  GetCursorRequested(rx, ry);
  if (mIsWindowed) {
    step = "Redraw Windowed";
    mCursorX = rx;
    mCursorY = ry;
    if (!mVideoOnlyDraw) {
      // The cursor drawn on the frame for the present is taken away again: the
      // frame's pixels are as they were, and so is its content stamp.
      const uint64_t stamp = mScreenImage ? mScreenImage->mStamp : 0;
      DrawCursor(mDrawSurface, false);
      hr = mPrimarySurface->Blt(&dstR, mDrawSurface, &srcR, DDBLT_WAIT, &fx);
      if (mHasOldCursorArea) {
        EraseCursor(mDrawSurface);
        // EraseCursor cleared the flag because the draw surface no longer shows the cursor. The
        // primary still does, and mOldCursorArea holds the pixels beneath it, so the next move can
        // start from there.
        mHasOldCursorArea = true;
        if (mScreenImage)
          mScreenImage->mStamp = stamp;
      }
    } else {
      DrawCursor(mSecondarySurface, false);
      hr = mPrimarySurface->Blt(&dstR, mSecondarySurface, &srcR, DDBLT_WAIT, &fx);
    }
  } else if (flip) {
    step = "Redraw FullScreen Flip";
    if (!mVideoOnlyDraw)
      mSecondarySurface->Blt(&dstR, mDrawSurface, &srcR, DDBLT_WAIT, &fx);
    mCursorX = rx;
    mCursorY = ry;
    // Drawn after the frame was copied, which would cover it, and before the flip. The saved
    // background then belongs to the buffer that becomes visible.
    DrawCursor(mSecondarySurface, true);
    hr = mPrimarySurface->Flip(nullptr, DDFLIP_WAIT);
  } else {
    step = "Redraw FullScreen Blt";
    hr = mPrimarySurface->Blt(&dstR, mDrawSurface, &srcR, DDBLT_WAIT, &fx);
  }
  mInRedraw = false;
  return !CheckResult(step, hr);
}

bool DDInterface::PresentPending() {
  // Asked before taking the lock, so a call with nothing to show costs no waiting.
  if (!DDrawPresentIsPending())
    return false;
  // Under the display lock, so a cursor move is shown whole or not at all.
  ScopedLock lock(mCritSect);
  // mInRedraw changes only under the lock, so finding it set here means this thread is already
  // inside Redraw.
  if (!mInitialized || mInRedraw)
    return false;
  return DDrawPresentPending();
}

// ---- The software cursor ----

bool DDInterface::CursorAreaVisible(int x, int y, Rect& visible, Rect& offset) {
  // The area is centred on the position, and offset is its visible part in the area's own
  // coordinates. A 64 x 64 area at x = 10 starts at -22; on a presentation starting at 0, 42
  // columns are visible from offset 22.
  Rect area(x - mCursorWidth / 2, y - mCursorHeight / 2, mCursorWidth, mCursorHeight);
  visible = area.Intersection(mPresentationRect);
  offset = Rect(visible.mX - area.mX, visible.mY - area.mY, visible.mWidth, visible.mHeight);
  return visible.mWidth > 0 && visible.mHeight > 0;
}

void DDInterface::DrawCursorImageInto(DDImage* image, int x, int y) {
  // The image must not be null, since its size is read here; a missing cursor image simply draws
  // nothing.
  DrawClipped(image, mCursorImage, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

// Returns whether the image changed. The pointer is only borrowed, so the image has to live as
// long as it is set. Nothing is redrawn here; the new shape appears with the next cursor draw.
bool DDInterface::SetCursorImage(Image* image) {
  ScopedLock lock(mCritSect);
  if (image == mCursorImage)
    return false;
  mCursorImage = image;
  // The cursor thread draws it: its derived forms are made here, on the caller's
  // thread, so that drawing only reads them.
  if (auto* mem = dynamic_cast<MemoryImage*>(image)) {
    mem->CommitBits();
    mem->GetNativeData(this);
    mem->GetAlphaRuns();
  }
  return true;
}

void DDInterface::SetCursorPosition(int x, int y) {
  // Stored before any test, so a move that is turned away below is still picked up by a later
  // Redraw.
  SetCursorRequested(x, y);
  if (mInRedraw)
    return;
  ScopedLock lock(mCritSect);
  // Tested again because the state may have changed while this thread waited for the lock.
  if (!mInitialized || mInRedraw)
    return;
  // Without a saved background there is nothing to restore, so the cursor is drawn afresh;
  // otherwise the old one has to be taken away as well.
  if (!mHasOldCursorArea) {
    mCursorX = x;
    mCursorY = y;
    DrawCursor(mPrimarySurface, true);
  } else {
    MoveCursor(x, y);
  }
}

// Saves the target's pixels at mCursorX and mCursorY before painting over them. Afterwards
// mHasOldCursorArea tells whether mOldCursorArea really holds them, and both erasing and moving
// rely on that.
void DDInterface::DrawCursor(IDirectDrawSurface* target, bool screenCoords) {
  ScopedLock lock(mCritSect);
  if (!mCursorImage || !mPrimarySurface || !target || !mOldCursorArea || !mNewCursorArea) {
    mHasOldCursorArea = false;
    return;
  }
  DDSURFACEDESC pd{};
  pd.dwSize = kDDSurfaceDescSize;
  pd.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
  mPrimarySurface->GetSurfaceDesc(&pd);
  Rect visible, offset;
  CursorAreaVisible(mCursorX, mCursorY, visible, offset);
  if (screenCoords) {
    POINT o = ClientOrigin(mHWnd);
    visible.mX += o.x;
    visible.mY += o.y;
  }
  DDBLTFX fx{};
  fx.dwSize = kDDBltFxSize;
  RECT offR = ToRECT(offset), visR = ToRECT(visible);
  HRESULT hr = mOldCursorArea->Blt(&offR, target, &visR, DDBLT_WAIT, &fx);
  if (FAILED(hr)) {
    // A blit fails when a rectangle reaches beyond the surface, so it is tried once more, cut to
    // the primary's size. The offset moves with the cut corner to keep both rectangles aligned:
    // losing 5 columns on the left moves it 5 to the right.
    Rect cut = visible.Intersection(Rect(0, 0, static_cast<int>(pd.dwWidth), static_cast<int>(pd.dwHeight)));
    offset = Rect(offset.mX + cut.mX - visible.mX, offset.mY + cut.mY - visible.mY, cut.mWidth, cut.mHeight);
    visible = cut;
    offR = ToRECT(offset);
    visR = ToRECT(visible);
    hr = mOldCursorArea->Blt(&offR, target, &visR, DDBLT_WAIT, &fx);
  }
  mHasOldCursorArea = SUCCEEDED(hr);
  // Without a saved background the cursor is not drawn: nothing could take it away.
  if (!mHasOldCursorArea)
    return;
  int iw = mCursorImage->GetWidth(), ih = mCursorImage->GetHeight();
  // A 2D draw surface takes the image directly, centred in its area: a 32 pixel image in a 64
  // pixel area starts 16 pixels in.
  if (target == mDrawSurface && !mIs3D && mScreenImage) {
    // Cut to the saved area: what lies outside it could not be taken away again.
    DrawClipped(mScreenImage, mCursorImage, mCursorX - mCursorWidth / 2 + (mCursorWidth - iw) / 2,
                mCursorY - mCursorHeight / 2 + (mCursorHeight - ih) / 2, visible);
    return;
  }
  // Background and cursor are put together off screen and reach the target in one blit, so a
  // visible target never shows the bare background in between.
  mNewCursorArea->Blt(&offR, mOldCursorArea, &offR, DDBLT_WAIT, &fx);
  DrawCursorImageInto(mNewCursorAreaImage, (mCursorWidth - iw) / 2, (mCursorHeight - ih) / 2);
  target->Blt(&visR, mNewCursorArea, &offR, DDBLT_WAIT, &fx);
}

// Clears the flag once the pixels are back, so a second call does nothing instead of pasting an
// outdated background.
void DDInterface::EraseCursor(IDirectDrawSurface* target) {
  ScopedLock lock(mCritSect);
  if (!mHasOldCursorArea || !mPrimarySurface || !target || !mOldCursorArea)
    return;
  Rect area(mCursorX - mCursorWidth / 2, mCursorY - mCursorHeight / 2, mCursorWidth, mCursorHeight);
  Rect r = area.Intersection(Rect(0, 0, mWidth, mHeight));
  RECT dst = ToRECT(r);
  RECT src = ToRECT(Rect(r.mX - area.mX, r.mY - area.mY, r.mWidth, r.mHeight));
  DDBLTFX fx{};
  fx.dwSize = kDDBltFxSize;
  target->Blt(&dst, mOldCursorArea, &src, DDBLT_WAIT, &fx);
  mHasOldCursorArea = false;
}

// Expects the cursor to be on the primary with its background in mOldCursorArea. The order of the
// steps keeps the pixels shared by the old and new places from flickering.
void DDInterface::MoveCursor(int x, int y) {
  ScopedLock lock(mCritSect);
  if (!mCursorImage || !mPrimarySurface || !mOldCursorArea || !mNewCursorArea) {
    mHasOldCursorArea = false;
    return;
  }
  DDSURFACEDESC pd{};
  pd.dwSize = kDDSurfaceDescSize;
  pd.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
  mPrimarySurface->GetSurfaceDesc(&pd);
  POINT o = ClientOrigin(mHWnd);
  Rect oldVis, oldOff, newVis, newOff;
  CursorAreaVisible(mCursorX, mCursorY, oldVis, oldOff);
  CursorAreaVisible(x, y, newVis, newOff);
  oldVis.mX += o.x;
  oldVis.mY += o.y;
  newVis.mX += o.x;
  newVis.mY += o.y;
  DDBLTFX fx{};
  fx.dwSize = kDDBltFxSize;
  RECT oldVisR = ToRECT(oldVis), oldOffR = ToRECT(oldOff);
  // 1. Save the background under the new place.
  RECT newVisR = ToRECT(newVis), newOffR = ToRECT(newOff);
  // Taken before the primary changes. Where the two places overlap, this copy still contains the
  // old cursor, which step 2 corrects.
  HRESULT hr = mNewCursorArea->Blt(&newOffR, mPrimarySurface, &newVisR, DDBLT_WAIT, &fx);
  if (FAILED(hr)) {
    Rect cut = newVis.Intersection(Rect(0, 0, static_cast<int>(pd.dwWidth), static_cast<int>(pd.dwHeight)));
    newOff = Rect(newOff.mX + cut.mX - newVis.mX, newOff.mY + cut.mY - newVis.mY, cut.mWidth, cut.mHeight);
    newVis = cut;
    newVisR = ToRECT(newVis);
    newOffR = ToRECT(newOff);
    hr = mNewCursorArea->Blt(&newOffR, mPrimarySurface, &newVisR, DDBLT_WAIT, &fx);
  }
  if (FAILED(hr)) {
    // Nothing saved at the new place: take the cursor away and draw it afresh later.
    mPrimarySurface->Blt(&oldVisR, mOldCursorArea, &oldOffR, DDBLT_WAIT, &fx);
    mHasOldCursorArea = false;
    mCursorX = x;
    mCursorY = y;
    return;
  }
  int iw = mCursorImage->GetWidth(), ih = mCursorImage->GetHeight();
  int dx = x - mCursorX, dy = y - mCursorY;
  // 2. Where the areas overlap, the old area holds the true background: copy it into
  // the new background and draw the cursor at its new place into the old area, cut
  // to the overlap so nothing lands outside the new area.
  Rect overlap = Rect(dx, dy, mCursorWidth, mCursorHeight).Intersection(Rect(0, 0, mCursorWidth, mCursorHeight));
  if (overlap.mWidth > 0 && overlap.mHeight > 0) {
    RECT from = ToRECT(overlap);
    RECT to = ToRECT(Rect(overlap.mX - dx, overlap.mY - dy, overlap.mWidth, overlap.mHeight));
    mNewCursorArea->Blt(&to, mOldCursorArea, &from, DDBLT_WAIT, &fx);
    DrawClipped(mOldCursorAreaImage, mCursorImage, (mCursorWidth - iw) / 2 + dx,
                (mCursorHeight - ih) / 2 + dy, overlap);
  }
  // 3. Restore the old place.
  mPrimarySurface->Blt(&oldVisR, mOldCursorArea, &oldOffR, DDBLT_WAIT, &fx);
  // 4. The new background becomes the saved one.
  RECT whole{0, 0, mCursorWidth, mCursorHeight};
  // Has to follow the restore, which still needed the old area, and precede the composing, which
  // paints over the clean background in the new area.
  mOldCursorArea->Blt(&whole, mNewCursorArea, &whole, DDBLT_WAIT, &fx);
  // 5. Compose the cursor and put it on the new place.
  DrawCursorImageInto(mNewCursorAreaImage, (mCursorWidth - iw) / 2, (mCursorHeight - ih) / 2);
  mPrimarySurface->Blt(&newVisR, mNewCursorArea, &newOffR, DDBLT_WAIT, &fx);
  // 6.
  mCursorX = x;
  // The position changes last, since the old rectangles and the distance moved were taken from the
  // former one.
  mCursorY = y;
}

} // namespace Lumo
