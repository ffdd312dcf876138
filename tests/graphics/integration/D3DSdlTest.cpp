// The Direct3D stand-in over SDL_Renderer: the 3D test on this machine's renderer. An
// OpenGL renderer (a GPU, or Mesa's llvmpipe under Xvfb or SDL's offscreen driver) must
// pass all five scenes and draw the screen image; without one the test must refuse 3D.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "graphics/D3DInterface.h"
#include "graphics/D3DTester.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImage.h"
#include "platform/d3d/D3DHost.h"
#include "platform/ddraw/DDrawHost.h"

using namespace Lumo;

namespace {

struct App : DisplayApp {
  int DisplayWidth() override { return 64; }
  int DisplayHeight() override { return 48; }
};

bool Accelerated() {
  return D3DBackendName().rfind("sdl ", 0) == 0;
}

class D3DSdlTest : public ::testing::Test {
protected:
  void SetUp() override {
    D3DTest::UseBackend("sdl");
    D3DTest::Reset();
    DDrawTest::Reset();
    GetDDrawConfig().desktopBpp = 32;
  }
  void TearDown() override {
    D3DTest::UseBackend("");
    DDrawTest::Reset();
  }
};

TEST_F(D3DSdlTest, TheCapabilityTestDecides) {
  App app;
  D3DTester tester;
  tester.mApp = &app;
  tester.SetVideoMemoryRequirements(6, 14);
  tester.Run(nullptr, nullptr);
  std::printf("renderer: %s; verdict: \"%s\" / \"%s\"\n", D3DBackendName().c_str(),
              tester.mFailureReason.c_str(), tester.mWarning.c_str());
  if (!Accelerated()) {
    EXPECT_EQ(tester.mFailureReason, "DXError - CreateDevice: D3DERR_INVALID_DEVICE");
    GTEST_SKIP() << "no accelerated SDL renderer here: 3D refused as it must be";
  }
  EXPECT_EQ(tester.mFailureReason, "");
  EXPECT_EQ(tester.mWarning, "");
  EXPECT_TRUE(tester.mTestRan);
}

// With the card list the program ships beside itself, an OpenGL drawn on the
// processor passes the scenes but is warned of (3D supported, not recommended); a
// graphics card is not.
TEST_F(D3DSdlTest, OpenGLInSoftwareIsNotRecommended) {
  if (!Accelerated()) GTEST_SKIP() << "no accelerated SDL renderer here";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::filesystem::path shipped = std::filesystem::path(self).parent_path().parent_path() / "game" / "vhwb.dat";
  if (!std::filesystem::exists(shipped)) GTEST_SKIP() << "the program is not built: " << shipped;
  std::filesystem::copy_file(shipped, "vhwb.dat", std::filesystem::copy_options::overwrite_existing);
  App app;
  D3DTester tester;
  tester.mApp = &app;
  tester.SetVideoMemoryRequirements(6, 14);
  tester.mUseRegistry = false; // a verdict cached by another test would skip the card check
  tester.Run(nullptr, nullptr);
  std::filesystem::remove("vhwb.dat");
  std::string name = D3DBackendName();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool software = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
                        name.find("swrast") != std::string::npos;
  EXPECT_EQ(tester.mFailureReason, "");
  if (software)
    EXPECT_EQ(tester.mWarning, "Unsupported video card: Lumo 3D device (" + D3DBackendName() + ")");
  else
    EXPECT_EQ(tester.mWarning, "");
}

TEST_F(D3DSdlTest, TheScreenImageDrawsOnTheGpu) {
  if (!Accelerated()) GTEST_SKIP() << "no accelerated SDL renderer here";
  for (bool sixteen : {false, true}) {
    GetDDrawConfig().desktopBpp = sixteen ? 16 : 32;
    App app;
    DDInterface display(nullptr, &app);
    display.mIs3D = true;
    ASSERT_EQ(display.Init(reinterpret_cast<HWND>(1), true), 0) << display.mErrorString;
    DDImage* screen = display.GetScreenImage();
    MemoryImage stripes;
    stripes.Create(8, 8);
    for (int i = 0; i < 64; ++i)
      stripes.GetBits()[i] = (i & 1) ? 0xFFFFFFFF : 0xFF000000;
    stripes.BitsChanged();
    screen->FillRect(Rect(0, 0, 64, 48), Color(0, 0, 255), 0);
    screen->Blit(&stripes, 10, 10, Rect(0, 0, 8, 8), Color::White, 0);
    screen->FillRect(Rect(40, 10, 8, 8), Color(255, 0, 0, 128), 0);
    screen->FillRect(Rect(40, 10, 8, 8), Color(0, 128, 0), 1);
    // A DirectDraw Blt onto the render target in the middle of the frame, then more
    // drawing over part of it: both must show.
    DDSURFACEDESC2 desc{};
    desc.dwSize = kDDSurfaceDesc2Size;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = desc.dwHeight = 8;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* green = nullptr;
    ASSERT_EQ(display.CreateSurface(&desc, &green), DD_OK);
    DDSURFACEDESC lock{};
    lock.dwSize = kDDSurfaceDescSize;
    ASSERT_EQ(green->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t* row = static_cast<uint8_t*>(lock.lpSurface) + y * lock.lPitch;
        if (sixteen)
          reinterpret_cast<uint16_t*>(row)[x] = 0x07E0;
        else
          reinterpret_cast<uint32_t*>(row)[x] = 0x00FF00;
      }
    green->Unlock(nullptr);
    RECT to{20, 30, 28, 38};
    DDBLTFX fx{};
    fx.dwSize = kDDBltFxSize;
    ASSERT_EQ(display.mDrawSurface->Blt(&to, green, nullptr, DDBLT_WAIT, &fx), DD_OK);
    green->Release();
    screen->FillRect(Rect(24, 30, 8, 8), Color(255, 0, 0), 0);
    ASSERT_TRUE(display.Redraw(nullptr)) << D3DLastError;
    int w = 0, h = 0;
    const std::vector<uint32_t>& frame = DDrawTest::LastFrame(w, h);
    ASSERT_GE(w, 64);
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(0, 0), 0x0000FFu);
    for (int x = 10; x < 18; ++x) // texel-exact point sampling
      EXPECT_EQ(at(x, 12), (x & 1) ? 0xFFFFFFu : 0u) << x;
    EXPECT_EQ(at(9, 12), 0x0000FFu);
    EXPECT_EQ(at(18, 12), 0x0000FFu);
    uint32_t mix = at(44, 14); // half red over blue, then green added
    int tol = sixteen ? 8 : 2;
    EXPECT_NEAR(static_cast<int>(mix >> 16), 128, tol);
    EXPECT_NEAR(static_cast<int>((mix >> 8) & 0xFF), 128, tol);
    EXPECT_NEAR(static_cast<int>(mix & 0xFF), 127, tol);
    EXPECT_EQ(at(21, 31), 0x00FF00u);
    EXPECT_EQ(at(25, 31), 0xFF0000u);
    EXPECT_EQ(at(29, 31), 0xFF0000u);
    display.Cleanup();
  }
}

} // namespace
