// The DirectDraw stand-in: surface formats, keyed and stretched Blt, flip chains,
// lost surfaces, display modes and the failure switches.

#include <gtest/gtest.h>

#include <memory>

#include "platform/ddraw/DDraw.h"
#include "platform/ddraw/DDrawHost.h"
#include "platform/host/fake/FakeHost.h"

using namespace Lumo;

namespace {

class DDrawStandIn : public ::testing::Test {
protected:
  void SetUp() override {
    auto host = std::make_unique<FakeHost>();
    // The raw pointer is taken before ownership moves into SetHost. It only borrows the fake, and
    // is valid until the old host is put back in TearDown.
    mHost = host.get();
    mOldHost = SetHost(std::move(host));
    Lumo::DDrawTest::Reset();
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&mDD7), IID_IDirectDraw7, nullptr), DD_OK);
    // The older interface comes from the same object with a reference of its own, which is why
    // TearDown releases both pointers.
    ASSERT_EQ(mDD7->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&mDD)), DD_OK);
  }
  void TearDown() override {
    mDD->Release();
    mDD7->Release();
    // The count is read before Reset, so a surface a test forgot to release shows up here as a
    // failure and cannot leak into the next test.
    EXPECT_EQ(Lumo::DDrawTest::LiveSurfaces(), 0);
    Lumo::DDrawTest::Reset();
    SetHost(std::move(mOldHost));
  }

  // Builds an offscreen surface from explicit channel masks and hands its reference to the caller.
  // An alpha mask of 0 means a format without alpha. Creation is checked with EXPECT because
  // ASSERT needs a function returning void, so after a failure the test runs on with whatever
  // pointer came back.
  IDirectDrawSurface* Make(int w, int h, int bpp, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
    DDSURFACEDESC d{};
    d.dwSize = kDDSurfaceDescSize;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat.dwSize = kDDPixelFormatSize;
    d.ddpfPixelFormat.dwFlags = DDPF_RGB;
    d.ddpfPixelFormat.dwRGBBitCount = static_cast<DWORD>(bpp);
    d.ddpfPixelFormat.dwRBitMask = r;
    d.ddpfPixelFormat.dwGBitMask = g;
    d.ddpfPixelFormat.dwBBitMask = b;
    if (a) {
      d.ddpfPixelFormat.dwFlags |= DDPF_ALPHAPIXELS;
      d.ddpfPixelFormat.dwRGBAlphaBitMask = a;
    }
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(mDD->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
  }
  // Writes f(x, y) into each pixel as a raw value in the surface's own format, with no conversion.
  // The callback is a plain function pointer, so only lambdas without captures fit. A failed
  // ASSERT leaves this helper but not the calling test.
  static void Fill(IDirectDrawSurface* s, uint32_t (*f)(int x, int y)) {
    DDSURFACEDESC d{};
    d.dwSize = kDDSurfaceDescSize;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      for (DWORD x = 0; x < d.dwWidth; ++x) {
        // Rows are stepped in bytes by the pitch reported by Lock, since a row may be longer than
        // its pixels.
        uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch;
        uint32_t v = f(static_cast<int>(x), static_cast<int>(y));
        // Two pixel sizes are handled: 16-bit surfaces, and anything else written as 32-bit.
        if (d.ddpfPixelFormat.dwRGBBitCount == 16)
          reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(v);
        else
          reinterpret_cast<uint32_t*>(row)[x] = v;
      }
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
  }

  FakeHost* mHost = nullptr;
  std::unique_ptr<Host> mOldHost;
  IDirectDraw7* mDD7 = nullptr;
  IDirectDraw* mDD = nullptr;
};

TEST_F(DDrawStandIn, BltCopiesKeysStretchesAndConvertsFormats) {
  IDirectDrawSurface* src = Make(4, 2, 16, 0xF800, 0x07E0, 0x001F);
  // Row 0 becomes F800, 1234, F802, F803 and row 1 F800 to F803. Each column has its own value, so
  // a pixel read later tells which source column it came from.
  Fill(src, [](int x, int y) -> uint32_t { return (x == 1 && y == 0) ? 0x1234u : 0xF800u + x; });
  DDCOLORKEY key{0x1234, 0x1234};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

  IDirectDrawSurface* dst = Make(8, 4, 16, 0xF800, 0x07E0, 0x001F);
  // The background value 0x0001 occurs nowhere in the source, so finding it after the copy proves
  // that the pixel was left alone.
  Fill(dst, [](int, int) -> uint32_t { return 0x0001; });
  RECT d{0, 0, 4, 2};
  ASSERT_EQ(dst->Blt(&d, src, nullptr, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 0, 0), 0xF800u);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 1, 0), 0x0001u) << "the key colour is skipped";
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 3, 1), 0xF803u);

  // Doubling: each source pixel covers two destination pixels.
  RECT big{0, 0, 8, 4};
  // DDBLT_KEYSRC is absent here, so the key still set on the source has no effect: destination (2,
  // 0) comes from source (1, 0) and receives the key colour 0x1234 itself.
  ASSERT_EQ(dst->Blt(&big, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 6, 3), 0xF803u);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 7, 2), 0xF803u);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(dst, 2, 0), 0x1234u);

  // 5-6-5 red into X8R8G8B8 fills the low bits from the top.
  IDirectDrawSurface* wide = Make(4, 2, 32, 0xFF0000, 0xFF00, 0xFF);
  ASSERT_EQ(wide->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Red 31 of 31 becomes (31 << 3) | (31 >> 2) = 248 + 7 = 255. A plain shift would stop at 0xF8.
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(wide, 0, 0), 0x00FF0000u);

  // A source rectangle outside the source fails, as an unclipped destination does.
  RECT outside{2, 0, 6, 2};
  // The source rectangle reaches x = 6 on a surface 4 wide. Both rectangles measure 4 by 2, so
  // stretching plays no part in the refusal.
  EXPECT_EQ(dst->Blt(&d, src, &outside, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
  RECT off{6, 0, 10, 2};
  EXPECT_EQ(dst->Blt(&off, src, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);

  wide->Release();
  dst->Release();
  src->Release();
}

TEST_F(DDrawStandIn, AlphaFormatsKeepTheirAlphaChannel) {
  // A8R8G8B8, as textures ask for it: Lock and the description report the alpha mask.
  IDirectDrawSurface* argb = Make(2, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  ASSERT_EQ(argb->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(d.ddpfPixelFormat.dwFlags, DDPF_RGB | DDPF_ALPHAPIXELS);
  EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);
  // One half-transparent red pixel and one with alpha 0 but nonzero colour, so a copy that drops
  // alpha, or clears the colour of transparent pixels, is noticed.
  reinterpret_cast<uint32_t*>(d.lpSurface)[0] = 0x80FF0000u;
  reinterpret_cast<uint32_t*>(d.lpSurface)[1] = 0x00123456u;
  ASSERT_EQ(argb->Unlock(nullptr), DD_OK);
  // The version 7 interface is needed for GetDDrawSurfaceMemory and carries its own reference,
  // released as soon as the mask is checked.
  IDirectDrawSurface7* s7 = nullptr;
  ASSERT_EQ(argb->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void**>(&s7)), DD_OK);
  DDrawSurfaceMemory mem;
  ASSERT_TRUE(GetDDrawSurfaceMemory(s7, mem));
  EXPECT_EQ(mem.aMask, 0xFF000000u);
  s7->Release();

  // Between two alpha surfaces the alpha is copied, also when stretched.
  IDirectDrawSurface* copy = Make(4, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  // Two pixels are stretched over four: destination 1 reads source 0 and destination 2 reads
  // source 1, the two sides of the seam.
  ASSERT_EQ(copy->Blt(nullptr, argb, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(copy, 1, 0), 0x80FF0000u);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(copy, 2, 0), 0x00123456u);

  // Converting: A8R8G8B8 to A4R4G4B4 keeps the top bits of every channel, alpha too;
  // from a format without alpha the pixels come out opaque.
  IDirectDrawSurface* a4 = Make(2, 1, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  ASSERT_EQ(a4->Blt(nullptr, argb, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // The top four bits of each channel remain: 80 FF 00 00 gives 8, F, 0, 0, and 00 12 34 56 gives
  // 0, 1, 3, 5.
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(a4, 0, 0), 0x8F00u);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(a4, 1, 0), 0x0135u);
  IDirectDrawSurface* rgb = Make(1, 1, 16, 0xF800, 0x07E0, 0x001F);
  Fill(rgb, [](int, int) -> uint32_t { return 0xF800u; });
  RECT one{0, 0, 1, 1};
  // The target pixel held alpha 0x80 before, so the FF read afterwards must come from the
  // conversion and not from what was there. The rectangle keeps the 1 by 1 source from being
  // stretched over both pixels.
  ASSERT_EQ(argb->Blt(&one, rgb, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(argb, 0, 0), 0xFFFF0000u);

  // An alpha mask that is missing or shares bits with a colour is refused.
  DDSURFACEDESC bad{};
  bad.dwSize = kDDSurfaceDescSize;
  bad.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  bad.dwWidth = bad.dwHeight = 2;
  bad.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  bad.ddpfPixelFormat = {kDDPixelFormatSize, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
  IDirectDrawSurface* none = nullptr;
  EXPECT_EQ(mDD->CreateSurface(&bad, &none, nullptr), DDERR_INVALIDPIXELFORMAT);
  // This mask reaches down to bit 23, which is also the top bit of the red mask 0xFF0000.
  bad.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF800000u;
  EXPECT_EQ(mDD->CreateSurface(&bad, &none, nullptr), DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(none, nullptr);

  // The X8R8G8B8 surfaces of the display stay without an alpha channel.
  IDirectDrawSurface* x8 = Make(1, 1, 32, 0xFF0000, 0xFF00, 0xFF);
  Lumo::DDrawTest::SurfaceInfo info;
  ASSERT_TRUE(Lumo::DDrawTest::Describe(x8, info));
  EXPECT_EQ(info.aMask, 0u);

  x8->Release();
  rgb->Release();
  a4->Release();
  copy->Release();
  argb->Release();
}

TEST_F(DDrawStandIn, LockIsExclusiveAndBlocksBlt) {
  IDirectDrawSurface* s = Make(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
  IDirectDrawSurface* t = Make(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_NE(d.lpSurface, nullptr);
  // Two pixels of four bytes need at least 8 bytes a row; the pitch may be larger.
  EXPECT_GE(d.lPitch, 8);
  DDSURFACEDESC again{};
  again.dwSize = kDDSurfaceDescSize;
  // DDLOCK_WAIT does not make the second Lock wait: the surface is held by this same thread, and
  // the call returns busy at once.
  EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(t->Blt(nullptr, s, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
  // The refused Lock and Blt leave the first lock as it was, so exactly one Unlock succeeds and
  // the next reports that nothing is locked.
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
  t->Release();
  s->Release();
}

TEST_F(DDrawStandIn, FullScreenFlipChainModesAndLostSurfaces) {
  // Any nonnull handle serves as the window here; no real window is created.
  HWND window = reinterpret_cast<HWND>(1);
  IDirectDrawSurface* primary = nullptr;
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.dwBackBufferCount = 1;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  // A flip chain needs exclusive mode first. The same description is accepted further down, once
  // the cooperative level and the mode are set.
  EXPECT_EQ(mDD->CreateSurface(&d, &primary, nullptr), DDERR_NOEXCLUSIVEMODE);

  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(mDD->SetDisplayMode(801, 600, 16), DDERR_INVALIDMODE);
  EXPECT_EQ(mDD->SetDisplayMode(800, 600, 24), DDERR_INVALIDMODE);
  ASSERT_EQ(mDD->SetDisplayMode(800, 600, 16), DD_OK);
  // The description names neither size nor pixel format; the 800 by 600, 16-bit, 5-6-5 surface
  // checked next follows from the display mode.
  ASSERT_EQ(mDD->CreateSurface(&d, &primary, nullptr), DD_OK);
  Lumo::DDrawTest::SurfaceInfo info;
  ASSERT_TRUE(Lumo::DDrawTest::Describe(primary, info));
  EXPECT_EQ(info.width, 800);
  EXPECT_EQ(info.height, 600);
  EXPECT_EQ(info.bpp, 16);
  EXPECT_EQ(info.gMask, 0x07E0u);
  EXPECT_TRUE(Lumo::DDrawTest::IsFullscreen());

  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  IDirectDrawSurface* back = nullptr;
  ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
  Fill(back, [](int, int) -> uint32_t { return 0x07E0; });
  // Flip exchanges the contents while the two pointers keep their roles: primary now reads the
  // green written to back, and back reads the old, still black front.
  ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(primary, 5, 5), 0x07E0u) << "the back buffer is now in front";
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(back, 5, 5), 0u);
  EXPECT_GE(Lumo::DDrawTest::PresentCount(), 1);

  Lumo::DDrawTest::LoseSurfaces();
  EXPECT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
  DDSURFACEDESC ld{};
  ld.dwSize = kDDSurfaceDescSize;
  EXPECT_EQ(back->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
  // This pixel was 0x07E0 before the loss, so 0 shows the contents are gone. PixelAt can still
  // read a surface that Lock refuses.
  EXPECT_EQ(Lumo::DDrawTest::PixelAt(primary, 5, 5), 0u) << "lost contents are cleared";

  back->Release();
  primary->Release();
  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  EXPECT_FALSE(Lumo::DDrawTest::IsFullscreen());
}

TEST_F(DDrawStandIn, PlannedFailuresAnswerTheirCode) {
  // The last argument is the number of calls let through first: Make succeeds, the second
  // CreateSurface fails with the planned code, and the third succeeds again.
  Lumo::DDrawTest::FailCall("CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
  IDirectDrawSurface* a = Make(1, 1, 16, 0xF800, 0x07E0, 0x001F);
  ASSERT_NE(a, nullptr);
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 1;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  IDirectDrawSurface* b = nullptr;
  EXPECT_EQ(mDD->CreateSurface(&d, &b, nullptr), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(mDD->CreateSurface(&d, &b, nullptr), DD_OK) << "one failure only";
  b->Release();
  a->Release();
}

} // namespace

namespace {

// What the host is shown: the presented primary read as opaque 0xAARRGGBB, in
// 16-bit and 32-bit display modes alike.
TEST_F(DDrawStandIn, PresentedFramesReadBackAsOpaqueArgb) {
  HWND window = reinterpret_cast<HWND>(1);
  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  // One display mode with its test pattern: pixel gives the raw value at a column, and expect[x %
  // 5] is what the host should see there.
  struct Case {
    int bpp;
    uint32_t (*pixel)(int x, int y);
    uint32_t expect[5];
  };
  const Case cases[] = {
      {16,
       [](int x, int) -> uint32_t {
         const uint32_t px[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0};
         return px[x % 5];
       },
       {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u}},
      {32,
       [](int x, int) -> uint32_t {
         // The top byte of a 32-bit display pixel carries no alpha, so both 0xAB and 0x00 have to
         // come out as 0xFF.
         const uint32_t px[5] = {0xAB123456, 0x00FEDCBA, 0xFFFFFFFF, 0x00000001, 0};
         return px[x % 5];
       },
       {0xFF123456u, 0xFFFEDCBAu, 0xFFFFFFFFu, 0xFF000001u, 0xFF000000u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpp);
    // The mode is set before the primary is created, since the primary takes its format from it.
    // The surfaces of one pass are released before the next pass changes the mode.
    ASSERT_EQ(mDD->SetDisplayMode(800, 600, static_cast<DWORD>(c.bpp)), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = kDDSurfaceDescSize;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(mDD->CreateSurface(&d, &primary, nullptr), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    Fill(back, c.pixel);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    int w = 0, h = 0;
    const std::vector<uint32_t>& frame = Lumo::DDrawTest::LastFrame(w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // First and last rows are sampled. A step of 37 moves x % 5 by 2, so the samples go through 0,
    // 2, 4, 1, 3 and meet all five pattern values.
    for (int y : {0, 599})
      for (int x = 0; x < 800; x += 37)
        ASSERT_EQ(frame[size_t(y) * 800 + x], c.expect[x % 5]) << x << " " << y;
    back->Release();
    primary->Release();
  }
  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
}

// A present sends the host only what changed since the frame before: all of the
// first, nothing for the same picture, the changed bands after that.
TEST_F(DDrawStandIn, PresentsTellTheHostWhatChanged) {
  // Stands in for the windowing side: whatever handle is asked about, the host window is 7 and its
  // client area 320 by 200.
  DDrawWindowLink link;
  link.hostWindow = [](HWND) -> uint32_t { return 7; };
  link.clientSize = [](HWND, int& w, int& h) {
    w = 320;
    h = 200;
    return true;
  };
  SetDDrawWindowLink(link);
  HWND window = reinterpret_cast<HWND>(1);
  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC d{};
  d.dwSize = kDDSurfaceDescSize;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  ASSERT_EQ(mDD->CreateSurface(&d, &primary, nullptr), DD_OK);
  Lumo::DDrawTest::SurfaceInfo info;
  ASSERT_TRUE(Lumo::DDrawTest::Describe(primary, info));
  // The frame copies the size and masks of the primary, so presenting it neither stretches nor
  // converts, and a changed pixel stays exactly one pixel.
  IDirectDrawSurface* frame = Make(info.width, info.height, info.bpp, info.rMask, info.gMask, info.bMask);
  Fill(frame, [](int x, int y) -> uint32_t { return uint32_t(x * 31 + y * 7) & 0xFFFF; });
  auto present = [&] {
    ASSERT_EQ(primary->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  };
  // Compares the rectangles of the latest present in order. The count is asserted before the loop
  // so that no entry beyond those reported is read.
  auto expectChanged = [&](std::vector<RECT> want) {
    ASSERT_EQ(mHost->lastPresentWindow, 7u);
    ASSERT_EQ(mHost->lastChangedCount, int(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
      const RECT& r = mHost->lastChanged[i];
      EXPECT_EQ(r.left, want[i].left) << i;
      EXPECT_EQ(r.top, want[i].top) << i;
      EXPECT_EQ(r.right, want[i].right) << i;
      EXPECT_EQ(r.bottom, want[i].bottom) << i;
    }
  };
  present();
  expectChanged({RECT{0, 0, info.width, info.height}});
  present();
  expectChanged({});
  int w = 0, h = 0;
  // The pixel is copied out by value, because the next present replaces the frame it is read from.
  const uint32_t before = Lumo::DDrawTest::LastFrame(w, h)[size_t(20) * size_t(w) + 10];
  Fill(frame, [](int x, int y) -> uint32_t {
    // Two separate spots change: the single pixel (10, 20), and a block 3 wide and 2 high starting
    // at (300, 190). XOR with 0x1F flips the low five bits, so the new value is sure to differ
    // from the old one.
    const bool changed = (x == 10 && y == 20) || (x >= 300 && x < 303 && y >= 190 && y < 192);
    return (uint32_t(x * 31 + y * 7) ^ (changed ? 0x1F : 0)) & 0xFFFF;
  });
  const int presentsBefore = mHost->presents;
  present();
  EXPECT_EQ(mHost->presents, presentsBefore + 1);
  // Right and bottom edges are exclusive, so one pixel at (10, 20) is reported as 10, 20, 11, 21.
  // The spots share no rows and arrive as two tight rectangles, upper one first.
  expectChanged({RECT{10, 20, 11, 21}, RECT{300, 190, 303, 192}});
  // What the screenshots read stays the whole frame.
  EXPECT_NE(Lumo::DDrawTest::LastFrame(w, h)[size_t(20) * size_t(w) + 10], before);
  frame->Release();
  primary->Release();
  ASSERT_EQ(mDD->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
}

} // namespace
