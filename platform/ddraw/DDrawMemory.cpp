// The DirectDraw stand-in: every surface is plain memory, callable from any thread;
// only presenting reaches the host, and only from the main thread.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/ddraw/FrameChanges.h"
#include "platform/gdi/Gdi.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinUser.h"

const IID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
const IID IID_IDirectDrawSurface = {0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const IID IID_IDirectDrawSurface7 = {0x06675A80, 0x3B9B, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
const IID IID_IDirect3D7 = {0xF5049E77, 0x4861, 0x11D2, {0xA4, 0x07, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0xA8}};

namespace Lumo {
namespace {

// The pixel layout as bit masks over the raw value. The defaults describe 32-bit X8R8G8B8, and an
// alpha mask of zero means that the pixels count as opaque.
struct Format {
  int bpp = 32;
  uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF;
  uint32_t a = 0; // an alpha channel (textures asked for with DDPF_ALPHAPIXELS)
};

// Decides whether raw pixel values may be copied unconverted. Equal depth is not enough: 5-6-5 and
// 5-5-5 both have 16 bits but place red and green differently.
bool SameFormat(const Format& x, const Format& y) {
  return x.bpp == y.bpp && x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

Format Format565() { return Format{16, 0xF800, 0x07E0, 0x001F}; }
Format Format555() { return Format{16, 0x7C00, 0x03E0, 0x001F}; }
Format Format888() { return Format{24, 0xFF0000, 0xFF00, 0xFF}; }
Format Format8888() { return Format{32, 0xFF0000, 0xFF00, 0xFF}; }

// The shift that brings a channel down to bit 0: 0x07E0 gives 5. An empty mask has to be answered
// first, since the loop would never meet a set bit.
int LowBit(uint32_t m) {
  if (!m)
    return 0;
  int s = 0;
  while (!(m & 1u)) {
    m >>= 1;
    ++s;
  }
  return s;
}
// Each round clears the lowest set bit, so the loop runs once per bit of the mask: six times for
// 0x07E0.
int BitCount(uint32_t m) {
  int n = 0;
  for (; m; m &= m - 1)
    ++n;
  return n;
}

// One channel of a pixel to 8 bits, with the low bits filled from the top.
uint32_t ChannelTo8(uint32_t p, uint32_t mask) {
  if (!mask)
    return 0;
  int s = LowBit(mask), n = BitCount(mask);
  uint32_t v = (p & mask) >> s;
  // Channels wider than eight bits keep their top eight.
  if (n >= 8)
    return (v >> (n - 8)) & 0xFF;
  // Repeating the bits makes full intensity reach 255 and not 248. The five-bit value 21 becomes
  // 0xA8, then 0xA8 >> 5 fills in 5, giving 0xAD.
  uint32_t out = v << (8 - n);
  for (int k = n; k < 8; k += n)
    out |= v << (8 - n) >> k;
  return out & 0xFF;
}
// Drops the low bits without rounding, which exactly undoes the widening of ChannelTo8: 0xAD >> 3
// is 21 again, and with mask 0xF800 it lands at 0xA800.
uint32_t ChannelFrom8(uint32_t v8, uint32_t mask) {
  if (!mask)
    return 0;
  int s = LowBit(mask), n = BitCount(mask);
  uint32_t v = n >= 8 ? v8 << (n - 8) : v8 >> (8 - n);
  return (v << s) & mask;
}
// A format without alpha reads as opaque, so pixels copied from it into a surface with alpha do
// not turn transparent.
uint32_t ToArgb(uint32_t p, const Format& f) {
  uint32_t a = f.a ? ChannelTo8(p, f.a) : 0xFF;
  return a << 24 | ChannelTo8(p, f.r) << 16 | ChannelTo8(p, f.g) << 8 | ChannelTo8(p, f.b);
}
// Channels with an empty mask add nothing, so alpha vanishes in formats without it. 0xFFFF8000 in
// 5-6-5 is 0xF800 for red plus 0x0400 for green, 0xFC00.
uint32_t FromArgb(uint32_t c, const Format& f) {
  return ChannelFrom8((c >> 24) & 0xFF, f.a) | ChannelFrom8((c >> 16) & 0xFF, f.r) |
         ChannelFrom8((c >> 8) & 0xFF, f.g) | ChannelFrom8(c & 0xFF, f.b);
}

class MemDirectDraw;
class MemSurface;

// A planned failure for one call name: the first skip calls pass, then the next times calls answer
// hr.
struct Failure {
  HRESULT hr;
  int skip;
  int times;
};

// What the objects and the free functions share. The mutex is recursive because locked methods
// call each other: DoLock calls Describe, and SetCooperativeLevel may release and reset the mode
// while holding it.
struct State {
  std::recursive_mutex mutex;
  bool configLoaded = false;
  DDrawConfig config;
  std::map<std::string, Failure> failures;
  bool logOn = false;
  std::vector<std::string> log;
  // Plain pointers without references. The constructor of a surface enters it and the destructor
  // takes it out, so the set also serves as the count of live surfaces.
  std::set<MemSurface*> surfaces;
  int liveDD = 0;
  int monitorOverride = 0;
  bool monitorOverrideSet = false;
  std::thread::id mainThread;
  bool mainThreadSet = false;
  // Atomic so the main loop can poll it each step without waiting for the mutex. pendingPrimary
  // below is read under the mutex.
  std::atomic<bool> pending{false};
  MemSurface* pendingPrimary = nullptr;
  void (*wake)() = nullptr;
  DDrawWindowLink link;
  int presentCount = 0;
  std::vector<uint32_t> frame;
  int frameW = 0, frameH = 0;
  // The last presented pixels in the primary's own format. The ARGB copy in frame is made from
  // this when somebody asks for it.
  std::vector<uint8_t> raw;
  Format rawFormat;
  int rawPitch = 0;
  uint32_t rawWindow = ~0u; // the host window the kept frame went to
  std::vector<RECT> changed; // what the last present changed
  // False while frame lags behind raw. It starts true because there is nothing to convert before
  // the first present.
  bool frameConverted = true;
  bool fullscreen = false;
  int modeW = 0, modeH = 0, modeBpp = 0;
  HRESULT (*direct3D)(IDirectDraw7*, void**) = nullptr;
  HRESULT (*identify)(DDDEVICEIDENTIFIER2*) = nullptr;
};

State& S() {
  static State* s = new State; // lives to the end of the process
  return *s;
}

// Reads the settings once and lays them over the defaults. Values that do not parse or are out of
// range leave the default standing, and clearing configLoaded makes the next use read them again.
void LoadConfig() {
  State& s = S();
  if (s.configLoaded)
    return;
  s.configLoaded = true;
  DDrawConfig& c = s.config;
  Host& host = GetHost();
  std::string d = host.Setting("LUMO_DDRAW_DESKTOP");
  if (!d.empty()) {
    int w = 0, h = 0, bpp = 0;
    char fmt[8] = {};
    // The count of parsed fields decides how much is used. "800x600" yields 2 and sets the size
    // alone; "1024x768@16:555" yields 4 and also sets the depth and the 5-5-5 layout.
    int n = std::sscanf(d.c_str(), "%dx%d@%d:%7s", &w, &h, &bpp, fmt);
    if (n >= 2 && w > 0 && h > 0) {
      c.desktopWidth = w;
      c.desktopHeight = h;
    }
    if (n >= 3 && (bpp == 16 || bpp == 24 || bpp == 32))
      c.desktopBpp = bpp;
    if (n >= 4 && std::string(fmt) == "555")
      c.desktop555 = true;
  }
  if (host.Setting("LUMO_DDRAW_MODE555") == "1")
    c.mode555 = true;
  std::string r = host.Setting("LUMO_DDRAW_REFRESH");
  if (!r.empty())
    c.refreshRate = std::atoi(r.c_str());
}

// Consumes one planned failure of a call: its code, or DD_OK.
HRESULT Planned(const char* call) {
  State& s = S();
  auto it = s.failures.find(call);
  if (it == s.failures.end())
    return DD_OK;
  Failure& f = it->second;
  // With skip 1 and times 2, the first call passes, the next two fail and the entry is erased. A
  // times of -1 is never counted down, so it keeps failing.
  if (f.skip > 0) {
    --f.skip;
    return DD_OK;
  }
  // Copied out before the erase, because f refers into the map entry that may be removed.
  HRESULT hr = f.hr;
  if (f.times > 0 && --f.times == 0)
    s.failures.erase(it);
  return hr;
}

void Log(const std::string& line) {
  State& s = S();
  if (s.logOn)
    s.log.push_back(line);
}

// Until a main thread has been recorded, every thread passes as the main one.
bool OnMainThread() {
  State& s = S();
  return !s.mainThreadSet || s.mainThread == std::this_thread::get_id();
}

SIZE DesktopSize() {
  LoadConfig();
  State& s = S();
  if (s.config.desktopWidth > 0 && s.config.desktopHeight > 0)
    return SIZE{s.config.desktopWidth, s.config.desktopHeight};
  return GetHost().ScreenSize();
}

// A configured depth wins over the host's. Depths other than 16 and 24 are treated as 32-bit
// X8R8G8B8.
Format DesktopFormat() {
  LoadConfig();
  State& s = S();
  int bpp = s.config.desktopBpp ? s.config.desktopBpp : GetHost().DesktopBitsPerPixel();
  if (bpp == 16)
    return s.config.desktop555 ? Format555() : Format565();
  if (bpp == 24)
    return Format888();
  return Format8888();
}

// Keeps a window handle for GetHWnd. The copying code asks whether a clipper is attached and clips
// to the surface bounds, without looking at the handle.
class MemClipper final : public IDirectDrawClipper {
public:
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out)
      *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    // The new count is held in a local, since the member is gone after delete this and must not be
    // read for the return value.
    ULONG r = --mRefs;
    if (r == 0)
      delete this;
    return r;
  }
  HRESULT SetHWnd(DWORD, HWND window) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("SetHWnd"); FAILED(hr))
      return hr;
    mWindow = window;
    return DD_OK;
  }
  HRESULT GetHWnd(HWND* window) override {
    if (!window)
      return DDERR_INVALIDPARAMS;
    *window = mWindow;
    return DD_OK;
  }

private:
  std::atomic<ULONG> mRefs{1};
  HWND mWindow = nullptr;
};

// A fixed copy of the entries given at creation; later changes to the caller's array have no
// effect. The constructor reads 256 entries, so the array must be that long.
class MemPalette final : public IDirectDrawPalette {
public:
  explicit MemPalette(const PALETTEENTRY* e) { std::memcpy(mEntries, e, sizeof mEntries); }
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out)
      *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG r = --mRefs;
    if (r == 0)
      delete this;
    return r;
  }
  HRESULT GetEntries(DWORD, DWORD base, DWORD count, PALETTEENTRY* entries) override {
    // Written as a subtraction so that a huge count cannot wrap around: with base 250, a count of
    // 6 is accepted and 7 refused.
    if (!entries || base > 256 || count > 256 - base)
      return DDERR_INVALIDPARAMS;
    std::memcpy(entries, mEntries + base, count * sizeof(PALETTEENTRY));
    return DD_OK;
  }

private:
  std::atomic<ULONG> mRefs{1};
  PALETTEENTRY mEntries[256];
};

// One object behind both surface interfaces, with a single reference count. The versioned methods
// are thin: they turn the source pointer into a MemSurface and go on to DoBlt, DoLock, DoUnlock or
// Describe, so both versions keep the same rules for lost, locked and keyed surfaces.
class MemSurface final : public IDirectDrawSurface, public IDirectDrawSurface7 {
public:
  MemSurface(MemDirectDraw* owner, int w, int h, const Format& f, DWORD caps, DWORD caps2);
  ~MemSurface() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG r = --mRefs;
    if (r == 0)
      delete this;
    return r;
  }

  // v1
  HRESULT Blt(RECT* dest, IDirectDrawSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) override {
    return DoBlt(dest, Of(src), srcRect, flags, fx);
  }
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* src, RECT* srcRect, DWORD flags) override;
  HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override { return Describe(desc); }
  HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) override {
    return DoLock(rect, desc, flags);
  }
  HRESULT Unlock(LPVOID) override { return DoUnlock(); }
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT IsLost() override { return mLost ? DDERR_SURFACELOST : DD_OK; }

  // v7
  HRESULT Blt(RECT* dest, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) override {
    return DoBlt(dest, Of(src), srcRect, flags, fx);
  }
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override { return Describe(desc); }
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE) override {
    return DoLock(rect, desc, flags);
  }
  HRESULT Unlock(RECT*) override { return DoUnlock(); }
  HRESULT SetPalette(IDirectDrawPalette* palette) override;

  // The cast adjusts the pointer from the interface part to the whole object, which is why each
  // interface needs its own overload. It presumes the surface was created here; another
  // implementation of the interface would be misread.
  static MemSurface* Of(IDirectDrawSurface* s) { return s ? static_cast<MemSurface*>(s) : nullptr; }
  static MemSurface* Of(IDirectDrawSurface7* s) { return s ? static_cast<MemSurface*>(s) : nullptr; }

  // The raw value in the surface's own format, with no bounds check, so callers must keep x and y
  // inside. memcpy avoids reading through a pointer of another type, and 24-bit pixels are put
  // together with the lowest byte first.
  uint32_t Get(int x, int y) const {
    const uint8_t* p = mPixels.data() + static_cast<size_t>(y) * mPitch;
    switch (mFormat.bpp) {
    case 16: {
      uint16_t v;
      std::memcpy(&v, p + x * 2, 2);
      return v;
    }
    case 24:
      return p[x * 3] | p[x * 3 + 1] << 8 | p[x * 3 + 2] << 16;
    default: {
      uint32_t v;
      std::memcpy(&v, p + x * 4, 4);
      return v;
    }
    }
  }
  // The counterpart of Get: v must already be in this surface's format, and bits above the pixel
  // depth are dropped.
  void Put(int x, int y, uint32_t v) {
    uint8_t* p = mPixels.data() + static_cast<size_t>(y) * mPitch;
    switch (mFormat.bpp) {
    case 16: {
      uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p + x * 2, &w, 2);
      break;
    }
    case 24:
      p[x * 3] = static_cast<uint8_t>(v);
      p[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
      p[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
      break;
    default:
      std::memcpy(p + x * 4, &v, 4);
      break;
    }
  }

  // The flag is not cleared again, so a lost surface stays lost until it is released and another
  // is created. The buffer keeps its size, and its pointers stay valid.
  void MakeLost() {
    mLost = true;
    std::fill(mPixels.begin(), mPixels.end(), 0);
  }

  MemDirectDraw* mOwner;
  std::atomic<ULONG> mRefs{1};
  int mWidth, mHeight;
  Format mFormat;
  int mPitch;
  std::vector<uint8_t> mPixels;
  DWORD mCaps, mCaps2;
  // Either 0 or 1, because DoLock refuses a surface that is already locked.
  int mLocks = 0;
  bool mHasKey = false;
  uint32_t mKey = 0;
  bool mLost = false;
  IDirectDrawClipper* mClipper = nullptr;
  IDirectDrawPalette* mPalette = nullptr;
  MemSurface* mBack = nullptr; // the back buffer of a flip chain (one reference)
  DDrawSurfaceHome* mHome = nullptr; // the 3D device's copy, when it has one
  // Remembers between Lock and Unlock whether the pixels may have been written, since Unlock is
  // not given the lock flags.
  bool mWriteLock = false;
  // To be called before mPixels is read or partly overwritten, with Changed after writing; without
  // a home both do nothing.
  void Fetch() {
    if (mHome)
      mHome->Fetch(static_cast<IDirectDrawSurface7*>(this));
  }
  void Changed() {
    if (mHome)
      mHome->Changed(static_cast<IDirectDrawSurface7*>(this));
  }
  bool mIsPrimary = false;
  // Set while a device context is out. Lock, Blt and another GetDC answer DDERR_SURFACEBUSY during
  // that time.
  HDC mDC = nullptr;

private:
  template <class Desc> HRESULT Describe(Desc* desc);
  template <class Desc> HRESULT DoLock(RECT* rect, Desc* desc, DWORD flags);
  HRESULT DoUnlock();
  HRESULT DoBlt(RECT* dest, MemSurface* src, RECT* srcRect, DWORD flags, DDBLTFX* fx);
};

// One object behind both DirectDraw interfaces. It holds the window, the exclusive state and the
// display mode, from which new surfaces take their format and the primary its size. Each surface
// holds a reference to it, so it outlives them even when the caller releases it first.
class MemDirectDraw final : public IDirectDraw, public IDirectDraw7 {
public:
  MemDirectDraw() {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    ++S().liveDD;
  }
  ~MemDirectDraw() override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    --S().liveDD;
    // Dropping the last reference while exclusive also ends the emulated full screen, so the
    // shared mode values do not outlive the object.
    if (mExclusive)
      LeaveExclusive();
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return DDERR_INVALIDPARAMS;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("QueryInterface"); FAILED(hr))
      return hr;
    // The casts matter because the two interface parts lie at different addresses. For Direct3D
    // the factory fills out and its result is passed on as it is, with no reference added here.
    if (iid == IID_IDirectDraw)
      *out = static_cast<IDirectDraw*>(this);
    else if (iid == IID_IDirectDraw7)
      *out = static_cast<IDirectDraw7*>(this);
    else if (iid == IID_IDirect3D7 && S().direct3D)
      return S().direct3D(static_cast<IDirectDraw7*>(this), out);
    else
      return E_NOINTERFACE;
    AddRef();
    return DD_OK;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG r = --mRefs;
    if (r == 0)
      delete this;
    return r;
  }

  HRESULT CreateClipper(DWORD, IDirectDrawClipper** out, IUnknown*) override {
    if (!out)
      return DDERR_INVALIDPARAMS;
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("CreateClipper"); FAILED(hr))
      return hr;
    *out = new MemClipper;
    return DD_OK;
  }
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                        IUnknown*) override {
    // Eight-bit palettes alone are supported, and the entries are required because MemPalette
    // copies them at once.
    if (!out || !entries || !(flags & DDPCAPS_8BIT))
      return DDERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("CreatePalette"); FAILED(hr))
      return hr;
    *out = new MemPalette(entries);
    return DD_OK;
  }
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown*) override {
    // The descriptor size tells that the caller filled this version of the structure. Both the
    // 32-bit size and the host's sizeof are accepted, since lpSurface may be wider than four
    // bytes.
    if (!desc || !out || (desc->dwSize != kDDSurfaceDescSize && desc->dwSize != sizeof(*desc)))
      return DDERR_INVALIDPARAMS;
    MemSurface* s = nullptr;
    HRESULT hr = Create(*desc, 0, s);
    *out = s ? static_cast<IDirectDrawSurface*>(s) : nullptr;
    return hr;
  }
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown*) override {
    if (!desc || !out || (desc->dwSize != kDDSurfaceDesc2Size && desc->dwSize != sizeof(*desc)))
      return DDERR_INVALIDPARAMS;
    MemSurface* s = nullptr;
    HRESULT hr = Create(*desc, desc->ddsCaps.dwCaps2, s);
    *out = s ? static_cast<IDirectDrawSurface7*>(s) : nullptr;
    return hr;
  }
  HRESULT FlipToGDISurface() override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("FlipToGDISurface");
    return DD_OK;
  }
  HRESULT GetAvailableVidMem(DDSCAPS2*, DWORD* total, DWORD* free) override {
    LoadConfig();
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("GetAvailableVidMem"); FAILED(hr))
      return hr;
    // Total and free are both the configured amount; the surfaces created are not subtracted.
    if (total)
      *total = S().config.videoMemory;
    if (free)
      *free = S().config.videoMemory;
    return DD_OK;
  }
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* id, DWORD) override {
    if (!id)
      return DDERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("GetDeviceIdentifier"); FAILED(hr))
      return hr;
    return S().identify ? S().identify(id) : DDERR_UNSUPPORTED;
  }
  HRESULT GetMonitorFrequency(DWORD* hz) override {
    if (!hz)
      return DDERR_INVALIDPARAMS;
    LoadConfig();
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("GetMonitorFrequency"); FAILED(hr))
      return hr;
    State& s = S();
    // A rate set by a test comes first, then the configured one, then the host's. A negative
    // result means unsupported, and zero is passed on as a valid answer.
    int rate = s.monitorOverrideSet ? s.monitorOverride
                                    : (s.config.refreshRate >= 0 ? s.config.refreshRate
                                                                 : GetHost().DisplayRefreshRate());
    if (rate < 0)
      return DDERR_UNSUPPORTED;
    *hz = static_cast<DWORD>(rate);
    return DD_OK;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("SetCooperativeLevel"); FAILED(hr))
      return hr;
    Log("SetCooperativeLevel " + std::to_string(flags));
    // Exclusive mode needs the full-screen flag and a window. Any other level ends an exclusive
    // state that was in force, together with its display mode.
    if (flags & DDSCL_EXCLUSIVE) {
      if (!(flags & DDSCL_FULLSCREEN) || !window)
        return DDERR_INVALIDPARAMS;
      mExclusive = true;
      mWindow = window;
      S().fullscreen = true;
    } else {
      if (mExclusive)
        LeaveExclusive();
      mWindow = window;
    }
    return DD_OK;
  }
  // Records the mode without touching surfaces that exist; it shows in the format and size of
  // those created afterwards. Exclusive mode must be set first, and only depths of 16 and 32 bits
  // are taken.
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override {
    LoadConfig();
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("SetDisplayMode"); FAILED(hr))
      return hr;
    Log("SetDisplayMode " + std::to_string(width) + "x" + std::to_string(height) + "x" +
        std::to_string(bpp));
    if (!mExclusive)
      return DDERR_NOEXCLUSIVEMODE;
    if ((bpp != 16 && bpp != 32) || !ModeListed(static_cast<int>(width), static_cast<int>(height)))
      return DDERR_INVALIDMODE;
    mModeW = static_cast<int>(width);
    mModeH = static_cast<int>(height);
    mModeBpp = static_cast<int>(bpp);
    State& s = S();
    s.modeW = mModeW;
    s.modeH = mModeH;
    s.modeBpp = mModeBpp;
    return DD_OK;
  }
  HRESULT RestoreDisplayMode() override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    mModeW = mModeH = mModeBpp = 0;
    return DD_OK;
  }

  // The screen format the new surfaces take.
  Format ScreenFormat() const {
    // The display mode decides while exclusive and once a mode is set; otherwise surfaces follow
    // the desktop, including its 24-bit and 5-5-5 variants.
    if (mExclusive && mModeBpp == 16)
      return S().config.mode555 ? Format555() : Format565();
    if (mExclusive && mModeBpp == 32)
      return Format8888();
    return DesktopFormat();
  }
  // Tries the display mode, then the client size of the window, then the desktop. GetClientRect is
  // asked only when no window link supplies clientSize; a link that fails or reports an empty area
  // leads straight to the desktop size.
  void PrimarySize(int& w, int& h) const {
    if (mExclusive && mModeW > 0) {
      w = mModeW;
      h = mModeH;
      return;
    }
    const DDrawWindowLink& link = S().link;
    if (link.clientSize && mWindow && link.clientSize(mWindow, w, h) && w > 0 && h > 0)
      return;
    RECT client;
    if (!link.clientSize && mWindow && GetClientRect(mWindow, &client) && client.right > 0 &&
        client.bottom > 0) {
      w = client.right;
      h = client.bottom;
      return;
    }
    SIZE d = DesktopSize();
    w = d.cx;
    h = d.cy;
  }
  HWND Window() const { return mWindow; }
  bool Exclusive() const { return mExclusive; }

  MemSurface* mPrimary = nullptr; // not owned; cleared by the primary's destructor

private:
  // Compares width and height as exact pairs. The desktop size passes even when a configured list
  // leaves it out.
  bool ModeListed(int w, int h) const {
    SIZE d = DesktopSize();
    if (w == d.cx && h == d.cy)
      return true;
    std::vector<std::pair<int, int>> modes = S().config.modes;
    if (modes.empty())
      modes = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
               {1280, 800},  {1280, 960},  {1280, 1024}, {1360, 768},  {1366, 768},
               {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
               {1920, 1200}, {2560, 1440}, {2560, 1600}};
    return std::find(modes.begin(), modes.end(), std::make_pair(w, h)) != modes.end();
  }
  void LeaveExclusive() {
    mExclusive = false;
    mModeW = mModeH = mModeBpp = 0;
    State& s = S();
    s.fullscreen = false;
    s.modeW = s.modeH = s.modeBpp = 0;
  }
  template <class Desc> HRESULT Create(const Desc& d, DWORD caps2, MemSurface*& out);

  std::atomic<ULONG> mRefs{1};
  HWND mWindow = nullptr;
  bool mExclusive = false;
  int mModeW = 0, mModeH = 0, mModeBpp = 0;
};

// Creates surfaces for both descriptor versions, whose fields used here have the same names. It
// settles the format, then the size, and allocates only after every check has passed, so a refusal
// leaves no object behind and out stays null.
template <class Desc> HRESULT MemDirectDraw::Create(const Desc& d, DWORD caps2, MemSurface*& out) {
  out = nullptr;
  LoadConfig();
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("CreateSurface"); FAILED(hr))
    return hr;
  if (!(d.dwFlags & DDSD_CAPS))
    return DDERR_INVALIDPARAMS;
  // Without a pixel format of its own the surface takes the screen's.
  DWORD caps = d.ddsCaps.dwCaps;
  Format f = ScreenFormat();
  if (d.dwFlags & DDSD_PIXELFORMAT) {
    const DDPIXELFORMAT& pf = d.ddpfPixelFormat;
    if (!(pf.dwFlags & DDPF_RGB) || (pf.dwRGBBitCount != 16 && pf.dwRGBBitCount != 24 &&
                                     pf.dwRGBBitCount != 32))
      return DDERR_INVALIDPIXELFORMAT;
    f = Format{static_cast<int>(pf.dwRGBBitCount), pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask,
               (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0u};
    // An alpha channel must have bits of its own inside the pixel.
    const uint32_t used = pf.dwRGBBitCount == 32 ? 0xFFFFFFFFu : (1u << pf.dwRGBBitCount) - 1;
    // An alpha mask of 0xFF000000 beside the usual colours passes at 32 bits. At 16 bits it is
    // refused for lying outside the pixel, as is one that overlaps a colour.
    if ((pf.dwFlags & DDPF_ALPHAPIXELS) &&
        (!f.a || (f.a & (f.r | f.g | f.b)) || (f.a & ~used)))
      return DDERR_INVALIDPIXELFORMAT;
  }
  int w = 0, h = 0;
  // A primary takes its size from the screen or window and ignores width and height in the
  // descriptor. There is one per object until its destructor clears mPrimary, and a flipping one
  // needs exclusive mode.
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (mPrimary)
      return MakeDDHResult(564); // DDERR_PRIMARYSURFACEALREADYEXISTS
    if ((caps & DDSCAPS_FLIP) && !mExclusive)
      return DDERR_NOEXCLUSIVEMODE;
    PrimarySize(w, h);
  } else {
    if (!(d.dwFlags & DDSD_WIDTH) || !(d.dwFlags & DDSD_HEIGHT))
      return DDERR_INVALIDPARAMS;
    w = static_cast<int>(d.dwWidth);
    h = static_cast<int>(d.dwHeight);
  }
  // The limit keeps the later arithmetic in range: at 16384 pixels of 4 bytes the pitch is 65536,
  // well within an int.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
    return DDERR_INVALIDPARAMS;
  MemSurface* s = new MemSurface(this, w, h, f, caps, caps2);
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    s->mIsPrimary = true;
    mPrimary = s;
    // A single back buffer is made whatever larger count is asked for. It has the size and format
    // of the front, which Flip depends on when it exchanges the buffers, and its only reference at
    // first belongs to the primary.
    if ((caps & DDSCAPS_FLIP) && (d.dwFlags & DDSD_BACKBUFFERCOUNT) && d.dwBackBufferCount > 0) {
      DWORD backCaps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
      s->mBack = new MemSurface(this, w, h, f, backCaps, 0);
    }
  }
  Log("CreateSurface " + std::to_string(w) + "x" + std::to_string(h) + "x" +
      std::to_string(f.bpp));
  out = s;
  return DD_OK;
}

MemSurface::MemSurface(MemDirectDraw* owner, int w, int h, const Format& f, DWORD caps, DWORD caps2)
    : mOwner(owner), mWidth(w), mHeight(h), mFormat(f), mCaps(caps), mCaps2(caps2) {
  static_cast<IDirectDraw*>(mOwner)->AddRef();
  // Rows are rounded up to a multiple of four bytes: 3 pixels of 16 bits take 6 bytes and get a
  // pitch of 8; 5 pixels of 24 bits take 15 and get 16.
  mPitch = ((w * (f.bpp / 8)) + 3) & ~3;
  mPixels.assign(static_cast<size_t>(mPitch) * h, 0);
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().surfaces.insert(this);
}

// Takes the surface out of the shared state first, under the mutex, so that nobody can reach it
// through the set, the pending present or mPrimary while it is being torn down.
MemSurface::~MemSurface() {
  {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    S().surfaces.erase(this);
    // A present left for the main thread would otherwise follow a dangling pointer.
    if (S().pendingPrimary == this) {
      S().pendingPrimary = nullptr;
      S().pending = false;
    }
    if (mOwner->mPrimary == this)
      mOwner->mPrimary = nullptr;
    if (mHome)
      mHome->Gone(static_cast<IDirectDrawSurface7*>(this));
  }
  if (mDC)
    DeleteDC(mDC);
  // Gives up the chain's reference. A caller that got the back buffer from GetAttachedSurface
  // keeps it alive with its own.
  if (mBack)
    mBack->Release();
  if (mClipper)
    mClipper->Release();
  if (mPalette)
    mPalette->Release();
  // Comes last because this may destroy the owner, whose mPrimary was still needed above.
  static_cast<IDirectDraw*>(mOwner)->Release();
}

HRESULT MemSurface::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return DDERR_INVALIDPARAMS;
  *out = nullptr;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("QueryInterface"); FAILED(hr))
    return hr;
  if (iid == IID_IDirectDrawSurface)
    *out = static_cast<IDirectDrawSurface*>(this);
  else if (iid == IID_IDirectDrawSurface7)
    *out = static_cast<IDirectDrawSurface7*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return DD_OK;
}

template <class Desc> HRESULT MemSurface::Describe(Desc* desc) {
  if (!desc)
    return DDERR_INVALIDPARAMS;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("GetSurfaceDesc"); FAILED(hr))
    return hr;
  // The caller's size tag is put back after the clearing. The clearing covers the whole structure
  // of this type whatever dwSize says, so a full one must be passed in.
  DWORD size = desc->dwSize;
  std::memset(desc, 0, sizeof(*desc));
  desc->dwSize = size;
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwHeight = static_cast<DWORD>(mHeight);
  desc->dwWidth = static_cast<DWORD>(mWidth);
  desc->lPitch = mPitch;
  desc->dwBackBufferCount = mBack ? 1 : 0;
  desc->ddpfPixelFormat.dwSize = kDDPixelFormatSize;
  desc->ddpfPixelFormat.dwFlags = DDPF_RGB | (mFormat.a ? DDPF_ALPHAPIXELS : 0);
  desc->ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(mFormat.bpp);
  desc->ddpfPixelFormat.dwRBitMask = mFormat.r;
  desc->ddpfPixelFormat.dwGBitMask = mFormat.g;
  desc->ddpfPixelFormat.dwBBitMask = mFormat.b;
  desc->ddpfPixelFormat.dwRGBAlphaBitMask = mFormat.a;
  desc->ddsCaps.dwCaps = mCaps;
  // The key is a single value here, so the low and high ends of the range are the same.
  if (mHasKey) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt.dwColorSpaceLowValue = mKey;
    desc->ddckCKSrcBlt.dwColorSpaceHighValue = mKey;
  }
  return DD_OK;
}

// Checks for a lost surface, then a busy one, then the rectangle, before anything changes. An
// empty rectangle or one reaching outside is refused, not clipped.
template <class Desc> HRESULT MemSurface::DoLock(RECT* rect, Desc* desc, DWORD flags) {
  if (!desc)
    return DDERR_INVALIDPARAMS;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("Lock"); FAILED(hr))
    return hr;
  if (mLost)
    return DDERR_SURFACELOST;
  if (mLocks > 0 || mDC)
    return DDERR_SURFACEBUSY;
  if (rect && (rect->left < 0 || rect->top < 0 || rect->right > mWidth ||
               rect->bottom > mHeight || rect->left >= rect->right || rect->top >= rect->bottom))
    return DDERR_INVALIDRECT;
  Log((flags & DDLOCK_READONLY) ? "Lock readonly" : "Lock");
  // Brings the memory up to date even for write locks, since the caller may overwrite only some of
  // the pixels.
  Fetch();
  mWriteLock = !(flags & DDLOCK_READONLY);
  // This consumes a planned GetSurfaceDesc failure as well. It runs before the lock is counted, so
  // when it fails the surface stays unlocked and no Unlock is due.
  HRESULT hr = Describe(desc);
  if (FAILED(hr))
    return hr;
  desc->dwFlags |= DDSD_LPSURFACE;
  uint8_t* p = mPixels.data();
  // The pointer is moved to the rectangle's corner, while the pitch stays that of the whole
  // surface. At 640 pixels of 16 bits, left 10 and top 2 give 2 * 1280 + 20 = 2580 bytes.
  if (rect)
    p += static_cast<size_t>(rect->top) * mPitch + rect->left * (mFormat.bpp / 8);
  desc->lpSurface = p;
  ++mLocks;
  return DD_OK;
}

// Reports the pixels as changed only after a write lock. It does not present, even on the primary;
// that happens in Blt, Flip and ReleaseDC.
HRESULT MemSurface::DoUnlock() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (mLocks == 0)
    return DDERR_NOTLOCKED;
  --mLocks;
  if (mWriteLock)
    Changed();
  mWriteLock = false;
  return DD_OK;
}

void Present(MemSurface* primary);

// Copies count pixels of type T from one row to another but those equal to the key.
template <typename T>
void KeyedCopy(uint8_t* to, const uint8_t* from, int count, uint32_t key) {
  for (int x = 0; x < count; ++x) {
    T v;
    std::memcpy(&v, from + static_cast<size_t>(x) * sizeof(T), sizeof(T));
    // The whole raw value is compared, so at 32 bits the unused top byte takes part and must match
    // the key too.
    if (static_cast<uint32_t>(v) != key)
      std::memcpy(to + static_cast<size_t>(x) * sizeof(T), &v, sizeof(T));
  }
}

// Every blit of either interface version ends here. After the checks it takes one of three paths:
// whole rows for a plain copy, a keyed row copy at equal size, or a sampled loop that handles
// stretching, format changes and keyed 24-bit pixels. A blit onto the primary is presented at
// once.
HRESULT MemSurface::DoBlt(RECT* destRect, MemSurface* src, RECT* srcRect, DWORD flags, DDBLTFX*) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("Blt"); FAILED(hr))
    return hr;
  Log((flags & DDBLT_KEYSRC) ? "Blt keysrc" : "Blt");
  if (!src)
    return DDERR_INVALIDPARAMS;
  if (mLost || src->mLost)
    return DDERR_SURFACELOST;
  if (mLocks > 0 || src->mLocks > 0 || mDC || src->mDC)
    return DDERR_SURFACEBUSY;
  // The destination is fetched as well, because a partial or keyed blit leaves some of its old
  // pixels standing. When source and destination are the same surface, once is enough.
  src->Fetch();
  if (src != this)
    Fetch();
  RECT d = destRect ? *destRect : RECT{0, 0, mWidth, mHeight};
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->mWidth, src->mHeight};
  if (s.left < 0 || s.top < 0 || s.right > src->mWidth || s.bottom > src->mHeight ||
      s.left >= s.right || s.top >= s.bottom || d.left >= d.right || d.top >= d.bottom)
    return DDERR_INVALIDRECT;
  // Wide integers, since the sampling below multiplies destination offsets by source sizes, and
  // with a clipper the destination may be far larger than the surface.
  long long dw = d.right - d.left, dh = d.bottom - d.top;
  long long sw = s.right - s.left, sh = s.bottom - s.top;
  // A clipper clips to the surface (the window's client area); without one the
  // destination must lie inside.
  RECT c = d;
  // Only c shrinks; d keeps the full destination, and source positions are counted from it.
  // Clipping therefore changes neither the scale nor the alignment of the image. When nothing
  // remains visible the blit succeeds without drawing.
  if (mClipper) {
    c.left = std::max<LONG>(c.left, 0);
    c.top = std::max<LONG>(c.top, 0);
    c.right = std::min<LONG>(c.right, mWidth);
    c.bottom = std::min<LONG>(c.bottom, mHeight);
    if (c.left >= c.right || c.top >= c.bottom)
      return DD_OK;
  } else if (d.left < 0 || d.top < 0 || d.right > mWidth || d.bottom > mHeight) {
    return DDERR_INVALIDRECT;
  }
  bool keyed = (flags & DDBLT_KEYSRC) && src->mHasKey;
  bool sameFormat = SameFormat(src->mFormat, mFormat);
  // A copy of the source when it is the destination, so overlapping areas read the
  // old pixels.
  std::vector<uint8_t> copy;
  const uint8_t* base = src->mPixels.data();
  if (src == this) {
    copy = mPixels;
    base = copy.data();
  }
  // Reads through base and not with Get, so that a blit within one surface sees the saved copy.
  auto srcGet = [&](int x, int y) -> uint32_t {
    const uint8_t* p = base + static_cast<size_t>(y) * src->mPitch;
    switch (src->mFormat.bpp) {
    case 16: {
      uint16_t v;
      std::memcpy(&v, p + x * 2, 2);
      return v;
    }
    case 24:
      return p[x * 3] | p[x * 3 + 1] << 8 | p[x * 3 + 2] << 16;
    default: {
      uint32_t v;
      std::memcpy(&v, p + x * 4, 4);
      return v;
    }
    }
  };
  int bytes = mFormat.bpp / 8;
  // Source positions make up for what was clipped: with d.left at -5, c.left at 0 and s.left at
  // 10, each row starts at source column 15.
  if (sameFormat && !keyed && dw == sw && dh == sh) {
    // The common case, a straight copy: whole rows.
    for (LONG y = c.top; y < c.bottom; ++y)
      std::memmove(mPixels.data() + static_cast<size_t>(y) * mPitch + static_cast<size_t>(c.left) * bytes,
                   base + static_cast<size_t>(s.top + (y - d.top)) * src->mPitch +
                       static_cast<size_t>(s.left + (c.left - d.left)) * bytes,
                   static_cast<size_t>(c.right - c.left) * bytes);
  } else if (sameFormat && keyed && dw == sw && dh == sh && (bytes == 2 || bytes == 4)) {
    // A keyed copy of the same size: row by row, every pixel but the key's.
    const int width = c.right - c.left;
    for (LONG y = c.top; y < c.bottom; ++y) {
      uint8_t* to = mPixels.data() + static_cast<size_t>(y) * mPitch + static_cast<size_t>(c.left) * bytes;
      const uint8_t* from = base + static_cast<size_t>(s.top + (y - d.top)) * src->mPitch +
                            static_cast<size_t>(s.left + (c.left - d.left)) * bytes;
      if (bytes == 2)
        KeyedCopy<uint16_t>(to, from, width, src->mKey);
      else
        KeyedCopy<uint32_t>(to, from, width, src->mKey);
    }
  } else {
    // Nearest samples from the destination pixel centres; the columns are mapped once.
    std::vector<int> cols(static_cast<size_t>(c.right - c.left));
    // Doubling both sides puts the sample at the pixel centre in whole numbers. Stretching 2
    // columns to 4 gives 0, 0, 1, 1; shrinking 4 to 2 picks columns 1 and 3.
    for (LONG x = c.left; x < c.right; ++x)
      cols[static_cast<size_t>(x - c.left)] = static_cast<int>(s.left + ((2 * (x - d.left) + 1) * sw) / (2 * dw));
    for (LONG y = c.top; y < c.bottom; ++y) {
      int sy = static_cast<int>(s.top + ((2 * (y - d.top) + 1) * sh) / (2 * dh));
      for (LONG x = c.left; x < c.right; ++x) {
        uint32_t v = srcGet(cols[static_cast<size_t>(x - c.left)], sy);
        // The key is compared in the source's own format, before any conversion could change the
        // value.
        if (keyed && v == src->mKey)
          continue;
        Put(x, y, sameFormat ? v : FromArgb(ToArgb(v, src->mFormat), mFormat));
      }
    }
  }
  Changed();
  if (mIsPrimary)
    Present(this);
  return DD_OK;
}

// Draws at the size of the source rectangle, so nothing is stretched, and passes on the colour key
// flag alone. The casts turn a negative position passed as a DWORD back into a negative
// coordinate.
HRESULT MemSurface::BltFast(DWORD x, DWORD y, IDirectDrawSurface* src, RECT* srcRect, DWORD flags) {
  MemSurface* s = Of(src);
  if (!s)
    return DDERR_INVALIDPARAMS;
  RECT r = srcRect ? *srcRect : RECT{0, 0, s->mWidth, s->mHeight};
  RECT d{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (r.right - r.left),
         static_cast<LONG>(y) + (r.bottom - r.top)};
  return DoBlt(&d, s, &r, (flags & DDBLTFAST_SRCCOLORKEY) ? DDBLT_KEYSRC : 0, nullptr);
}

// The target and the flags are ignored: the chain has two buffers, so there is just one to flip
// to.
HRESULT MemSurface::Flip(IDirectDrawSurface*, DWORD) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("Flip"); FAILED(hr))
    return hr;
  Log("Flip");
  if (!mIsPrimary || !mBack)
    return DDERR_NOTFLIPPABLE;
  if (mLost || mBack->mLost)
    return DDERR_SURFACELOST;
  if (mLocks > 0 || mBack->mLocks > 0)
    return DDERR_SURFACEBUSY;
  // Exchanges the buffers without copying, so the back surface now holds the previous front image.
  // A pixel pointer taken before the flip now belongs to the other surface.
  mPixels.swap(mBack->mPixels);
  Present(this);
  return DD_OK;
}

HRESULT MemSurface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** out) {
  if (!caps || !out)
    return DDERR_INVALIDPARAMS;
  *out = nullptr;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("GetAttachedSurface"); FAILED(hr))
    return hr;
  // Only the back buffer can be asked for, and only on the primary that created it. The reference
  // added below belongs to the caller.
  if (!mBack || !(caps->dwCaps & DDSCAPS_BACKBUFFER))
    return DDERR_NOTFOUND;
  mBack->AddRef();
  *out = static_cast<IDirectDrawSurface*>(mBack);
  return DD_OK;
}

HRESULT MemSurface::SetClipper(IDirectDrawClipper* clipper) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  // The new clipper is referenced before the old one is released; setting the same one again would
  // otherwise destroy it when this surface holds the last reference. Null detaches.
  if (clipper)
    clipper->AddRef();
  if (mClipper)
    mClipper->Release();
  mClipper = clipper;
  return DD_OK;
}

HRESULT MemSurface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (HRESULT hr = Planned("SetColorKey"); FAILED(hr))
    return hr;
  if (!(flags & DDCKEY_SRCBLT))
    return DDERR_INVALIDPARAMS;
  // A null key removes the key. The flag has to be separate from the value, because zero is a
  // valid key.
  mHasKey = key != nullptr;
  mKey = key ? key->dwColorSpaceLowValue : 0;
  return DD_OK;
}

HRESULT MemSurface::SetPalette(IDirectDrawPalette* palette) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  // Referenced first and released second for the same reason as in SetClipper. The palette is held
  // but takes no part in reading or converting pixels.
  if (palette)
    palette->AddRef();
  if (mPalette)
    mPalette->Release();
  mPalette = palette;
  return DD_OK;
}

HRESULT MemSurface::GetDC(HDC* dc) {
  if (!dc)
    return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (mLost)
    return DDERR_SURFACELOST;
  if (mLocks > 0 || mDC)
    return DDERR_SURFACEBUSY;
  Fetch();
  // The context is made over the surface's own buffer, with its pitch and masks. It stays in mDC,
  // which marks the surface busy until ReleaseDC.
  mDC = GdiCreateSurfaceDC(mPixels.data(), mWidth, mHeight, mPitch, mFormat.bpp, mFormat.r,
                           mFormat.g, mFormat.b);
  if (!mDC)
    return DDERR_CANTCREATEDC;
  *dc = mDC;
  return DD_OK;
}

HRESULT MemSurface::ReleaseDC(HDC dc) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  // Accepts only the context that GetDC handed out, so a second release or a foreign handle is
  // refused.
  if (!mDC || dc != mDC)
    return DDERR_INVALIDPARAMS;
  DeleteDC(mDC);
  mDC = nullptr;
  // A device context has no read-only form, so the pixels count as changed on every release, and
  // the primary is presented.
  Changed();
  if (mIsPrimary)
    Present(this);
  return DD_OK;
}

// The last presented frame as 0xAARRGGBB.
void ConvertFrame() {
  State& s = S();
  // Repeated requests for the same frame cost nothing; Present clears the flag when it stores
  // different pixels.
  if (s.frameConverted)
    return;
  s.frameConverted = true;
  const Format& f = s.rawFormat;
  int w = s.frameW, h = s.frameH, bytes = f.bpp / 8;
  struct Ch {
    int shift, bits;
  } ch[3] = {{LowBit(f.r), BitCount(f.r)}, {LowBit(f.g), BitCount(f.g)}, {LowBit(f.b), BitCount(f.b)}};
  // Holds the 8-bit result for each value a channel can take, so ChannelTo8 runs at most 256 times
  // per channel and not once per pixel. For five bits 32 entries are filled. Channels that are
  // empty or wider than eight bits get no table.
  uint32_t lut[3][256] = {};
  for (int c = 0; c < 3; ++c)
    for (uint32_t v = 0; ch[c].bits > 0 && ch[c].bits <= 8 && v < (1u << ch[c].bits); ++v)
      lut[c][v] = ChannelTo8(v << ch[c].shift, ((1u << ch[c].bits) - 1) << ch[c].shift);
  s.frame.resize(static_cast<size_t>(w) * h);
  if (bytes == 4 && f.r == 0xFF0000u && f.g == 0xFF00u && f.b == 0xFFu) {
    // The usual X8R8G8B8 screen: the pixels as they are, made opaque.
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = s.raw.data() + static_cast<size_t>(y) * s.rawPitch;
      uint32_t* out = s.frame.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        uint32_t p;
        std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
        out[x] = p | 0xFF000000u;
      }
    }
    return;
  }
  const bool lutChannels = ch[0].bits > 0 && ch[0].bits <= 8 && ch[1].bits > 0 &&
                           ch[1].bits <= 8 && ch[2].bits > 0 && ch[2].bits <= 8;
  if (bytes == 2 && lutChannels) {
    // 16-bit screens: one table per channel, no tests in the pixel loop.
    const uint32_t mr = (1u << ch[0].bits) - 1, mg = (1u << ch[1].bits) - 1,
                   mb = (1u << ch[2].bits) - 1;
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = s.raw.data() + static_cast<size_t>(y) * s.rawPitch;
      uint32_t* out = s.frame.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        uint16_t p;
        std::memcpy(&p, row + static_cast<size_t>(x) * 2, 2);
        out[x] = 0xFF000000u | lut[0][(p >> ch[0].shift) & mr] << 16 |
                 lut[1][(p >> ch[1].shift) & mg] << 8 | lut[2][(p >> ch[2].shift) & mb];
      }
    }
    return;
  }
  // What is left, such as 24-bit frames or 32-bit ones with other masks. A channel without a table
  // stays zero. The shift 16 - 8 * c places red at 16, green at 8 and blue at 0.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = s.raw.data() + static_cast<size_t>(y) * s.rawPitch;
    for (int x = 0; x < w; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, row + x * bytes, static_cast<size_t>(bytes));
      uint32_t argb = 0xFF000000u;
      for (int c = 0; c < 3; ++c)
        if (ch[c].bits > 0 && ch[c].bits <= 8)
          argb |= lut[c][(p >> ch[c].shift) & ((1u << ch[c].bits) - 1)] << (16 - 8 * c);
      s.frame[static_cast<size_t>(y) * w + x] = argb;
    }
  }
}

// Sends the primary to the host window, or leaves it pending for the main thread.
void Present(MemSurface* primary) {
  State& s = S();
  // Called with the mutex held. Another thread only leaves a note, and wake is called for the
  // first of a series; later draws join the present already waiting, which sends the pixels as
  // they are by then.
  if (!OnMainThread()) {
    s.pendingPrimary = primary;
    bool was = s.pending.exchange(true);
    if (!was && s.wake)
      s.wake();
    return;
  }
  // Cleared before sending, so a direct present on the main thread also settles one that another
  // thread left waiting.
  s.pending = false;
  s.pendingPrimary = nullptr;
  int w = primary->mWidth, h = primary->mHeight;
  const Format& f = primary->mFormat;
  HWND window = primary->mOwner->Window();
  uint32_t id = 0;
  // The window link has priority when it is set, even if it answers 0; HostWindowOf is asked only
  // without a link.
  if (s.link.hostWindow)
    id = s.link.hostWindow(window);
  else if (window)
    id = HostWindowOf(window);
  // The raw frame is kept (tests and screenshots convert it when they ask), and
  // what changed since the last one is all the host is sent again.
  const bool sameFrame = s.raw.size() == primary->mPixels.size() && s.rawPitch == primary->mPitch &&
                         s.frameW == w && s.frameH == h && SameFormat(s.rawFormat, f) && s.rawWindow == id;
  // Size, pitch, format and window must all match the kept frame before differences mean anything.
  // A frame for another window is sent whole, since that window has not received the earlier one.
  if (sameFrame) {
    TakeFrameChanges(s.raw.data(), primary->mPixels.data(), primary->mPitch, w, h, f.bpp / 8, s.changed);
    if (!s.changed.empty())
      s.frameConverted = false;
  } else {
    s.raw.assign(primary->mPixels.begin(), primary->mPixels.end());
    s.rawFormat = f;
    s.rawPitch = primary->mPitch;
    s.rawWindow = id;
    s.frameConverted = false;
    s.frameW = w;
    s.frameH = h;
    s.changed.assign(1, RECT{0, 0, w, h});
  }
  // Counted before the window is checked, so a frame without a host window is still counted and
  // can be read through LastFrame.
  ++s.presentCount;
  if (id == 0)
    return;
  RECT dest{0, 0, w, h};
  Host& host = GetHost();
  // When the host does not take the raw format, the frame is converted and sent whole as 32-bit
  // pixels with a pitch of w * 4 bytes.
  if (!host.PresentSurface(id, primary->mPixels.data(), f.bpp, f.r, f.g, f.b, w, h, primary->mPitch, dest,
                           s.changed.data(), static_cast<int>(s.changed.size()))) {
    ConvertFrame();
    host.PresentFrame(id, s.frame.data(), w, h, w * 4, dest);
  }
}

// The thread that creates the first DirectDraw object becomes the main thread, the one allowed to
// present. Later objects do not change that.
HRESULT CreateObject(MemDirectDraw*& out) {
  out = nullptr;
  State& s = S();
  if (!s.mainThreadSet) {
    s.mainThread = std::this_thread::get_id();
    s.mainThreadSet = true;
  }
  out = new MemDirectDraw;
  return DD_OK;
}

} // namespace

void RegisterDDrawLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterLibraryFunction("ddraw.dll", "DirectDrawCreate", &::DirectDrawCreate);
    RegisterLibraryFunction("ddraw.dll", "DirectDrawCreateEx", &::DirectDrawCreateEx);
  });
}

void SetDirect3DFactory(HRESULT (*create)(IDirectDraw7*, void**), HRESULT (*identify)(DDDEVICEIDENTIFIER2*)) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().direct3D = create;
  S().identify = identify;
}

// The home is neither owned nor counted: it must stay alive until Gone is called or another home,
// or null, is set.
void SetDDrawSurfaceHome(IDirectDrawSurface7* surface, DDrawSurfaceHome* home) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (MemSurface* s = MemSurface::Of(surface))
    s->mHome = home;
}

// Hands out a pointer into the surface, not a copy, and the mutex is released on return. It stays
// usable while the surface lives; locks and the lost state are not checked, and nothing is fetched
// from the home.
bool GetDDrawSurfaceMemory(IDirectDrawSurface7* surface, DDrawSurfaceMemory& out) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  MemSurface* s = MemSurface::Of(surface);
  if (!s)
    return false;
  out.pixels = s->mPixels.data();
  out.pitch = s->mPitch;
  out.width = s->mWidth;
  out.height = s->mHeight;
  out.bpp = s->mFormat.bpp;
  out.rMask = s->mFormat.r;
  out.gMask = s->mFormat.g;
  out.bMask = s->mFormat.b;
  out.aMask = s->mFormat.a;
  return true;
}

void SetDDrawWindowLink(const DDrawWindowLink& link) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().link = link;
}

DDrawConfig& GetDDrawConfig() {
  LoadConfig();
  return S().config;
}

// Clearing configLoaded makes the next use read the settings again on top of the defaults.
void ResetDDrawConfig() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().config = DDrawConfig();
  S().configLoaded = false;
}

// The first test keeps the usual idle step free of locking. The primary is looked at again under
// the mutex, since the surface may have been destroyed in between.
bool DDrawPresentPending() {
  State& s = S();
  if (!s.pending)
    return false;
  std::lock_guard<std::recursive_mutex> g(s.mutex);
  if (!s.pendingPrimary || !OnMainThread())
    return false;
  Present(s.pendingPrimary);
  return true;
}

bool DDrawPresentIsPending() { return S().pending; }

void SetDDrawWakeCallback(void (*wake)()) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().wake = wake;
}

namespace DDrawTest {
// Replaces any earlier plan for the same name. The name must be spelled as the call passes it to
// Planned; one that no call uses never takes effect.
void FailCall(const std::string& call, HRESULT hr, int skip, int times) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().failures[call] = Failure{hr, skip, times};
}
void LoseSurfaces() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  for (MemSurface* s : S().surfaces)
    s->MakeLost();
}
// Stays in force until Reset, as reading the rate does not use it up. A negative value makes the
// call answer DDERR_UNSUPPORTED.
void SetMonitorFrequency(int hz) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().monitorOverride = hz;
  S().monitorOverrideSet = true;
}
void EnableLog(bool on) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().logOn = on;
}
std::vector<std::string>& Log() { return S().log; }
// Makes the calling thread the main thread and drops the window link, so a test must set its link
// again afterwards. Live surfaces and DirectDraw objects are left alone and still counted.
void Reset() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  State& s = S();
  s.failures.clear();
  s.log.clear();
  s.logOn = false;
  s.monitorOverrideSet = false;
  s.presentCount = 0;
  s.rawWindow = ~0u; // the next present sends its frame whole
  s.link = DDrawWindowLink();
  s.mainThread = std::this_thread::get_id();
  s.mainThreadSet = true;
  s.config = DDrawConfig();
  s.configLoaded = false;
}
int LiveSurfaces() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  return static_cast<int>(S().surfaces.size());
}
int LiveDirectDraws() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  return S().liveDD;
}
bool IsFullscreen() { return S().fullscreen; }
int ModeWidth() { return S().modeW; }
int ModeHeight() { return S().modeH; }
int ModeBpp() { return S().modeBpp; }
bool Describe(IDirectDrawSurface* surface, SurfaceInfo& info) {
  MemSurface* s = MemSurface::Of(surface);
  if (!s)
    return false;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  info.width = s->mWidth;
  info.height = s->mHeight;
  info.bpp = s->mFormat.bpp;
  info.pitch = s->mPitch;
  info.rMask = s->mFormat.r;
  info.gMask = s->mFormat.g;
  info.bMask = s->mFormat.b;
  info.aMask = s->mFormat.a;
  info.hasKey = s->mHasKey;
  info.key = s->mKey;
  info.lost = s->mLost;
  info.lockCount = s->mLocks;
  return true;
}
// The value for outside, 0xFFFFFFFF, can also be a real 32-bit pixel, so check the size where that
// matters.
uint32_t PixelAt(IDirectDrawSurface* surface, int x, int y) {
  MemSurface* s = MemSurface::Of(surface);
  if (!s)
    return ~0u;
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  if (x < 0 || y < 0 || x >= s->mWidth || y >= s->mHeight)
    return ~0u;
  return s->Get(x, y);
}
int PresentCount() { return S().presentCount; }
// Converts on demand and returns the shared buffer itself; copy it if it is needed after a later
// frame has been converted. Before the first present it is empty, with both sizes 0.
const std::vector<uint32_t>& LastFrame(int& width, int& height) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  ConvertFrame();
  width = S().frameW;
  height = S().frameH;
  return S().frame;
}
} // namespace DDrawTest

} // namespace Lumo

using Lumo::MemDirectDraw;

HRESULT DirectDrawCreate(GUID* driver, IDirectDraw** out, IUnknown* outer) {
  if (!out)
    return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Just the default driver is offered, and objects cannot be made part of an outer one.
  if (driver || outer)
    return DDERR_INVALIDPARAMS;
  std::lock_guard<std::recursive_mutex> g(Lumo::S().mutex);
  if (HRESULT hr = Lumo::Planned("DirectDrawCreate"); FAILED(hr))
    return hr;
  MemDirectDraw* dd = nullptr;
  HRESULT hr = Lumo::CreateObject(dd);
  if (dd)
    *out = static_cast<IDirectDraw*>(dd);
  return hr;
}

HRESULT DirectDrawCreateEx(GUID* driver, void** out, REFIID iid, IUnknown* outer) {
  if (!out)
    return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (driver || outer || !(iid == IID_IDirectDraw7))
    return DDERR_INVALIDPARAMS;
  std::lock_guard<std::recursive_mutex> g(Lumo::S().mutex);
  if (HRESULT hr = Lumo::Planned("DirectDrawCreateEx"); FAILED(hr))
    return hr;
  MemDirectDraw* dd = nullptr;
  HRESULT hr = Lumo::CreateObject(dd);
  // The cast is needed because out is untyped: the caller will use the pointer as an IDirectDraw7,
  // which is not at the same address as the IDirectDraw part.
  if (dd)
    *out = static_cast<IDirectDraw7*>(dd);
  return hr;
}
