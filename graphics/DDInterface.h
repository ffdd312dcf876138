#pragma once
// The display: DirectDraw, the primary surface, the draw surface with the screen image
// over it, presenting each frame to the window or the full screen, and the software
// mouse cursor. Its critical section is the display lock several subsystems share.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "core/CriticalSection.h"
#include "core/Ratio.h"
#include "core/Rect.h"
#include "graphics/NativeDisplay.h"
#include "platform/win32/WinTypes.h"

struct IDirectDraw;
struct IDirectDraw7;
struct IDirectDrawSurface;
struct DDSURFACEDESC2;
struct GUID;
struct IUnknown;

namespace Lumo {

class ImageOwner;
class D3DInterface;
class D3DTester;
class DDImage;
class Image;
class MemoryImage;

// What the display reads from and reports to its application at every Init and
// present. LumoAppBase implements it; every operation has the value this game uses.
class DisplayApp {
public:
  virtual ~DisplayApp() = default;
  // The game area asked for and the full-screen colour depth.
  virtual int DisplayWidth() { return 800; }
  virtual int DisplayHeight() { return 600; }
  virtual int DisplayColorDepth() { return 16; }
  // Full screen: flip the primary chain (off: blit to the primary, FlipToGDISurface).
  virtual bool DisplayAllowFlip() { return true; }
  // Widen the draw surface to the desktop's ratio (off in this game).
  virtual bool DisplayWidenDraw() { return false; }
  // Windowed: grow the window to the aspect ratio (off in this game).
  virtual bool DisplayCorrectAspect() { return false; }
  virtual Ratio DisplayAspectRatio() {
    Ratio r;
    r.Set(4, 3);
    return r;
  }
  // A system popup is open over the full-screen display.
  virtual bool DisplaySystemPopupActive() { return false; }
  // The 3D test: asked for, automatic 3D, and the video memory needed in MB.
  virtual bool DisplayWantsTest3D() { return false; }
  virtual bool DisplayAutoEnable3D() { return false; }
  virtual int DisplayMinVidMemory3D() { return 6; }
  virtual int DisplayRecVidMemory3D() { return 14; }
  // Reports: the game area on the presentation, an unreliable monitor rate, a fresh
  // 3D test result.
  virtual void DisplaySetScreenRect(const Rect&) {}
  virtual void DisplaySetRefreshUnreliable() {}
  virtual void OnFresh3DTest() {}
  // The renderer and the 3D test: the application's registry key (company\product;
  // empty: no registry), the minimised main window, demo playback, the verdict passed
  // through the demo stream, and a string value written under the key (by default
  // straight into the registry: "Test3D\RuntimeError").
  virtual std::string DisplayRegistryKey() { return std::string(); }
  virtual bool DisplayMinimized() { return false; }
  virtual bool DisplayPlayingDemo() { return false; }
  virtual void DisplayDemoCaptureString(std::string&) {}
  virtual void DisplayDemoCaptureBool(bool&) {}
  virtual void DisplayWriteRegistryString(const std::string& name, const std::string& text);
};

class DDInterface : public NativeDisplay {
public:
  enum {
    RESULT_OK = 0,
    RESULT_FAIL = 1,
    RESULT_DD_CREATE_FAIL = 2,
    RESULT_SURFACE_FAIL = 3,
    RESULT_EXCLUSIVE_FAIL = 4,
    RESULT_DISPCHANGE_FAIL = 5,
    RESULT_INVALID_COLORDEPTH = 6,
    RESULT_3D_FAIL = 7,
  };

  // owner is the image set the display's own images join (the application object;
  // null: the installed owner); app supplies the requested mode and receives the
  // reports (null: the defaults above).
  DDInterface(ImageOwner* owner, DisplayApp* app);
  ~DDInterface() override;
  DDInterface(const DDInterface&) = delete;
  DDInterface& operator=(const DDInterface&) = delete;

  static std::string ResultName(int code);

  // True (and the error text set to "step: NAME") when hr is a failure.
  bool CheckResult(const std::string& step, HRESULT hr);
  DDImage* GetScreenImage() { return mScreenImage; }
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface** out);
  HRESULT ClearSurface(IDirectDrawSurface* surface);
  bool Test3D(HWND window);
  int Init(HWND window, bool windowed);
  void SetAlphaBlendingDisabled(bool on);
  void AddDDImage(DDImage* image);
  void RemoveDDImage(DDImage* image);
  void Remove3DData(MemoryImage* image);
  void Cleanup();
  bool Redraw(Rect* dirty);
  // Main thread, once per loop step: shows the primary when the cursor thread drew on
  // it since the last present. True when a frame went out.
  bool PresentPending();

  // The software cursor.
  bool SetCursorImage(Image* image);
  void SetCursorPosition(int x, int y);
  void DrawCursor(IDirectDrawSurface* target, bool screenCoords);
  void EraseCursor(IDirectDrawSurface* target);
  void MoveCursor(int x, int y);

  // Is3DOn for the images: the renderer draws the frame.
  bool Is3D() const { return mIs3D; }
  // The display's DirectDraw 7 (null when it is missing), for the renderer and tester.
  IDirectDraw7* GetDirectDraw7() { return mDD7; }

  ImageOwner* mImageOwner;
  DisplayApp* mApp;
  D3DInterface* mD3DInterface = nullptr; // owned
  D3DTester* mD3DTester = nullptr;       // owned
  bool mIs3D = false;
  CriticalSection mCritSect;
  std::atomic<bool> mInRedraw{false};

  IDirectDraw* mDD = nullptr;
  IDirectDraw7* mDD7 = nullptr;
  IDirectDrawSurface* mPrimarySurface = nullptr;
  IDirectDrawSurface* mSecondarySurface = nullptr;
  IDirectDrawSurface* mDrawSurface = nullptr;

  int32_t mWidth = 0; // the draw surface
  int32_t mHeight = 0;
  Ratio mAspect;
  int32_t mDesktopWidth = 0;
  int32_t mDesktopHeight = 0;
  Ratio mDesktopAspect;
  bool mIsWidescreen = false; // aspect adjusted
  int32_t mDisplayWidth = 0;
  int32_t mDisplayHeight = 0;
  Ratio mDisplayAspect;
  Rect mPresentationRect;
  int32_t mFullscreenBits = 0;
  int32_t mRefreshRate = 60;
  int32_t mMillisecondsPerFrame = 16;

  int32_t* mRedAddTable = nullptr; // clamp tables, 2^(bits+1) - 1 entries
  int32_t* mGreenAddTable = nullptr;
  int32_t* mBlueAddTable = nullptr;
  uint32_t mRedConvTable[256] = {}; // 8-bit channel value placed in the mask
  uint32_t mGreenConvTable[256] = {};
  uint32_t mBlueConvTable[256] = {};

  bool mInitialized = false;
  HWND mHWnd = nullptr;
  bool mIsWindowed = true;
  DDImage* mScreenImage = nullptr; // owned
  std::set<DDImage*> mDDImageSet;   // not owned
  bool mVideoOnlyDraw = false;      // video-memory mode
  int32_t mInitCount = 0;

  int32_t mCursorWidth = 64;
  int32_t mCursorHeight = 64;
  // Requested position, packed (x low, y high) so the cursor thread can store it whole.
  std::atomic<uint64_t> mCursorRequested{0};
  int32_t mCursorX = 0; // drawn position
  int32_t mCursorY = 0;
  Image* mCursorImage = nullptr; // not owned
  bool mHasOldCursorArea = false; // the cursor is drawn
  IDirectDrawSurface* mOldCursorArea = nullptr;
  IDirectDrawSurface* mNewCursorArea = nullptr;
  DDImage* mOldCursorAreaImage = nullptr; // owned
  DDImage* mNewCursorAreaImage = nullptr; // owned

  std::string mErrorString;

  // The entry points of "ddraw.dll", looked up when the display is made (null when
  // the library lacks them).
  HRESULT (*mDirectDrawCreate)(GUID*, IDirectDraw**, IUnknown*) = nullptr;
  HRESULT (*mDirectDrawCreateEx)(GUID*, void**, const GUID&, IUnknown*) = nullptr;

  // The requested cursor position.
  void GetCursorRequested(int& x, int& y) const;
  void SetCursorRequested(int x, int y);

private:
  void BuildTables();
  void FreeTables();
  bool CursorAreaVisible(int x, int y, Rect& visible, Rect& offset);
  void DrawCursorImageInto(DDImage* image, int x, int y);
};

// True when the display's blue mask is below its green mask and that below its red
// mask; set by every surface creation (also on the loading thread), read by drawing
// on the main thread.
extern std::atomic<bool> gDisplayRGBOrdered;

// Ratio a is wider than ratio b.
bool IsWiderAspect(const Ratio& a, const Ratio& b);

} // namespace Lumo
