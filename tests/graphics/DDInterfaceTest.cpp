// The display: Init's result codes and texts under injected failures, the widescreen
// rule, the refresh rate, the pixel-format tables, presenting and mode switches.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include "DisplayFixture.h"
#include "graphics/DXErrorNames.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

// Runs Init on a display over the emulated DirectDraw, then compares result codes, error texts,
// chosen modes and presented pixels with what the case expects. A test first sets the desktop
// format, monitor rate or injected failure that Init is to meet. The fixture owns a single
// display: MakeDisplay replaces it, so a reference from an earlier call is dead afterwards. Init
// may be called again on the same display, and several tests rely on this to switch modes or to
// recover.
class DDInterfaceTest : public LumoTest::DisplayFixture {};

// Some values have several names in the SDK headers: 0x80004005 is DDERR_GENERIC and E_FAIL as
// well as DSERR_GENERIC. The cases pin the name that wins. A value without a name comes back as
// lowercase hexadecimal with no prefix or padding, so 0 gives "0" and not eight zeros.
TEST(DXErrorNames, NamesAndHexadecimalFallback) {
  struct Case {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0x887601C2u, "DDERR_SURFACELOST"},
      {0x88780096u, "DSERR_BUFFERLOST"},
      {0x80004005u, "DSERR_GENERIC"},
      {0x8876010Eu, "DDERR_OVERLAPPINGRECTS"},
      {0x88760091u, "DDERR_INVALIDPIXELFORMAT"},
      {0x88760219u, "DDERR_VERTICALBLANKINPROGRESS"},
      {0x88760304u, "D3DERR_NOVIEWPORTS"},
      {0x88760800u, "D3DERR_INVALIDVERTEXFORMAT"},
      {0x8878000Au, "DSERR_ALLOCATED"},
      {0x80004001u, "DDERR_UNSUPPORTED"},
      {0x80070057u, "DDERR_INVALIDPARAMS"},
      {0x8007000Eu, "E_OUTOFMEMORY"},
      {0x88760001u, "88760001"},
      {0x887602B5u, "887602b5"}, // DDERR_NEWMODE has no name here
      {0x0u, "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDirectXErrorName(static_cast<HRESULT>(c.code)), c.name) << std::hex << c.code;
}

// 7 and -1 lie just outside either end of the named codes and must give the unknown text.
TEST_F(DDInterfaceTest, ResultNames) {
  EXPECT_EQ(DDInterface::ResultName(0), "RESULT_OK");
  EXPECT_EQ(DDInterface::ResultName(6), "RESULT_INVALID_COLORDEPTH");
  EXPECT_EQ(DDInterface::ResultName(7), "RESULT_UNKNOWN");
  EXPECT_EQ(DDInterface::ResultName(-1), "RESULT_UNKNOWN");
}

// Fails one DirectDraw call per case and expects Init to stop there with the code for that kind of
// step: 1 for the clipper, 2 for the interfaces, 3 for surfaces, 4 for the cooperative level, 5
// for the display mode. The text is compared letter for letter.
TEST_F(DDInterfaceTest, InitReportsEachFailingStep) {
  struct Case {
    bool windowed;
    const char* call;
    // Calls of that name let through before the failing one. In full screen CreateSurface makes
    // the primary, the draw surface and the two cursor areas in that order, so skip 2 fails at
    // OldCursorArea. Reordering the surfaces in Init shifts these numbers.
    int skip;
    int code;
    const char* text;
  } cases[] = {
      {false, "DirectDrawCreateEx", 0, 2, "DirectDrawCreateEx: DDERR_INVALIDCAPS"},
      {false, "QueryInterface", 0, 2, "QueryrInterface IID_IDirectDraw: DDERR_INVALIDCAPS"},
      {false, "SetCooperativeLevel", 0, 4, "SetCooperativeLevel FullScreen: DDERR_INVALIDCAPS"},
      {false, "SetDisplayMode", 0, 5, "SetDisplayMode FullScreen: DDERR_INVALIDCAPS"},
      {false, "CreateSurface", 0, 3, "CreateSurface FullScreen Primary: DDERR_INVALIDCAPS"},
      {false, "GetAttachedSurface", 0, 3, "GetAttachedSurface: DDERR_INVALIDCAPS"},
      {false, "CreateSurface", 1, 3, "CreateSurface FullScreen DrawSurface: DDERR_INVALIDCAPS"},
      {false, "CreateClipper", 0, 1, "CreateClipper FullScreen: DDERR_INVALIDCAPS"},
      {false, "CreateSurface", 2, 3, "CreateSurface OldCursorArea: DDERR_INVALIDCAPS"},
      {false, "CreateSurface", 3, 3, "CreateSurface NewCursorArea: DDERR_INVALIDCAPS"},
      {true, "CreateSurface", 0, 3, "CreateSurface Windowed Primary: DDERR_INVALIDCAPS"},
      {true, "CreateSurface", 1, 3, "CreateSurface Windowed DrawSurface: DDERR_INVALIDCAPS"},
      {true, "CreateClipper", 0, 1, "CreateClipper Windowed: DDERR_INVALIDCAPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " skip " + std::to_string(c.skip));
    ResetDDraw();
    UseDesktop(Desk::X8888);
    DDInterface& d = MakeDisplay();
    // The failure serves once: nothing clears it, yet the second Init below succeeds.
    DDrawTest::FailCall(c.call, DDERR_INVALIDCAPS, c.skip);
    EXPECT_EQ(d.Init(kWindow, c.windowed), c.code);
    EXPECT_EQ(d.mErrorString, c.text);
    EXPECT_FALSE(d.mInitialized);
    EXPECT_FALSE(d.Redraw(nullptr)) << "nothing is presented after a failed Init";
    // The next Init starts clean and succeeds.
    EXPECT_EQ(d.Init(kWindow, c.windowed), 0) << d.mErrorString;
    EXPECT_TRUE(d.mInitialized);
  }
}

// When ddraw.dll lacks DirectDrawCreateEx, Init falls back to DirectDrawCreate and still has to
// produce a usable screen image.
TEST_F(DDInterfaceTest, WithoutDirectDraw7TheFirstInterfaceServes) {
  SetLibraryFunctionMissing("ddraw.dll", "DirectDrawCreateEx");
  UseDesktop(Desk::X8888);
  DDInterface& d = MakeDisplay();
  // Failing the older entry point proves that the fallback was taken, since the text then names
  // DirectDrawCreate without the Ex.
  DDrawTest::FailCall("DirectDrawCreate", DDERR_INVALIDCAPS);
  EXPECT_EQ(d.Init(kWindow, true), 2);
  EXPECT_EQ(d.mErrorString, "DirectDrawCreate: DDERR_INVALIDCAPS");
  EXPECT_EQ(d.Init(kWindow, true), 0) << d.mErrorString;
  // The fallback yields no version 7 interface, so callers must expect null here even after a
  // successful Init.
  EXPECT_EQ(d.GetDirectDraw7(), nullptr);
  ASSERT_NE(d.GetScreenImage(), nullptr);

  // Neither entry point: a failure, not a call through nothing.
  SetLibraryFunctionMissing("ddraw.dll", "DirectDrawCreate");
  // The first switch is still set, so both entry points are missing now. This call also destroys
  // the display behind d, which must not be used from here on.
  DDInterface& none = MakeDisplay();
  EXPECT_EQ(none.Init(kWindow, true), 2);
  EXPECT_EQ(none.mErrorString, "DirectDrawCreate: DDERR_UNSUPPORTED");
}

TEST_F(DDInterfaceTest, DesktopOfOtherDepthGivesCode6AndKeepsTheText) {
  GetDDrawConfig().desktopBpp = 24;
  DDInterface& d = MakeDisplay();
  // A text set beforehand tells "left alone" from "cleared": this path returns its code without
  // touching mErrorString.
  d.mErrorString = "earlier";
  EXPECT_EQ(d.Init(kWindow, true), 6);
  EXPECT_EQ(d.mErrorString, "earlier");
}

// In 3D a desktop wider than 4:3 keeps its own mode and the picture is centred in it at 4:3. In
// 2D, or on a narrower desktop such as 1280x1024 (5:4), the mode is the game's own 800x600.
TEST_F(DDInterfaceTest, WidescreenOnlyIn3DAndOnlyForWiderDesktops) {
  struct Case {
    int dw, dh;
    bool is3D;
    int modeW, modeH;
    // Where the picture lies in the mode. For 1680x1050 the width is 1050 * 4 / 3 = 1400, which
    // leaves (1680 - 1400) / 2 = 140 on each side.
    Rect pres;
  } cases[] = {
      {1680, 1050, true, 1680, 1050, Rect(140, 0, 1400, 1050)},
      {1920, 1080, true, 1920, 1080, Rect(240, 0, 1440, 1080)},
      {1280, 1024, true, 800, 600, Rect(0, 0, 800, 600)},
      {1680, 1050, false, 800, 600, Rect(0, 0, 800, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh) + (c.is3D ? " 3D" : " 2D"));
    ResetDDraw();
    mHost->screenSize = SIZE{c.dw, c.dh};
    mApp.width = 800;
    mApp.height = 600;
    DDInterface& d = MakeDisplay();
    // Has to be set before Init, which picks the mode from it.
    d.mIs3D = c.is3D;
    int r = d.Init(kWindow, false);
    // The fake host's software Direct3D device takes the 3D draw surface too.
    EXPECT_EQ(r, 0) << d.mErrorString;
    EXPECT_EQ(DDrawTest::ModeWidth(), c.modeW);
    EXPECT_EQ(DDrawTest::ModeHeight(), c.modeH);
    EXPECT_EQ(d.mPresentationRect, c.pres);
    EXPECT_EQ(d.mIsWidescreen, c.modeW != 800);
  }
}

// The rate is held between 60 and 100 Hz. A rate outside that range, or a failed query, also tells
// the application that the refresh rate is unreliable; 60 and 100 themselves do not.
TEST_F(DDInterfaceTest, RefreshRateIsClampedAndFlagged) {
  struct Case {
    int hz; // negative: the call fails
    // The frame time is 1000 / rate in whole milliseconds, rounded down: 75 Hz gives 13, not 13.3.
    int rate, ms;
    bool flagged;
  } cases[] = {{0, 60, 16, true}, {59, 60, 16, true}, {60, 60, 16, false}, {75, 75, 13, false},
               {100, 100, 10, false}, {120, 100, 10, true}, {-1, 60, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    ResetDDraw();
    UseDesktop(Desk::X8888);
    // mApp outlives the loop and its callback can only raise the flag, so without this a flagged
    // case would leak into the next one.
    mApp.refreshUnreliable = false;
    if (c.hz >= 0)
      DDrawTest::SetMonitorFrequency(c.hz);
    else
      DDrawTest::FailCall("GetMonitorFrequency", DDERR_UNSUPPORTED);
    DDInterface& d = MakeDisplay();
    ASSERT_EQ(d.Init(kWindow, true), 0);
    EXPECT_EQ(d.mRefreshRate, c.rate);
    EXPECT_EQ(d.mMillisecondsPerFrame, c.ms);
    EXPECT_EQ(mApp.refreshUnreliable, c.flagged);
  }
}

TEST_F(DDInterfaceTest, PixelFormatAndTablesFollowThePrimary) {
  // Full screen at 16 bits: 5-6-5.
  DDInterface& d = MakeDisplay();
  // The depth of 16 comes from the application's DisplayColorDepth, not from the desktop.
  ASSERT_EQ(d.Init(kWindow, false), 0) << d.mErrorString;
  EXPECT_EQ(d.mRGBBits, 16);
  EXPECT_EQ(d.mRedMask, 0xF800);
  EXPECT_EQ(d.mRedShift, 11);
  EXPECT_EQ(d.mRedBits, 5);
  EXPECT_EQ(d.mGreenBits, 6);
  EXPECT_EQ(d.mGreenShift, 5);
  // The add tables take the sum of two channel values and saturate it. Two full 5-bit reds make 31
  // + 31 = 62, which is held at 31, while 30 passes unchanged. Green has 6 bits, so its largest
  // sum is 126.
  EXPECT_EQ(d.mRedAddTable[62], 31);
  EXPECT_EQ(d.mRedAddTable[30], 30);
  EXPECT_EQ(d.mGreenAddTable[126], 63);
  EXPECT_EQ(d.mRedConvTable[255], 0xF800u);
  // The conversion scales instead of dropping low bits: 128 * 31 / 255 is 15 rounded down, and 15
  // << 11 is 0x7800. A plain shift by 3 would give 16 and thus 0x8000.
  EXPECT_EQ(d.mRedConvTable[128], 0x7800u);
  EXPECT_TRUE(gDisplayRGBOrdered);

  // In a window the desktop decides: 32 bits.
  UseDesktop(Desk::X8888);
  // A second Init on the same display must rebuild masks and tables; leftovers from 5-6-5 would
  // fail the checks below.
  ASSERT_EQ(d.Init(kWindow, true), 0);
  EXPECT_EQ(d.mRGBBits, 32);
  EXPECT_EQ(d.mBlueShift, 0);
  EXPECT_EQ(d.mRedBits, 8);
  EXPECT_EQ(d.mGreenConvTable[255], 0xFF00u);
  EXPECT_EQ(d.mBlueAddTable[510], 255);
  EXPECT_EQ(mApp.screenRect, Rect(0, 0, 64, 48));
}

// Images made on the loading thread create surfaces, which set the display's colour
// order; drawing on the main thread reads it.
TEST_F(DDInterfaceTest, ColourOrderSetOnTheLoadingThreadIsReadOnTheMainThread) {
  // With a plain bool the write on one thread and the read on the other would be a data race.
  static_assert(std::is_same_v<decltype(gDisplayRGBOrdered), std::atomic<bool>>,
                "shared between threads");
  DDInterface& d = MakeDisplay();
  ASSERT_EQ(d.Init(kWindow, false), 0) << d.mErrorString;
  // Init has already set the order, so it is cleared here; a true value at the end can then come
  // only from CreateSurface on the loader thread.
  gDisplayRGBOrdered.store(false);
  HRESULT hr = E_FAIL;
  std::thread loader([&] {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 8;
    desc.dwHeight = 8;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* surface = nullptr;
    hr = d.CreateSurface(&desc, &surface);
    if (surface)
      surface->Release();
  });
  // The join comes before hr is read, because hr is an ordinary variable written by the loader. It
  // also keeps the captured references alive for as long as the thread uses them.
  loader.join();
  ASSERT_EQ(hr, DD_OK);
  EXPECT_TRUE(gDisplayRGBOrdered.load(std::memory_order_acquire));
}

// Goes from window to full screen and back on one display. The desktop has 32 bits and the
// full-screen mode 16, so a surface kept by mistake shows up as a wrong depth.
TEST_F(DDInterfaceTest, ModeSwitchesRecreateTheSurfaces) {
  UseDesktop(Desk::X8888);
  DDInterface& d = MakeDisplay();
  auto format = [](IDirectDrawSurface* s) {
    DDrawTest::SurfaceInfo info;
    EXPECT_TRUE(DDrawTest::Describe(s, info));
    return info.bpp;
  };
  ASSERT_EQ(d.Init(kWindow, true), 0);
  EXPECT_FALSE(DDrawTest::IsFullscreen());
  EXPECT_EQ(format(d.GetScreenImage()->mSurface), 32);
  // Baseline for the last step: returning to a window must end with the same number of live
  // surfaces, or something has leaked.
  int windowedSurfaces = DDrawTest::LiveSurfaces();

  ASSERT_EQ(d.Init(kWindow, false), 0) << d.mErrorString;
  EXPECT_TRUE(DDrawTest::IsFullscreen());
  EXPECT_EQ(DDrawTest::ModeBpp(), 16);
  EXPECT_EQ(format(d.GetScreenImage()->mSurface), 16);
  EXPECT_EQ(format(d.mOldCursorArea), 16);
  EXPECT_EQ(d.GetScreenImage()->GetWidth(), 64);

  ASSERT_EQ(d.Init(kWindow, true), 0);
  EXPECT_FALSE(DDrawTest::IsFullscreen());
  EXPECT_EQ(format(d.GetScreenImage()->mSurface), 32);
  EXPECT_EQ(DDrawTest::LiveSurfaces(), windowedSurfaces) << "nothing of the full-screen mode is left";
  EXPECT_EQ(d.mInitCount, 3);
}

// Covers both ways of presenting, the windowed one and the full-screen flip, including the refusal
// before Init and the recovery after lost surfaces.
TEST_F(DDInterfaceTest, RedrawPresentsTheDrawSurface) {
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "windowed" : "full screen");
    UseDesktop(Desk::R565);
    DDInterface& d = MakeDisplay();
    EXPECT_FALSE(d.Redraw(nullptr)) << "before Init";
    ASSERT_EQ(d.Init(kWindow, windowed), 0);
    // The largest value is 63 * 31 + 47 = 2000, so the pattern survives storage in a 16-bit pixel
    // unchanged.
    LumoTest::FillSurface(d.mDrawSurface, [](int x, int y) -> uint32_t { return static_cast<uint32_t>(x * 31 + y); });
    int before = DDrawTest::PresentCount();
    ASSERT_TRUE(d.Redraw(nullptr));
    EXPECT_GT(DDrawTest::PresentCount(), before);
    EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 10, 7), 10u * 31 + 7);
    // The last pixel of the 64x48 area, which shows that a null rectangle presents the whole
    // surface.
    EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 63, 47), 63u * 31 + 47);

    // Redraw does not recover lost surfaces by itself: it returns false and leaves a text that
    // names the path taken.
    DDrawTest::LoseSurfaces();
    EXPECT_FALSE(d.Redraw(nullptr));
    EXPECT_EQ(d.mErrorString, windowed ? "Redraw Windowed: DDERR_SURFACELOST"
                                       : "Redraw FullScreen Flip: DDERR_SURFACELOST");
    // The application's answer: a new Init, which works again.
    ASSERT_EQ(d.Init(kWindow, windowed), 0);
    EXPECT_TRUE(d.Redraw(nullptr));
  }
}

// The first present fills the primary with 0x1111. The second frame is 0x2222 throughout, so any
// pixel still at 0x1111 was not sent.
TEST_F(DDInterfaceTest, AWindowedPresentSendsOnlyTheDirtyRectangle) {
  UseDesktop(Desk::R565);
  DDInterface& d = MakeDisplay();
  ASSERT_EQ(d.Init(kWindow, true), 0);
  LumoTest::FillSurface(d.mDrawSurface, [](int, int) -> uint32_t { return 0x1111; });
  ASSERT_TRUE(d.Redraw(nullptr));
  LumoTest::FillSurface(d.mDrawSurface, [](int, int) -> uint32_t { return 0x2222; });
  // Covers 4 to 11 on both axes: (5, 5) is inside and (20, 20) is outside.
  Rect dirty(4, 4, 8, 8);
  ASSERT_TRUE(d.Redraw(&dirty));
  EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 5, 5), 0x2222u);
  EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 20, 20), 0x1111u);
}

TEST_F(DDInterfaceTest, FullScreenWithoutFlippingBlitsToThePrimary) {
  mApp.allowFlip = false;
  DDInterface& d = MakeDisplay();
  // Logging starts before Init because the FlipToGDISurface call looked for below happens there.
  DDrawTest::EnableLog(true);
  ASSERT_EQ(d.Init(kWindow, false), 0);
  EXPECT_NE(std::find(DDrawTest::Log().begin(), DDrawTest::Log().end(), "FlipToGDISurface"),
            DDrawTest::Log().end());
  // Drops the calls made by Init, so the count of Flip covers this one Redraw.
  DDrawTest::Log().clear();
  LumoTest::FillSurface(d.mDrawSurface, [](int, int) -> uint32_t { return 0x1234; });
  ASSERT_TRUE(d.Redraw(nullptr));
  EXPECT_EQ(std::count(DDrawTest::Log().begin(), DDrawTest::Log().end(), "Flip"), 0);
  EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 3, 3), 0x1234u);
  DDrawTest::FailCall("Blt", DDERR_INVALIDCAPS);
  EXPECT_FALSE(d.Redraw(nullptr));
  EXPECT_EQ(d.mErrorString, "Redraw FullScreen Blt: DDERR_INVALIDCAPS");
}

// A flip swaps whole buffers, so sending just the dirty part would let stale pixels from the other
// buffer appear.
TEST_F(DDInterfaceTest, AFlipAlwaysSendsTheWholeFrame) {
  DDInterface& d = MakeDisplay();
  ASSERT_EQ(d.Init(kWindow, false), 0);
  LumoTest::FillSurface(d.mDrawSurface, [](int, int) -> uint32_t { return 0x0F0F; });
  Rect dirty(0, 0, 4, 4);
  ASSERT_TRUE(d.Redraw(&dirty));
  // The second flip is needed to bring the other buffer of the chain through a present; after one,
  // only the first would be known to hold the frame.
  ASSERT_TRUE(d.Redraw(&dirty));
  // Both buffers of the chain hold the whole frame, not only the dirty corner.
  EXPECT_EQ(LumoTest::Pixel(d.mPrimarySurface, 40, 40), 0x0F0Fu);
  EXPECT_EQ(LumoTest::Pixel(d.mSecondarySurface, 40, 40), 0x0F0Fu);
}

// An image holds a plain pointer to its display. Destroying the display has to null that pointer,
// or the later DeleteSurface and destructor would follow a dead one.
TEST_F(DDInterfaceTest, ImagesOutlivingTheDisplayForgetIt) {
  UseDesktop(Desk::R565);
  MakeDisplay();
  ASSERT_EQ(mDisplay->Init(kWindow, true), 0);
  auto img = std::make_unique<DDImage>(mDisplay.get());
  img->Create(2, 2);
  std::fill(img->GetBits(), img->GetBits() + 4, 0xFF00FF00u);
  img->BitsChanged();
  ASSERT_TRUE(img->GenerateSurface());
  mDisplay.reset();
  EXPECT_EQ(img->mDDInterface, nullptr);
  img->DeleteSurface(); // reads back and lets go without the display
  EXPECT_NE(img->mBits, nullptr);
  img.reset();
}

// With alpha blending disabled the screen image moves from the draw surface to the secondary one
// and refuses locks, so GetBits gives null. Switching back restores both, and the image is fetched
// anew after each switch.
TEST_F(DDInterfaceTest, VideoMemoryModePutsTheScreenImageOnTheSecondSurface) {
  UseDesktop(Desk::X8888);
  DDInterface& d = MakeDisplay();
  ASSERT_EQ(d.Init(kWindow, true), 0);
  d.SetAlphaBlendingDisabled(true);
  ASSERT_NE(d.GetScreenImage(), nullptr);
  EXPECT_EQ(d.GetScreenImage()->mSurface, d.mSecondarySurface);
  EXPECT_TRUE(d.GetScreenImage()->mNoLock);
  EXPECT_EQ(d.GetScreenImage()->GetBits(), nullptr) << "no software access";
  d.SetAlphaBlendingDisabled(false);
  EXPECT_EQ(d.GetScreenImage()->mSurface, d.mDrawSurface);
  EXPECT_FALSE(d.GetScreenImage()->mNoLock);
}

} // namespace
