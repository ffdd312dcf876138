#pragma once
// The 3D capability test: identifies the display adapter, checks its video memory,
// driver date and the video-card lists, renders five small scenes with Direct3D 7 and
// compares the pixels with what correct blending and clipping give. The verdict is
// cached in the registry per adapter and video-memory requirements.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/d3d/D3D.h"
#include "platform/win32/WinTypes.h"

namespace Lumo {

class DisplayApp;

class D3DTestImage {
public:
  D3DTestImage() = default;
  D3DTestImage(int width, int height) { Resize(width, height); }
  virtual ~D3DTestImage() { delete[] mBits; }
  D3DTestImage(const D3DTestImage&) = delete;
  D3DTestImage& operator=(const D3DTestImage&) = delete;

  void Resize(int width, int height);
  void FillRect(int x, int y, int w, int h, uint32_t color);
  void Stripe(); // even columns opaque black, odd opaque white

  uint32_t* mBits = nullptr;
  int mWidth = 0;
  int mHeight = 0;
};

class D3DTester {
public:
  class TestException : public std::exception {
  public:
    explicit TestException(std::string text) : mMessage(std::move(text)) {}
    const char* what() const noexcept override { return mMessage.c_str(); }
    std::string mMessage;
  };

  D3DTester();
  virtual ~D3DTester();
  D3DTester(const D3DTester&) = delete;
  D3DTester& operator=(const D3DTester&) = delete;

  void SetVideoMemoryRequirements(DWORD minMB, DWORD recMB);
  void Run(IDirectDraw7* dd, HWND window);
  void Cleanup();
  bool Fail(const std::string& text);
  bool Warn(const std::string& text);
  void DXError(const std::string& step, HRESULT hr);

  bool Setup(IDirectDraw7* dd, HWND window);
  bool LoadCachedResult();
  void StoreResult();
  bool IsSupportedCard();
  bool RunRenderTests();
  bool TestAlphaBlend();
  bool TestAdditiveBlend();
  bool TestAlphaAddBlend();
  bool TestAlphaModulatedBlend();
  bool TestClipping();
  void DrawTestImage(D3DTestImage& image, int x, int y, DWORD vertexColor);
  void CopyTargetToTestImage();
  // Pixels of the 10 x 10 corner further than the tolerance from the colour.
  int CheckTestPixels(uint32_t expected, bool& uniform);

  DisplayApp* mApp = nullptr; // registry key and demo stream; null: neither
  IDirectDraw7* mDD = nullptr;
  IDirectDrawSurface7* mPrimarySurface = nullptr; // the 100 x 100 target
  IDirectDrawSurface7* mTextureSurface = nullptr;
  IDirectDrawSurface7* mTextureSurface2 = nullptr;
  IDirect3D7* mD3D = nullptr;
  IDirect3DDevice7* mD3DDevice = nullptr;
  HKEY mRegKey = nullptr;
  GUID mDisplayGUID{};
  std::string mDisplayDriver;
  std::string mDisplayDescription;
  D3DTestImage mTestImage;
  std::string mFailureReason;
  std::string mWarning;
  DWORD mMinVidMemory = 0;
  DWORD mRecVidMemory = 0;
  bool mUseRegistry = true;
  bool mResultsChanged = false;
  bool mTestRan = false;
  int mDriverYear = 0;
  bool mHasA8R8G8B8 = false;

private:
  bool BlendTest(DWORD src, const char* srcStep, DWORD dest, const char* destStep, bool modulate,
                 uint32_t fill1, DWORD vc1, uint32_t fill2, DWORD vc2, uint32_t expected,
                 const char* failText, const char* warnText);
  void BeginTestScene(DWORD src, const char* srcStep, DWORD dest, const char* destStep,
                      bool modulate);
};

// The adapter's identity from Direct3D 8 ("d3d8.dll"); false when it is not there.
bool GetDirect3D8AdapterInfo(std::string& description, std::string& driver, GUID& guid);

} // namespace Lumo
