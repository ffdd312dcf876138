#pragma once
// How the DirectDraw stand-in meets the machine and the tests: the window link that
// turns a window handle into a host window, the emulated desktop and display modes,
// presenting the primary on the main thread, and the test switches (failures on
// request, lost surfaces, a call log).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

struct IDirectDrawSurface;
struct IDirectDrawSurface7;
struct IDirectDraw7;
struct DDDEVICEIDENTIFIER2;

namespace Lumo {

// Puts DirectDrawCreate and DirectDrawCreateEx into "ddraw.dll" of the in-process
// library table (once; later calls do nothing).
void RegisterDDrawLibrary();

// ---- The window link (set by the window layer) ----
struct DDrawWindowLink {
  // The host window of a window handle (0: none).
  uint32_t (*hostWindow)(HWND) = nullptr;
  // The client size of a window handle.
  bool (*clientSize)(HWND, int& width, int& height) = nullptr;
};
void SetDDrawWindowLink(const DDrawWindowLink& link);

// ---- Emulated desktop and modes ----
struct DDrawConfig {
  int desktopWidth = 0; // 0: the host's screen size
  int desktopHeight = 0;
  int desktopBpp = 0;     // 0: the host's; 16, 24 or 32
  bool desktop555 = false; // a 16-bit desktop in 5-5-5
  bool mode555 = false;    // 16-bit display modes in 5-5-5 instead of 5-6-5
  int refreshRate = -1;    // -1: the host's (0 when unknown)
  uint32_t videoMemory = 256u << 20;
  // Display modes (width, height) that SetDisplayMode accepts at 16 and 32 bits; the
  // desktop size is always accepted. Empty: the common list.
  std::vector<std::pair<int, int>> modes;
};
// The configuration in force: the defaults, overridden from the settings
// LUMO_DDRAW_DESKTOP ("WxH@bpp", "@555" for 5-5-5), LUMO_DDRAW_MODE555 and
// LUMO_DDRAW_REFRESH when first used.
DDrawConfig& GetDDrawConfig();
void ResetDDrawConfig();

// ---- Presenting (main thread) ----
// Shows the primary when another thread drew on it since the last present (the cursor
// thread). Call once per main-loop step; true when a frame went out.
bool DDrawPresentPending();
// Whether a present is waiting (any thread).
bool DDrawPresentIsPending();
// Called (from any thread) when a present becomes pending, so the main loop can wake.
void SetDDrawWakeCallback(void (*wake)());

// ---- The 3D device (platform/d3d) ----
// Answers QueryInterface(IID_IDirect3D7) of a DirectDraw 7 object (null: no 3D), and
// GetDeviceIdentifier (null: DDERR_UNSUPPORTED).
void SetDirect3DFactory(HRESULT (*create)(IDirectDraw7* owner, void** out),
                        HRESULT (*identify)(DDDEVICEIDENTIFIER2* id));
// A surface whose pixels also live on the 3D device (a render target). Fetch runs
// before the memory pixels are read or written (Lock, Blt, GetDC) and brings them up
// to date; Changed after they were written; Gone when the surface dies. Called with
// the stand-in's lock held.
struct DDrawSurfaceHome {
  virtual ~DDrawSurfaceHome() = default;
  virtual void Fetch(IDirectDrawSurface7* surface) = 0;
  virtual void Changed(IDirectDrawSurface7* surface) = 0;
  virtual void Gone(IDirectDrawSurface7* surface) = 0;
};
void SetDDrawSurfaceHome(IDirectDrawSurface7* surface, DDrawSurfaceHome* home);
// The memory of a surface, for its home: pixels, pitch, size and format.
struct DDrawSurfaceMemory {
  uint8_t* pixels = nullptr;
  int pitch = 0, width = 0, height = 0, bpp = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0;
  uint32_t aMask = 0; // 0: no alpha channel
};
bool GetDDrawSurfaceMemory(IDirectDrawSurface7* surface, DDrawSurfaceMemory& out);

// ---- Tests ----
namespace DDrawTest {
// The named call ("DirectDrawCreate", "DirectDrawCreateEx", "QueryInterface",
// "SetCooperativeLevel", "SetDisplayMode", "CreateSurface", "GetAttachedSurface",
// "CreateClipper", "SetHWnd", "GetMonitorFrequency", "GetSurfaceDesc", "Lock", "Blt",
// "Flip", "SetColorKey") answers hr, after letting `skip` calls pass; `times` failures
// (-1: every call from then on).
void FailCall(const std::string& call, HRESULT hr, int skip = 0, int times = 1);
// Every surface of every DirectDraw object becomes lost: Lock, Blt and Flip answer
// DDERR_SURFACELOST, the contents are cleared.
void LoseSurfaces();
// Makes the next GetMonitorFrequency answer hz (or fail with a negative value).
void SetMonitorFrequency(int hz);
// The call log ("Blt", "Flip", "Lock", "SetDisplayMode 800x600x16", ...), while on.
void EnableLog(bool on);
std::vector<std::string>& Log();
// Clears failures, the log and the configuration.
void Reset();
// Live objects, for leak checks.
int LiveSurfaces();
int LiveDirectDraws();
// The state of the emulated screen.
bool IsFullscreen();
int ModeWidth();
int ModeHeight();
int ModeBpp();
// A copy of a surface's pixels and format.
struct SurfaceInfo {
  int width = 0, height = 0, bpp = 0, pitch = 0;
  uint32_t rMask = 0, gMask = 0, bMask = 0;
  uint32_t aMask = 0;
  bool hasKey = false;
  uint32_t key = 0;
  bool lost = false;
  int lockCount = 0;
};
bool Describe(IDirectDrawSurface* surface, SurfaceInfo& info);
// The pixel (x, y) of a surface (its raw value), or ~0u outside.
uint32_t PixelAt(IDirectDrawSurface* surface, int x, int y);
// The frames presented so far, and the last one converted to 0xAARRGGBB.
int PresentCount();
const std::vector<uint32_t>& LastFrame(int& width, int& height);
} // namespace DDrawTest

} // namespace Lumo
