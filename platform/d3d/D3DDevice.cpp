// The Direct3D 7 stand-in's front: the Direct3D object of a DirectDraw 7 object, the
// HAL device with its states, argument checks, the call log and failures on request.
// Drawing goes to one back-end per process.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/d3d/D3DBackend.h"
#include "platform/d3d/D3DHost.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/Host.h"

// Answers Direct3D 7 calls by checking them, keeping the device's states and handing clears and
// primitives to the back-end that Backend() makes on first use. DirectDraw gets in through the
// factory set by RegisterDirect3D: CreateDirect3D yields a Direct3D, whose CreateDevice yields a
// Device bound to one render target. Configuration, planned failures, the log and the back-end sit
// in one shared State behind a recursive mutex. A typical device call takes that lock, writes its
// log line, asks Planned for a forced failure and then checks its arguments. The D3DTest functions
// steer and read the same State.
const IID IID_IDirect3DHALDevice = {
    0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};

namespace Lumo {
namespace {

// A failure planned by FailCall: the first `skip` calls pass, then `times` calls answer hr.
// Planned counts both fields down in place.
struct Failure {
  HRESULT hr;
  int skip;
  int times;
};

struct State {
  // Recursive because the afterScene hook runs while EndScene holds it, and the hook may call
  // D3DTest functions that lock again.
  std::recursive_mutex mutex;
  D3DConfig config;
  std::map<std::string, Failure> failures;
  bool logOn = false;
  std::vector<std::string> log;
  std::vector<D3DTest::Primitive> primitives;
  std::function<void(IDirectDrawSurface7*)> afterScene;
  std::unique_ptr<D3DBackend> backend;
  // Tells "not tried yet" from "tried and got none", so that a null back-end is not made again on
  // each call.
  bool backendMade = false;
  std::atomic<int> liveDevices{0};
};

// Nothing deletes the object, so a device released during static destruction still finds its mutex
// and counter.
State& S() {
  static State* s = new State; // lives to the end of the process
  return *s;
}

// Looks up the plan for one call and uses up one step of it. With skip 2 and times 1, calls one
// and two pass, the third answers hr and the fourth passes again. Callers test the result with
// FAILED, so a planned success code lets the call carry on as usual.
HRESULT Planned(const char* call) {
  State& s = S();
  auto it = s.failures.find(call);
  if (it == s.failures.end()) return D3D_OK;
  Failure& f = it->second;
  if (f.skip > 0) {
    --f.skip;
    return D3D_OK;
  }
  // Copied out first, because erasing the entry below ends the life of f.
  HRESULT hr = f.hr;
  // A count of zero or less is never decremented, so such a plan stays until Reset or another
  // FailCall for the same name.
  if (f.times > 0 && --f.times == 0) s.failures.erase(it);
  return hr;
}

void Log(const std::string& line) {
  if (S().logOn) S().log.push_back(line);
}

// Makes the back-end on first use and keeps it. The configuration wins over the LUMO_D3D setting,
// which wins over the choice by host name. A name other than "sdl" or "soft", such as "off",
// leaves the pointer null, so callers that can run without a device must test it.
D3DBackend* Backend() {
  State& s = S();
  if (!s.backendMade) {
    s.backendMade = true;
    std::string name = s.config.backend;
    if (name.empty()) name = GetHost().Setting("LUMO_D3D");
    if (name.empty()) name = std::string(GetHost().Name()) == "sdl" ? "sdl" : "soft";
    if (name == "sdl")
      s.backend = CreateSdlD3DBackend();
    else if (name == "soft")
      s.backend = CreateSoftD3DBackend();
  }
  return s.backend.get();
}

// Render targets must carry the 3D device capability. A null surface or a failed description
// counts as not having it.
bool Is3DDevice(IDirectDrawSurface7* surface) {
  if (!surface) return false;
  DDSURFACEDESC2 d{};
  d.dwSize = kDDSurfaceDesc2Size;
  return SUCCEEDED(surface->GetSurfaceDesc(&d)) && (d.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
}

class Device final : public IDirect3DDevice7 {
public:
  // Needs a back-end to exist and the lock to be held; CreateDevice sees to both. The device keeps
  // its own references to owner and target until it is destroyed.
  Device(IDirectDraw7* owner, IDirectDrawSurface7* target) : mOwner(owner), mTarget(target) {
    mOwner->AddRef();
    mTarget->AddRef();
    ++S().liveDevices;
    Backend()->Attach(mTarget);
  }
  ~Device() override {
    // Release does not lock, so the destructor has to.
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (mTexture) mTexture->Release();
    // Detach comes before the target's release because the back-end may still copy its drawing
    // into that surface's memory. The null test covers a switch to "off" while the device was
    // alive.
    if (D3DBackend* b = Backend()) b->Detach(mTarget);
    mTarget->Release();
    mOwner->Release();
    --S().liveDevices;
  }

  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    // The new count is kept in a local, since mRefs is gone once the object deletes itself.
    ULONG r = --mRefs;
    if (r == 0) delete this;
    return r;
  }

  HRESULT GetCaps(D3DDEVICEDESC7* desc) override {
    if (!desc) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("GetCaps"); FAILED(hr)) return hr;
    const D3DConfig& c = S().config;
    // Whatever is not set below is reported as zero, that is, as not supported.
    std::memset(desc, 0, sizeof *desc);
    int backendMax = Backend()->MaxTextureSize();
    // Never report 0 as the largest texture: the renderer would cut every image into
    // 64 x 64 pieces.
    if (backendMax <= 0) backendMax = 2048;
    desc->dwMinTextureWidth = static_cast<DWORD>(c.minTextureWidth);
    desc->dwMinTextureHeight = static_cast<DWORD>(c.minTextureHeight);
    // A configured maximum of zero or more wins over the back-end's. With the default -1 and a
    // back-end limit of 4096, 4096 is reported; with 256 configured, 256 is.
    desc->dwMaxTextureWidth =
        static_cast<DWORD>(c.maxTextureWidth >= 0 ? c.maxTextureWidth : backendMax);
    desc->dwMaxTextureHeight =
        static_cast<DWORD>(c.maxTextureHeight >= 0 ? c.maxTextureHeight : backendMax);
    desc->dwMaxTextureAspectRatio = static_cast<DWORD>(c.maxTextureAspect);
    desc->dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
    desc->dpcTriCaps.dwTextureCaps = c.alphaPalette ? D3DPTEXTURECAPS_ALPHAPALETTE : 0;
    desc->dpcLineCaps.dwSize = sizeof(D3DPRIMCAPS);
    desc->deviceGUID = IID_IDirect3DHALDevice;
    return D3D_OK;
  }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override {
    if (!callback) return DDERR_INVALIDPARAMS;
    uint32_t formats;
    {
      // The lock covers just the reading of the mask, so the caller's callback runs without it.
      std::lock_guard<std::recursive_mutex> g(S().mutex);
      if (HRESULT hr = Planned("EnumTextureFormats"); FAILED(hr)) return hr;
      formats = S().config.formats;
    }
    // The order must match the bits of D3DConfig::formats. The default 0x7 offers the first three
    // entries and leaves out the palette format.
    static const DDPIXELFORMAT kFormats[4] = {
        {kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF,
         0xFF000000},
        {kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {kDDPixelFormatSize, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
        {kDDPixelFormatSize, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0},
    };
    for (int i = 0; i < 4; ++i) {
      if (!(formats & (1u << i))) continue;
      // The callback gets a copy, so it cannot alter the shared table.
      DDPIXELFORMAT f = kFormats[i];
      if (callback(&f, context) == D3DENUMRET_CANCEL) break;
    }
    return D3D_OK;
  }
  HRESULT BeginScene() override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    // Logged ahead of the planned failure, so that refused calls show up in the log too. The other
    // logging calls keep the same order.
    Log("BeginScene");
    if (HRESULT hr = Planned("BeginScene"); FAILED(hr)) return hr;
    if (mInScene) return D3DERR_SCENE_IN_SCENE;
    mInScene = true;
    return D3D_OK;
  }
  HRESULT EndScene() override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("EndScene");
    if (!mInScene) return D3DERR_SCENE_NOT_IN_SCENE;
    // Cleared before the hook runs, so the hook already sees a device outside a scene.
    mInScene = false;
    // The back-end completes its drawing first; the hook may then read or change the finished
    // pixels.
    Backend()->EndScene(mTarget);
    if (S().afterScene) S().afterScene(mTarget);
    return D3D_OK;
  }
  HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("SetRenderTarget");
    if (HRESULT hr = Planned("SetRenderTarget"); FAILED(hr)) return hr;
    // A refused surface leaves the current target attached and referenced.
    if (!Is3DDevice(surface)) return DDERR_INVALIDCAPS;
    // Setting the same target again does nothing, which spares the back-end a detach and a new
    // attach. Otherwise the old target is detached while the device still holds its reference.
    if (surface != mTarget) {
      Backend()->Detach(mTarget);
      surface->AddRef();
      mTarget->Release();
      mTarget = surface;
      Backend()->Attach(mTarget);
    }
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, D3DRECT* rects, DWORD flags, DWORD color, float, DWORD) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("Clear");
    if (HRESULT hr = Planned("Clear"); FAILED(hr)) return hr;
    if (count && !rects) return DDERR_INVALIDPARAMS;
    // Without the target flag there is no colour to clear, so the call succeeds and the back-end
    // is not asked.
    if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
    return Backend()->Clear(mTarget, color);
  }
  HRESULT SetViewport(D3DVIEWPORT7* viewport) override {
    if (!viewport) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("SetViewport " + std::to_string(viewport->dwWidth) + "x" +
        std::to_string(viewport->dwHeight));
    mViewport = *viewport;
    return D3D_OK;
  }
  // Stores the blend states that DrawPrimitive later hands to the back-end. Other states are
  // logged and accepted, so that a caller setting up the whole pipeline gets no error.
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("SetRenderState " + std::to_string(state) + " " + std::to_string(value));
    if (HRESULT hr = Planned("SetRenderState"); FAILED(hr)) return hr;
    switch (state) {
    case D3DRENDERSTATE_ALPHABLENDENABLE:
      mBlend = value != 0;
      break;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
      // A factor outside this range is refused and the stored one stays. In Direct3D 7 numbering,
      // SRCALPHA (5) passes and DESTALPHA (7) does not.
      if (value < D3DBLEND_ZERO || value > D3DBLEND_INVSRCALPHA) return DDERR_INVALIDPARAMS;
      (state == D3DRENDERSTATE_SRCBLEND ? mSrcBlend : mDestBlend) = value;
      break;
    default:
      break; // lighting, dither, specular, z and culling: SDL has none of them
    }
    return D3D_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log(texture ? "SetTexture" : "SetTexture NULL");
    if (HRESULT hr = Planned("SetTexture"); FAILED(hr)) return hr;
    if (stage != 0) return DDERR_INVALIDPARAMS;
    // The new texture is referenced before the old one is released. Setting the same texture twice
    // would otherwise drop what may be its last reference.
    if (texture) texture->AddRef();
    if (mTexture) mTexture->Release();
    mTexture = texture;
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(state) + " " +
        std::to_string(value));
    if (HRESULT hr = Planned("SetTextureStageState"); FAILED(hr)) return hr;
    if (stage != 0) return DDERR_INVALIDPARAMS;
    switch (state) {
    case D3DTSS_MAGFILTER:
      // A filter other than linear means nearest.
      mLinear = value == D3DTFG_LINEAR;
      break;
    case D3DTSS_ALPHAOP:
      // An operation other than MODULATE makes the back-end ignore the vertex alpha on textured
      // primitives.
      mModulateAlpha = value == D3DTOP_MODULATE;
      break;
    default:
      break;
    }
    return D3D_OK;
  }
  // Checks the call, records it when logging is on, then passes the vertices with a snapshot of
  // the states to the back-end. The count is in vertices, not in primitives.
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void* vertices, DWORD count,
                        DWORD) override {
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    Log("DrawPrimitive " + std::to_string(type) + " " + std::to_string(count));
    if (HRESULT hr = Planned("DrawPrimitive"); FAILED(hr)) return hr;
    if (fvf != D3DFVF_TLVERTEX) return D3DERR_INVALIDVERTEXTYPE;
    if (!vertices) return DDERR_INVALIDPARAMS;
    const auto* v = static_cast<const D3DTLVERTEX*>(vertices);
    // Vertices are copied because the caller's array need not outlive the call. Recording comes
    // before the type and count checks, so primitives that are then refused or dropped are listed
    // as well.
    if (S().logOn)
      S().primitives.push_back(
          D3DTest::Primitive{type, std::vector<D3DTLVERTEX>(v, v + count), mTexture});
    // The fewest vertices that make one primitive: two for lines, one for points, three for
    // triangles. A fan of two vertices therefore returns D3D_OK with nothing drawn, and back-ends
    // may read the first vertex without a test.
    DWORD minimum = type == D3DPT_LINESTRIP || type == D3DPT_LINELIST ? 2
                    : type == D3DPT_POINTLIST                         ? 1
                                                                      : 3;
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDPRIMITIVETYPE;
    if (count < minimum) return D3D_OK;
    D3DDrawState st;
    st.blend = mBlend;
    st.srcBlend = mSrcBlend;
    st.destBlend = mDestBlend;
    st.linear = mLinear;
    st.modulateAlpha = mModulateAlpha;
    // Lent for the duration of the call; the device's own reference keeps the texture alive.
    st.texture = mTexture;
    return Backend()->Draw(mTarget, type, v, count, st);
  }

private:
  // Starts at one, the reference handed to whoever created the object.
  std::atomic<ULONG> mRefs{1};
  IDirectDraw7* mOwner;
  // Referenced and never null: the constructor gets a checked surface and SetRenderTarget checks
  // its replacement.
  IDirectDrawSurface7* mTarget;
  IDirectDrawSurface7* mTexture = nullptr;
  D3DVIEWPORT7 mViewport{};
  bool mInScene = false;
  bool mBlend = false;
  DWORD mSrcBlend = D3DBLEND_ONE, mDestBlend = D3DBLEND_ZERO;
  bool mLinear = false;
  bool mModulateAlpha = false; // stage 0's alpha operation starts as SELECTARG1
};

// Holds a reference to its DirectDraw object and passes that object on to each device, so a device
// can outlive the Direct3D that made it.
class Direct3D final : public IDirect3D7 {
public:
  explicit Direct3D(IDirectDraw7* owner) : mOwner(owner) { mOwner->AddRef(); }
  ~Direct3D() override { mOwner->Release(); }
  HRESULT QueryInterface(REFIID, void** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++mRefs; }
  ULONG Release() override {
    ULONG r = --mRefs;
    if (r == 0) delete this;
    return r;
  }
  HRESULT CreateDevice(REFIID device, IDirectDrawSurface7* target,
                       IDirect3DDevice7** out) override {
    if (!out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Held through the construction of the device, which attaches its target to the back-end.
    std::lock_guard<std::recursive_mutex> g(S().mutex);
    if (HRESULT hr = Planned("CreateDevice"); FAILED(hr)) return hr;
    if (!(device == IID_IDirect3DHALDevice)) return D3DERR_INVALID_DEVICE;
    if (!Is3DDevice(target)) return DDERR_INVALIDCAPS;
    D3DBackend* b = Backend();
    // No hardware behind it (SDL's software renderer or no renderer at all): no HAL.
    if (!b || !b->Accelerated()) return D3DERR_INVALID_DEVICE;
    *out = new Device(mOwner, target);
    return D3D_OK;
  }

private:
  std::atomic<ULONG> mRefs{1};
  IDirectDraw7* mOwner;
};

// The adapter's identity: the back-end as description, its file as driver, and a
// GUID made from the description so that it stays the same from run to run.
HRESULT Identify(DDDEVICEIDENTIFIER2* id) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  std::memset(id, 0, sizeof *id);
  D3DBackend* b = Backend();
  std::string description = std::string("Lumo 3D device (") + (b ? b->Name() : "none") + ")";
  std::string driver = b ? b->DriverFile() : std::string();
  // snprintf cuts a long text to the field and still ends it with a zero.
  std::snprintf(id->szDescription, sizeof id->szDescription, "%s", description.c_str());
  std::snprintf(id->szDriver, sizeof id->szDriver, "%s", driver.c_str());
  // Two running 64-bit hashes over the description, wrapping on overflow. Changing these constants
  // or the description's wording changes the adapter's GUID.
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull;
  for (unsigned char ch : description) {
    h1 = (h1 ^ ch) * 1099511628211ull;
    h2 = (h2 + ch) * 6364136223846793005ull + 1442695040888963407ull;
  }
  // The first hash fills the leading fields from its low bits up: 32, then 16, then 16. The second
  // fills the eight bytes of Data4, lowest byte first.
  id->guidDeviceIdentifier.Data1 = static_cast<uint32_t>(h1);
  id->guidDeviceIdentifier.Data2 = static_cast<uint16_t>(h1 >> 32);
  id->guidDeviceIdentifier.Data3 = static_cast<uint16_t>(h1 >> 48);
  for (int i = 0; i < 8; ++i)
    id->guidDeviceIdentifier.Data4[i] = static_cast<uint8_t>(h2 >> (8 * i));
  return DD_OK;
}

HRESULT CreateDirect3D(IDirectDraw7* owner, void** out) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  // The plan is named after the DirectDraw QueryInterface call that leads here.
  if (HRESULT hr = Planned("QueryInterface"); FAILED(hr)) return hr;
  // With the back-end "off", DirectDraw objects answer as if they had no Direct3D at all.
  if (!Backend()) return E_NOINTERFACE;
  *out = static_cast<IDirect3D7*>(new Direct3D(owner));
  return D3D_OK;
}

} // namespace

void RegisterDirect3D() {
  static std::once_flag once;
  std::call_once(once, [] { SetDirect3DFactory(&CreateDirect3D, &Identify); });
}

std::string D3DBackend::DriverFile() {
  char path[4096];
  // readlink writes no terminating zero, so the string is built from the returned length. A
  // failure gives -1 and thus an empty string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Hands out the live configuration without locking. The limits are read at each GetCaps, but the
// back-end name just when the back-end is made; use UseBackend to change it later.
D3DConfig& GetD3DConfig() {
  return S().config;
}

std::string D3DBackendName() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  D3DBackend* b = Backend();
  return b ? b->Name() : "off";
}

namespace D3DTest {
// The name must match a string passed to Planned, or the plan never fires. A second plan for the
// same name replaces the first.
void FailCall(const std::string& call, HRESULT hr, int skip, int times) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().failures[call] = Failure{hr, skip, times};
}
void AfterScene(std::function<void(IDirectDrawSurface7*)> hook) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().afterScene = std::move(hook);
}
void EnableLog(bool on) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().logOn = on;
}
// This is the live list, returned without the lock; Reset empties it in place.
std::vector<std::string>& Log() {
  return S().log;
}
std::vector<Primitive>& Primitives() {
  return S().primitives;
}
// Counted by the device's constructor and destructor, so a value above zero after a test shows a
// device still held.
int LiveDevices() {
  return S().liveDevices;
}
void Reset() {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  State& s = S();
  s.failures.clear();
  s.log.clear();
  s.primitives.clear();
  s.afterScene = nullptr;
  s.logOn = false;
  // The name is carried over because the back-end made from it stays in use.
  std::string backend = s.config.backend;
  s.config = D3DConfig();
  s.config.backend = backend;
}
// Destroys the current back-end at once. Devices made earlier are not attached to the next one, so
// call this while LiveDevices is 0.
void UseBackend(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(S().mutex);
  S().backend.reset();
  S().backendMade = false;
  S().config.backend = name;
}
} // namespace D3DTest

} // namespace Lumo
