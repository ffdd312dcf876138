#pragma once
// What the application object needs of its display: initialisation with the
// DirectDraw display's result codes, presenting, the software cursor, the sizes and
// the refresh rate, the 3D flag and the display lock. DDInterfaceDisplay puts the
// DirectDraw display behind it; tests script their own.

#include <cstdint>
#include <string>

#include "core/CriticalSection.h"
#include "core/Rect.h"
#include "platform/win32/WinTypes.h"

namespace Lumo {

class DDInterface;
class Image;
class MemoryImage;
class NativeDisplay;

class AppDisplay {
public:
  // Result codes of Init.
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
  static std::string ResultName(int code);

  virtual ~AppDisplay() = default;
  virtual int Init(HWND window, bool windowed) = 0;
  // The last failure's text.
  virtual std::string GetErrorText() { return std::string(); }
  // Presents the frame; false when the display was lost.
  virtual bool Redraw(Rect* clip) = 0;
  virtual Image* GetScreenImage() { return nullptr; }
  // True when the software cursor image changed.
  virtual bool SetCursorImage(Image*) { return false; }
  virtual void SetCursorPosition(int, int) {}
  virtual void GetCursorPosition(int& x, int& y) {
    x = 0;
    y = 0;
  }
  // Where the pending (not yet drawn) cursor position is kept for the next present.
  virtual void SetCursorRequested(int, int) {}

  virtual int GetRefreshRate() { return 60; }
  // The monitor's rate could not be read or lies outside 60..100 Hz.
  virtual bool RefreshRateUnreliable() { return false; }
  virtual int GetMillisecondsPerFrame() { return 16; }
  virtual int GetDrawWidth() = 0;
  virtual int GetDrawHeight() = 0;
  // The full-screen mode's size.
  virtual int GetDisplayWidth() { return GetDrawWidth(); }
  virtual int GetDisplayHeight() { return GetDrawHeight(); }
  virtual Rect GetPresentationRect() { return Rect(0, 0, GetDrawWidth(), GetDrawHeight()); }

  virtual bool Is3D() { return m3D; }
  virtual void Set3D(bool on) { m3D = on; }
  // The 3D test: present, its verdict texts, and whether its stored result was valid.
  virtual bool HasTester() { return false; }
  virtual std::string TesterFailureReason() { return std::string(); }
  virtual std::string TesterWarning() { return std::string(); }
  virtual bool TesterHadNoValidStoredResult() { return false; }

  virtual bool HasDirectDraw() { return false; }
  virtual void RestoreDisplayMode() {}
  virtual void FlipToGDISurface() {}
  virtual void Remove3DData(MemoryImage*) {}
  // Reads an image's pixels back from the renderer's textures; false without them.
  virtual bool RecoverBits(MemoryImage*, uint32_t*) { return false; }
  // Ends the renderer's scene, so that drawing past it (GDI text) lands on top.
  virtual void Flush3D() {}
  virtual void SetAlphaBlendingDisabled(bool) {}
  virtual bool InRedraw() { return false; }

  // The DirectDraw display behind this one (null for others) and its pixel format.
  virtual DDInterface* GetDDInterface() { return nullptr; }
  virtual const NativeDisplay* GetNativeDisplay() { return nullptr; }
  // The display lock (presenting, the software cursor).
  virtual CriticalSection& GetLock() { return mLock; }
  // Shows what another thread drew since the last present; main thread, once a step.
  virtual void PresentPending() {}

protected:
  bool m3D = false;
  CriticalSection mLock;
};

} // namespace Lumo
