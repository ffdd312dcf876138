#pragma once
// A display on the fake host over the DirectDraw stand-in, for the display, surface
// image and cursor tests.

#include <gtest/gtest.h>

#include <memory>

#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/fake/FakeHost.h"
#include "platform/win32/WinBase.h"

namespace LumoTest {

struct TestDisplayApp : Lumo::DisplayApp {
  int width = 64, height = 48, depth = 16;
  bool allowFlip = true;
  bool popup = false;
  bool refreshUnreliable = false;
  Lumo::Rect screenRect;
  int DisplayWidth() override { return width; }
  int DisplayHeight() override { return height; }
  int DisplayColorDepth() override { return depth; }
  bool DisplayAllowFlip() override { return allowFlip; }
  bool DisplaySystemPopupActive() override { return popup; }
  void DisplaySetScreenRect(const Lumo::Rect& r) override { screenRect = r; }
  void DisplaySetRefreshUnreliable() override { refreshUnreliable = true; }
};

// Surface formats of the emulated desktop (windowed primary).
enum class Desk { R565, R555, X8888 };

inline const char* DeskName(Desk d) { return d == Desk::R565 ? "565" : d == Desk::R555 ? "555" : "8888"; }

class DisplayFixture : public ::testing::Test {
protected:
  inline static const HWND kWindow = reinterpret_cast<HWND>(1);

  void SetUp() override {
    auto host = std::make_unique<Lumo::FakeHost>();
    host->screenSize = SIZE{160, 120};
    mHost = host.get();
    mOldHost = Lumo::SetHost(std::move(host));
    ResetDDraw();
    Lumo::ClearLibrarySwitches();
  }
  // A clean stand-in whose display modes include the small game areas of the tests.
  void ResetDDraw() {
    Lumo::DDrawTest::Reset();
    Lumo::GetDDrawConfig().modes = {{64, 48}, {160, 120}, {800, 600}};
  }
  void TearDown() override {
    mDisplay.reset();
    EXPECT_EQ(Lumo::DDrawTest::LiveSurfaces(), 0);
    EXPECT_EQ(Lumo::DDrawTest::LiveDirectDraws(), 0);
    Lumo::DDrawTest::Reset();
    Lumo::ClearLibrarySwitches();
    Lumo::SetHost(std::move(mOldHost));
  }

  void UseDesktop(Desk d) {
    Lumo::DDrawConfig& c = Lumo::GetDDrawConfig();
    c.desktopBpp = d == Desk::X8888 ? 32 : 16;
    c.desktop555 = d == Desk::R555;
  }
  Lumo::DDInterface& MakeDisplay() {
    mDisplay = std::make_unique<Lumo::DDInterface>(nullptr, &mApp);
    return *mDisplay;
  }
  // A fresh display initialised in a window over the given desktop format.
  Lumo::DDInterface& Windowed(Desk d) {
    UseDesktop(d);
    MakeDisplay();
    EXPECT_EQ(mDisplay->Init(kWindow, true), 0) << mDisplay->mErrorString;
    return *mDisplay;
  }

  Lumo::FakeHost* mHost = nullptr;
  std::unique_ptr<Lumo::Host> mOldHost;
  TestDisplayApp mApp;
  std::unique_ptr<Lumo::DDInterface> mDisplay;
};

// Raw pixel access to a surface, locking it for the call.
inline uint32_t Pixel(IDirectDrawSurface* s, int x, int y) { return Lumo::DDrawTest::PixelAt(s, x, y); }

inline void FillSurface(IDirectDrawSurface* s, uint32_t (*f)(int x, int y)) {
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  for (DWORD y = 0; y < d.dwHeight; ++y)
    for (DWORD x = 0; x < d.dwWidth; ++x) {
      uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
      uint32_t v = f(static_cast<int>(x), static_cast<int>(y));
      if (d.ddpfPixelFormat.dwRGBBitCount == 16)
        reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
      else
        reinterpret_cast<uint32_t*>(row)[x] = v;
    }
  ASSERT_EQ(s->Unlock(nullptr), DD_OK);
}

// A memory image of w x h pixels, pixel (x, y) being f(x, y).
inline std::unique_ptr<Lumo::MemoryImage> PictureOf(int w, int h, uint32_t (*f)(int x, int y)) {
  auto img = std::make_unique<Lumo::MemoryImage>();
  img->Create(w, h);
  uint32_t* bits = img->GetBits();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bits[y * w + x] = f(x, y);
  img->BitsChanged();
  return img;
}

// A memory image of w x h pixels, every one `argb`.
inline std::unique_ptr<Lumo::MemoryImage> SolidImage(int w, int h, uint32_t argb) {
  auto img = std::make_unique<Lumo::MemoryImage>();
  img->Create(w, h);
  uint32_t* bits = img->GetBits();
  for (int i = 0; i < w * h; ++i)
    bits[i] = argb;
  img->BitsChanged();
  return img;
}

} // namespace LumoTest
