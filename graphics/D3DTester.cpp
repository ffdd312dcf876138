// The 3D capability test and its registry cache.

#include "graphics/D3DTester.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/Common.h"
#include "core/FileSystem.h"
#include "graphics/DDInterface.h"
#include "graphics/DXErrorNames.h"
#include "platform/d3d/D3DHost.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/Host.h"
#include "platform/win32/WinBase.h"
#include "platform/win32/WinReg.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

// The application's string values under its registry key ("Test3D\RuntimeError").
void DisplayApp::DisplayWriteRegistryString(const std::string& name, const std::string& text) {
  // An empty registry key means there is nowhere to write, so the call does nothing. Trailing
  // separators are stripped before the path is joined, or a doubled backslash would appear in it.
  std::string key = DisplayRegistryKey();
  if (key.empty()) return;
  while (!key.empty() && (key.back() == '\\' || key.back() == '/'))
    key.pop_back();
  std::string path = "SOFTWARE\\" + key, value = name;
  // Everything before the last backslash of the name becomes a subkey, the rest the value name.
  // "Test3D\RuntimeError" is cut at 6, giving the subkey "Test3D" and the value "RuntimeError"; a
  // name without a backslash is written directly under the application's key.
  size_t cut = name.find_last_of('\\');
  if (cut != std::string::npos) {
    path += "\\" + name.substr(0, cut);
    value = name.substr(cut + 1);
  }
  HKEY k = nullptr;
  char empty[1] = {0};
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, empty, 0, KEY_ALL_ACCESS, nullptr, &k,
                      nullptr) != 0)
    return;
  // The size counts the terminating zero, as REG_SZ data should.
  RegSetValueExA(k, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
  RegCloseKey(k);
}

// ---- The test image ----

void D3DTestImage::Resize(int width, int height) {
  // The old pixels are dropped, not copied, and the new ones start uninitialised, so a caller has
  // to fill the image before reading it. A width or height of zero or less leaves an empty image
  // with null bits and both sizes 0.
  delete[] mBits;
  mBits = nullptr;
  mWidth = mHeight = 0;
  if (width > 0 && height > 0) {
    mBits = new uint32_t[static_cast<size_t>(width) * height];
    mWidth = width;
    mHeight = height;
  }
}

// The rectangle is clipped to the image, so parts outside are ignored: x = -2 with w = 5 writes
// columns 0 to 2. The colour replaces the pixel, alpha included; nothing is blended.
void D3DTestImage::FillRect(int x, int y, int w, int h, uint32_t color) {
  for (int j = std::max(y, 0); j < std::min(y + h, mHeight); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, mWidth); ++i)
      mBits[static_cast<size_t>(j) * mWidth + i] = color;
}

// Even columns become opaque black and odd ones opaque white. TestClipping relies on this parity
// when it works out the expected colour of a column.
void D3DTestImage::Stripe() {
  for (int j = 0; j < mHeight; ++j)
    for (int i = 0; i < mWidth; ++i)
      mBits[static_cast<size_t>(j) * mWidth + i] = (i & 1) ? 0xFFFFFFFFu : 0xFF000000u;
}

// ---- The tester ----

namespace {

// The target is larger than one texture, and DrawTestImage splits larger images into tiles of
// kTextureSize.
constexpr int kTestSize = 100;
constexpr int kTextureSize = 64;
// A squared colour distance, to be compared with DistanceSquared. 768 is 3 * 16 * 16, so all three
// channels may be off by 16 together, or a single one by 27 (729) but not by 28 (784).
constexpr int kTolerance = 768;

// Flags and masks have to match exactly, because DrawTestImage writes pixels in this fixed layout
// without consulting the masks again.
bool Is8888(const DDPIXELFORMAT& f) {
  return f.dwFlags == (DDPF_RGB | DDPF_ALPHAPIXELS) && f.dwRGBBitCount == 32 &&
         f.dwRGBAlphaBitMask == 0xFF000000 && f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0xFF00 &&
         f.dwBBitMask == 0xFF;
}
bool Is4444(const DDPIXELFORMAT& f) {
  return f.dwFlags == (DDPF_RGB | DDPF_ALPHAPIXELS) && f.dwRGBBitCount == 16 &&
         f.dwRGBAlphaBitMask == 0xF000 && f.dwRBitMask == 0x0F00 && f.dwGBitMask == 0x00F0 &&
         f.dwBBitMask == 0x000F;
}

struct Formats {
  bool a8888 = false, a4444 = false;
};

// Callback of EnumTextureFormats; the context is the Formats object on Setup's stack. It returns
// D3DENUMRET_OK even after a match, so that the enumeration goes on and both flags get their
// chance.
HRESULT NoteFormat(DDPIXELFORMAT* f, void* context) {
  auto* formats = static_cast<Formats*>(context);
  if (f && Is8888(*f)) formats->a8888 = true;
  if (f && Is4444(*f)) formats->a4444 = true;
  return D3DENUMRET_OK;
}

// The index of the highest set bit, or -1 for an empty mask, which Place turns into a channel
// value of 0.
int HighBit(uint32_t m) {
  int h = -1;
  for (int i = 0; i < 32; ++i)
    if (m & (1u << i)) h = i;
  return h;
}

// The channel of p under mask, moved so that the mask's top bit lands on bit top.
uint32_t Place(uint32_t p, uint32_t mask, int top) {
  // With the 5-6-5 red mask 0xF800 the top bit is 15; for top 23 the value moves left by 8, so
  // 0xF800 becomes 0xF80000. The low bits stay zero: full white reads back as (248, 252, 248), a
  // squared distance of 107 from true white, well inside kTolerance.
  int h = HighBit(mask);
  if (h < 0) return 0;
  uint32_t v = p & mask;
  return h > top ? v >> (h - top) : v << (top - h);
}

// Alpha is left out, so the expected colours of the tests can be written without it. The largest
// result, 3 * 255 * 255, fits easily in an int.
int DistanceSquared(uint32_t a, uint32_t b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The year (UTC) of a file's last write, 0 when it cannot be read.
int FileYear(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::tm tm{};
  time_t t = st.st_mtime;
  if (!gmtime_r(&t, &tm)) return 0;
  // tm_year counts from 1900.
  return tm.tm_year + 1900;
}

// Whether some line of a card list occurs in the description (case-blind). Lines
// are read in chunks of at most 3,999 characters and trimmed.
bool ListMatches(FILE* f, const std::string& description) {
  // A line longer than the buffer arrives in pieces, and each piece is tried as a pattern of its
  // own.
  char line[4000];
  bool match = false;
  while (std::fgets(line, sizeof line, f)) {
    std::string pattern = Trim(line);
    // Blank lines are skipped so that an empty pattern can't count as a match. The loop reads on
    // to the end of the file after a match, which leaves the result unchanged.
    if (!pattern.empty() && StrFindNoCase(description.c_str(), pattern.c_str()) >= 0) match = true;
  }
  return match;
}

// A value of another type or size counts as missing. The output may have been written to even when
// the result is false, so it is only meaningful after true.
bool QueryDword(HKEY key, const char* name, DWORD& out) {
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) == 0 &&
         type == REG_DWORD && size == sizeof(DWORD);
}

bool QueryString(HKEY key, const char* name, std::string& out) {
  char buffer[4096];
  DWORD type = 0, size = sizeof buffer;
  // A string that doesn't fit the buffer makes the query fail and so counts as missing too.
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != 0 ||
      type != REG_SZ)
    return false;
  // Registry strings need not end in a zero, so the length is bounded by the size that was
  // returned.
  out.assign(buffer, strnlen(buffer, size));
  return true;
}

} // namespace

bool GetDirect3D8AdapterInfo(std::string&, std::string&, GUID&) {
  // No "d3d8.dll" exists on this platform, so the identity always comes from
  // DirectDraw; a library of that name would still not be Direct3D 8.
  HMODULE module = LoadLibraryA("d3d8.dll");
  if (module) FreeLibrary(module);
  return false;
}

D3DTester::D3DTester() {
  RegisterDirect3D();
}

D3DTester::~D3DTester() {
  Cleanup();
}

// Both limits are in megabytes. They are also part of the stored record: LoadCachedResult rejects
// a result that was obtained with other limits, so they need to be set before Run.
void D3DTester::SetVideoMemoryRequirements(DWORD minMB, DWORD recMB) {
  mMinVidMemory = minMB;
  mRecVidMemory = recMB;
}

// Releases the device first, then the Direct3D object, the surfaces and last the DirectDraw object
// they came from. The pointers are nulled afterwards, so it can be called repeatedly, as happens
// at the start of Setup, at the end of Run and in the destructor.
void D3DTester::Cleanup() {
  if (mD3DDevice) mD3DDevice->Release();
  if (mD3D) mD3D->Release();
  if (mTextureSurface) mTextureSurface->Release();
  if (mTextureSurface2) mTextureSurface2->Release();
  if (mPrimarySurface) mPrimarySurface->Release();
  if (mDD) mDD->Release();
  if (mRegKey) RegCloseKey(mRegKey);
  mD3DDevice = nullptr;
  mD3D = nullptr;
  mTextureSurface = mTextureSurface2 = mPrimarySurface = nullptr;
  mDD = nullptr;
  mRegKey = nullptr;
}

// Returns false so that a test can end with "return Fail(...)".
bool D3DTester::Fail(const std::string& text) {
  mFailureReason = text;
  return false;
}

// Returns true, because a warning doesn't stop the test. Only the latest text is kept; a second
// warning replaces the first.
bool D3DTester::Warn(const std::string& text) {
  mWarning = text;
  return true;
}

// Turns a failed call into a TestException naming the step. Setup, BlendTest and TestClipping
// catch it and pass the text to Fail, so callers of DXError need no checks of their own.
void D3DTester::DXError(const std::string& step, HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  throw TestException("DXError - " + step + ": " + GetDirectXErrorName(hr));
}

// While a demo is playing no hardware is touched and only the three capture calls at the end run.
// Otherwise Setup decides whether rendering is needed. The result of RunRenderTests isn't looked
// at here, since a failure is already recorded in mFailureReason.
void D3DTester::Run(IDirectDraw7* dd, HWND window) {
  if (!(mApp && mApp->DisplayPlayingDemo())) {
    mResultsChanged = false;
    bool render = Setup(dd, window);
    if (render)
      RunRenderTests();
    else if (mUseRegistry && !mResultsChanged) {
      DWORD type = 0, size = 0;
      // Reached when Setup stopped before it began a fresh test, either on a reusable stored pass
      // or on an early failure. The query passes no buffer, because only the existence of
      // "FailureReason" matters: a record that is already there means mTestRan becomes false.
      mTestRan = !(mRegKey &&
                   RegQueryValueExA(mRegKey, "FailureReason", nullptr, &type, nullptr, &size) == 0);
      mResultsChanged = true;
    }
    // Has to come before Cleanup, which closes the registry key that StoreResult writes to.
    if (mResultsChanged) StoreResult();
    Cleanup();
  }
  if (mApp) {
    mApp->DisplayDemoCaptureString(mFailureReason);
    mApp->DisplayDemoCaptureString(mWarning);
    mApp->DisplayDemoCaptureBool(mTestRan);
  }
}

// Returns true only when the device, target and textures are ready for the render tests. False
// means either a failure, with its text in mFailureReason, or a stored pass that makes rendering
// unnecessary. Objects created before a failure stay in the members until Cleanup.
bool D3DTester::Setup(IDirectDraw7* dd, HWND window) {
  try {
    Cleanup();
    mDriverYear = 0;
    if (mUseRegistry && mApp) {
      std::string key = mApp->DisplayRegistryKey();
      while (!key.empty() && (key.back() == '\\' || key.back() == '/'))
        key.pop_back();
      char empty[1] = {0};
      // Without a usable key mRegKey stays null, and then both LoadCachedResult and StoreResult do
      // nothing with the registry; the test itself still runs.
      if (key.empty() ||
          RegCreateKeyExA(HKEY_CURRENT_USER, ("SOFTWARE\\" + key + "\\Test3D").c_str(), 0, empty, 0,
                          KEY_ALL_ACCESS, nullptr, &mRegKey, nullptr) != 0)
        mRegKey = nullptr;
    }
    if (dd) {
      // Takes a reference of its own to match the Release in Cleanup, so the caller's object
      // outlives the test.
      dd->AddRef();
      mDD = dd;
    } else {
      RegisterDDrawLibrary();
      HMODULE module = LoadLibraryA("ddraw.dll");
      auto create = module ? reinterpret_cast<DirectDrawCreateExFunc>(
                                 GetProcAddress(module, "DirectDrawCreateEx"))
                           : nullptr;
      if (module) FreeLibrary(module);
      if (!create) return Fail("No DirectDrawCreateEx");
      DXError("DirectDrawCreateEx",
              create(nullptr, reinterpret_cast<void**>(&mDD), IID_IDirectDraw7, nullptr));
    }
    // The identity is needed this early because the GUID is compared with the stored one, and the
    // description and driver path feed the card check.
    if (!GetDirect3D8AdapterInfo(mDisplayDescription, mDisplayDriver, mDisplayGUID)) {
      DDDEVICEIDENTIFIER2 id;
      std::memset(&id, 0, sizeof id);
      DXError("GetDeviceIdentifier", mDD->GetDeviceIdentifier(&id, 0));
      mDisplayDriver.assign(id.szDriver, strnlen(id.szDriver, sizeof id.szDriver));
      mDisplayDescription.assign(id.szDescription,
                                 strnlen(id.szDescription, sizeof id.szDescription));
      mDisplayGUID = id.guidDeviceIdentifier;
    }
    std::string warning;
    {
      // The desktop's size and depth (what the screen's device context reports).
      uint64_t w = static_cast<uint64_t>(std::max(GetSystemMetrics(SM_CXSCREEN), 0));
      uint64_t h = static_cast<uint64_t>(std::max(GetSystemMetrics(SM_CYSCREEN), 0));
      int depth = GetDDrawConfig().desktopBpp;
      uint64_t bpp =
          static_cast<uint64_t>(std::max(depth > 0 ? depth : GetHost().DesktopBitsPerPixel(), 0));
      DDSCAPS2 caps{};
      caps.dwCaps = DDSCAPS_VIDEOMEMORY;
      DWORD total = 0, free = 0;
      // DirectDraw's total leaves out the primary surface, so the desktop's own bytes are added
      // back. A 1024 x 768 desktop at 32 bits takes 3 MB; with a reported total of 61 MB the card
      // counts as 64 MB.
      HRESULT hr = mDD->GetAvailableVidMem(&caps, &total, &free);
      if (SUCCEEDED(hr)) {
        // In 64 bits: a card near 4 GB must not wrap round to a few megabytes.
        uint64_t mb = ((bpp / 8) * w * h + total) >> 20;
        // This check comes ahead of the stored result, so too little memory fails even where an
        // earlier pass was recorded. Falling short of the recommended amount only warns.
        if (mb < mMinVidMemory) return Fail("Not enough video memory.");
        if (mb < mRecVidMemory) warning = "Low video memory.";
      } else {
        warning = StrFormat("GetAvailableVidMem failed: %s", GetDirectXErrorName(hr).c_str());
      }
      if (!warning.empty()) Warn(warning);
    }
    if (mUseRegistry) {
      // A reusable pass ends Setup here. In every other case the result is marked as changed, so
      // that whatever the test finds is written back, failures below included.
      if (LoadCachedResult()) return false;
      mResultsChanged = true;
    }
    // Clears what an earlier run or a stored failure left behind. The warning goes back to the
    // memory warning of this run, or to none.
    mFailureReason.clear();
    mWarning = warning;
    // The device names its driver with a full path (there is no system folder of
    // drivers to look in here).
    mDriverYear = FileYear(mDisplayDriver);
    if (!IsSupportedCard())
      Warn(StrFormat("Unsupported video card: %s", mDisplayDescription.c_str()));
    DXError("QueryInterface IID_IDirect3D7",
            mDD->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&mD3D)));
    // DirectDraw refuses to create surfaces until a cooperative level is set. The normal level
    // leaves the display mode alone.
    DXError("SetCooperativeLevel", mDD->SetCooperativeLevel(window, DDSCL_NORMAL));
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = kTestSize;
    desc.dwHeight = kTestSize;
    // The render target is an offscreen surface, so nothing of the test shows on the screen. No
    // pixel format is given, so it takes that of the display, which is why CopyTargetToTestImage
    // has to handle several depths.
    desc.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN;
    DXError("CreateSurface (Primary)", mDD->CreateSurface(&desc, &mPrimarySurface, nullptr));
    mTestImage.Resize(kTestSize, kTestSize);
    DXError("CreateDevice",
            mD3D->CreateDevice(IID_IDirect3DHALDevice, mPrimarySurface, &mD3DDevice));
    Formats formats;
    DXError("EnumTextureFormats", mD3DDevice->EnumTextureFormats(&NoteFormat, &formats));
    // Either format will do, with A8R8G8B8 preferred. Lacking it is only a warning as long as
    // A4R4G4B4 exists; lacking both is a failure.
    if (!formats.a8888) {
      Warn("A8R8G8B8 texture format not supported.");
      if (!formats.a4444) return Fail("A4R4G4B4 and A8R8G8B8 texture formats not supported.");
    }
    // Decides the texture format created below and the pixel layout DrawTestImage writes, which
    // have to agree.
    mHasA8R8G8B8 = formats.a8888;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = kTextureSize;
    desc.dwHeight = kTextureSize;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    desc.ddpfPixelFormat.dwSize = kDDPixelFormatSize;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    if (mHasA8R8G8B8)
      desc.ddpfPixelFormat = DDPIXELFORMAT{
          kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF,
          0xFF000000};
    else
      desc.ddpfPixelFormat = DDPIXELFORMAT{
          kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
    DXError("CreateSurface (TextureSurface1)",
            mDD->CreateSurface(&desc, &mTextureSurface, nullptr));
    DXError("CreateSurface (TextureSurfacd2)",
            mDD->CreateSurface(&desc, &mTextureSurface2, nullptr));
    return true;
  } catch (const TestException& e) {
    return Fail(e.mMessage);
  }
}

bool D3DTester::LoadCachedResult() {
  mTestRan = true;
  if (!mRegKey) return false;
  DWORD version = 0, minMB = 0, recMB = 0;
  // The version has to equal the one StoreResult writes; changing what the record holds means
  // changing both numbers together.
  if (!QueryDword(mRegKey, "Version", version) || version != 2 ||
      !QueryDword(mRegKey, "MinVidMemory", minMB) || minMB != mMinVidMemory ||
      !QueryDword(mRegKey, "RecVidMemory", recMB) || recMB != mRecVidMemory)
    return false;
  GUID guid{};
  DWORD type = 0, size = sizeof guid;
  // A different GUID means another card or driver, for which the stored result says nothing.
  if (RegQueryValueExA(mRegKey, "DisplayGUID", nullptr, &type, reinterpret_cast<BYTE*>(&guid),
                       &size) != 0 ||
      size != sizeof guid || !(guid == mDisplayGUID))
    return false;
  std::string failure, warning;
  // Both strings are read into locals first, so an incomplete record leaves the members untouched.
  if (!QueryString(mRegKey, "FailureReason", failure) || !QueryString(mRegKey, "Warning", warning))
    return false;
  mFailureReason = failure;
  mWarning = warning;
  mTestRan = false;
  // Only a stored pass is reused. A stored failure returns false, and Setup goes on to test the
  // hardware again.
  return mFailureReason.empty();
}

void D3DTester::StoreResult() {
  if (!mRegKey) return;
  DWORD version = 2;
  RegSetValueExA(mRegKey, "Version", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&version),
                 sizeof version);
  RegSetValueExA(mRegKey, "MinVidMemory", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&mMinVidMemory), sizeof mMinVidMemory);
  RegSetValueExA(mRegKey, "RecVidMemory", 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&mRecVidMemory), sizeof mRecVidMemory);
  RegSetValueExA(mRegKey, "DisplayGUID", 0, REG_BINARY,
                 reinterpret_cast<const BYTE*>(&mDisplayGUID), sizeof mDisplayGUID);
  // Written even when empty: LoadCachedResult needs the value to be present, and an empty text is
  // what marks a pass.
  RegSetValueExA(mRegKey, "FailureReason", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(mFailureReason.c_str()),
                 static_cast<DWORD>(mFailureReason.size() + 1));
  RegSetValueExA(mRegKey, "Warning", 0, REG_SZ, reinterpret_cast<const BYTE*>(mWarning.c_str()),
                 static_cast<DWORD>(mWarning.size() + 1));
}

// A match in "vhwb.dat" refuses the card whatever else applies. If "vhw.dat" exists, it alone
// decides the rest. Without it the driver's year or a known name is enough: a 1999 driver with
// "radeon" in its description is accepted. Setup only warns on a false result.
bool D3DTester::IsSupportedCard() {
  if (FILE* f = OpenFileNoCase("vhwb.dat", "r")) {
    bool refused = ListMatches(f, mDisplayDescription);
    std::fclose(f);
    if (refused) return false;
  }
  if (FILE* f = OpenFileNoCase("vhw.dat", "r")) {
    bool accepted = ListMatches(f, mDisplayDescription);
    std::fclose(f);
    return accepted;
  }
  const char* d = mDisplayDescription.c_str();
  // The space in "ati " matters, since "ati" alone would also be found in words such as
  // "compatible".
  return mDriverYear >= 2002 || StrFindNoCase(d, "nvidia") >= 0 ||
         StrFindNoCase(d, "radeon") >= 0 || StrFindNoCase(d, "ati ") >= 0;
}

// Sends the image through one texture, a tile at a time: fill, draw, unbind. An image 100 wide
// gives tiles of 64 and 36 columns. It needs a scene opened by BeginTestScene and throws through
// DXError when a step fails.
void D3DTester::DrawTestImage(D3DTestImage& image, int x, int y, DWORD vertexColor) {
  for (int ty = 0; ty < image.mHeight; ty += kTextureSize)
    for (int tx = 0; tx < image.mWidth; tx += kTextureSize) {
      int tw = std::min(kTextureSize, image.mWidth - tx),
          th = std::min(kTextureSize, image.mHeight - ty);
      DDSURFACEDESC2 d;
      std::memset(&d, 0, sizeof d);
      d.dwSize = kDDSurfaceDesc2Size;
      DXError("Lock Texture",
              mTextureSurface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr));
      auto* base = static_cast<uint8_t*>(d.lpSurface);
      if (base) {
        // The quad below always shows the full texture, so for a partial tile the rest is cleared
        // to transparent black; otherwise pixels of the previous tile would be drawn again.
        if (tw < kTextureSize || th < kTextureSize)
          std::memset(base, 0, static_cast<size_t>(d.lPitch) * d.dwHeight);
        for (int j = 0; j < th; ++j) {
          // Rows are stepped by lPitch in the texture, which may be wider than the pixels need,
          // and by mWidth in the image, which has no padding.
          const uint32_t* in = image.mBits + static_cast<size_t>(ty + j) * image.mWidth + tx;
          uint8_t* out = base + static_cast<ptrdiff_t>(j) * d.lPitch;
          for (int i = 0; i < tw; ++i) {
            uint32_t c = in[i];
            if (mHasA8R8G8B8) {
              std::memcpy(out + i * 4, &c, 4);
            } else {
              // Keeps the top four bits of each channel: 0x80FF0000 becomes 0x8F00.
              uint16_t v = static_cast<uint16_t>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) |
                                                 ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F));
              std::memcpy(out + i * 2, &v, 2);
            }
          }
        }
      }
      DXError("Texture Unlock", mTextureSurface->Unlock(nullptr));
      // Direct3D 7 puts pixel centres at whole coordinates and texel centres at halves. Moving the
      // quad by half a pixel lines them up one to one; without it the one-pixel stripes of
      // TestClipping could blur or shift.
      float X = static_cast<float>(x + tx) - 0.5f, Y = static_cast<float>(y + ty) - 0.5f;
      // The corners run top left, bottom left, top right, bottom right, as a triangle strip needs.
      // Culling is off, so the winding doesn't matter.
      D3DTLVERTEX v[4] = {{X, Y, 0, 1.0f, vertexColor, 0, 0, 0},
                          {X, Y + kTextureSize, 0, 1.0f, vertexColor, 0, 0, 1},
                          {X + kTextureSize, Y, 0, 1.0f, vertexColor, 0, 1, 0},
                          {X + kTextureSize, Y + kTextureSize, 0, 1.0f, vertexColor, 0, 1, 1}};
      DXError("SetTexture theTexture", mD3DDevice->SetTexture(0, mTextureSurface));
      DXError("DrawPrimitive",
              mD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, D3DDP_WAIT));
      // Unbinds the texture before the next tile or image locks it again.
      DXError("SetTexture NULL", mD3DDevice->SetTexture(0, nullptr));
    }
}

// Reads the target back into mTestImage as opaque 8-8-8 colour, whatever its own masks are.
// Callers end the scene first.
void D3DTester::CopyTargetToTestImage() {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = kDDSurfaceDesc2Size;
  DXError("CopyPrimary Lock", mPrimarySurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr));
  DWORD bpp = d.ddpfPixelFormat.dwRGBBitCount;
  if (bpp != 16 && bpp != 32) {
    // The surface is unlocked before the throw, since nothing further up would do it.
    mPrimarySurface->Unlock(nullptr);
    throw TestException(bpp == 24 ? "Can't test 24-bit mode." : "Invalid Color Depth");
  }
  const auto* base = static_cast<const uint8_t*>(d.lpSurface);
  int w = std::min<int>(static_cast<int>(d.dwWidth), mTestImage.mWidth);
  int h = std::min<int>(static_cast<int>(d.dwHeight), mTestImage.mHeight);
  const DDPIXELFORMAT& pf = d.ddpfPixelFormat;
  for (int y = 0; base && y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p;
      if (bpp == 16) {
        uint16_t v;
        std::memcpy(&v, base + static_cast<ptrdiff_t>(y) * d.lPitch + x * 2, 2);
        p = v;
      } else {
        std::memcpy(&p, base + static_cast<ptrdiff_t>(y) * d.lPitch + x * 4, 4);
      }
      // Place may leave bits of a wide channel below its byte, so each result is masked again
      // before the three are joined.
      mTestImage.mBits[static_cast<size_t>(y) * mTestImage.mWidth + x] =
          0xFF000000u | (Place(p, pf.dwRBitMask, 23) & 0xFF0000) |
          (Place(p, pf.dwGBitMask, 15) & 0xFF00) | (Place(p, pf.dwBBitMask, 7) & 0xFF);
    }
  mPrimarySurface->Unlock(nullptr);
}

// Looks only at the top left 10 x 10 pixels and returns how many lie beyond the tolerance. The
// uniform flag is stricter: it compares exactly with the first pixel, so a fill can be close
// enough everywhere and still be uneven.
int D3DTester::CheckTestPixels(uint32_t expected, bool& uniform) {
  int bad = 0;
  uniform = true;
  uint32_t first = mTestImage.mBits ? mTestImage.mBits[0] : 0;
  for (int y = 0; y < 10 && y < mTestImage.mHeight; ++y)
    for (int x = 0; x < 10 && x < mTestImage.mWidth; ++x) {
      uint32_t p = mTestImage.mBits[static_cast<size_t>(y) * mTestImage.mWidth + x];
      if (DistanceSquared(p, expected) > kTolerance) ++bad;
      if (p != first) uniform = false;
    }
  return bad;
}

// Every test starts from opaque black, so its expected colour can be computed. The step names
// serve only as error text.
void D3DTester::BeginTestScene(DWORD src, const char* srcStep, DWORD dest, const char* destStep,
                               bool modulate) {
  DXError("", mD3DDevice->BeginScene());
  DXError("Clear", mD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
  DXError("D3DRENDERSTATE_ALPHABLENDENABLE, TRUE",
          mD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
  DXError(srcStep, mD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, src));
  DXError(destStep, mD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest));
  DXError("D3DRENDERSTATE_CULLMODE, D3DCULL_NONE",
          mD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
  // The modulate state isn't reset afterwards. TestClipping, which runs later, is unaffected
  // because its texels and vertices are fully opaque.
  if (modulate)
    DXError("D3DTSS_ALPHAOP, D3DTOP_MODULATE",
            mD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
}

// Draws fill1 and then fill2 over it at the same place, each with its own vertex colour, and
// compares the blended result with the expected colour. A wrong colour fails; an uneven one only
// warns.
bool D3DTester::BlendTest(DWORD src, const char* srcStep, DWORD dest, const char* destStep,
                          bool modulate, uint32_t fill1, DWORD vc1, uint32_t fill2, DWORD vc2,
                          uint32_t expected, const char* failText, const char* warnText) {
  try {
    BeginTestScene(src, srcStep, dest, destStep, modulate);
    D3DTestImage image(kTextureSize, kTextureSize);
    image.FillRect(0, 0, kTextureSize, kTextureSize, fill1);
    DrawTestImage(image, 0, 0, vc1);
    image.FillRect(0, 0, kTextureSize, kTextureSize, fill2);
    DrawTestImage(image, 0, 0, vc2);
    mD3DDevice->EndScene();
    CopyTargetToTestImage();
  } catch (const TestException& e) {
    // Closes a scene that was left open by the exception, so that the next one can begin. The
    // result is ignored, as the scene may never have started or may have ended already.
    mD3DDevice->EndScene();
    return Fail(e.mMessage);
  }
  bool uniform = true;
  if (CheckTestPixels(expected, uniform) > 0) return Fail(failText);
  if (!uniform) Warn(warnText);
  return true;
}

namespace {
const char* const kSrcAlpha = "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA";
const char* const kSrcOne = "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE";
const char* const kDestInvAlpha = "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA";
const char* const kDestOne = "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE";
} // namespace

// Red with alpha 0x80 over blue gives red 255 * 128 / 255 = 128 and blue 255 * 127 / 255 = 127.
// That is one step of red away from the expected 0x7F007F, which the tolerance absorbs.
bool D3DTester::TestAlphaBlend() {
  return BlendTest(D3DBLEND_SRCALPHA, kSrcAlpha, D3DBLEND_INVSRCALPHA, kDestInvAlpha, false,
                   0xFF0000FF, 0xFFFFFFFF, 0x80FF0000, 0xFFFFFFFF, 0x7F007F,
                   "Alpha blend Not Supported", "Alpha blend test not uniform.");
}

// Each layer adds 0x40 to the black target, so the sum is 0x80 in every channel.
bool D3DTester::TestAdditiveBlend() {
  return BlendTest(D3DBLEND_ONE, kSrcOne, D3DBLEND_ONE, kDestOne, false, 0xFF404040, 0xFFFFFFFF,
                   0xFF404040, 0xFFFFFFFF, 0x808080, "Additive blend not supported.",
                   "Additive blend test not uniform.");
}

// The first layer adds 0x40 at full alpha. The second adds 0x80 scaled by 128 / 255, about 0x40
// again, which makes 0x80.
bool D3DTester::TestAlphaAddBlend() {
  return BlendTest(D3DBLEND_SRCALPHA, kSrcAlpha, D3DBLEND_ONE, kDestOne, false, 0xFF404040,
                   0xFFFFFFFF, 0x80808080, 0xFFFFFFFF, 0x808080, "AlphaAdd blend not supported.",
                   "AlphaAdd blend test not uniform.");
}

// Expects the same colour as TestAlphaBlend, but here the half alpha comes from the vertex colour
// and the texture is opaque. If the two alphas weren't multiplied, the red layer could cover the
// blue completely and the check would fail.
bool D3DTester::TestAlphaModulatedBlend() {
  return BlendTest(D3DBLEND_SRCALPHA, kSrcAlpha, D3DBLEND_INVSRCALPHA, kDestInvAlpha, true,
                   0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0x80FFFFFF, 0x7F007F,
                   "AlphaModulated blend not supported.", "AlphaModulated blend test not uniform.");
}

// Draws the stripes two pixels beyond the top and left edges. A mismatch only warns and still
// returns true; just a failed Direct3D call makes this test fail.
bool D3DTester::TestClipping() {
  try {
    BeginTestScene(D3DBLEND_SRCALPHA, kSrcAlpha, D3DBLEND_INVSRCALPHA, kDestInvAlpha, false);
    D3DTestImage image(kTextureSize, kTextureSize);
    image.Stripe();
    DrawTestImage(image, -2, -2, 0xFFFFFFFF);
    mD3DDevice->EndScene();
    CopyTargetToTestImage();
  } catch (const TestException& e) {
    mD3DDevice->EndScene();
    return Fail(e.mMessage);
  }
  // Of the 64 rows and columns 62 remain visible. Column x shows texel x + 2, which has the same
  // parity, so odd columns should still be white. The loop relies on Setup having sized mTestImage
  // to kTestSize.
  for (int y = 0; y < 62; ++y)
    for (int x = 0; x < 62; ++x) {
      uint32_t p = mTestImage.mBits[static_cast<size_t>(y) * mTestImage.mWidth + x];
      uint32_t expected = (x & 1) ? 0xFFFFFF : 0x000000;
      if (DistanceSquared(p, expected) > kTolerance) return Warn("Clip problem detected.");
    }
  return true;
}

// Stops at the first failure, so mFailureReason holds the text of that test and the later ones
// don't run.
bool D3DTester::RunRenderTests() {
  return TestAlphaBlend() && TestAdditiveBlend() && TestAlphaAddBlend() &&
         TestAlphaModulatedBlend() && TestClipping();
}

} // namespace Lumo
