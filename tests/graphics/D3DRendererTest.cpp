// The renderer's device: limits and formats read at Init, the states of each frame,
// the filter cache, and how failures are kept and end 3D.

#include <gtest/gtest.h>

#include "graphics/DDImage.h"
#include "tests/graphics/D3DTestFixture.h"

using namespace Lumo;
using LumoTest::D3DFixture;

namespace {

// Checks the device side of the renderer from Init to the present. Settings and forced failures go
// in before the call they affect: a test fills GetD3DConfig() or arms FailCall, then creates the
// display or draws. Results are read from the limit globals, the log of device calls, the error
// strings and the registry. A drawing error waits in D3DLastError until Redraw acts on it. The
// last test follows pixels from the screen image to the frame shown.
class D3DRendererTest : public D3DFixture {};

TEST_F(D3DRendererTest, DeviceLimitsAreNormalised) {
  // The first five fields go into the configuration, the others are what Init must leave in the
  // globals. Without a maximum all four sizes become 64 and the aspect 1, even though a minimum of
  // 1 was given.
  struct Case {
    int minW, minH, maxW, maxH, aspect;
    int wantMinW, wantMinH, wantMaxW, wantMaxH, wantAspect;
  } cases[] = {
      {1, 1, 0, 0, 0, 64, 64, 64, 64, 1},             // no limits given
      {1, 1, 2048, 2048, 0, 1, 1, 1024, 1024, 65536}, // capped; aspect 0 is no limit
      {0, 0, 256, 512, 8, 1, 1, 256, 512, 8},         // minimum 0 becomes 1
  };
  for (const Case& c : cases) {
    D3DConfig& cfg = GetD3DConfig();
    cfg.minTextureWidth = c.minW;
    cfg.minTextureHeight = c.minH;
    cfg.maxTextureWidth = c.maxW;
    cfg.maxTextureHeight = c.maxH;
    cfg.maxTextureAspect = c.aspect;
    Init3D();
    EXPECT_EQ(gMinTextureWidth, c.wantMinW) << c.maxW;
    EXPECT_EQ(gMinTextureHeight, c.wantMinH) << c.maxW;
    EXPECT_EQ(gMaxTextureWidth, c.wantMaxW) << c.maxW;
    EXPECT_EQ(gMaxTextureHeight, c.wantMaxH) << c.maxW;
    EXPECT_EQ(gMaxTextureAspectRatio, c.wantAspect) << c.maxW;
    mDisplay.reset();
  }
}

TEST_F(D3DRendererTest, SupportedFormatsComeFromTheExactPixelFormats) {
  // Palette8 offered without the alpha-palette cap is not used.
  GetD3DConfig().formats = 0x1 | 0x8;
  GetD3DConfig().alphaPalette = false;
  Init3D();
  EXPECT_EQ(gSupportedTextureFormats, 1u);
  mDisplay.reset();
  GetD3DConfig().formats = 0xF;
  GetD3DConfig().alphaPalette = true;
  Init3D();
  EXPECT_EQ(gSupportedTextureFormats, 0xFu);

  // Each format is one bit of the supported mask; turning it into a pixel format and back must
  // give the same bit.
  for (int f : {1, 2, 4, 8}) {
    DDPIXELFORMAT pf;
    D3DInterface::PixelFormatOfFormat(f, pf);
    EXPECT_EQ(pf.dwSize, kDDPixelFormatSize);
    EXPECT_EQ(D3DInterface::FormatOfPixelFormat(pf), f);
  }
  DDPIXELFORMAT premultiplied;
  D3DInterface::PixelFormatOfFormat(PixelFormat_A8R8G8B8, premultiplied);
  // One flag beyond the plain format already spoils the match, and 0 means no format.
  premultiplied.dwFlags |= DDPF_ALPHAPREMULT;
  EXPECT_EQ(D3DInterface::FormatOfPixelFormat(premultiplied), 0);
}

TEST_F(D3DRendererTest, StatesAreSetOnceAFrameAndTheFilterIsCached) {
  Init3D();
  D3DInterface& r = Renderer();
  D3DTest::EnableLog(true);
  D3DTest::Log().clear();
  // PreDraw is not called here: the first draw opens the scene and so brings the frame's states
  // with it. The second adds just four calls: its two blend states, texture and primitive.
  r.FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), 0);
  r.FillRect(Rect(4, 4, 4, 4), Color(0, 255, 0), 1);
  std::vector<std::string> want = {
      "SetRenderTarget", "BeginScene", "SetRenderState 27 1", "SetRenderState 19 5",
      "SetRenderState 20 6", "SetRenderState 137 0", "SetTextureStageState 0 17 1",
      "SetTextureStageState 0 16 1", "SetTextureStageState 0 18 1", "SetTextureStageState 0 4 4",
      "SetTextureStageState 0 13 3", "SetTextureStageState 0 14 3", "SetRenderState 26 0",
      "SetRenderState 29 0", "SetRenderState 14 0", "SetRenderState 7 0", "SetRenderState 22 1",
      // first draw: normal mode
      "SetRenderState 19 5", "SetRenderState 20 6", "SetTexture NULL", "DrawPrimitive 5 4",
      // second draw: additive
      "SetRenderState 19 5", "SetRenderState 20 2", "SetTexture NULL", "DrawPrimitive 5 4"};
  EXPECT_EQ(D3DTest::Log(), want);

  D3DTest::Log().clear();
  r.SetLinearFilter(false); // the scene started with point filtering
  EXPECT_TRUE(D3DTest::Log().empty());
  r.SetLinearFilter(true);
  r.SetLinearFilter(true);
  EXPECT_EQ(D3DTest::Log(),
            (std::vector<std::string>{"SetTextureStageState 0 17 2", "SetTextureStageState 0 16 2",
                                      "SetTextureStageState 0 18 2"}));
}

TEST_F(D3DRendererTest, InitFailuresNameTheirStepAndReachTheRegistry) {
  struct Case {
    const char* call;
    const char* text;
  } cases[] = {
      {"QueryInterface", "QueryInterface IID_IDirect3D7: D3DERR_INITFAILED"},
      {"CreateDevice", "CreateDevice IID_IDirect3DHALDevice: D3DERR_INITFAILED"},
      {"GetCaps", ": D3DERR_INITFAILED"},
  };
  for (const Case& c : cases) {
    D3DTest::FailCall(c.call, D3DERR_INITFAILED);
    // Make3D leaves the display uninitialised; Init3D would itself expect Init to return 0, not 7.
    Make3D();
    EXPECT_EQ(mDisplay->Init(kWindow, true), 7) << c.call;
    EXPECT_EQ(D3DLastError, c.text);
    // The display puts its own prefix before the text; the registry gets the text alone.
    EXPECT_EQ(mDisplay->mErrorString, std::string("3D init error: ") + c.text);
    std::string stored;
    EXPECT_TRUE(ReadTest3D("RuntimeError", &stored));
    EXPECT_EQ(stored, c.text);
    mDisplay.reset();
  }
}

TEST_F(D3DRendererTest, AFailedDrawEndsThreeDAtThePresent) {
  Init3D();
  D3DInterface& r = Renderer();
  D3DTest::FailCall("DrawPrimitive", E_OUTOFMEMORY);
  r.FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), 0);
  EXPECT_EQ(D3DLastError, "DrawPrimitive (Rect): E_OUTOFMEMORY");
  // The frame's later draws go on.
  r.FillRect(Rect(4, 0, 4, 4), Color(0, 255, 0), 0);
  // The error kept from the first draw takes effect here although the second draw left none: the
  // present fails and 3D goes off.
  EXPECT_FALSE(mDisplay->Redraw(nullptr));
  EXPECT_FALSE(mDisplay->mIs3D);

  // A clean frame presents and Flush clears nothing when no scene is open.
  Init3D();
  D3DLastError = "kept";
  Renderer().Flush();
  EXPECT_EQ(D3DLastError, "kept");
  // Cleared by hand, or the marker would count as a drawing error at the next Redraw.
  D3DLastError.clear();
  Renderer().FillRect(Rect(0, 0, 4, 4), Color(255, 0, 0), 0);
  EXPECT_TRUE(mDisplay->Redraw(nullptr));
  EXPECT_TRUE(mDisplay->mIs3D);
}

TEST_F(D3DRendererTest, NoDrawingWhileMinimisedOrWithoutTheRenderTarget) {
  Init3D();
  D3DTest::EnableLog(true);
  D3DTest::Log().clear();
  m3DApp.minimized = true;
  // Turned back before the device is touched, hence the empty log.
  EXPECT_FALSE(Renderer().PreDraw());
  EXPECT_TRUE(D3DTest::Log().empty());
  m3DApp.minimized = false;
  D3DTest::FailCall("SetRenderTarget", E_FAIL);
  EXPECT_FALSE(Renderer().PreDraw());
  // A refused target has its own flag and stays out of D3DLastError. FailCall holds for one call
  // here, so the next PreDraw gets through and lowers the flag.
  EXPECT_TRUE(gD3DRenderTargetFailed);
  EXPECT_TRUE(D3DLastError.empty()); // not recorded as an error
  EXPECT_TRUE(Renderer().PreDraw());
  EXPECT_FALSE(gD3DRenderTargetFailed);
}

// The whole road: the screen image draws through the renderer, the present reads the
// frame back from the device and shows it.
TEST_F(D3DRendererTest, TheScreenImageDrawsThroughTheRendererOnto16BitScreens) {
  for (LumoTest::Desk desk : {LumoTest::Desk::R565, LumoTest::Desk::X8888}) {
    Init3D(desk);
    DDImage* screen = mDisplay->GetScreenImage();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->IsDrawTarget3D());
    auto red = LumoTest::SolidImage(8, 8, 0xFFFF0000);
    screen->FillRect(Rect(0, 0, 64, 48), Color(0, 0, 255), 0);
    screen->Blit(red.get(), 10, 5, Rect(0, 0, 8, 8), Color::White, 0);
    screen->Blit(red.get(), 30, 5, Rect(0, 0, 8, 8), Color(255, 255, 255, 128), 0);
    // Shows that the image handed its last draw to the renderer; the right pixels alone would not
    // tell.
    EXPECT_EQ(screen->mLastPath, DDImage::DrawPath::Renderer);
    ASSERT_TRUE(mDisplay->Redraw(nullptr)) << mDisplay->mErrorString << D3DLastError;
    int w = 0, h = 0;
    const std::vector<uint32_t>& frame = DDrawTest::LastFrame(w, h);
    ASSERT_GE(w, 64);
    ASSERT_GE(h, 48);
    auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
    bool wide = desk == LumoTest::Desk::X8888;
    EXPECT_EQ(at(0, 0), 0x0000FFu) << LumoTest::DeskName(desk);
    EXPECT_EQ(at(10, 5), 0xFF0000u);
    // The 8 x 8 image at (10, 5) ends at x = 10 + 7 = 17 and y = 5 + 7 = 12; columns 9 and 18 are
    // still blue.
    EXPECT_EQ(at(17, 12), 0xFF0000u);
    EXPECT_EQ(at(18, 12), 0x0000FFu);
    EXPECT_EQ(at(9, 5), 0x0000FFu);
    // Half-transparent red over blue.
    uint32_t mix = at(33, 8);
    // Alpha 128 of 255 gives red 128 and leaves blue 127. A 565 screen holds five bits of each, in
    // steps of about 8, hence the wider tolerance.
    EXPECT_NEAR(static_cast<int>(mix >> 16), 128, wide ? 1 : 8);
    EXPECT_NEAR(static_cast<int>(mix & 0xFF), 127, wide ? 1 : 8);
    mDisplay.reset();
  }
}

} // namespace
